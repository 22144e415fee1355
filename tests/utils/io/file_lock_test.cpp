// The lock that guards a user file against a second running copy: one lock
// for every name of the file, and taken whatever the lock file's permissions.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "fixtures/scratch_folder.hpp"
#include "fixtures/unprivileged_child.hpp"
#include "utils/io/file_lock.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::testing::ScratchFolder;
using velmok::utils::io::FileLock;
constexpr std::chrono::milliseconds kNoWait{0};

// Links, even to a file not made yet, lead to the one lock beside the file
// they name; a second copy asking through another name finds it held.
TEST(FileLock, EveryNameOfTheFileTakesTheSameLock) {
    ScratchFolder dir("velmok_lock");
    fs::create_directory(dir / "real");
    fs::create_symlink("real/data.json", dir / "hop.json");
    fs::create_symlink(dir / "hop.json", dir / "alias.json");
    const fs::path real = fs::canonical(dir.path()) / "real" / "data.json";

    const FileLock first((dir / "alias.json").string(), kNoWait);
    ASSERT_TRUE(first.locked()) << first.error();
    EXPECT_EQ(first.lockPath(), real.string() + ".lock");
    const FileLock second(real.string(), kNoWait);
    EXPECT_FALSE(second.locked());
    EXPECT_TRUE(second.busy());
    EXPECT_FALSE(fs::exists(dir / "alias.json.lock"));
}

// A lock file this user may read but not write, in a folder it may write:
// flock needs no write access, so the lock is taken and is exclusive. Root
// ignores file permissions, so there the check runs in a child process that
// has given up root for the unprivileged "nobody" user.
TEST(FileLock, ALockFileThatMayOnlyBeReadStillLocks) {
    ScratchFolder dir("velmok_lock");
    fs::permissions(dir.path(), fs::perms::all);
    const std::string guarded = (dir / "data.json").string();
    const std::string lockFile = guarded + ".lock";
    const int made = ::open(lockFile.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0444);
    ASSERT_GE(made, 0);
    ::close(made);
    ASSERT_EQ(::chmod(lockFile.c_str(), 0444), 0);

    constexpr int kPermissionNotEnforced = 77;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!velmok::testing::dropRootInChild()) ::_exit(2);
        if (::access(lockFile.c_str(), W_OK) == 0) ::_exit(kPermissionNotEnforced);
        const FileLock lock(guarded, kNoWait);
        if (!lock.locked()) ::_exit(3);
        // Another open of the file cannot have it meanwhile.
        const int other = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
        const bool exclusive = other >= 0 && ::flock(other, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        ::_exit(exclusive ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == kPermissionNotEnforced) {
        GTEST_SKIP() << "this process may write a file of mode 0444 even without root, so the case cannot be made";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not give up root; 3: no lock; 4: the lock was not exclusive";
}

}  // namespace

// The one writer of user files: what each kind of target becomes after a
// write. A regular file is replaced whole; links, pipes and devices keep
// what they are; folders and sockets are refused in words.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "fixtures/scratch_folder.hpp"
#include "fixtures/unprivileged_child.hpp"
#include "utils/io/atomic_file.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::testing::ScratchFolder;
using velmok::utils::io::writeFileAtomically;

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Several times a pipe's buffer, so the writer has to wait for the reader.
std::string bigText() {
    std::string text;
    for (int i = 0; text.size() < 300'000; ++i) text += "line " + std::to_string(i) + ",1.0,2.0\n";
    return text;
}

// A named pipe's read end, opened before the writer comes, with a spare
// write end held by the test: until the test lets it go, the reader never
// sees the end of the data merely because the writer has not opened yet.
struct PipeReader {
    explicit PipeReader(const fs::path& fifo) {
        read = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (read < 0) return;
        ::fcntl(read, F_SETFL, ::fcntl(read, F_GETFL) & ~O_NONBLOCK);
        spare = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    }
    ~PipeReader() {
        releaseSpare();
        closeRead();
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    bool ok() const { return read >= 0 && spare >= 0; }
    void releaseSpare() {
        if (spare >= 0) ::close(spare);
        spare = -1;
    }
    void closeRead() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    int read = -1;
    int spare = -1;
};

bool sigpipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    ::sigpending(&pending);
    return sigismember(&pending, SIGPIPE) == 1;
}

bool sigpipeBlocked() {
    sigset_t mask;
    sigemptyset(&mask);
    ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGPIPE) == 1;
}

TEST(AtomicWriter, APipeWithAReaderReceivesTheWholeTextAndStaysAPipe) {
    ScratchFolder scratch("velmok_io");
    const fs::path fifo = scratch / "p";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    PipeReader reader(fifo);
    ASSERT_TRUE(reader.ok()) << std::strerror(errno);
    std::string received;
    std::thread drain([&] {
        char buffer[8192];
        ssize_t n = 0;
        while ((n = ::read(reader.read, buffer, sizeof buffer)) > 0) {
            received.append(buffer, static_cast<std::size_t>(n));
        }
    });
    const std::string text = bigText();
    const auto result = writeFileAtomically(fifo.string(), text);
    reader.releaseSpare();  // the writer has closed too: the reader sees the end
    drain.join();
    EXPECT_TRUE(result.ok) << velmok::utils::io::describeWriteFailure(result);
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1)
        << "no temporary file beside it";
}

TEST(AtomicWriter, APipeWithoutAReaderIsRefusedWithoutWaiting) {
    ScratchFolder scratch("velmok_io");
    const fs::path fifo = scratch / "p";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // A writer that waited for a reader would hang here: nobody ever opens it.
    const auto result = writeFileAtomically(fifo.string(), "a,b\n");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.refusal.find(fifo.string()), std::string::npos) << result.refusal;
    EXPECT_NE(result.refusal.find("nothing is reading"), std::string::npos) << result.refusal;
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

// The reader takes a little and goes; the write must fail with an error the
// caller sees, and the process must live on (SIGPIPE would end it here).
TEST(AtomicWriter, AReaderThatQuitsFailsTheWriteWithoutASignal) {
    ScratchFolder scratch("velmok_io");
    const fs::path fifo = scratch / "p";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    PipeReader reader(fifo);
    ASSERT_TRUE(reader.ok()) << std::strerror(errno);
    std::thread quitter([&] {
        char buffer[16];
        (void)::read(reader.read, buffer, sizeof buffer);  // waits for the first bytes
        reader.closeRead();
    });
    ASSERT_FALSE(sigpipeBlocked());
    const auto result = writeFileAtomically(fifo.string(), bigText());
    quitter.join();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, EPIPE);
    EXPECT_NE(velmok::utils::io::describeWriteFailure(result).find(fifo.string()), std::string::npos);
    EXPECT_FALSE(sigpipeBlocked()) << "the signal mask is as it was";
    EXPECT_FALSE(sigpipePending()) << "no signal left to strike later";
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
}

// Links stay links: the file they lead to is what gets written, created when
// missing, and keeps its permission bits.
TEST(AtomicWriter, LinksAreFollowedAndKept) {
    ScratchFolder scratch("velmok_io");
    fs::create_directories(scratch / "real");
    const fs::path file = scratch / "real" / "data.csv";
    std::ofstream(file) << "old";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/data.csv", scratch / "inner");  // relative, from the link's folder
    fs::create_symlink(scratch / "inner", scratch / "outer");

    auto result = writeFileAtomically((scratch / "outer").string(), "new");
    ASSERT_TRUE(result.ok) << velmok::utils::io::describeWriteFailure(result);
    EXPECT_TRUE(fs::is_symlink(scratch / "outer"));
    EXPECT_TRUE(fs::is_symlink(scratch / "inner"));
    EXPECT_EQ(readText(file), "new");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // A dangling link, through another link: the file appears where it points.
    fs::create_symlink("real/made.json", scratch / "dangling");
    fs::create_symlink("dangling", scratch / "to_dangling");
    result = writeFileAtomically((scratch / "to_dangling").string(), "{}");
    ASSERT_TRUE(result.ok) << velmok::utils::io::describeWriteFailure(result);
    EXPECT_TRUE(fs::is_symlink(scratch / "dangling"));
    EXPECT_TRUE(fs::is_symlink(scratch / "to_dangling"));
    EXPECT_EQ(readText(scratch / "real" / "made.json"), "{}");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch / "real"), fs::directory_iterator()), 2)
        << "no temporary file left";

    // A loop of links leads nowhere: refused, nothing made.
    fs::create_symlink("loop_b", scratch / "loop_a");
    fs::create_symlink("loop_a", scratch / "loop_b");
    result = writeFileAtomically((scratch / "loop_a").string(), "x");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(fs::is_symlink(scratch / "loop_a"));
}

// A name as long as the folder allows is written like any other: the
// temporary file beside it has a short name of its own and is renamed over
// the target, so another name of the old file keeps the old text.
TEST(AtomicWriter, ANameAtTheFoldersLimitIsReplacedWhole) {
    ScratchFolder scratch("velmok_io");
    for (const char* folder : {"fresh", "held", "elsewhere"}) fs::create_directories(scratch / folder);
    const long limit = ::pathconf(scratch.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 8);
    const std::string name = std::string(static_cast<std::size_t>(limit) - 4, 'n') + ".csv";
    const auto entries = [](const fs::path& folder) {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };

    auto result = writeFileAtomically((scratch / "fresh" / name).string(), "new,file\n");
    ASSERT_TRUE(result.ok) << velmok::utils::io::describeWriteFailure(result);
    EXPECT_EQ(readText(scratch / "fresh" / name), "new,file\n");
    EXPECT_EQ(entries(scratch / "fresh"), 1) << "no temporary file left";

    const fs::path target = scratch / "held" / name;
    std::ofstream(target) << "old";
    fs::create_hard_link(target, scratch / "elsewhere" / "old.csv");
    result = writeFileAtomically(target.string(), "new");
    ASSERT_TRUE(result.ok) << velmok::utils::io::describeWriteFailure(result);
    EXPECT_EQ(readText(target), "new");
    EXPECT_EQ(readText(scratch / "elsewhere" / "old.csv"), "old");
    EXPECT_EQ(entries(scratch / "held"), 1) << "no temporary file left";
}

// A bound socket in the folder; closed and removed with the folder.
class BoundSocket {
public:
    explicit BoundSocket(const fs::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~BoundSocket() {
        if (fd_ >= 0) ::close(fd_);
    }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_ = -1;
    bool bound_ = false;
};

TEST(AtomicWriter, FoldersAndSocketsAreRefusedByName) {
    ScratchFolder scratch("velmok_io");
    fs::create_directories(scratch / "folder.csv");
    BoundSocket socket(scratch / "s.csv");
    ASSERT_TRUE(socket.bound()) << std::strerror(errno);
    fs::create_symlink("folder.csv", scratch / "link_to_folder");
    struct Case {
        const char* name;
        const char* kind;
        fs::file_type stays;
    };
    const Case cases[] = {
        {"folder.csv", "is a folder", fs::file_type::directory},
        {"s.csv", "is a socket", fs::file_type::socket},
        {"link_to_folder", "is a folder", fs::file_type::directory},
    };
    for (const auto& c : cases) {
        const fs::path target = scratch / c.name;
        const auto result = writeFileAtomically(target.string(), "x");
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_NE(result.refusal.find(target.string() + " " + c.kind), std::string::npos) << result.refusal;
        EXPECT_EQ(fs::status(target).type(), c.stays) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(scratch / "folder.csv"));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 3)
        << "no temporary file left";
}

// A node of the swallowing device made in the scratch folder; the test
// never touches the system's own device nodes.
TEST(AtomicWriter, ACharacterDeviceIsWrittenInPlaceAndStaysADevice) {
    ScratchFolder scratch("velmok_io");
    const fs::path node = scratch / "sink";
    if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here (" << std::strerror(errno)
                     << "); making one needs root, as the CI runs";
    }
    const int probe = ::open(node.c_str(), O_WRONLY | O_CLOEXEC);
    if (probe < 0) {
        GTEST_SKIP() << "a device node in the temporary folder cannot be opened (" << std::strerror(errno)
                     << "); the folder is likely mounted nodev";
    }
    ::close(probe);
    const auto result = writeFileAtomically(node.string(), bigText());
    EXPECT_TRUE(result.ok) << velmok::utils::io::describeWriteFailure(result);
    struct stat st {};
    ASSERT_EQ(::lstat(node.c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.path()), fs::directory_iterator()), 1);
}

}  // namespace

// A file its owner made read-only is kept, though renaming over it needs only
// the folder's permission: the write fails at its open with the reason. Root
// may write any file, so the write runs in a child that has given up root.
TEST(AtomicWriter, AFileTheUserMayNotWriteIsKept) {
    ScratchFolder dir("velmok_readonly");
    fs::permissions(dir.path(), fs::perms::all);
    const std::string file = dir.write("ro.csv", "kept");
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!velmok::testing::dropRootInChild()) ::_exit(2);
        const auto result = writeFileAtomically(file, "new");
        if (result.ok || result.error != EACCES || std::string(result.step) != "open") ::_exit(3);
        if (velmok::utils::io::describeWriteFailure(result) !=
            "cannot open file for writing (errno=13: Permission denied)") {
            ::_exit(4);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not give up root; 3: written or wrong step; 4: wrong reason";
    EXPECT_EQ(readText(file), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

#include "utils/io/regular_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixtures/scratch_folder.hpp"
#include "fixtures/watchdog.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::testing::ScratchFolder;
using velmok::utils::io::nonRegularKind;
using velmok::utils::io::kMaxReadBytes;
using velmok::utils::io::readFileUpTo;
using velmok::utils::io::readRegularFile;
using Status = velmok::utils::io::RegularFileRead::Status;

// Only a regular file is read; a pipe with no writer comes back at once
// instead of holding the caller, and every other kind says what it is.
TEST(RegularFile, ReadsOnlyRegularFilesAndNeverWaitsOnAPipe) {
    ScratchFolder dir("velmok_regular");
    const std::string file = dir.write("settings.json", "{\"a\": 1}\n");
    const std::string pipe = (dir / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    fs::create_symlink(file, dir / "link_to_file");
    fs::create_symlink(pipe, dir / "link_to_pipe");
    const struct {
        std::string path;
        Status status;
        std::string content;
        std::string problem;
        std::string kind;
    } cases[] = {
        {file, Status::Read, "{\"a\": 1}\n", "", ""},
        {(dir / "link_to_file").string(), Status::Read, "{\"a\": 1}\n", "", ""},
        {(dir / "missing").string(), Status::Missing, "", "", ""},
        {pipe, Status::NotRegular, "", "a named pipe, not a regular file", "a named pipe"},
        {(dir / "link_to_pipe").string(), Status::NotRegular, "", "a named pipe, not a regular file", "a named pipe"},
        {(dir / "folder").string(), Status::NotRegular, "", "a folder, not a regular file", "a folder"},
        {"/dev/null", Status::NotRegular, "", "a character device, not a regular file", "a character device"},
        {(dir / "missing" / "below").string(), Status::Missing, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto read = readRegularFile(c.path);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.content, c.content);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(nonRegularKind(c.path), c.kind);
    }
    const auto notFolder = readRegularFile(file + "/below");
    EXPECT_EQ(notFolder.status, Status::CannotOpen);
    EXPECT_EQ(notFolder.problem, "cannot open: Not a directory");
}

// Whole-file reads stop at one size: a file that states a larger size is
// refused unread, a stream is read no further than the limit, and a pipe
// within it reads whole.
TEST(RegularFile, ReadsStopAtTheSizeLimit) {
    ScratchFolder dir("velmok_limit");
    const std::string exact = dir.write("exact", "12345678");
    const std::string over = dir.write("over", "123456789");
    // A sparse file: its size says 1 byte over the limit, without the bytes.
    const std::string huge = dir.write("huge", "");
    fs::resize_file(huge, kMaxReadBytes + 1);
    const std::string limitText = "larger than the 16 MiB limit for files VELMOK reads";
    const struct {
        std::string path;
        std::size_t limit;
        Status regular;  // by readRegularFile
        Status stream;   // by readFileUpTo
    } cases[] = {
        {exact, 8, Status::Read, Status::Read},
        {over, 8, Status::TooLarge, Status::TooLarge},
        {huge, kMaxReadBytes, Status::TooLarge, Status::TooLarge},
        {"/dev/zero", kMaxReadBytes, Status::NotRegular, Status::TooLarge},
        {"/dev/null", kMaxReadBytes, Status::NotRegular, Status::Read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A limit that failed would read /dev/zero on until memory runs out.
        const velmok::test::Watchdog guard(std::chrono::seconds(60), "reading " + c.path + " up to the limit");
        const auto regular = readRegularFile(c.path, c.limit);
        const auto stream = readFileUpTo(c.path, c.limit);
        EXPECT_EQ(regular.status, c.regular);
        EXPECT_EQ(stream.status, c.stream);
        if (c.stream == Status::TooLarge) {
            EXPECT_EQ(stream.problem, limitText);
            EXPECT_TRUE(stream.content.empty());
        }
    }

    // A pipe with its writer gone, as `<(...)` hands one over.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], "{\"a\": 1}", 8), 8);
    ::close(fds[1]);
    const auto piped = readFileUpTo("/dev/fd/" + std::to_string(fds[0]));
    ::close(fds[0]);
    EXPECT_EQ(piped.status, Status::Read);
    EXPECT_EQ(piped.content, "{\"a\": 1}");
}

}  // namespace

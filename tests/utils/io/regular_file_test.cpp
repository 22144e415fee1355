#include "utils/io/regular_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/stat.h>

#include "fixtures/scratch_folder.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::testing::ScratchFolder;
using velmok::utils::io::nonRegularKind;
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
        {pipe, Status::NotRegular, "", "not a regular file (a named pipe)", "a named pipe"},
        {(dir / "link_to_pipe").string(), Status::NotRegular, "", "not a regular file (a named pipe)", "a named pipe"},
        {(dir / "folder").string(), Status::NotRegular, "", "not a regular file (a folder)", "a folder"},
        {"/dev/null", Status::NotRegular, "", "not a regular file (a character device)", "a character device"},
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

}  // namespace

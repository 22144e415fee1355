/*
 * Checks the verdict on opening a document through a launcher program, using small shell scripts
 * in place of real launchers. The fixture makes a temporary folder with one document, and
 * launcher() adds scripts whose exit status or running time decides the outcome. The verdict is
 * read either directly from openOne or through the future that openOneAsync returns.
 */
#include "platform/open_document.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using velmok::platform::openOne;
using velmok::platform::openOneAsync;

class OpenDocument : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, which
        // afterwards holds the real folder name.
        std::string pattern = (fs::temp_directory_path() / "velmok_open_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        document_ = root_ / "guide.md";
        std::ofstream(document_) << "# guide\n";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // A launcher script that records its argument and ends with `code`, or
    // keeps running for `seconds` first.
    std::string launcher(const std::string& name, const std::string& body) {
        const fs::path script = root_ / name;
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        // The execute permission lets the script be started directly as a program; the stream
        // above has already closed, so its text is complete.
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    }
    fs::path root_;
    fs::path document_;
};

TEST_F(OpenDocument, AMissingPathIsNotOpened) {
    // This launcher would succeed, so a false verdict can come from the missing path alone.
    const std::string ok = launcher("ok.sh", "exit 0");
    EXPECT_FALSE(openOne(root_ / "absent.md", {ok}));
}

TEST_F(OpenDocument, TheLaunchersExitStatusDecides) {
    const std::string ok = launcher("ok.sh", "echo \"$1\" > \"$(dirname \"$0\")/seen\"; exit 0");
    const std::string fails = launcher("fails.sh", "exit 3");
    EXPECT_TRUE(openOne(document_, {ok}));
    std::ifstream seen(root_ / "seen");
    std::string argument;
    std::getline(seen, argument);
    EXPECT_EQ(argument, document_.string());  // the path arrives whole, without a shell
    EXPECT_FALSE(openOne(document_, {fails}));
    EXPECT_FALSE(openOne(document_, {(root_ / "no_such_launcher").string()}));
    EXPECT_FALSE(openOne(document_, {}));
}

TEST_F(OpenDocument, ALauncherStillRunningAfterTheVerdictTimeCountsAsOpened) {
    // exec replaces the shell with sleep, so the started process itself keeps running. Waiting for
    // its end would take 3 s and break the time limit below, whereas the verdict is due after 100
    // ms.
    const std::string stays = launcher("stays.sh", "exec sleep 3");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(openOne(document_, {stays}, std::chrono::milliseconds(100)));
    // The verdict does not wait for the launcher to end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(OpenDocument, AsyncGivesTheSameVerdict) {
    const std::string fails = launcher("fails.sh", "exit 1");
    auto verdict = openOneAsync(document_, {fails});
    EXPECT_FALSE(verdict.get());
}

}  // namespace

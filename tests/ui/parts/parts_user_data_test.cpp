// Favourites and build profiles: the file format, strict reading, keeping a
// bad file aside, atomic writes and the profile numbering.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <limits>
#include <set>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "parts_browser_fixture.hpp"
#include "fixtures/scratch_folder.hpp"
#include "fixtures/unprivileged_child.hpp"
#include "fixtures/watchdog.hpp"
#include "fixtures/imgui_headless.hpp"
#include "fixtures/imgui_probe.hpp"
#include "ui/parts/parts_user_data.hpp"

namespace velmok::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ui::panels::BuildProfile;
using ui::panels::PartsUserData;

// Creates missing parent folders first, because a test may write the file before a panel has made
// its folder. An existing file is replaced, and binary mode keeps the bytes exactly as given.
void writeText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string readText(const fs::path& p) { return database::testing::readFile(p); }

// Numbering looks at ids alone, so the other fields stay at their defaults.
BuildProfile profileWithId(const std::string& id) {
    BuildProfile p;
    p.id = id;
    return p;
}

TEST(ProfileNumbering, LargestPlusOneWithOddIdsSkipped) {
    struct Case {
        const char* what;
        std::vector<std::string> ids;
        long long next;
    };
    // The next number is the largest one after "profile_" plus one: 3 and 10 give 11, and
    // custom_40 has the wrong prefix. Blanks before the digits and text after them are tolerated,
    // so "profile_ 12x" counts as 12. Nothing can be added to the largest 64-bit value, so that
    // case searches from 1 upward: 1 and 2 are taken, giving 3.
    const Case cases[] = {
        {"first profile", {}, 1},
        {"3, 10 and a foreign id", {"profile_3", "profile_10", "custom_40"}, 11},
        {"non-digits ignored", {"profile_abc", "profile_2"}, 3},
        {"leading blanks and trailing text", {"profile_ 12x"}, 13},
        {"out of range ignored", {"profile_99999999999999999999", "profile_4"}, 5},
        {"top of the range: lowest free number", {"profile_9223372036854775807", "profile_1", "profile_2"}, 3},
    };
    for (const auto& c : cases) {
        std::vector<BuildProfile> profiles;
        for (const auto& id : c.ids) profiles.push_back(profileWithId(id));
        EXPECT_EQ(ui::panels::nextProfileNumber(profiles), c.next) << c.what;
    }
}

TEST(PartsUserDataJson, RoundTripsAndWritesTheDocumentedShape) {
    PartsUserData data;
    // Deliberately not in sorted order, so the comparison after reading back also shows that the
    // list order is kept.
    data.favorites["CAMSHAFTS"] = {"3", "1"};
    // An empty list is kept as an empty array rather than dropped with its key.
    data.favorites["PISTONS"] = {};
    BuildProfile p;
    p.id = "profile_1";
    p.name = "Street";
    p.base_name = "Street base";
    // 2600.5 is exact in both float and double, so the cost can be compared for equality in the
    // JSON and after the read.
    p.parts.push_back({"8", "ENGINES", "Block", "8-cyl v8 5733cc", 2600.5f});
    p.estimated_cost = 2600.5f;
    p.tags = {"a", "b"};
    p.notes = "n";
    // The extra 750 ms tell truncation from rounding: rounding would store 1700000001. Reading
    // back therefore gives the whole second, not the original time point.
    p.created_at = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000) + std::chrono::milliseconds(750));
    p.updated_at = p.created_at;
    data.profiles.push_back(p);

    const json j = ui::panels::partsUserDataToJson(data);
    EXPECT_EQ(j.at("format_version"), 1);
    EXPECT_EQ(j.at("favorites").at("PISTONS"), json::array());
    EXPECT_EQ(j.at("profiles")[0].at("created_at"), 1700000000) << "whole seconds, truncated";
    EXPECT_EQ(j.at("profiles")[0].at("parts")[0].at("cost"), 2600.5);

    const PartsUserData back = ui::panels::partsUserDataFromJson(j);
    EXPECT_EQ(back.favorites, data.favorites);
    ASSERT_EQ(back.profiles.size(), 1u);
    const auto& q = back.profiles[0];
    EXPECT_EQ(q.name, "Street");
    EXPECT_EQ(q.base_name, "Street base");
    EXPECT_EQ(q.tags, p.tags);
    EXPECT_EQ(q.parts[0].specs, "8-cyl v8 5733cc");
    EXPECT_EQ(q.parts[0].cost, 2600.5f);
    EXPECT_EQ(q.created_at, std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
}

TEST(PartsUserDataJson, ReadsStrictly) {
    struct Case {
        const char* what;
        const char* text;
        bool throws;
    };
    // Each throwing text breaks one rule and is otherwise plain. The accepted ones mark the limits
    // of the strictness: a version by itself, null in place of a list, and a truth value where a
    // number is expected.
    const Case cases[] = {
        {"profile without parts", R"({"profiles":[{"id":"p","name":"n"}]})", true},
        {"part without part_id", R"({"profiles":[{"id":"p","name":"n","parts":[{"category":"PISTONS"}]}]})", true},
        {"name of the wrong type", R"({"profiles":[{"id":"p","name":5,"parts":[]}]})", true},
        {"favourites not an object", R"({"favorites":["1"]})", true},
        {"favourite id not a string", R"({"favorites":{"PISTONS":[1]}})", true},
        {"cost as text", R"({"profiles":[{"id":"p","name":"n","parts":[],"estimated_cost":"9"}]})", true},
        {"time stamp as text", R"({"profiles":[{"id":"p","name":"n","parts":[],"created_at":"x"}]})", true},
        {"only the version", R"({"format_version":7})", false},
        {"null profiles and parts", R"({"profiles":null})", false},
        {"cost as a truth value", R"({"profiles":[{"id":"p","name":"n","parts":null,"estimated_cost":true}]})", false},
    };
    for (const auto& c : cases) {
        const json j = json::parse(c.text);
        if (c.throws) {
            EXPECT_THROW(ui::panels::partsUserDataFromJson(j), json::exception) << c.what;
        } else {
            EXPECT_NO_THROW(ui::panels::partsUserDataFromJson(j)) << c.what;
        }
    }
    // Profiles given as an object are taken in key order, so "a" comes first although the text has
    // "b" before it. The first profile also shows the conversions: true becomes cost 1, 12.9
    // seconds becomes 12, and a missing base_name takes the name. A missing time stamp stays at
    // the clock's epoch.
    const auto d = ui::panels::partsUserDataFromJson(json::parse(
        R"({"profiles":{"b":{"id":"p2","name":"second","parts":[]},"a":{"id":"p1","name":"first","parts":[],"estimated_cost":true,"created_at":12.9}}})"));
    ASSERT_EQ(d.profiles.size(), 2u);
    EXPECT_EQ(d.profiles[0].id, "p1") << "an object's members in key order";
    EXPECT_EQ(d.profiles[0].base_name, "first");
    EXPECT_EQ(d.profiles[0].estimated_cost, 1.0f);
    EXPECT_EQ(d.profiles[0].created_at, std::chrono::system_clock::time_point(std::chrono::seconds(12)));
    EXPECT_EQ(d.profiles[1].created_at, std::chrono::system_clock::time_point{});
}

TEST_F(PartsBrowserTest, ABadFileIsMovedAsideUnderAUniqueNameEachTime) {
    const fs::path file = userFile();
    std::string message;
    writeText(file, "{\"favorites\": [");  // broken JSON
    auto first = ui::panels::readPartsUserData(file.string(), message);
    EXPECT_FALSE(first.understood);
    // badFileInPlace tells the two outcomes apart: false means the file was moved aside and its
    // name is free, true means it still stands where it was.
    EXPECT_FALSE(first.badFileInPlace);
    EXPECT_TRUE(first.data.favorites.empty());
    EXPECT_EQ(message.rfind("parts favourites/profiles file " + file.string() + " is unreadable (", 0), 0u) << message;
    EXPECT_NE(message.find("); starting empty, the old file is kept as " + file.string() + ".corrupt"),
              std::string::npos)
        << message;
    EXPECT_FALSE(fs::exists(file));

    writeText(file, "[1, 2]");  // a top level that is not an object
    message.clear();
    // The first copy already has the name ".corrupt", so the second gets "-2". Overwriting would
    // lose the older content, which may be the one worth recovering.
    auto second = ui::panels::readPartsUserData(file.string(), message);
    EXPECT_FALSE(second.understood);
    EXPECT_EQ(readText(file.string() + ".corrupt"), "{\"favorites\": [") << "the first copy is kept";
    EXPECT_EQ(readText(file.string() + ".corrupt-2"), "[1, 2]");

    // Text after the object is not examined; an absent file is empty data.
    writeText(file, R"({"favorites":{"PISTONS":["4"]}} trailing words)");
    message.clear();
    auto third = ui::panels::readPartsUserData(file.string(), message);
    EXPECT_TRUE(third.understood);
    EXPECT_EQ(third.data.favorites.at("PISTONS"), std::vector<std::string>{"4"});
    EXPECT_TRUE(message.empty());
    fs::remove(file);
    // No file is the normal first start: understood, with no data and nothing to report.
    EXPECT_TRUE(ui::panels::readPartsUserData(file.string(), message).understood);
}

// A pipe at the file's name would hold an ordinary open forever; it is
// reported, left where it is, and the browser keeps its changes in memory.
TEST_F(PartsBrowserTest, ANamedPipeInPlaceOfTheFileIsLeftAloneAndChangesStayInMemory) {
    // No panel has been made yet, so the folder for the pipe has to be created here.
    fs::create_directories(userFolder());
    ASSERT_EQ(::mkfifo(userFile().c_str(), 0600), 0);
    ::testing::internal::CaptureStderr();
    {
        // An open that waited for a writer would never return.
        const velmok::test::Watchdog guard(std::chrono::seconds(60), "the browser's start beside a named pipe");
        auto& panel = makePanel();
        EXPECT_TRUE(panel.userDataMemoryOnly);
        EXPECT_NE(panel.userDataNotice.find("a named pipe, not a regular file"), std::string::npos)
            << panel.userDataNotice;
        EXPECT_NE(panel.userDataNotice.find("left as it is"), std::string::npos) << panel.userDataNotice;
        // A change normally causes a write, and opening the pipe for that could block just as a
        // read could. The favourite must show up in memory all the same.
        panel.toggleFavorite("1", "ENGINES");
        EXPECT_TRUE(panel.isFavorited("1", "ENGINES"));
        // Destroyed inside the guarded scope, because the exit is another moment when the panel
        // may write.
        panel_.reset();
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fs::is_fifo(userFile()));
    EXPECT_FALSE(fs::exists(userFile().string() + ".corrupt"));
}

// A well-formed file this user may not read says so and stays in place: its
// content is unknown, never a syntax error. Root reads any file, so the read
// runs in a child that has given up root for the unprivileged "nobody".
TEST_F(PartsBrowserTest, AFileThatMayNotBeReadIsReportedAsSuchAndLeftInPlace) {
    const std::string text = R"({"favorites":{"ENGINES":["1"]}})";
    writeText(userFile(), text);
    ASSERT_EQ(::chmod(userFile().c_str(), 0), 0);
    // The unprivileged child must be able to pass through each folder on the way to the file.
    // Otherwise the open would fail on a folder, and the case would no longer be about the file's
    // own mode.
    for (const fs::path& folder : {dir_.path(), dir_.path() / "config_home", userFolder()}) {
        fs::permissions(folder, fs::perms::all);
    }
    constexpr int kPermissionNotEnforced = 77;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child reports through its exit code, since a failed expectation in it would not
        // reach the parent's results. _exit ends it without running the exit handlers or flushing
        // the buffers it inherited from the test program.
        if (!velmok::testing::dropRootInChild()) ::_exit(2);
        // Some environments ignore the mode even without root. The separate code lets the parent
        // skip the test instead of reporting a wrong result.
        if (::access(userFile().c_str(), R_OK) == 0) ::_exit(kPermissionNotEnforced);
        std::string message;
        const auto load = ui::panels::readPartsUserData(userFile().string(), message);
        if (load.understood || !load.badFileInPlace) ::_exit(3);
        if (load.reason != "cannot open: Permission denied") ::_exit(4);
        if (message.find("left in place") == std::string::npos) ::_exit(5);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    if (WEXITSTATUS(status) == kPermissionNotEnforced) {
        GTEST_SKIP() << "this process may read a file of mode 000 even without root, so the case cannot be made";
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not give up root; 3: not kept in place; 4: wrong reason; "
                                         "5: the message does not say it is left in place";
    ::chmod(userFile().c_str(), 0600);
    // Mode 000 would stop this read as well when not running as root, so the mode is restored
    // first.
    EXPECT_EQ(readText(userFile()), text);
    EXPECT_FALSE(fs::exists(userFile().string() + ".corrupt"));
}

TEST_F(PartsBrowserTest, FavouritesAndProfilesSurviveARestart) {
    {
        auto& panel = makePanel();
        panel.toggleFavorite("3", "CAMSHAFTS");
        panel.toggleFavorite("5", "PISTONS");
        panel.toggleFavorite("5", "PISTONS");  // twice: the key stays with an empty list
        panel.addPartToBuild("8", "ENGINES");
        // The buffers stand for the text fields of the save window. A successful save has to empty
        // them and close the window, which the next checks look at.
        std::strcpy(panel.profileNameBuffer.data(), "V8 street");
        std::strcpy(panel.profileNotesBuffer.data(), "cheap");
        panel.showSaveProfileWindow = true;
        EXPECT_TRUE(panel.saveProfile());
        EXPECT_FALSE(panel.showSaveProfileWindow);
        EXPECT_EQ(panel.profileNameBuffer[0], '\0');
        EXPECT_EQ(panel.profileNotesBuffer[0], '\0');
        const json written = json::parse(readText(userFile()));
        EXPECT_EQ(written.at("favorites").at("PISTONS"), json::array());
        EXPECT_EQ(written.at("profiles")[0].at("id"), "profile_1");
        // Ends the first session, exit write included, before the file is read as text and opened
        // by a second panel.
        panel_.reset();
    }
    const std::string text = readText(userFile());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("\n  \"favorites\""), std::string::npos) << "indented by two";

    auto& panel = makePanel();
    EXPECT_TRUE(panel.isFavorited("3", "CAMSHAFTS"));
    ASSERT_EQ(panel.profiles.size(), 1u);
    const auto& p = panel.profiles[0];
    EXPECT_EQ(p.name, "V8 street");
    EXPECT_EQ(p.notes, "cheap");
    EXPECT_TRUE(p.tags.empty());
    EXPECT_EQ(p.created_at, p.updated_at);
    EXPECT_EQ(p.parts.size(), 1u);
    // The node flags follow the favourites read at start.
    for (const auto& n : panel.partsByCategory.at("CAMSHAFTS")) EXPECT_EQ(n.favorite, n.id == "3") << n.id;
}

TEST_F(PartsBrowserTest, FavouriteToggleUpdatesEveryCopyOfTheNode) {
    auto& panel = makePanel();
    panel.showCategory("CAMSHAFTS");
    panel.selectRow(0);
    // Copied before the toggle, so the second call does not depend on the node the first one
    // updates.
    const std::string id = panel.selectedPart.id;
    panel.toggleFavorite(panel.selectedPart.id, panel.selectedPart.category);
    EXPECT_TRUE(panel.selectedPart.favorite);
    EXPECT_TRUE(panel.currentList[0].favorite);
    panel.toggleFavorite(id, "CAMSHAFTS");
    EXPECT_FALSE(panel.selectedPart.favorite);
}

TEST_F(PartsBrowserTest, ProfilesLoadReplaceTheBuildAndDeleteFreesTheirNumber) {
    auto& panel = makePanel();
    int changes = 0;
    panel.onChange = [&changes] { ++changes; };
    panel.addPartToBuild("1", "ENGINES");
    // These saves take the numbers 1 and 2, which the deletion below relies on.
    for (const char* name : {"one", "two"}) {
        std::strcpy(panel.profileNameBuffer.data(), name);
        ASSERT_TRUE(panel.saveProfile());
    }
    // Blanks and tabs count as no name, not just an empty buffer. The refusal must leave the two
    // saved profiles as they are.
    for (const char* blank : {"", "  \t"}) {
        std::strcpy(panel.profileNameBuffer.data(), blank);
        EXPECT_FALSE(panel.saveProfile()) << "a blank name saves nothing";
        EXPECT_EQ(panel.saveProfileError, ui::panels::PartsSelectionPanel::kProfileNameMissing) << "and says why";
        EXPECT_EQ(panel.profiles.size(), 2u);
    }
    EXPECT_EQ(panel.profiles.back().id, "profile_2");
    // With profile_2 gone the largest number left is 1, so the next save is given 2 again. Ids are
    // unique among the present profiles, not over time.
    panel.deleteProfile("profile_2");
    std::strcpy(panel.profileNameBuffer.data(), "three");
    panel.saveProfile();
    EXPECT_EQ(panel.profiles.back().id, "profile_2") << "a deleted highest number is given out again";

    // A hand-edited profile: unknown category, two parts of one kind, a stale cost.
    BuildProfile edited;
    edited.id = "profile_9";
    // Loading takes the parts as they stand, without the one-per-category rule that adding
    // applies, so all three remain. The cost is summed anew: 10 + 5 + 1 = 16, not the stored 999.
    edited.parts = {{"3", "CAMSHAFTS", "A", "", 10.0f}, {"4", "CAMSHAFTS", "B", "", 5.0f}, {"1", "WHEELS", "W", "", 1.0f}};
    edited.estimated_cost = 999.0f;
    panel.profiles.push_back(edited);
    changes = 0;
    panel.loadProfile("profile_9");
    // Replacing the whole build notifies once, however many parts come in.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(panel.buildParts.size(), 3u);
    EXPECT_EQ(panel.buildCost, 16.0f) << "recomputed, not the stored figure";
    panel.removePartFromBuild("CAMSHAFTS");
    EXPECT_EQ(panel.buildParts.size(), 1u) << "both parts of the category go";
}

// Makes every write of the process fail past a few bytes, as a full disk would.
class FileSizeLimit {
public:
    FileSizeLimit() {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // Exceeding the limit raises SIGXFSZ, whose default action ends the process. Ignored, it
        // lets the write fail with an error that the code under test can handle.
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit tiny = old_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        tiny.rlim_cur = 8;
        ::setrlimit(RLIMIT_FSIZE, &tiny);
    }
    // The limit is lifted before the signal's handler is restored; the other way round, a write in
    // between could end the process.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit old_{};
    void (*previous_)(int) = nullptr;
};

// Standard error into a pipe while alive: unlike a capture file, a pipe is not
// cut short by the file size limit.
class StderrPipe {
public:
    StderrPipe() {
        // Text written earlier belongs to the real standard error, so it is flushed before
        // descriptor 2 is redirected.
        std::cerr.flush();
        if (::pipe(fds_) != 0) throw std::runtime_error("pipe");
        // Keeps the real standard error open under another descriptor, so that finish can put it
        // back. The object has no destructor, so finish has to be called once for each pipe.
        saved_ = ::dup(2);
        ::dup2(fds_[1], 2);
    }
    // Descriptor 2 and fds_[1] both refer to the pipe's write end. Both must be let go before
    // reading, because read reports the end only when no writer is left. Nothing drains the pipe
    // until then, so the captured text has to fit in the pipe's buffer.
    std::string finish() {
        std::cerr.flush();
        ::dup2(saved_, 2);
        ::close(saved_);
        ::close(fds_[1]);
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(fds_[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        ::close(fds_[0]);
        // A failed write leaves cerr in an error state in which it drops later output; clearing it
        // lets the following tests log again.
        std::cerr.clear();
        return text;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
};

TEST_F(PartsBrowserTest, AFailedWriteKeepsTheOldFileByteForByte) {
    auto& panel = makePanel();
    panel.toggleFavorite("1", "ENGINES");
    const std::string before = readText(userFile());

    StderrPipe capture;
    {
        // A folder the program may not write into; where permissions do not
        // bind (running as root), a write cut short by the file size limit.
        fs::permissions(userFolder(), fs::perms::owner_read | fs::perms::owner_exec);
        // Root passes this check despite the folder's mode, and that is when the size limit takes
        // over as the cause of the failure.
        const bool enforced = ::access(userFolder().c_str(), W_OK) != 0;
        std::unique_ptr<FileSizeLimit> limit;
        if (!enforced) limit = std::make_unique<FileSizeLimit>();
        panel.toggleFavorite("2", "ENGINES");
        // Full rights return inside the scope, and the limit, if there is one, ends with it. The
        // reads and the folder listing below then work normally.
        fs::permissions(userFolder(), fs::perms::owner_all);
    }
    const std::string log = capture.finish();
    EXPECT_NE(log.find("[WARN][parts] could not save favourites/profiles: cannot write " + userFile().string()),
              std::string::npos)
        << log;
    EXPECT_EQ(readText(userFile()), before);
    EXPECT_TRUE(panel.isFavorited("2", "ENGINES")) << "memory keeps the change";
    // Only the data file and its lock may remain. A replacement file left by the interrupted write
    // would appear in this listing.
    for (const auto& entry : fs::directory_iterator(userFolder())) {
        const auto name = entry.path().filename();
        EXPECT_TRUE(name == "parts_user.json" || name == "parts_user.json.lock") << "no temporary file left behind";
    }
}

TEST_F(PartsBrowserTest, AFileThatWasNotUnderstoodIsNotOverwrittenAtExit) {
    // Valid JSON whose profiles member has the wrong type. It is treated like broken syntax:
    // reported, and moved aside.
    writeText(userFile(), "{\"profiles\": 5}");
    ::testing::internal::CaptureStderr();
    makePanel();
    // The exit must not write here: the panel holds nothing the user changed, and an empty file
    // would look like a genuine store at the next start.
    panel_.reset();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("is unreadable"), std::string::npos) << log;
    EXPECT_EQ(readText(userFile().string() + ".corrupt"), "{\"profiles\": 5}");
    EXPECT_FALSE(fs::exists(userFile())) << "no empty file written in its place at exit";

    // A start that changes nothing writes nothing, at exit either.
    makePanel();
    panel_.reset();
    EXPECT_FALSE(fs::exists(userFile()));
}

TEST_F(PartsBrowserTest, TextThatIsNotUtf8IsSavedWithReplacementsAndNeverThrows) {
    auto& panel = makePanel();
    panel.favorites["ENGINES"] = {"\xFF\xFE"};
    // The byte before "(" announces a two-byte character that never comes. It alone becomes the
    // replacement character, whose UTF-8 form is EF BF BD, and the bracket after it survives.
    std::strcpy(panel.profileNameBuffer.data(), "bad \xC3( name");
    std::strcpy(panel.profileNotesBuffer.data(), "\x80");
    EXPECT_NO_THROW(panel.saveProfile());
    // The exit is checked too, because anything still pending would be serialised there, and an
    // exception leaving a destructor would end the program.
    EXPECT_NO_THROW(panel_.reset());
    const json back = json::parse(readText(userFile()));
    EXPECT_EQ(back.at("profiles")[0].at("name"), "bad \xEF\xBF\xBD( name");
}

TEST_F(PartsBrowserTest, AnUnusableConfigurationFolderKeepsTheDataInMemory) {
    // The configuration folder would have to be made inside a regular file.
    const fs::path blocker = dir_.path() / "not_a_folder";
    writeText(blocker, "x");
    ::setenv("XDG_CONFIG_HOME", blocker.c_str(), 1);
    ::testing::internal::CaptureStderr();
    // A pointer, because the panel is made inside the no-throw check and used after it, and a
    // reference could not be bound there.
    ui::panels::PartsSelectionPanel* panel = nullptr;
    ASSERT_NO_THROW(panel = &makePanel());
    panel->toggleFavorite("1", "ENGINES");
    EXPECT_TRUE(panel->isFavorited("1", "ENGINES"));
    // The catalogue does not depend on the configuration folder, so all nine categories are still
    // listed.
    EXPECT_EQ(panel->partsByCategory.size(), 9u);
    EXPECT_NO_THROW(panel_.reset());
    const std::string log = ::testing::internal::GetCapturedStderr();
    const std::string warning = "[WARN][parts] the per-user configuration folder is unusable";
    EXPECT_NE(log.find(warning), std::string::npos) << log;
    // The first and the last match being the same position means the text occurs once, although
    // the start, the change and the exit each had a reason to mention the folder.
    EXPECT_EQ(log.find(warning), log.rfind(warning)) << "one warning";
}

constexpr float kFloatTop = std::numeric_limits<float>::max();

TEST(PartsUserDataJson, ExtremeValuesOfEveryFieldSurviveAWriteAndARead) {
    PartsUserData data;
    // An empty category, an empty id and a negative one are all plain strings to the store and
    // must return unchanged.
    data.favorites[""] = {"", "-1", "\xC3\xA9"};
    BuildProfile p;
    p.id = "profile_9223372036854775807";
    p.name = "\"quoted\" \\ %s ##id";
    p.base_name = std::string(300, 'b');
    // The id is one past the largest signed 32-bit value and the category is unknown. The reader
    // keeps both as text and leaves their meaning to others.
    p.parts.push_back({"2147483648", "NOT_A_CATEGORY", "", "", kFloatTop});
    p.parts.push_back({"1", "PISTONS", "n", "s", std::numeric_limits<float>::lowest()});
    p.parts.push_back({"2", "PISTONS", "n", "s", std::numeric_limits<float>::denorm_min()});
    p.estimated_cost = -0.0f;
    p.tags = {"", "x"};
    p.notes = "line\nbreak";
    // A time before 1970, and in the next line one that does not fit in 32 bits: seconds have to
    // be handled as signed and wide.
    p.created_at = std::chrono::system_clock::time_point(std::chrono::seconds(-2208988800));
    p.updated_at = std::chrono::system_clock::time_point(std::chrono::seconds(9000000000));
    data.profiles.push_back(p);

    // Goes through real text, not just a JSON value in memory, so string escapes and the printed
    // form of the numbers are covered as well.
    const PartsUserData back = ui::panels::partsUserDataFromJson(json::parse(ui::panels::partsUserDataToJson(data).dump(2)));
    EXPECT_EQ(back.favorites, data.favorites);
    ASSERT_EQ(back.profiles.size(), 1u);
    const auto& q = back.profiles[0];
    EXPECT_EQ(q.id, p.id);
    EXPECT_EQ(q.name, p.name);
    EXPECT_EQ(q.base_name, p.base_name);
    EXPECT_EQ(q.tags, p.tags);
    EXPECT_EQ(q.notes, p.notes);
    EXPECT_EQ(q.created_at, p.created_at);
    EXPECT_EQ(q.updated_at, p.updated_at);
    ASSERT_EQ(q.parts.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(q.parts[i].part_id, p.parts[i].part_id);
        EXPECT_EQ(q.parts[i].cost, p.parts[i].cost) << i;
    }

    // Beyond the float range on the way in: clamped to the largest float of
    // its sign, so the next write is a number the reader takes again.
    struct Case {
        const char* text;
        float expected;
    };
    // The last entry is the largest float as usually printed, which in double lies slightly above
    // the true one and still has to give that float. 1e308 fits in a double but is far outside
    // float, and -1e39 checks that the sign is kept.
    const Case cases[] = {{"1e39", kFloatTop}, {"-1e39", -kFloatTop}, {"1e308", kFloatTop}, {"3.4028235e38", kFloatTop}};
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"profiles":[{"id":"p","name":"n","estimated_cost":)") + c.text +
                                 R"(,"parts":[{"part_id":"1","category":"PISTONS","cost":)" + c.text + "}]}]}";
        const auto read = ui::panels::partsUserDataFromJson(json::parse(text));
        EXPECT_EQ(read.profiles[0].estimated_cost, c.expected) << c.text;
        EXPECT_EQ(read.profiles[0].parts[0].cost, c.expected) << c.text;
        const json written = ui::panels::partsUserDataToJson(read);
        EXPECT_TRUE(written.at("profiles")[0].at("estimated_cost").is_number()) << c.text;
        EXPECT_TRUE(written.at("profiles")[0].at("parts")[0].at("cost").is_number()) << c.text;
    }
    // Infinite values set in memory are written as the largest float too.
    PartsUserData infinite;
    // A copy of the profile above with two costs made infinite, one of each sign. The JSON library
    // prints non-finite numbers as null, so they have to be replaced before the text is made.
    infinite.profiles.push_back(p);
    infinite.profiles[0].estimated_cost = std::numeric_limits<float>::infinity();
    infinite.profiles[0].parts[0].cost = -std::numeric_limits<float>::infinity();
    const json written = ui::panels::partsUserDataToJson(infinite);
    EXPECT_EQ(written.at("profiles")[0].at("estimated_cost"), static_cast<double>(kFloatTop));
    EXPECT_EQ(written.at("profiles")[0].at("parts")[0].at("cost"), -static_cast<double>(kFloatTop));
}

// A cost out of float range in the file and a catalogue price out of float
// range both come back at the next start, with nothing put aside.
TEST_F(PartsBrowserTest, CostsBeyondTheFloatRangeSurviveARestart) {
    writeText(userFile(), R"({"profiles":[{"id":"profile_1","name":"huge","estimated_cost":1e39,)"
                          R"("parts":[{"part_id":"1","category":"PISTONS","cost":1e39}]}]})");
    // 5e38 is also beyond the largest float, about 3.4e38, so both catalogue prices are out of
    // range, as is the cost in the file.
    openCatalogue("UPDATE camshafts SET price_new = 1e39; UPDATE pistons SET price_new = 5e38;");
    {
        auto& panel = makePanel();
        ASSERT_EQ(panel.profiles.size(), 1u);
        EXPECT_EQ(panel.profiles[0].estimated_cost, kFloatTop);
        const auto& cam = panel.partsByCategory.at("CAMSHAFTS").front();
        EXPECT_EQ(cam.price, kFloatTop);
        panel.addPartToBuild(cam.id, "CAMSHAFTS");
        panel.addPartToBuild(panel.partsByCategory.at("PISTONS").front().id, "PISTONS");
        // Each part already costs the largest float, so a plain float sum would be infinite. The
        // total stops at the largest float and can be saved with the profile.
        EXPECT_EQ(panel.buildCost, kFloatTop) << "the sum stays finite";
        std::strcpy(panel.profileNameBuffer.data(), "priced");
        ASSERT_TRUE(panel.saveProfile());
        panel_.reset();
    }
    ::testing::internal::CaptureStderr();
    auto& panel = makePanel();
    // A clamped value is not a damaged file, so the second start has nothing to say on standard
    // error.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(fs::exists(userFile().string() + ".corrupt"));
    ASSERT_EQ(panel.profiles.size(), 2u);
    EXPECT_EQ(panel.profiles[1].estimated_cost, kFloatTop);
    EXPECT_EQ(panel.profiles[1].parts[0].cost, kFloatTop);
    EXPECT_TRUE(panel.userDataNotice.empty());
}

// Two profiles that share an id, as a hand merge leaves them.
constexpr const char* kTwinProfiles = R"({"format_version":1,"favorites":{},"profiles":[
 {"id":"profile_1","name":"first","parts":[{"part_id":"1","category":"ENGINES","cost":10}],"created_at":100},
 {"id":"profile_1","name":"second","parts":[{"part_id":"3","category":"CAMSHAFTS","cost":20}],"created_at":200},
 {"id":"profile_2","name":"third","parts":[],"created_at":300}]})";

TEST_F(PartsBrowserTest, ProfilesThatShareAnIdAreEachLoadedAndDeletedByTheirOwnRow) {
    // Goes through panel_ rather than a reference to one panel, because each round of the loop
    // below makes a new one.
    const auto draw = [this] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1500.0f, 880.0f));
        ImGui::Begin("Parts Selection");
        panel_->render();
        ImGui::End();
    };
    const std::vector<std::string> names{"first", "second", "third"};
    // Indexed by row. The third profile has no parts, so loading it must leave an empty build.
    const std::vector<std::string> loadedPart{"1", "3", ""};
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // Each round deletes a row and saves, so the file is laid down afresh before the next.
        writeText(userFile(), kTwinProfiles);
        auto& panel = makePanel();
        ASSERT_EQ(panel.profiles.size(), 3u);
        EXPECT_EQ(panel.profiles[1].name, "second") << "the twin keeps its name, parts and date";
        EXPECT_EQ(panel.profiles[1].parts[0].part_id, "3");
        EXPECT_EQ(panel.profiles[1].created_at, std::chrono::system_clock::time_point(std::chrono::seconds(200)));
        // The shared id is resolved at load: the twin gets one that differs from both neighbours.
        // Load and Delete can then find their profile by id without hitting the other row.
        EXPECT_NE(panel.profiles[1].id, panel.profiles[0].id);
        EXPECT_NE(panel.profiles[1].id, panel.profiles[2].id);
        panel.showProfilesWindow = true;
        HeadlessImGui gui;
        gui.frames(2, draw);
        gui.click(HeadlessImGui::itemId("Build Profiles", {row, "Load"}), draw);
        if (loadedPart[row].empty()) {
            EXPECT_TRUE(panel.buildParts.empty());
        } else {
            ASSERT_EQ(panel.buildParts.size(), 1u);
            EXPECT_EQ(panel.buildParts[0].part_id, loadedPart[row]);
        }
        gui.click(HeadlessImGui::itemId("Build Profiles", {row, "Delete"}), draw);
        std::vector<std::string> left = names;
        left.erase(left.begin() + row);
        std::vector<std::string> inMemory;
        for (const auto& p : panel.profiles) inMemory.push_back(p.name);
        EXPECT_EQ(inMemory, left);
        // The exit completes any write still due, so disk and memory can be held to the same
        // expected list.
        panel_.reset();
        const json written = json::parse(readText(userFile()));
        std::vector<std::string> onDisk;
        for (const auto& p : written.at("profiles")) onDisk.push_back(p.at("name"));
        EXPECT_EQ(onDisk, left);
    }
}

// A favourite put on the file after the put-aside was written from what the
// browser shows: a write that fails after the bad file went aside must not
// leave the next write to start from nothing.
TEST_F(PartsBrowserTest, AFailedWriteAfterAPutAsideKeepsWhatTheBrowserShows) {
    writeText(userFile(), R"({"favorites":{"ENGINES":["X1","X2","X3"]}})");
    auto& panel = makePanel();
    const std::string damaged = R"({"favorites": ["broken)";
    // The file is damaged after the panel has read it, so the next write finds content it cannot
    // merge with and first moves it aside.
    writeText(userFile(), damaged);
    StderrPipe capture;
    {
        // A few bytes are enough for the write to fail, while renaming the bad file is not
        // affected by the limit. That gives the state under test: old file gone, new one not
        // written.
        const FileSizeLimit limit;
        panel.toggleFavorite("Y", "ENGINES");
    }
    const std::string log = capture.finish();
    ASSERT_NE(log.find("could not save favourites/profiles"), std::string::npos) << log;
    ASSERT_FALSE(fs::exists(userFile())) << "the bad file went aside";

    ::testing::internal::CaptureStderr();
    // No file is left to merge with, so the write has to start from what the panel shows: X1 to X3
    // from the first read, Y from the failed save, then Z.
    panel.toggleFavorite("Z", "ENGINES");
    ::testing::internal::GetCapturedStderr();
    const json expected = json::parse(R"(["X1","X2","X3","Y","Z"])");
    EXPECT_EQ(json::parse(readText(userFile())).at("favorites").at("ENGINES"), expected);
    for (const auto& id : expected) EXPECT_TRUE(panel.isFavorited(id, "ENGINES")) << id;
    EXPECT_EQ(readText(userFile().string() + ".corrupt"), damaged);
}

// The lock beside the file, held as another copy in the middle of its write
// would hold it (a lock of its own open file).
class HeldLock {
public:
    // flock belongs to the open file, not to the process, so this separate open conflicts with the
    // panel's lock even within one process. LOCK_NB makes a busy lock show up in held() instead of
    // blocking the test.
    explicit HeldLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        held_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    }
    // Closing the descriptor releases the lock; no explicit unlock is needed.
    ~HeldLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time and release the lock while the first
    // object still counted on it.
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    bool held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// A category missing from the file makes at() throw, which fails the test rather than passing for
// an empty list.
std::vector<std::string> favouritesOnDisk(const fs::path& file, const char* category) {
    return json::parse(readText(file)).at("favorites").at(category).get<std::vector<std::string>>();
}

TEST_F(PartsBrowserTest, WhileAnotherCopyHoldsTheFileChangesWaitForTheNextChangeOrTheExit) {
    auto& panel = makePanel();
    // The first save creates the lock file beside the data, which HeldLock then opens under the
    // same name.
    panel.toggleFavorite("1", "ENGINES");
    const fs::path lockFile = userFile().string() + ".lock";
    ASSERT_TRUE(fs::exists(lockFile));
    const std::string before = readText(userFile());
    {
        const HeldLock other(lockFile);
        ASSERT_TRUE(other.held());
        ::testing::internal::CaptureStderr();
        panel.toggleFavorite("2", "ENGINES");
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readText(userFile()), before) << "nothing written under another copy's lock";
        EXPECT_TRUE(panel.isFavorited("2", "ENGINES"));
        EXPECT_NE(panel.userDataNotice.find("your changes are kept"), std::string::npos) << panel.userDataNotice;
    }
    // The lock is free again, and one more change carries the waiting one with it: "2" and "3"
    // land in the order they were made, and the notice goes away.
    panel.toggleFavorite("3", "ENGINES");
    EXPECT_EQ(favouritesOnDisk(userFile(), "ENGINES"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(panel.userDataNotice.empty()) << panel.userDataNotice;
    {
        // The lock is released at the end of this block, but no further change follows, so the
        // exit is the last chance to write "4".
        const HeldLock other(lockFile);
        ::testing::internal::CaptureStderr();
        panel.toggleFavorite("4", "ENGINES");
        ::testing::internal::GetCapturedStderr();
    }
    panel_.reset();  // the exit writes what is still pending
    EXPECT_EQ(favouritesOnDisk(userFile(), "ENGINES"), (std::vector<std::string>{"1", "2", "3", "4"}));
}

// The file reached through a link is guarded where the link leads, so a copy
// that names the file itself holds the same lock.
TEST_F(PartsBrowserTest, AFileReachedThroughALinkIsLockedWhereTheLinkLeads) {
    const fs::path real = dir_.path() / "elsewhere" / "favourites.json";
    fs::create_directories(real.parent_path());
    fs::create_directories(userFolder());
    // The link points to a file that does not exist yet; the first save has to create it at the
    // far end.
    fs::create_symlink(real, userFile());
    auto& panel = makePanel();
    panel.toggleFavorite("1", "ENGINES");
    // Replacing the file by renaming a new one over the link's own name would turn the link into a
    // regular file and leave the real one behind.
    ASSERT_TRUE(fs::is_symlink(userFile()));
    const std::string before = readText(real);
    {
        // Held beside the real file, not beside the link. If the panel locked the link's neighbour
        // instead, it would see no conflict and write.
        const HeldLock other(real.string() + ".lock");
        ASSERT_TRUE(other.held());
        ::testing::internal::CaptureStderr();
        panel.toggleFavorite("2", "ENGINES");
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(readText(real), before) << "nothing written under another copy's lock";
        EXPECT_NE(panel.userDataNotice.find("your changes are kept"), std::string::npos) << panel.userDataNotice;
    }
    panel.toggleFavorite("3", "ENGINES");
    EXPECT_EQ(favouritesOnDisk(real, "ENGINES"), (std::vector<std::string>{"1", "2", "3"}));
}

// No lock can be had at all (the lock file's name leads into a folder that
// does not exist): the changes wait, as for a busy lock, and are never
// written unguarded.
TEST_F(PartsBrowserTest, WithoutAnyLockChangesWaitAndAreNotWritten) {
    auto& panel = makePanel();
    panel.toggleFavorite("1", "ENGINES");
    const std::string before = readText(userFile());
    const fs::path lockFile = userFile().string() + ".lock";
    fs::remove(lockFile);
    // Opening the lock follows this link into a missing folder and fails with "no such file or
    // directory", errno 2, the number the notice quotes.
    fs::create_symlink(dir_.path() / "no_such_folder" / "x.lock", lockFile);
    ::testing::internal::CaptureStderr();
    panel.toggleFavorite("2", "ENGINES");
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readText(userFile()), before);
    EXPECT_TRUE(panel.isFavorited("2", "ENGINES"));
    EXPECT_EQ(panel.userDataNotice.rfind("Favourites/profiles cannot be locked against other copies of VELMOK (errno=2: ", 0),
              0u)
        << panel.userDataNotice;
    EXPECT_NE(panel.userDataNotice.find("your changes are kept"), std::string::npos) << panel.userDataNotice;
    EXPECT_NE(log.find("[WARN][parts] Favourites/profiles cannot be locked"), std::string::npos) << log;

    // With the link gone an ordinary lock file can be made again, so the next change writes both
    // itself and the one that waited.
    fs::remove(lockFile);
    panel.toggleFavorite("3", "ENGINES");
    EXPECT_EQ(favouritesOnDisk(userFile(), "ENGINES"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_TRUE(panel.userDataNotice.empty()) << panel.userDataNotice;
}

// Two processes of the real browser on one file, each adding its own 300
// favourites as fast as it can, started together: every one lands, each time.
TEST_F(PartsBrowserTest, TwoProcessesTogglingAtOnceKeepEveryFavourite) {
    // An empty catalogue: each write refreshes every listed part's flag,
    // which only costs time here.
    std::string emptied;
    for (const char* table : {"engine_blocks", "cylinder_heads", "crankshafts", "connecting_rods", "pistons",
                              "camshafts", "turbochargers", "superchargers", "intake_manifolds"}) {
        emptied += std::string("DELETE FROM ") + table + ";";
    }
    openCatalogue(emptied);
    const std::string catalogue = (dir_.path() / "velmok.db").string();
    // Every write is flushed to the disk; in a memory-backed folder that
    // costs nothing, which keeps 3,000 writes cheap. Elsewhere the test
    // holds all the same, only slower.
    std::unique_ptr<velmok::testing::ScratchFolder> memoryHome;
    if (::access("/dev/shm", W_OK) == 0) {
        memoryHome = std::make_unique<velmok::testing::ScratchFolder>("velmok_parts", "/dev/shm");
        ::setenv("XDG_CONFIG_HOME", memoryHome->path().c_str(), 1);
    }
    const fs::path file = memoryHome ? memoryHome->path() / "VELMOK" / "parts_user.json" : userFile();
    // Each write parses and writes the whole file, so the cost grows with the
    // square of the count; under the sanitizers (many times slower per
    // write) a third of the count keeps the test cheap and still races.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int kEach = 100;
#else
    constexpr int kEach = 300;
#endif
    constexpr int kTrials = 5;
    for (int trial = 0; trial < kTrials; ++trial) {
        std::error_code ec;
        // Each trial starts without a file. The error code overload is used so that a file already
        // absent, as before the first trial, does not throw.
        fs::remove(file, ec);
        // Two pipes form a starting gate: "ready" carries one byte from each child to the parent,
        // "go" one byte from the parent to each child.
        int ready[2], go[2];
        ASSERT_EQ(::pipe(ready), 0);
        ASSERT_EQ(::pipe(go), 0);
        pid_t children[2] = {-1, -1};
        for (int c = 0; c < 2; ++c) {
            children[c] = ::fork();
            ASSERT_GE(children[c], 0);
            if (children[c] != 0) continue;
            int code = 0;
            try {
                // Each child opens its own connection after the fork, because an SQLite connection
                // must not be carried across one.
                database::Database connection(catalogue);
                database::PartsDatabase parts(connection);
                core::engine::EngineConfig engine = loadExampleEngine();
                ui::panels::PartsSelectionPanel panel(engine, parts);
                char byte = 'r';
                // The child says it is ready and then blocks until the parent has heard from both,
                // so neither gets ahead while the other is still setting up.
                if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(3);
                // Different prefixes keep the two sets apart, so the file must end with exactly
                // the sum: 300 from each gives 600.
                const std::string prefix = c == 0 ? "a" : "b";
                for (int i = 0; i < kEach; ++i) panel.toggleFavorite(prefix + std::to_string(i), "ENGINES");
            } catch (...) {
                code = 2;
            }
            ::_exit(code);  // the panel has gone: its exit write is done
        }
        char bytes[2];
        // One byte per read, each waiting for a child. The two bytes written next let both
        // children go at nearly the same moment.
        ASSERT_EQ(::read(ready[0], bytes, 1), 1);
        ASSERT_EQ(::read(ready[0], bytes + 1, 1), 1);
        ASSERT_EQ(::write(go[1], "gg", 2), 2);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "trial " << trial << " status " << status;
        }
        for (const int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
        const auto onDisk = favouritesOnDisk(file, "ENGINES");
        const std::set<std::string> distinct(onDisk.begin(), onDisk.end());
        // Fewer distinct ids than this would mean that one process wrote over the other's change.
        // The next check finds the opposite error, an id merged in twice.
        ASSERT_EQ(distinct.size(), 2u * kEach) << "trial " << trial;
        EXPECT_EQ(onDisk.size(), distinct.size()) << "trial " << trial;
    }
}

// Two copies of the program open on one file: each write applies only its
// own changes to the file as it is, so neither undoes the other.
TEST_F(PartsBrowserTest, TwoPanelsOnOneFileKeepEachOthersChanges) {
    writeText(userFile(), R"({"favorites":{"PISTONS":["1"]},"profiles":[{"id":"profile_1","name":"old","parts":[]}]})");
    openCatalogue();
    core::engine::EngineConfig engineB = loadExampleEngine();
    auto& a = makePanel();
    // The second panel reads the file before the first one saves, so from then on each holds a
    // view that the other's writes make out of date.
    auto b = std::make_unique<ui::panels::PartsSelectionPanel>(engineB, *parts_);

    std::strcpy(a.profileNameBuffer.data(), "from A");
    ASSERT_TRUE(a.saveProfile());
    a.toggleFavorite("3", "CAMSHAFTS");
    std::strcpy(b->profileNameBuffer.data(), "from B");
    // This panel last saw profile_1 alone and would choose number 2, which "from A" already has in
    // the file. The number has to be chosen against the file as it is now.
    ASSERT_TRUE(b->saveProfile());
    b->deleteProfile("profile_1");
    b->toggleFavorite("1", "PISTONS");
    EXPECT_TRUE(b->isFavorited("3", "CAMSHAFTS")) << "a write shows what the other copy saved";
    // The first panel last read "PISTONS 1" as a favourite and profile_1 as present. Writing its
    // whole memory would bring both back; just the new favourite may be added.
    a.toggleFavorite("2", "CAMSHAFTS");
    b.reset();
    panel_.reset();  // closed last, with nothing unsaved: writes nothing

    auto& c = makePanel();
    std::vector<std::string> names;
    std::set<std::string> ids;
    for (const auto& p : c.profiles) {
        names.push_back(p.name);
        ids.insert(p.id);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"from A", "from B"}));
    EXPECT_EQ(ids.size(), 2u) << "the second save got a number of its own";
    EXPECT_TRUE(c.isFavorited("3", "CAMSHAFTS"));
    EXPECT_TRUE(c.isFavorited("2", "CAMSHAFTS"));
    EXPECT_FALSE(c.isFavorited("1", "PISTONS")) << "B's removal stands";
}

TEST_F(PartsBrowserTest, UnknownKeysAreWrittenBackAndANewerFileIsNeverOverwritten) {
    // "sync" is unknown at the top level, "colour" and "rating" inside a profile. Both places have
    // to carry members they do not understand through a read and a write.
    writeText(userFile(), R"({"format_version":1,"sync":{"token":"abc"},"favorites":{},
        "profiles":[{"id":"profile_1","name":"n","parts":[],"colour":"red","rating":[1,2]}]})");
    {
        auto& panel = makePanel();
        panel.toggleFavorite("1", "ENGINES");
        panel_.reset();
    }
    const json kept = json::parse(readText(userFile()));
    EXPECT_EQ(kept.at("sync"), json::parse(R"({"token":"abc"})"));
    EXPECT_EQ(kept.at("profiles")[0].at("colour"), "red");
    EXPECT_EQ(kept.at("profiles")[0].at("rating"), json::parse("[1,2]"));
    EXPECT_EQ(kept.at("favorites").at("ENGINES"), json::parse(R"(["1"])"));

    // The version number alone makes this a newer file; its favourites and profiles have the
    // familiar form and can still be shown.
    const std::string newer = R"({"format_version":2,"favorites":{"ENGINES":["4"]},"profiles":[{"id":"x","name":"new","parts":[]}],"more":1})";
    writeText(userFile(), newer);
    {
        ::testing::internal::CaptureStderr();
        auto& panel = makePanel();
        EXPECT_TRUE(panel.isFavorited("4", "ENGINES")) << "read as far as it goes";
        ASSERT_EQ(panel.profiles.size(), 1u);
        EXPECT_TRUE(panel.userDataMemoryOnly);
        EXPECT_NE(panel.userDataNotice.find("newer version"), std::string::npos) << panel.userDataNotice;
        panel.toggleFavorite("1", "ENGINES");
        std::strcpy(panel.profileNameBuffer.data(), "kept in memory");
        // Saving counts as done when the data is kept in memory on purpose, unlike a write that
        // was tried and failed.
        EXPECT_TRUE(panel.saveProfile());
        EXPECT_EQ(panel.profiles.size(), 2u);
        panel_.reset();
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("newer version"), log.rfind("newer version")) << "said once: " << log;
    }
    EXPECT_EQ(readText(userFile()), newer);

    // A newer file this version cannot parse is not put aside either.
    writeText(userFile(), R"({"format_version":3,"profiles":"a new shape"})");
    makePanel();
    panel_.reset();
    EXPECT_TRUE(fs::exists(userFile()));
    EXPECT_FALSE(fs::exists(userFile().string() + ".corrupt"));
}

// Past the one nesting limit the file is unreadable like any malformed one
// and put aside, never copied or printed; a deep member within the limit is
// kept but written compactly, so a favourite's save stays about its size. A
// file past the size limit is left in place unread.
TEST_F(PartsBrowserTest, DeepOrOversizedFilesAreHandledAsUnreadable) {
    // A hundred thousand levels against a limit of 512. The size check below shows that the file
    // was moved aside whole.
    const std::string tooDeep = "{\"format_version\":1,\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    writeText(userFile(), tooDeep);
    std::string message;
    const auto load = ui::panels::readPartsUserData(userFile().string(), message);
    EXPECT_FALSE(load.understood);
    EXPECT_EQ(load.reason, "document nested deeper than 512 levels");
    EXPECT_EQ(readText(userFile().string() + ".corrupt").size(), tooDeep.size());

    // 500 arrays inside the outer object make 501 levels, just within the limit of 512.
    const std::string deepMember = std::string(500, '[') + std::string(500, ']');
    writeText(userFile(), "{\"format_version\":1,\"x\":" + deepMember + "}");
    {
        auto& panel = makePanel();
        panel.toggleFavorite("1", "ENGINES");
        panel_.reset();
    }
    const std::string written = readText(userFile());
    // The brackets alone take 1000 characters. Indented by two at each level they would need about
    // half a million, so the bound of 2000 holds only if the deep member stays compact.
    EXPECT_LT(written.size(), 2000u);
    EXPECT_EQ(json::parse(written).at("x"), json::parse(deepMember));

    // Extends the file to one byte past the limit, the smallest size that must be refused. The
    // size checked at the end shows that it was neither moved nor cut.
    fs::resize_file(userFile(), 16u * 1024u * 1024u + 1u);
    message.clear();
    const auto large = ui::panels::readPartsUserData(userFile().string(), message);
    EXPECT_TRUE(large.badFileInPlace);
    EXPECT_EQ(large.reason, "larger than the 16 MiB limit for files VELMOK reads");
    EXPECT_NE(message.find(userFile().string()), std::string::npos) << message;
    EXPECT_EQ(fs::file_size(userFile()), 16u * 1024u * 1024u + 1u);
}

TEST_F(PartsBrowserTest, AnObjectWithoutKnownKeysIsPutAsideWhileAnEmptyOneIsAnEmptyStore) {
    writeText(userFile(), "{}");
    {
        auto& panel = makePanel();
        EXPECT_TRUE(panel.userDataNotice.empty());
        panel.toggleFavorite("1", "ENGINES");
        panel_.reset();
    }
    EXPECT_FALSE(fs::exists(userFile().string() + ".corrupt"));
    EXPECT_EQ(json::parse(readText(userFile())).at("favorites").at("ENGINES"), json::parse(R"(["1"])"));

    // The key is spelled with a "u", unlike the "favorites" the reader knows. With no known key at
    // all, the object is taken for some other file and moved aside, not treated as an empty store.
    writeText(userFile(), R"({"favourites":{"ENGINES":["1"]}})");
    ::testing::internal::CaptureStderr();
    auto& panel = makePanel();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(readText(userFile().string() + ".corrupt"), R"({"favourites":{"ENGINES":["1"]}})");
    EXPECT_NE(panel.userDataNotice.find(userFile().string() + ".corrupt"), std::string::npos) << panel.userDataNotice;
}

// What the user sees of a file put aside, and of a save that failed.
TEST_F(PartsBrowserTest, APutAsideFileAndAFailedSaveAreShownInTheBrowser) {
    // The byte stands in an ordinary literal between two raw ones, since escapes have no effect in
    // a raw string. Alone it is not valid UTF-8, so the file cannot be parsed.
    writeText(userFile(), R"({"profiles":[{"id":"profile_1","name":"caf)" "\xE9" R"(","parts":[]}]})");
    ::testing::internal::CaptureStderr();
    auto& panel = makePanel();
    ::testing::internal::GetCapturedStderr();
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImVec2(1500.0f, 880.0f));
        ImGui::Begin("Parts Selection");
        panel.render();
        ImGui::End();
    };
    HeadlessImGui gui;
    gui.frame(draw);
    // Long notices wrap over several drawn lines. Joining the lines with blanks lets a phrase be
    // found wherever the wrap falls.
    const auto shown = [&] {
        std::string text = renderedText(gui, draw);
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    };
    const std::string aside = userFile().string() + ".corrupt";
    ASSERT_TRUE(fs::exists(aside));
    EXPECT_NE(shown().find("kept in " + aside), std::string::npos) << shown();

    panel.addPartToBuild("1", "ENGINES");
    panel.showSaveProfileWindow = true;
    std::strcpy(panel.profileNameBuffer.data(), "lost");
    gui.frames(2, draw);
    StderrPipe capture;
    {
        fs::permissions(userFolder(), fs::perms::owner_read | fs::perms::owner_exec);
        const bool enforced = ::access(userFolder().c_str(), W_OK) != 0;
        std::unique_ptr<FileSizeLimit> limit;
        if (!enforced) limit = std::make_unique<FileSizeLimit>();
        gui.click(HeadlessImGui::itemId("Save Build Profile", {"Save"}), draw);
        fs::permissions(userFolder(), fs::perms::owner_all);
    }
    // The captured text is not needed here, but the call puts the real standard error back.
    capture.finish();
    EXPECT_TRUE(panel.showSaveProfileWindow) << "the dialog stays open";
    // A failed profile save is undone in the list, while a favourite that could not be written
    // stays in memory. The open dialog and the typed name let the user press Save again.
    EXPECT_TRUE(panel.profiles.empty()) << "not listed as saved";
    EXPECT_STREQ(panel.profileNameBuffer.data(), "lost") << "the typed name is kept";
    const std::string text = shown();
    EXPECT_NE(text.find("could not save favourites/profiles: cannot write"), std::string::npos) << text;

    // Once the folder can be written again, the same click saves.
    gui.click(HeadlessImGui::itemId("Save Build Profile", {"Save"}), draw);
    EXPECT_FALSE(panel.showSaveProfileWindow);
    ASSERT_EQ(panel.profiles.size(), 1u);
    EXPECT_TRUE(panel.saveProfileError.empty());
}

}  // namespace
}  // namespace velmok::test

/*
 * Checks which files of a folder are offered as configurations, what name, description and engine
 * type each one gets, and in which order they come. The fixture gives its tests a temporary folder
 * of their own, which they fill with small JSON files and then scan. A separate test reads the
 * source tree's data folder instead, and the last one asks whether given paths count as shipped
 * with a given data folder.
 */
#include "ui/main_window/example_discovery.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

namespace fs = std::filesystem;
using velmok::ui::scanExampleDirectory;

class ExampleDiscovery : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the six X's in place, so the pattern has to
        // be a modifiable string ending in them, and root_ is taken from it only afterwards.
        std::string pattern = (fs::temp_directory_path() / "velmok_examples_XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        fs::remove_all(root_, ec);
    }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // scan reads it.
        std::ofstream(root_ / name) << text;
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const auto& e : scanExampleDirectory(root_)) out.push_back(e.displayName);
        return out;
    }
    fs::path root_;
    std::error_code ec_;
};

// Bytes decide, so "apple" comes after "Same": 'a' is 0x61 and 'S' is 0x53. The two files named
// "Same" are written d first, so finding c first shows that the path breaks the tie.
TEST_F(ExampleDiscovery, SortsByDisplayNameAsBytesThenByPath) {
    write("b.json", R"({"display_name": "Alpha"})");
    write("a.json", R"({"display_name": "Beta"})");
    write("d.json", R"({"display_name": "Same"})");
    write("c.json", R"({"display_name": "Same"})");
    write("e.json", R"({"display_name": "apple"})");
    const auto entries = scanExampleDirectory(root_);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha", "Beta", "Same", "Same", "apple"}));
    EXPECT_EQ(entries[2].path.filename(), "c.json");
    EXPECT_EQ(entries[3].path.filename(), "d.json");
}

TEST_F(ExampleDiscovery, ReadsNamesInOrderAndKeepsWhatWasReadBeforeABadMember) {
    struct Case {
        const char* file;
        const char* text;
        const char* name;
        const char* description;
        const char* type;
    };
    // Members are read as name, display_name, description, engine_type, and the first one of a
    // wrong type ends the reading. So bad_description.json keeps "N3" but loses its valid "I4",
    // while bad_type.json still has its description. Without a usable name the file's stem stands
    // in, as in "broken".
    const std::vector<Case> cases = {
        {"only_name.json", R"({"name": "N1"})", "N1", "", ""},
        {"both.json", R"({"name": "N2", "display_name": "D2", "engine_type": "V8"})", "D2", "", "V8"},
        {"broken.json", "not json {", "broken", "", ""},
        {"array.json", "[1, 2]", "array", "", ""},
        {"bad_description.json", R"({"name": "N3", "description": 3, "engine_type": "I4"})", "N3",
         "", ""},
        {"bad_type.json", R"({"name": "N4", "description": "d", "engine_type": 4})", "N4", "d", ""},
        {"bad_name.json", R"({"name": 5, "description": "x"})", "bad_name", "", ""},
    };
    for (const Case& c : cases) write(c.file, c.text);
    const auto entries = scanExampleDirectory(root_);
    ASSERT_EQ(entries.size(), cases.size());
    for (const Case& c : cases) {
        // Entries are sorted by display name, not in the order of the cases, so each is looked up
        // by its file name.
        const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) {
            return e.path.filename() == c.file;
        });
        ASSERT_NE(it, entries.end()) << c.file;
        EXPECT_EQ(it->displayName, c.name) << c.file;
        EXPECT_EQ(it->description, c.description) << c.file;
        EXPECT_EQ(it->engineType, c.type) << c.file;
    }
}

TEST_F(ExampleDiscovery, SkipsOtherFilesFoldersAndAMissingFolder) {
    write("notes.txt", "{}");
    write("UPPER.JSON", "{}");
    // To std::filesystem a leading dot begins the stem, so ".json" has no extension at all.
    write(".json", "{}");
    fs::create_directory(root_ / "folder.json");
    write("kept.json", "{}");
    EXPECT_EQ(names(), (std::vector<std::string>{"kept"}));
    EXPECT_TRUE(scanExampleDirectory(root_ / "absent").empty());
    EXPECT_TRUE(scanExampleDirectory(root_ / "kept.json").empty());
}

// The menu lists the shipped engines beside the examples, the flagship among them.
TEST(ExampleDiscoveryShipped, EveryShippedExampleAndEngineIsListedWithAName) {
    const auto entries = velmok::ui::scanShippedConfigurations(fs::path(VELMOK_SOURCE_DIR) / "data");
    ASSERT_FALSE(entries.empty());
    for (const auto& e : entries) EXPECT_FALSE(e.displayName.empty()) << e.path;
    // Matches the parent folder as well as the file, so a file of the same name in the other
    // folder does not count.
    const auto listed = [&](const char* folder, const char* file) {
        return std::any_of(entries.begin(), entries.end(), [&](const auto& e) {
            return e.path.filename() == file && e.path.parent_path().filename() == folder;
        });
    };
    EXPECT_TRUE(listed("engines", "ls3_stock.json"));
    EXPECT_TRUE(listed("examples", "honda_k20a.json"));
    // The order runs through the whole list: engines and examples are merged, not listed one
    // folder after the other.
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(),
                               [](const auto& a, const auto& b) { return a.displayName < b.displayName; }));
}

}  // namespace

namespace {

TEST_F(ExampleDiscovery, ShippedConfigurationsAreThoseInTheDataFoldersExamplesAndEngines) {
    // A source tree's data folder and an installed copy's share/velmok/data.
    for (const fs::path& data : {root_ / "tree" / "data", root_ / "prefix" / "share" / "velmok" / "data"}) {
        SCOPED_TRACE(data.string());
        for (const char* folder : {"examples", "engines", "engines/tuned", "catalogue"}) fs::create_directories(data / folder);
        fs::create_directories(root_ / "home" / "examples");
        const fs::path outside = root_ / "home" / "examples" / "k20a.json";
        std::ofstream(outside) << "{}";
        fs::create_directory_symlink(data / "examples", root_ / "linked", ec_);
        struct Case {
            fs::path file;
            bool shipped;
        };
        // Of these files only `outside` is written to disk; the others are judged by their folders
        // alone.
        const Case cases[] = {
            {data / "examples" / "honda_k20a.json", true},
            {data / "engines" / "ls3_stock.json", true},
            {data / "engines" / "tuned" / "mine.json", true},        // below a shipped folder
            {data / "examples" / ".." / "examples" / "a.json", true}, // spelled another way
            {root_ / "linked" / "a.json", true},                      // through a link
            {data / "catalogue" / "x.json", false},
            {data / "x.json", false},
            {outside, false},  // a user's folder that happens to be called "examples"
            {root_ / "nowhere" / "examples" / "a.json", false},
        };
        for (const Case& c : cases) {
            EXPECT_EQ(velmok::ui::isShippedConfiguration(c.file, data), c.shipped) << c.file;
        }
        // Relative to the working folder, as a relative data folder gives it.
        const fs::path saved = fs::current_path();
        // The working folder belongs to the whole process, so it is put back below before the next
        // pass or test.
        fs::current_path(data.parent_path());
        EXPECT_TRUE(velmok::ui::isShippedConfiguration("data/examples/a.json", "data"));
        EXPECT_TRUE(velmok::ui::isShippedConfiguration(data / "examples" / "a.json", "data"));
        EXPECT_FALSE(velmok::ui::isShippedConfiguration("a.json", "data"));
        fs::current_path(saved);
        // The second pass links to another data folder under the same name, which works only once
        // this link is gone.
        fs::remove(root_ / "linked", ec_);
    }
    // No data folder at all: nothing is shipped.
    EXPECT_FALSE(velmok::ui::isShippedConfiguration(root_ / "examples" / "a.json", root_ / "missing"));
}

}  // namespace

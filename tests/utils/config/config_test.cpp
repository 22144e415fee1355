/*
 * Pins down how Config reads, converts, changes and saves JSON, including the exact wording of its
 * error messages. The in-memory tests build a Config from parsed text and address values by dotted
 * keys; the file tests go through fromFile and saveToFile inside a temporary folder of their own.
 * Failures are collected by messageOf, which turns an expected ConfigException into text to
 * compare. Many expectations spell out whole messages, so a change of wording, key order or number
 * format in Config shows up here. Several also rely on Linux error numbers and on the JSON
 * library's own texts.
 */
#include "utils/config/config.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "fixtures/watchdog.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using velmok::utils::config::Config;
using velmok::utils::config::ConfigException;

// Message of the ConfigException the callable throws; fails the test when it throws nothing.
template <typename F>
std::string messageOf(F&& f) {
    // Catches ConfigException alone: an exception of another type leaves the helper and fails the
    // test by itself.
    try {
        f();
    } catch (const ConfigException& e) {
        return e.what();
    }
    // Records the failure without stopping the test; the empty text then goes on to the caller's
    // comparison.
    ADD_FAILURE() << "expected a ConfigException";
    return {};
}

// Gives a test an empty folder and removes it with its contents afterwards, so tests may count the
// entries in it to find leftovers.
class TempDir : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        // The process id keeps test programs running side by side apart, the counter the tests
        // within one process: process 4711 uses velmok_config_test_4711_0, then
        // velmok_config_test_4711_1.
        dir_ = fs::temp_directory_path() /
               ("velmok_config_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        fs::create_directories(dir_);
    }
    // remove_all deletes a symbolic link itself and does not follow it, so a test may link to a
    // device in here.
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, const std::string& content) {
        fs::path p = dir_ / name;
        // The unnamed stream is closed at the end of this statement, so the content is on file
        // before the path is returned. An existing file of that name is replaced.
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    static std::string read(const fs::path& p) {
        // Binary mode keeps the bytes as they are for exact comparison. A file that cannot be
        // opened yields an empty text, not an error.
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir_;
};

// Starts with its own separator, so it is appended directly to the part of the message before it.
const char* const kMissingHint =
    " | Hint: check for typos in the dotted key path or add the value to the configuration.";

TEST(ConfigMessages, ExactTextsOfReadFailures) {
    // The text names geometry before fuel, yet the messages list fuel first: the JSON library
    // keeps object members sorted by name.
    Config c(json::parse(R"({"geometry": {"bore_mm": 86.0, "name": "k"}, "fuel": {"aki": 91}})"));
    struct Case {
        const char* what;
        std::function<void()> op;
        std::string expected;
    };
    // In geometry.bore_mm.x the first two parts resolve and x is the first missing one, since a
    // number has no members. A missing key reads differently by caller: require lists the
    // top-level keys, get does not, and requireInRange reports it as a failed get because it reads
    // the value that way.
    const std::vector<Case> cases = {
        {"require of a missing leaf", [&] { c.require("geometry.stroke_mm"); },
         std::string("[Config] require failed: configuration key not found | Key: geometry.stroke_mm"
                     " | First missing component: stroke_mm | Available top-level keys: fuel, geometry") +
             kMissingHint},
        {"require below a number", [&] { c.require("geometry.bore_mm.x"); },
         std::string("[Config] require failed: configuration key not found | Key: geometry.bore_mm.x"
                     " | First missing component: x | Available top-level keys: fuel, geometry") +
             kMissingHint},
        {"required read of a missing key", [&] { c.get<double>("a.b"); },
         std::string("[Config] get failed: configuration key not found | Key: a.b") + kMissingHint},
        {"number read of a text",
         [&] { c.get<double>("geometry.name"); },
         "[Config] get failed: type mismatch | Key: geometry.name | Expected: a number | Actual: string"
         " | Detail: [json.exception.type_error.302] type must be number, but is string"
         " | Hint: requested C++ type does not match the JSON value's type; fix the configuration"
         " or pick a compatible type."},
        {"number read of the root object", [&] { c.get<double>(""); },
         "[Config] get failed: type mismatch | Key:  | Expected: a number | Actual: object"
         " | Detail: [json.exception.type_error.302] type must be number, but is object"
         " | Hint: requested C++ type does not match the JSON value's type; fix the configuration"
         " or pick a compatible type."},
        {"range check above the upper bound", [&] { c.requireInRange("fuel.aki", 0, 1); },
         "[Config] requireInRange failed: value out of range | Key: fuel.aki | Expected: "
         "[0.000000, 1.000000] | Actual: 91.000000 | Hint: edit the configuration so the value"
         " falls within the documented bounds."},
        {"range check of a missing key", [&] { c.requireInRange("fuel.ron", 0, 1); },
         std::string("[Config] get failed: configuration key not found | Key: fuel.ron") + kMissingHint},
    };
    // The operations are stored as callables and run only here, inside messageOf, where their
    // exceptions are caught.
    for (const Case& k : cases) {
        EXPECT_EQ(messageOf(k.op), k.expected) << k.what;
    }
}

TEST(ConfigMessages, TypeNamesOfOtherRequestedTypes) {
    Config c(json::parse(R"({"n": 1.5, "list": [1, true], "s": "x"})"));
    EXPECT_NE(messageOf([&] { c.get<std::string>("n"); }).find("| Expected: text | Actual: number"), std::string::npos);
    EXPECT_NE(messageOf([&] { c.get<int>("s"); }).find("| Expected: a whole number | Actual: string"), std::string::npos);
    // The outer part names the type of the whole value, an array, while the detail names the
    // element that failed, the boolean in second place.
    const std::string listMessage = messageOf([&] { c.get<std::vector<double>>("list"); });
    EXPECT_NE(listMessage.find("| Expected: a list of numbers"
                               " | Actual: array | Detail: [json.exception.type_error.302] type must be number, but is boolean"),
              std::string::npos)
        << listMessage;
    EXPECT_NE(messageOf([&] { c.get<std::vector<int>>("s"); }).find("type must be array, but is string"),
              std::string::npos);
}

TEST(ConfigMessages, AvailableTopLevelKeysListing) {
    auto rootWith = [](int members) {
        json root = json::object();
        for (int i = 0; i < members; ++i) {
            // Counts down from 'k', so 11 members give k to a and 10 give k to b. More than 11
            // would run past 'a' into other characters.
            root[std::string(1, static_cast<char>('k' - i))] = i;  // inserted in reverse order
        }
        return root;
    };
    auto listing = [](const json& root) {
        // No root used below has a member zz, so require fails at the first component and the
        // message carries the listing.
        std::string m = messageOf([&] { Config(root).require("zz.y"); });
        // 26 is the length of the searched label, which puts from at the first listed key; the
        // listing ends where the hint begins.
        auto from = m.find("Available top-level keys: ") + 26;
        return m.substr(from, m.find(" | Hint") - from);
    };
    // Ten names is the limit: the eleventh, k, becomes an ellipsis, while exactly ten are shown in
    // full. A root that is not an object has no keys, so its type is named instead.
    EXPECT_EQ(listing(rootWith(11)), "a, b, c, d, e, f, g, h, i, j, ...");
    EXPECT_EQ(listing(rootWith(10)), "b, c, d, e, f, g, h, i, j, k");
    EXPECT_EQ(listing(json::object()), "(none)");
    EXPECT_EQ(listing(json::array({1, 2})), "(parent type is array)");
    EXPECT_EQ(listing(json()), "(parent type is null)");
}

TEST(ConfigKeys, DottedKeysAndTheRoot) {
    // Empty parts between, before and after dots are dropped. A key of nothing but dots therefore
    // has no parts and means the root, just like the empty key.
    EXPECT_EQ(Config::parsePath("..a..b."), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(Config::parsePath("...").empty());

    Config c(json::parse(R"({"geometry": {"bore_mm": 86.0}})"));
    EXPECT_EQ(c.get<double>("geometry..bore_mm"), 86.0);
    EXPECT_EQ(c.get<double>(".geometry.bore_mm."), 86.0);
    // Compares addresses: findKey points into the configuration's own tree and does not hand out a
    // copy.
    EXPECT_EQ(c.findKey(""), &c.root());
    EXPECT_TRUE(c.has("geometry.bore_mm"));
    EXPECT_FALSE(c.has("Geometry.bore_mm"));  // case-sensitive

    // Setting the root replaces the whole document, whatever type it had.
    c.set("", 2.0);
    EXPECT_EQ(c.root(), json(2.0));
    EXPECT_FALSE(c.has("geometry"));  // every non-empty key is missing on a number root
    // The root cannot be taken out of its parent, so removing it leaves an empty object, here in
    // place of the number 2.0.
    c.remove("..");
    EXPECT_EQ(c.root(), json::object());
}

TEST(ConfigConversions, AcceptedAndRefusedValues) {
    // The integers sit around the 32-bit limits: min is the lowest int, -2147483648, and small is
    // one below it. 3000000000 lies above the highest, 2147483647.
    Config c(json::parse(
        R"({"one": 1, "t": true, "f": 2.9, "neg": -2.9, "u": 7, "mixed": [1, true, 2.5], "s": "txt",
            "big": 3000000000, "small": -2147483649, "huge": 1e20, "min": -2147483648})"));
    // Were 1 converted it would give true, so the false shows that the fallback was used.
    EXPECT_FALSE(c.get<bool>("one", false));  // a number is not a truth value
    // Reading as int is more lenient than reading as double: a truth value becomes 0 or 1, and a
    // fraction is cut towards zero, so 2.9 gives 2 and -2.9 gives -2.
    EXPECT_EQ(c.getOptional<int>("t"), 1);
    EXPECT_EQ(c.getOptional<int>("f"), 2);
    EXPECT_EQ(c.getOptional<int>("neg"), -2);
    EXPECT_EQ(c.get<int>("min"), std::numeric_limits<int>::min());
    EXPECT_EQ(c.get<double>("u"), 7.0);
    EXPECT_FALSE(c.getOptional<double>("t").has_value());  // a truth value is not a number
    EXPECT_EQ(c.get<std::vector<int>>("mixed"), (std::vector<int>{1, 1, 2}));
    EXPECT_FALSE(c.getOptional<std::string>("one").has_value());
    EXPECT_EQ(c.get("s", "dflt"), "txt");
    EXPECT_EQ(c.get("missing", "dflt"), "dflt");
    // With a fallback, a value of the wrong type is treated like a missing one and raises no
    // error.
    EXPECT_EQ(c.get("s", 3.5), 3.5);
    EXPECT_EQ(c.get<json>("mixed"), json::parse("[1, true, 2.5]"));

    // Integers outside a 32-bit int are refused, naming the key, never wrapped.
    for (const char* key : {"big", "small", "huge"}) {
        const std::string m = messageOf([&] { c.get<int>(key); });
        EXPECT_NE(m.find(std::string("type mismatch | Key: ") + key + " | Expected: a whole number | Actual: number"),
                  std::string::npos)
            << m;
        EXPECT_NE(m.find("outside the range of a 32-bit integer"), std::string::npos) << m;
        // The same refusal shows in three ways: the required read throws, the optional one is
        // empty and the one with a fallback returns it.
        EXPECT_FALSE(c.getOptional<int>(key).has_value()) << key;
        EXPECT_EQ(c.get(key, 5), 5) << key;
    }
    // set accepts a NaN and the read has to refuse it, because converting NaN to int is undefined
    // in C++.
    c.set("nan", std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE(c.getOptional<int>("nan").has_value());
    EXPECT_EQ(c.getOptional<int>("mixed"), std::nullopt);
}

TEST(ConfigRange, BoundsAreInclusiveAndNonFiniteIsRefused) {
    Config c;
    c.set("x", 1.0);
    EXPECT_NO_THROW(c.requireInRange("x", 1.0, 1.0));
    // A NaN compares false with both bounds, so a test for below or above alone would let it
    // through. Infinity would fail the upper bound anyway, but is reported as not finite too.
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        c.set("x", bad);
        const std::string m = messageOf([&] { c.requireInRange("x", 0.0, 1.0); });
        // Finding the text at position 0 checks the start of the message only.
        EXPECT_EQ(m.rfind("[Config] requireInRange failed: value is not a finite number | Key: x |", 0), 0u) << m;
    }
}

TEST(ConfigWrite, SetCreatesStructureAndRemoveIsSilent) {
    Config c(json::parse(R"({"a": 5, "keep": {"x": 1}})"));
    // The number 5 at a is in the way of the path and gives way to an object, so set may discard a
    // value it passes through.
    c.set("a.b.c", 1.0);
    EXPECT_TRUE(c.root()["a"]["b"]["c"].is_number_float());
    EXPECT_EQ(c.get<double>("a.b.c"), 1.0);

    Config d(json::parse(R"({"a": 5, "keep": {"x": 1}})"));
    const json before = d.root();
    // Unlike set, remove neither replaces the 5 to get below it nor creates the missing zz; the
    // document stays equal to the copy taken before.
    d.remove("a.b");
    d.remove("zz.y");
    EXPECT_EQ(d.root(), before);
    d.remove("keep.x");
    EXPECT_EQ(d.root()["keep"], json::object());  // emptied object stays

    // Undo pattern: remember the old value, overwrite, write it back.
    Config e(json::parse(R"({"fuel": {"type": "E85"}})"));
    // Copied out of the tree on purpose: findKey points at the very node the next set overwrites,
    // so a kept pointer would show the new value.
    const json old = *e.findKey("fuel.type");
    e.set("fuel.type", std::string("gasoline"));
    e.createNestedKey("fuel.type", old);
    EXPECT_EQ(e.get<std::string>("fuel.type"), "E85");

    Config copy = e;
    copy.set("fuel.type", std::string("diesel"));
    EXPECT_EQ(e.get<std::string>("fuel.type"), "E85");  // copies are independent
}

using ConfigFiles = TempDir;

TEST_F(ConfigFiles, LoadFailures) {
    const fs::path missing = dir_ / "missing.json";
    EXPECT_EQ(messageOf([&] { Config::fromFile(missing.string()); }),
              "[Config] Load failed: cannot open file (errno=2: No such file or directory) | Path: " +
                  missing.string() +
                  " | Hint: verify the file exists, is readable, and that the path is correct relative"
                  " to the current working directory.");

    // On Linux a folder can be opened for reading and fails only at the read, hence "cannot read"
    // here and "cannot open" for the missing file.
    const std::string dirMessage = messageOf([&] { Config::fromFile(dir_.string()); });
    EXPECT_EQ(dirMessage.rfind("[Config] Load failed: cannot read file (errno=21: Is a directory)", 0), 0u)
        << dirMessage;

    struct Case {
        const char* content;
        const char* expectedStart;
    };
    // Positions count from 1 and name the byte where the parser gave up. In the second text the
    // "t" at byte 4 could start the word true, and so could the "r"; the "a" at byte 6 cannot. In
    // the fourth, byte 9 is the brace after the trailing comma.
    const Case cases[] = {
        {"", "[Config] Parse failed: invalid JSON at byte 1 | Path: "},
        {"{} trailing text", "[Config] Parse failed: invalid JSON at byte 6 | Path: "},
        {"{\"a\": 1}\n{\"b\": 2}", "[Config] Parse failed: invalid JSON at byte 10 | Path: "},
        {"{\"a\": 1,}", "[Config] Parse failed: invalid JSON at byte 9 | Path: "},
        {"// note\n{}", "[Config] Parse failed: invalid JSON at byte 1 | Path: "},
    };
    for (const Case& k : cases) {
        const fs::path p = write("bad.json", k.content);
        const std::string m = messageOf([&] { Config::fromFile(p.string()); });
        EXPECT_EQ(m.rfind(std::string(k.expectedStart) + p.string() + " | Detail: [json.exception.parse_error.101]", 0), 0u)
            << k.content << " -> " << m;
        EXPECT_NE(m.find(" | Hint: validate JSON syntax (matching braces/brackets, quoted keys, no trailing commas)."),
                  std::string::npos);
    }

    // Absurd nesting is refused instead of exhausting the stack later, at the
    // depth where it is found: the message claims nothing about the rest of
    // the file, which may be valid (the first) or not (unclosed, with a stray
    // byte, the second).
    for (const std::string& text :
         {std::string(100000, '[') + std::string(100000, ']'), std::string(600, '[') + "x"}) {
        const fs::path deep = write("deep.json", text);
        // 600 open brackets pass the limit of 512 before the stray x is reached, so the second
        // text gives the depth message and not a syntax error.
        const std::string deepMessage = messageOf([&] { Config::fromFile(deep.string()); });
        EXPECT_EQ(deepMessage, "[Config] Load failed: document nested deeper than 512 levels | Path: " +
                                   deep.string() +
                                   " | Hint: no configuration nests this deep, and the file was read no further; "
                                   "check what wrote it.");
    }
}

// A configuration is read up to one size, as a file or as a stream: a pipe
// within it loads, a link to an endless device or a file stating a larger
// size is refused naming the limit and the path.
TEST_F(ConfigFiles, ReadsUpToTheSizeLimitAlsoFromAPipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string text = R"({"geometry": {"bore_mm": 86.0}})";
    // So short a text fits into the pipe's buffer, so the write returns although nobody reads yet.
    // The write end is closed before the load, which would otherwise wait for more instead of
    // meeting the end of the file.
    ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fds[1]);
    // The name under /dev/fd reaches the pipe's read end by its number, so that end has to stay
    // open until the load is done.
    const Config piped = Config::fromFile("/dev/fd/" + std::to_string(fds[0]));
    ::close(fds[0]);
    EXPECT_EQ(piped.root(), json::parse(text));

    const fs::path zero = dir_ / "zero.json";
    // The device never ends and states no size to check beforehand, so the limit has to hold while
    // reading.
    fs::create_symlink("/dev/zero", zero);
    const fs::path huge = write("huge.json", "{}");
    // One byte above 16 MiB, 16777217 in all; the size alone is enough for the refusal.
    fs::resize_file(huge, 16u * 1024u * 1024u + 1u);
    // Through a link the message names the file given and where it leads.
    const std::pair<fs::path, std::string> cases[] = {{zero, zero.string() + " (leads to /dev/zero)"},
                                                      {huge, fs::weakly_canonical(huge).string()}};
    for (const auto& [link, shown] : cases) {
        const fs::path p = link;  // a lambda may not capture a structured binding under every compiler
        // Reading the device without a limit would go on for ever, so the load runs under a guard
        // of 60 seconds.
        const velmok::test::Watchdog guard(std::chrono::seconds(60), "reading " + p.string() + " up to the limit");
        EXPECT_EQ(messageOf([&] { Config::fromFile(p.string()); }),
                  "[Config] Load failed: file is larger than the 16 MiB limit for files VELMOK reads | Path: " + shown);
    }
}

// A relative name of which nothing exists yet is shown as the absolute name
// it stands for, never as a link leading to itself.
TEST_F(ConfigFiles, ARelativeNameOfNothingIsShownAbsolute) {
    // The working folder belongs to the whole process. It is changed just for the two calls and
    // put back before anything is checked.
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    const std::string load = messageOf([] { Config::fromFile("typo.json"); });
    const std::string save = messageOf([] { Config(json::object()).saveToFile("no_folder/x.json"); });
    fs::current_path(before);
    // The temporary folder may itself be reached through a link, so the expected paths are built
    // from its resolved name.
    const fs::path here = fs::canonical(dir_);
    EXPECT_NE(load.find("| Path: " + (here / "typo.json").string() + " |"), std::string::npos) << load;
    EXPECT_NE(save.find("| Path: " + (here / "no_folder" / "x.json").string()), std::string::npos) << save;
    for (const std::string& message : {load, save}) EXPECT_EQ(message.find("leads to"), std::string::npos) << message;
}

// The library keeps only the last of two equal names, so a file that says two
// things would silently mean the second: the load names the key and both lines.
TEST_F(ConfigFiles, AMemberNamedTwiceInOneObjectIsRefused) {
    struct Case {
        const char* what;
        const char* text;
        const char* detail;
    };
    const Case cases[] = {
        {"top level", "{\"compression_ratio\": 11.5,\n \"compression_ratio\": 16.0}",
         "duplicate key \"compression_ratio\" (lines 1 and 2)"},
        {"section", "{\"geometry\": {\n \"bore_mm\": 86,\n \"stroke_mm\": 86,\n \"bore_mm\": 90}}",
         "duplicate key \"geometry.bore_mm\" (lines 2 and 4)"},
        {"inside ecu", "{\"ecu\": {\"rev_limiter\": {\"hard_cut_rpm\": 8600,\n\n \"hard_cut_rpm\": 9000}}}",
         "duplicate key \"ecu.rev_limiter.hard_cut_rpm\" (lines 1 and 3)"},
        {"object in an array", "{\"ecu\": {\"maps\": [{\"a\": 1}, [2], {\"b\": 1,\n\"b\": 2}]}}",
         "duplicate key \"ecu.maps[2].b\" (lines 1 and 2)"},
    };
    for (const Case& c : cases) {
        const fs::path p = write("dup.json", c.text);
        EXPECT_EQ(messageOf([&] { Config::fromFile(p.string()); }),
                  "[Config] Parse failed: invalid JSON | Path: " + p.string() + " | Detail: " + c.detail +
                      " | Hint: validate JSON syntax (matching braces/brackets, quoted keys, no trailing commas).")
            << c.what;
    }
    // One name in different objects, and a real configuration, load as they are.
    const std::string k20 = read(fs::path(VELMOK_SOURCE_DIR) / "data/examples/honda_k20a.json");
    EXPECT_EQ(Config::fromFile(write("k20.json", k20).string()).root(), json::parse(k20));
    const std::string nested = R"({"a": {"x": 1}, "b": {"x": 2}, "x": [{"x": 3}, {"x": 4}]})";
    // The name x occurs in five objects here, once in each, so names must be tracked per object
    // and not per document.
    EXPECT_EQ(Config::fromFile(write("n.json", nested).string()).root(), json::parse(nested));
}

TEST_F(ConfigFiles, LoadAcceptsAnyRootAndTrailingWhitespace) {
    EXPECT_EQ(Config::fromFile(write("n.json", " 42 \n\t").string()).root(), json(42));
    const Config c = Config::fromFile(write("o.json", "{\"b\": {\"x\": 1}, \"a\": 2}\n").string());
    EXPECT_EQ(c.get<int>("b.x"), 1);
    // A path going on below a number is simply absent; has does not throw for it.
    EXPECT_FALSE(c.has("b.x.y"));
}

TEST_F(ConfigFiles, SaveWritesSortedIndentedTextAndRoundTrips) {
    Config c(json::parse(R"({"zeta": {"b": 1, "a": [1, 2]}, "alpha": "K\u00e4se", "mid": 2.5})"));
    const fs::path p = dir_ / "out.json";
    // The 4 is the indentation per level. Members come out sorted at both levels, the escaped
    // letter is written as its two UTF-8 bytes, and no line break follows the last brace.
    c.saveToFile(p.string(), 4);
    EXPECT_EQ(read(p),
              "{\n    \"alpha\": \"K\xc3\xa4se\",\n    \"mid\": 2.5,\n    \"zeta\": {\n        \"a\": [\n"
              "            1,\n            2\n        ],\n        \"b\": 1\n    }\n}");
    EXPECT_EQ(Config::fromFile(p.string()).root(), c.root());
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temp left

    // Saving over an existing file keeps its permission bits.
    fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    c.set("mid", 3.0);
    c.saveToFile(p.string(), 4);
    // These bits are 0640, while a newly created file commonly gets 0644, so a save that puts a
    // new file in place of the old one must carry them over.
    EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Config::fromFile(p.string()).get<double>("mid"), 3.0);
}

TEST_F(ConfigFiles, FailedSaveLeavesTheOldFileByteIdentical) {
    const std::string original = "{\n  \"keep\": \"me\"\n}\n";
    const fs::path p = write("user.json", original);

    Config bad;
    // set takes the NaN without complaint; JSON has no way to write it, so the error comes at the
    // save and names the dotted key.
    bad.set("geometry.bore_mm", std::numeric_limits<double>::quiet_NaN());
    const std::string nanMessage = messageOf([&] { bad.saveToFile(p.string(), 4); });
    EXPECT_EQ(nanMessage, "[Config] Save failed: JSON serialization error | Path: " + p.string() +
                              " | Detail: value at key geometry.bore_mm is not a finite number (nan) | Hint: "
                              "configuration likely contains values that cannot be encoded as JSON (e.g. NaN,"
                              " infinity, or non-UTF-8 strings).");
    EXPECT_EQ(read(p), original);

    Config badText;
    // The byte 0xff cannot occur in UTF-8, so the JSON library itself refuses the text while
    // writing it out.
    badText.set("name", std::string("\xff\xfe"));
    const std::string utfMessage = messageOf([&] { badText.saveToFile(p.string(), 4); });
    EXPECT_NE(utfMessage.find("Save failed: JSON serialization error | Path: " + p.string() +
                              " | Detail: [json.exception.type_error.316]"),
              std::string::npos)
        << utfMessage;
    EXPECT_EQ(read(p), original);

    // A parent that is a regular file: the temporary file cannot be created.
    const fs::path underFile = p / "child.json";
    EXPECT_EQ(messageOf([&] { Config().saveToFile(underFile.string(), 4); }),
              "[Config] Save failed: cannot open file for writing (errno=20: Not a directory) | Path: " +
                  underFile.string() + " | Hint: verify the parent directory exists and is writable.");
    EXPECT_EQ(read(p), original);

    // A target that is a folder: refused in words, before any temporary file.
    const fs::path folder = dir_ / "folder.json";
    fs::create_directory(folder);
    const std::string renameMessage = messageOf([&] { Config().saveToFile(folder.string(), 4); });
    EXPECT_EQ(renameMessage, "[Config] Save failed: " + folder.string() + " is a folder, not a file; nothing was "
                             "written | Path: " + folder.string())
        << renameMessage;
    EXPECT_TRUE(fs::is_directory(folder));
    // The two entries are user.json and the folder, so none of the four failed saves left a
    // temporary file behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

}  // namespace

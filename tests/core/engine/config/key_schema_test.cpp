/*
 * Pins down how engine configuration keys are classified, which correction a misspelt key is
 * offered and what the refusal says word for word. Some tests call the schema functions directly
 * with keys or JSON; others build an EngineConfig from a changed document and compare the text of
 * the ConfigException. The last test searches the key reference for the simulated, recorded and
 * metadata keys, so a key added to one of those tables needs its entry in that document too.
 */
#include "core/engine/config/engine_config.hpp"
#include "core/engine/config/key_schema.hpp"
#include "engine_test_document.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace schema = velmok::core::engine::schema;
using schema::KeyClass;
using velmok::core::engine::EngineConfig;
using velmok::utils::config::Config;
using velmok::utils::config::ConfigException;
using json = nlohmann::json;

namespace {

// End of the message for unrecognised keys, shared by the tests that compare it in full; a change
// to the wording has to be made here as well.
const std::string kTail =
    ". An unrecognised key has no effect on the simulation; see "
    "docs/user_guide/engine_configuration.md for the keys that do.";

TEST(KeySchema, TablesHaveTheirSizesAndNoDuplicates) {
    // The set collapses repeats, so 289 is the number of distinct keys. Adding or removing a
    // simulated key means changing this number.
    const std::set<std::string_view> unique(schema::kSimulatedKeys.begin(), schema::kSimulatedKeys.end());
    EXPECT_EQ(unique.size(), 289u);
    for (auto k : schema::kSimulatedKeys) {
        EXPECT_EQ(schema::classify(std::string(k)), KeyClass::Simulated) << k;
    }
}

TEST(KeySchema, Classification) {
    struct Case {
        const char* key;
        KeyClass expected;
    };
    const Case cases[] = {
        {"geometry.bore_mm", KeyClass::Simulated},
        {"egr.cooled", KeyClass::Recorded},
        {"name", KeyClass::Metadata},
        {"geometry.displacement_L", KeyClass::Metadata},
        {"build_details.machinist.name", KeyClass::Metadata},
        {"build.parts.piston.id", KeyClass::Metadata},
        {"validation", KeyClass::Unknown},
        {"geometry.notes", KeyClass::Metadata},
        {"ecu.notes", KeyClass::Metadata},
        {"geometry.notes_old", KeyClass::Unknown},
        {"Geometry.bore_mm", KeyClass::Unknown},
        {"cylinder_balance", KeyClass::Simulated},
        {"cylinder_balance.x", KeyClass::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(schema::classify(c.key), c.expected) << c.key;
}

TEST(KeySchema, SuggestionsFollowDistanceAndNesting) {
    struct Case {
        const char* key;
        const char* suggestion;
    };
    // The limit on the edit distance differs between keys: it is 3 for the 13 characters of
    // "geometry.bore" and 6 for the 24 of "operating_limits.redline", which is why four missing
    // characters are forgiven in the second but not in "geometry.bor". The "engine." case differs
    // from a real key by a whole leading part. An empty suggestion means that no key came close
    // enough.
    const Case cases[] = {
        {"geometry.bore", "geometry.bore_mm"},                // distance 3, limit 3
        {"geometry.bor", ""},                                 // distance 4, limit 3
        {"engine.geometry.bore_mm", "geometry.bore_mm"},      // one level too deep
        {"operating_limits.redline", "operating_limits.redline_rpm"},  // distance 4, limit 6
        {"fuel.stoichiometric_afr", "fuel.stoichiometric_ratio"},
        {"nmae", "name"},
        {"completely.unrelated.thing", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(schema::suggestKey(c.key), c.suggestion) << c.key;
}

TEST(KeySchema, OneMessageListsEveryUnknownKeyInPathOrder) {
    // Stroke is set before bore, yet the message names bore first, so the order comes from the
    // paths and not from insertion. cylinder_balance is itself a simulated key, but giving it a
    // member makes the leaf cylinder_balance.x, which is unknown.
    Config doc = validEngineDocument();
    doc.set("geometry.stroke", 86.0);
    doc.set("geometry.bore", 86.0);
    doc.createNestedKey("cylinder_balance", json::object({{"x", 1}}));
    try {
        EngineConfig e(doc);
        FAIL();
    } catch (const ConfigException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unrecognised engine config keys: 'cylinder_balance.x' (did you mean "
                  "'cylinder_balance'?), 'geometry.bore' (did you "
                  "mean 'geometry.bore_mm'?), 'geometry.stroke' (did you mean "
                  "'geometry.stroke_mm'?)" +
                      kTail);
    }
}

TEST(KeySchema, LeavesBlocksArraysAndMetadata) {
    std::vector<std::string> leaves;
    // An empty object counts as a leaf, and an array is one leaf whatever it holds, so "a" and
    // "b.x" are listed and "deep" is not. An array at the root has no key and gives no leaf.
    schema::collectLeaves(json::parse(R"({"b": {"y": 1, "x": [{"deep": 1}]}, "a": {}, "c": 2})"),
                          "", leaves);
    EXPECT_EQ(leaves, (std::vector<std::string>{"a", "b.x", "b.y", "c"}));
    leaves.clear();
    schema::collectLeaves(json::array({1, 2}), "", leaves);
    EXPECT_TRUE(leaves.empty());

    Config doc = validEngineDocument();
    // An empty block is judged by its own key: this one passes because cylinder_balance is a known
    // key, while the empty validation block further down is refused because its key is unknown.
    doc.createNestedKey("cylinder_balance", json::object());
    doc.createNestedKey("geometry.layout", "inline");
    doc.createNestedKey("build_details", json::parse(R"({"anything": {"at": {"depth": 1}}})"));
    doc.createNestedKey("geometry.notes", "forged crank");
    doc.createNestedKey("valvetrain.head_flow", json::object());
    EXPECT_NO_THROW(EngineConfig{doc});
    doc.createNestedKey("validation", json::object());
    EXPECT_THROW(EngineConfig{doc}, ConfigException);
}

// A member named "" or with a "." in its name is reached by no key: it is
// refused at any depth, even where its name spells a key that is read,
// except inside the descriptive subtrees.
TEST(KeySchema, MembersNoKeyReachesAreRefused) {
    const std::string nested =
        ". A member name is one part of a key, never empty and without a \".\": a key is a path of nested objects, "
        "so write \"geometry.bore_mm\" as {\"geometry\": {\"bore_mm\": ...}}" + kTail;
    const struct {
        const char* member;  // the holding object's key, "|", the member's name; the top without "|"
        json value;
        std::string expected;
    } cases[] = {
        {"geometry.compression_ratio", 30, "Unrecognised engine config key: '\"geometry.compression_ratio\"'" + nested},
        {"operating_limits.redline_rpm", 20000,
         "Unrecognised engine config key: '\"operating_limits.redline_rpm\"'" + nested},
        {"", 1, "Unrecognised engine config key: '\"\"'" + nested},
        {"forced_induction.turbo|old.notes", "bought used",
         "Unrecognised engine config key: 'forced_induction.turbo.\"old.notes\"'" + nested},
        {"geometry|", json::object({{"x", 1}}), "Unrecognised engine config key: 'geometry.\"\"'" + nested},
        {"ecu|cam.vtec", json::object({{"engage_rpm", 1}}), "Unrecognised engine config key: 'ecu.\"cam.vtec\"'" + nested},
        {"build_details|mill.shop", "north", "accepted"},
    };
    for (const auto& c : cases) {
        Config doc = validEngineDocument();
        // The member is written into a copy of the raw JSON because Config::createNestedKey splits
        // a key at its dots and would build nested objects instead of one member with a dot in its
        // name.
        json root = doc.root();
        const std::string where = c.member;
        const auto bar = where.find('|');
        json* holder = &root;
        // The bar tells two empty names apart: "" adds a nameless member at the top, "geometry|"
        // one inside geometry. For "forced_induction.turbo|old.notes" the walk descends two
        // objects, which operator[] creates where they are absent, and old.notes is then set as a
        // single name.
        if (bar != std::string::npos) {
            for (const auto& part : Config::parsePath(where.substr(0, bar))) holder = &(*holder)[part];
        }
        (*holder)[bar == std::string::npos ? where : where.substr(bar + 1)] = c.value;
        std::string outcome = "accepted";
        try {
            EngineConfig e{Config(root)};
        } catch (const ConfigException& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.expected) << c.member;
    }
}

// A configuration is one object: any other document says what it holds
// rather than that its first required key is missing.
TEST(KeySchema, ADocumentThatIsNoObjectSaysWhatItIs) {
    // The array wraps a valid document, so the refusal must come from the outer type and not from
    // the contents.
    for (const auto& [document, kind] : {std::pair<json, std::string>{json::array({validEngineDocument().root()}), "array"},
                                         {json(3), "number"}}) {
        try {
            EngineConfig e{Config(document)};
            FAIL() << kind;
        } catch (const ConfigException& e) {
            EXPECT_EQ(std::string(e.what()), "Engine configuration holds a JSON " + kind +
                                                 ", not an object: its keys are the members of one object, "
                                                 "{\"geometry\": {...}, ...}");
        }
    }
}

// Every simulated key must be documented in the key reference the unknown-key
// message points users to.
TEST(KeySchema, ReferenceDocumentNamesEverySimulatedKey) {
    std::ifstream in(std::string(VELMOK_SOURCE_DIR) + "/docs/user_guide/engine_configuration.md");
    ASSERT_TRUE(in) << "missing docs/user_guide/engine_configuration.md";
    std::stringstream text;
    text << in.rdbuf();
    const std::string doc = text.str();
    for (auto k : schema::kSimulatedKeys) {
        // With the backticks included, a key such as cylinder_balance is not taken as documented
        // merely because a longer key or a plain sentence contains it.
        EXPECT_NE(doc.find("`" + std::string(k) + "`"), std::string::npos) << k;
    }
    for (auto k : schema::kRecordedKeys) {
        EXPECT_NE(doc.find("`" + std::string(k) + "`"), std::string::npos) << k;
    }
    for (auto k : schema::kMetadataKeys) {
        EXPECT_NE(doc.find("`" + std::string(k) + "`"), std::string::npos) << k;
    }
}

}  // namespace

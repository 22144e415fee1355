#include "utils/config/json_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;
using velmok::utils::config::dumpJsonText;
using velmok::utils::config::JsonReadRules;
using velmok::utils::config::kMaxJsonNestingDepth;
using velmok::utils::config::parseJsonText;
using velmok::utils::config::parseJsonTextOrDiscarded;

std::string nested(std::size_t levels, const std::string& inner = "") {
    return std::string(levels, '[') + inner + std::string(levels, ']');
}

// Every reading, strict or lenient, takes the same depth and refuses the next
// level, however deep the text goes; the lenient rules differ only in
// repeated members and text after the value.
TEST(JsonText, OneDepthLimitForEveryReading) {
    const JsonReadRules strict{};
    const JsonReadRules lenient{false, false};
    for (const JsonReadRules& rules : {strict, lenient}) {
        EXPECT_NO_THROW(parseJsonText(nested(kMaxJsonNestingDepth), rules));
        EXPECT_THROW(parseJsonText(nested(kMaxJsonNestingDepth + 1), rules), std::runtime_error);
        EXPECT_THROW(parseJsonText("{\"x\":" + nested(100000) + "}", rules), std::runtime_error);
        EXPECT_TRUE(parseJsonTextOrDiscarded(nested(100000), rules).is_discarded());
    }
    EXPECT_THROW(parseJsonText("{\"a\": 1, \"a\": 2}", strict), velmok::utils::config::DuplicateKeyError);
    EXPECT_EQ(parseJsonText("{\"a\": 1, \"a\": 2} trailing", lenient), json::parse("{\"a\": 2}"));
    EXPECT_THROW(parseJsonText("{} trailing", strict), json::parse_error);
}

// Indented like the library for the levels asked, compact below them: a deep
// value grows by its indentation only down to that level.
TEST(JsonText, IndentedDumpStopsIndentingBelowItsLevels) {
    const json shallow = json::parse(R"({"b": [1, {"c": "x"}], "a": {}, "e": [], "f": null})");
    EXPECT_EQ(dumpJsonText(shallow, 2, 10), shallow.dump(2));
    EXPECT_EQ(dumpJsonText(shallow, 2, 1), "{\n  \"a\": {},\n  \"b\": [1,{\"c\":\"x\"}],\n  \"e\": [],\n  \"f\": null\n}");
    EXPECT_EQ(dumpJsonText(json(3), 2, 5), "3");

    json deep = json::parse(nested(kMaxJsonNestingDepth - 1, "1"));
    const std::string text = dumpJsonText(json{{"kept", deep}}, 2, 5);
    EXPECT_LT(text.size(), 2 * deep.dump().size());
    EXPECT_EQ(json::parse(text)["kept"], deep);
}

}  // namespace

// Text from a configuration or fuel file reaches the terminal and the exports
// only as a quote: escaped, on the line of the message that quotes it, and cut
// after 60 characters with its length in bytes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/edited_example_runs.hpp"
#include "fixtures/scratch_folder.hpp"
#include "fixtures/program_output.hpp"
#include "utils/text/utf8.hpp"

namespace {

namespace edited = velmok::testing::edited;


const std::regex kQuoteCut("\xE2\x80\xA6[^(]* \\([0-9]+ bytes\\)");

}  // namespace

// Every text key of the key reference and every file name, given a value that
// would start a line of its own and steer the terminal, and one of 100,000
// characters: each line printed stays short, printable and the message's own.
TEST(FileTextQuoting, EveryTextKeyReachesTheTerminalOnlyAsAQuote) {
    const std::string forged = "a\x1b[2J\xc2\x9b\xe2\x80\xae\nFORGED";
    const std::string longValue(100000, 'Q');
    std::vector<std::string> keys = {"name",         "family",         "manufacturer",
                                     "notes",        "description",    "display_name",
                                     "engine_type",  "geometry.notes", "forced_induction.intercooler.type",
                                     "vvt.intake.type", "vvt.exhaust.type"};
    for (const auto& row : edited::keyReferenceRows()) {
        if (row.unit.rfind("text", 0) == 0 || row.unit.rfind("path text", 0) == 0) keys.push_back(row.key);
    }
    ASSERT_GT(keys.size(), 30u);
    std::vector<std::function<edited::EditedRun()>> jobs;
    for (const std::string& key : keys) {
        for (const std::string* value : {&forged, &longValue}) {
            jobs.push_back([key, value] {
                auto doc = edited::liveDocument(key);
                edited::setKey(doc, key, *value);
                return edited::runDocument(key + (value->size() > 1000 ? " (long)" : " (forged)"), doc,
                                           {"--test", "static", "--start-rpm", "3000", "--end-rpm", "3200"});
            });
        }
    }
    for (const auto& run : edited::runAll(jobs)) {
        SCOPED_TRACE(run.label);
        const bool isLong = run.label.find("(long)") != std::string::npos;
        const std::string key = run.label.substr(0, run.label.find(' '));
        EXPECT_TRUE(run.status >= 0 && run.status <= 2) << run.status;
        EXPECT_TRUE(velmok::test::onlyPrintable(run.out)) << run.out.substr(0, 300);
        EXPECT_TRUE(velmok::test::onlyPrintable(run.err)) << run.err.substr(0, 300);
        for (const std::string& line : velmok::test::linesOf(run.out + run.err + run.csv)) {
            EXPECT_LT(line.size(), 1024u) << line.substr(0, 120);
            EXPECT_NE(line.rfind("FORGED", 0), 0u) << line;
            EXPECT_NE(line.rfind("QQQQ", 0), 0u) << line.substr(0, 120);
            if (isLong && line.find(std::string(10, 'Q')) != std::string::npos) {
                EXPECT_TRUE(std::regex_search(line, kQuoteCut)) << line.substr(0, 200);
            }
        }
        if (run.status == 2) {
            const auto lines = velmok::test::linesOf(run.err);
            ASSERT_FALSE(lines.empty());
            EXPECT_NE(lines.back().find(key), std::string::npos) << lines.back();
        }
        if (key == "name" && isLong) {
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_NE(run.out.find("Engine: " + std::string(60, 'Q') + "\xE2\x80\xA6 (100000 bytes)\n"),
                      std::string::npos)
                << run.out.substr(0, 300);
            // The export keeps the whole name: it is data, read back as it was written.
            EXPECT_EQ(nlohmann::json::parse(run.json)["metadata"]["engineDescription"], longValue);
        }
    }
}

// A direct-injection engine whose fuel file gives a vapour pressure says where
// its charge cooling stops, quoting the fuel's name: cut in the summary, the
// CSV and the JSON alike, however long the name.
TEST(FileTextQuoting, TheChargeCoolingWarningQuotesTheFuelsName) {
    velmok::testing::ScratchFolder scratch("velmok_quote_fuel");
    auto fuel = nlohmann::json::parse(
        edited::fileText(std::string(VELMOK_SOURCE_DIR) + "/data/fuels/e85_blend.json"));
    fuel["name"] = std::string(100000, 'N');
    // Ethanol's Antoine constants, log10(p / mmHg) = A - B / (C + t / degC)
    // (Lange's Handbook of Chemistry), the blend's main part.
    fuel["temp_dep"]["antoine"] = {{"A", 8.20417}, {"B", 1642.89}, {"C", 230.3}, {"T_min_K", 270.0},
                                   {"T_max_K", 370.0}};
    auto engine = edited::exampleDocument("e85_fuel_file_inline4");
    engine["fuel"]["properties_file"] = scratch.write("long_named_fuel.json", fuel.dump());
    engine["fuel"]["injection_type"] = "direct";
    const auto run = edited::runDocument("cooling", engine, {"--test", "static"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string quoted = "the vapour pressure of " + std::string(60, 'N') + "\xE2\x80\xA6 (100000 bytes)";
    std::string summary;
    for (const std::string& line : velmok::test::linesOf(run.out)) {
        if (line.find("charge cooling") != std::string::npos) summary = line;
    }
    EXPECT_NE(summary.find(quoted), std::string::npos) << summary.substr(0, 400);
    EXPECT_LT(summary.size(), 1024u);
    std::string csv;
    for (const std::string& line : velmok::test::linesOf(run.csv)) {
        if (line.find("charge cooling") != std::string::npos) csv = line;
    }
    EXPECT_NE(csv.find(quoted), std::string::npos) << csv.substr(0, 400);
    bool inJson = false;
    const auto exported = nlohmann::json::parse(run.json);
    for (const auto& warning : exported["warnings"]) {
        inJson = inJson || warning.get<std::string>().find(quoted) != std::string::npos;
    }
    EXPECT_TRUE(inJson) << run.json.substr(run.json.find("\"warnings\""), 600);
}

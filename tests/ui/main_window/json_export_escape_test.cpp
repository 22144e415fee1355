// The window's JSON export writes the same JSON as the command line's: a
// warning holding control characters stays inside its string.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fixtures/main_window_home.hpp"
#include "ui/main_window/main_window.hpp"

namespace {

// The first warning holds an escape byte, a line break and quotes, the second a quote and a
// backslash: characters that JSON allows inside a string only in escaped form.
TEST(WindowJsonExport, AWarningWithControlCharactersStaysJson) {
    velmok::test::MainWindowHome home("velmok_json_export");
    velmok::ui::MainWindow window(velmok::test::noCatalogue());
    window.currentResults.dataPoints.resize(2);
    window.currentResults.warnings = {"valvetrain.vvt_type \"A\x1b[2J\nB\" is not a valve-train kind",
                                      "quote \" and backslash \\"};
    const std::string path = (home.root() / "out.json").string();
    // Writes straight to the path, without the export dialog.
    window.writeExport(velmok::ui::ExportKind::ResultsJson, path);
    EXPECT_EQ(window.messageKind, 0) << window.messageBody;
    std::ifstream in(path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_NE(text.find("A\\u001b[2J\\nB"), std::string::npos) << text;
    nlohmann::json doc;
    ASSERT_NO_THROW(doc = nlohmann::json::parse(text)) << text;
    // Parsing gives back the very warnings that went in, so escaping loses nothing.
    EXPECT_EQ(doc["warnings"].get<std::vector<std::string>>(), window.currentResults.warnings);
}

}  // namespace

/*
 * Builds the suggested file name of an export by reducing the engine description to a slug, then
 * joining test and date to it with "_" and appending the extension. The short test name passes
 * through the same slug, so a test that is not one of the three still gives a usable part.
 */
#include "ui/main_window/run_naming.hpp"

namespace velmok::ui {

namespace {

// Lower-case letters and digits kept, every other run of characters one "_",
// none at either end: safe in a file name on every system.
std::string slug(const std::string& text) {
    std::string out;
    bool gap = false;
    for (const char raw : text) {
        const unsigned char c = static_cast<unsigned char>(raw);
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep) {
            gap = true;
            continue;
        }
        // The "_" is written only once a kept character follows, so "LS3 / Stock!" gives
        // "ls3_stock". Bytes outside ASCII count as gaps too.
        if (gap && !out.empty()) out += '_';
        gap = false;
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out;
}

bool isIsoDate(const std::string& d) {
    // The length is tested first, so positions 4 and 7 exist.
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (i != 4 && i != 7 && (d[i] < '0' || d[i] > '9')) return false;
    }
    return true;
}

}  // namespace

std::string shortTestName(const std::string& testName) {
    if (testName == "Static Dyno Calculation") return "static";
    if (testName == "Time-Based Dyno Pull") return "pull";
    if (testName == "Brake Dyno - Controlled Sweep") return "brake";
    return testName;
}

std::string suggestedExportName(ExportKind kind, const dyno::TestMetadata& metadata, const std::string& today) {
    std::string name = slug(metadata.engineDescription);
    // A file name holds at most 255 bytes; the engine's part stays readable.
    constexpr std::size_t kMaxEngineSlug = 48;
    // A slug is plain ASCII, so the cut cannot split a character, but it can leave a "_" at the
    // end.
    if (name.size() > kMaxEngineSlug) {
        name.resize(kMaxEngineSlug);
        while (!name.empty() && name.back() == '_') name.pop_back();
    }
    const auto add = [&name](const std::string& part) {
        if (!part.empty()) name += (name.empty() ? "" : "_") + part;
    };
    if (name.empty()) name = "dyno";
    add(kind == ExportKind::AllRunsCsv ? "comparison" : slug(shortTestName(metadata.testName)));
    // A date in another form is replaced as well, since it could hold characters such as "/".
    add(isIsoDate(metadata.testDate) ? metadata.testDate : today);
    return name + (kind == ExportKind::ResultsJson ? ".json" : ".csv");
}

}  // namespace velmok::ui

#include "ui/main_window/results_history.hpp"

#include "ui/main_window/run_naming.hpp"
#include "ui/panels/comparison_name_dialog.hpp"

#include <algorithm>
#include <string_view>

namespace velmok::ui {

namespace {
const std::string kEmpty;
constexpr const char* kRunNamePrefix = "Run #";
// The label the results plot and the all-runs export give the current run.
constexpr const char* kCurrentRunLabel = "Current";

constexpr const char* kCut = "\xE2\x80\xA6";  // the ellipsis, three bytes
constexpr std::size_t kCutBytes = 3;

// The longest start of `text` of at most `maxBytes` bytes that ends on a
// character boundary (UTF-8 continuation bytes are 10xxxxxx).
std::string_view startWithin(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
    return text.substr(0, end);
}

// ": engine, test" (the test in its short name, so a name stays short enough
// to read in a legend) from what the metadata names, empty when it names
// neither; at most `room` bytes, the engine's name cut first, since a name
// longer than the comparison dialog takes could not be kept.
std::string engineAndTest(const dyno::TestMetadata& m, std::size_t room) {
    const std::string test = m.testName.empty() ? std::string() : shortTestName(m.testName);
    const auto join = [&test](std::string_view engine) {
        std::string text(engine);
        if (!test.empty()) text += (text.empty() ? "" : ", ") + test;
        return text.empty() ? text : ": " + text;
    };
    std::string whole = join(m.engineDescription);
    if (whole.size() <= room) return whole;
    // Beside the cut name: ": " or ", " and the ellipsis.
    const std::size_t fixed = join("").size() + 2 + kCutBytes;
    if (fixed < room) return join(std::string(startWithin(m.engineDescription, room - fixed)) + kCut);
    return std::string(startWithin(whole, room - kCutBytes)) + kCut;
}

// What a name may take after "Run #N" to stay within what the dialog accepts.
std::size_t roomAfter(const std::string& prefix) {
    const std::size_t limit = dialogs::ComparisonNameDialog::kMaxNameLength;
    return prefix.size() < limit ? limit - prefix.size() : 0;
}
}  // namespace

bool ResultsHistory::archive(dyno::DynoResults& previousResults) {
    if (previousResults.dataPoints.empty()) return false;
    auto copy = std::make_unique<dyno::DynoResults>(previousResults);
    ++runCounter_;
    std::string name = kRunNamePrefix + std::to_string(runCounter_);
    name += engineAndTest(copy->metadata, roomAfter(name));
    const std::string& date = copy->metadata.testDate;
    const std::string& time = copy->metadata.testTime;
    if (!date.empty() || !time.empty()) {
        name += " (" + date;
        if (!date.empty() && !time.empty()) name += ' ';
        name += time + ")";
    }
    append(std::move(copy), std::move(name));
    previousResults = dyno::DynoResults{};
    return true;
}

std::string ResultsHistory::proposedName(const dyno::DynoResults* current) const {
    const std::string prefix = kRunNamePrefix + std::to_string(runCounter_ + 1);
    return prefix + (current ? engineAndTest(current->metadata, roomAfter(prefix)) : "");
}

bool ResultsHistory::addByName(const dyno::DynoResults& currentResults, const std::string& name) {
    if (currentResults.dataPoints.empty()) return false;
    ++runCounter_;
    append(std::make_unique<dyno::DynoResults>(currentResults), name);
    return true;
}

std::string ResultsHistory::uniqueName(const std::string& name) const {
    const auto taken = [this](const std::string& candidate) {
        return candidate == kCurrentRunLabel ||
               std::find(resultsHistoryNames_.begin(), resultsHistoryNames_.end(), candidate) !=
                   resultsHistoryNames_.end();
    };
    if (!taken(name)) return name;
    for (std::size_t n = 2;; ++n) {
        std::string candidate = name + " (" + std::to_string(n) + ")";
        if (!taken(candidate)) return candidate;
    }
}

void ResultsHistory::append(std::unique_ptr<dyno::DynoResults> run, std::string name) {
    resultsHistory_.push_back(std::move(run));
    resultsHistoryNames_.push_back(uniqueName(name));
    dropped_.clear();
    while (resultsHistory_.size() > kMaxRuns) {
        dropped_ = resultsHistoryNames_.front();
        resultsHistory_.erase(resultsHistory_.begin());
        resultsHistoryNames_.erase(resultsHistoryNames_.begin());
    }
}

void ResultsHistory::remove(std::size_t index) {
    if (index >= resultsHistory_.size()) return;
    resultsHistory_.erase(resultsHistory_.begin() + static_cast<std::ptrdiff_t>(index));
    resultsHistoryNames_.erase(resultsHistoryNames_.begin() + static_cast<std::ptrdiff_t>(index));
}

void ResultsHistory::clear() {
    resultsHistory_.clear();
    resultsHistoryNames_.clear();
}

const std::string& ResultsHistory::getHistoricalResultName(std::size_t index) const {
    return index < resultsHistoryNames_.size() ? resultsHistoryNames_[index] : kEmpty;
}

const dyno::DynoResults* ResultsHistory::results(std::size_t index) const {
    return index < resultsHistory_.size() ? resultsHistory_[index].get() : nullptr;
}

std::map<std::string, const dyno::DynoResults*> ResultsHistory::comparisonRuns() const {
    std::map<std::string, const dyno::DynoResults*> runs;
    for (std::size_t i = 0; i < resultsHistory_.size(); ++i) runs[resultsHistoryNames_[i]] = resultsHistory_[i].get();
    return runs;
}

std::vector<std::pair<std::string, const dyno::DynoResults*>> ResultsHistory::keptRuns() const {
    std::vector<std::pair<std::string, const dyno::DynoResults*>> runs;
    for (std::size_t i = 0; i < resultsHistory_.size(); ++i) {
        runs.emplace_back(resultsHistoryNames_[i], resultsHistory_[i].get());
    }
    return runs;
}

}  // namespace velmok::ui

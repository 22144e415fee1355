#pragma once

// Earlier dyno runs kept for comparison: the run that was current before a
// new one succeeded (archived under a numbered name) and runs the user adds
// by name. At most ten, the oldest dropped first. Only in memory.
#include "dyno/dyno_results.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace velmok::ui {

class ResultsHistory {
public:
    static constexpr std::size_t kMaxRuns = 10;

    // Archives a copy of `previousResults` as "Run #n", followed by ": engine,
    // test" as far as its metadata names them and " (date time)" when it has
    // a date or a time, then resets it to an empty
    // result. A result without points is not archived and stays as it is.
    // Returns whether a run was archived.
    bool archive(dyno::DynoResults& previousResults);

    // The name proposed for adding the current run by hand: the next number,
    // with the run's engine and test when given.
    std::string proposedName(const dyno::DynoResults* current = nullptr) const;

    // Adds a copy of `currentResults` under `name`. Nothing happens when it
    // has no points. Returns whether it was added.
    bool addByName(const dyno::DynoResults& currentResults, const std::string& name);

    // Removes one run; later runs move up. An index out of range does nothing.
    void remove(std::size_t index);
    // Removes every run; the numbering continues.
    void clear();

    std::size_t size() const { return resultsHistory_.size(); }
    bool empty() const { return resultsHistory_.empty(); }
    // The name at `index`, or an empty name out of range.
    const std::string& getHistoricalResultName(std::size_t index) const;
    // The run at `index`, or null out of range.
    const dyno::DynoResults* results(std::size_t index) const;
    // The name of the run the last addition pushed out of the full list
    // (the oldest), or an empty name when it pushed none out.
    const std::string& droppedByLastAddition() const { return dropped_; }
    // Runs added so far by either road; never reset.
    std::uint64_t runCounter() const { return runCounter_; }

    // Runs by name for the comparison overlays and the all-runs export.
    // Names are unique (see uniqueName), so every kept run has its entry. The
    // pointers stay valid until the history changes.
    std::map<std::string, const dyno::DynoResults*> comparisonRuns() const;
    // The kept runs with their names in the order they were kept, oldest first.
    std::vector<std::pair<std::string, const dyno::DynoResults*>> keptRuns() const;

    // The name a run is kept under: `name` itself, or while that is taken by
    // a kept run or by the current run's label ("Current"), the first free
    // of `name` + " (2)", " (3)", ...: the plot and the export tell runs
    // apart by name, so a repeated one would hide a run.
    std::string uniqueName(const std::string& name) const;

private:
    void append(std::unique_ptr<dyno::DynoResults> run, std::string name);

    std::vector<std::unique_ptr<dyno::DynoResults>> resultsHistory_;
    std::vector<std::string> resultsHistoryNames_;
    std::string dropped_;
    std::uint64_t runCounter_ = 0;
};

}  // namespace velmok::ui

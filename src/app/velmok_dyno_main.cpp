// velmok-dyno: runs one dyno test on an engine configuration without a window.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "app/dyno_cli.hpp"
#include "app/result_export.hpp"
#include "app/simulation_run_controller.hpp"

namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void onInterrupt(int) { gInterrupted.store(true); }

}  // namespace

int main(int argc, char** argv) {
    using namespace velmok::app;
    // Installed first, so an interrupt at any moment cancels cleanly.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);

    DynoCliRequest request;
    if (const auto error = parseDynoCli(argc, argv, request)) {
        std::cerr << *error << "\n" << kDynoCliUsage << std::endl;
        return 2;
    }
    if (request.showHelp) {
        std::cout << kDynoCliUsage << std::endl;
        return 0;
    }

    PreparedRun run;
    if (const auto error = prepareDynoRun(request, run)) {
        std::cerr << *error << std::endl;
        return 2;
    }
    if (gInterrupted.load()) {
        std::cerr << "Simulation failed: Simulation cancelled by user" << std::endl;
        return 1;
    }

    // Standard output carries only the summary; the run's console lines join
    // the progress on standard error.
    std::streambuf* const summaryBuffer = std::cout.rdbuf(std::cerr.rdbuf());
    SimulationRunController controller;
    controller.start(run.engine, run.dynoConfig, run.configurationFolder);
    int lastPercent = -1;
    std::string lastStatus;
    bool cancelSent = false;
    std::optional<RunOutcome> outcome;
    while (!(outcome = controller.pollFinished())) {
        if (gInterrupted.load() && !cancelSent) {
            controller.cancel();
            cancelSent = true;
        }
        auto progress = controller.progress();
        const int percent = static_cast<int>(progress->progressPercent.load());
        std::string status;
        {
            std::lock_guard<std::mutex> lock(progress->mutex);
            status = progress->statusText;
        }
        if (percent != lastPercent || status != lastStatus) {
            std::fprintf(stderr, "[%3d%%] %s\n", percent, status.c_str());
            lastPercent = percent;
            lastStatus = status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    std::cout.rdbuf(summaryBuffer);
    if (!outcome->succeeded) {
        std::cerr << outcome->error << std::endl;
        return 1;
    }
    const auto& results = outcome->results;
    printRunSummary(std::cout, results);

    int status = 0;
    auto exportTo = [&](const std::string& path, void (*writer)(std::ostream&, const velmok::dyno::DynoResults&)) {
        if (path.empty()) return;
        const auto written = writeExportFile(path, [&](std::ostream& o) { writer(o, results); });
        if (written.ok) {
            std::cerr << exportSuccessMessage(path) << std::endl;
        } else {
            std::cerr << "Could not write " << path << ": " << written.error << std::endl;
            status = 1;
        }
    };
    exportTo(request.csvPath, writeResultsCsv);
    exportTo(request.jsonPath, writeResultsJson);
    return status;
}

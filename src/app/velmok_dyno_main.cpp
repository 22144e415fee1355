// velmok-dyno: runs one dyno test on an engine configuration without a window.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>

#include "app/dyno_cli.hpp"
#include "app/result_export.hpp"
#include "app/simulation_run_controller.hpp"
#include "dyno/forced_induction_setup.hpp"
#include "utils/io/blocking_wait.hpp"
#include "utils/text/visible_text.hpp"

namespace {

// Notes the interrupt for the run, and ends the program at once when it
// waits on a file's other end (a pipe with no writer, or whose reader does
// not read), where nothing would ever look at the note.
extern "C" void onInterrupt(int) { velmok::utils::io::interruptBlockingWaits(); }

bool interrupted() { return velmok::utils::io::interruptRequested(); }

// Passes whole lines on to another buffer, except those that start with a
// prefix: the worker's own account of how the run ended, which this program
// reports itself in one line.
class DropLinesBuffer : public std::streambuf {
public:
    DropLinesBuffer(std::streambuf* target, std::string prefix) : target_(target), prefix_(std::move(prefix)) {}
    ~DropLinesBuffer() override { flushLine(); }

protected:
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        line_.push_back(static_cast<char>(c));
        if (c == '\n') flushLine();
        return c;
    }
    int sync() override { return target_->pubsync(); }

private:
    void flushLine() {
        if (!line_.empty() && line_.rfind(prefix_, 0) != 0)
            target_->sputn(line_.data(), static_cast<std::streamsize>(line_.size()));
        line_.clear();
    }
    std::streambuf* target_;
    std::string prefix_;
    std::string line_;
};

}  // namespace

int main(int argc, char** argv) {
    using namespace velmok::app;
    // Installed first, so an interrupt at any moment cancels cleanly.
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
    // A wait on a pipe's other end is said when it begins, with what ends it.
    velmok::utils::io::reportBlockingWaits();

    using velmok::utils::text::visibleLines;
    DynoCliRequest request;
    if (const auto error = parseDynoCli(argc, argv, request)) {
        std::cerr << visibleLines(*error) << "\n" << kDynoCliUsage << std::endl;
        return 2;
    }
    if (request.showHelp) {
        std::cout << kDynoCliUsage << std::endl;
        return 0;
    }

    treatStandardOutputPathsAsDash(request);
    // The load check and the run share the compressor map read for the check.
    velmok::dyno::CompressorMapRunScope mapReads;
    PreparedRun run;
    if (const auto error = prepareDynoRun(request, run)) {
        std::cerr << visibleLines(*error) << std::endl;
        return 2;
    }
    if (interrupted()) {
        std::cerr << "Simulation failed: Simulation cancelled by user" << std::endl;
        return 1;
    }
    // Standard output carries only the summary. The run's console lines are
    // for a window's console; here progress lines and log lines on standard
    // error tell the story, and the outcome is printed once at the end.
    std::ostringstream consoleLines;
    std::streambuf* const summaryBuffer = std::cout.rdbuf(consoleLines.rdbuf());
    DropLinesBuffer errorLines(std::cerr.rdbuf(), "[Worker Thread]");
    std::streambuf* const errorBuffer = std::cerr.rdbuf(&errorLines);
    auto restoreStreams = [&] {
        std::cout.rdbuf(summaryBuffer);
        std::cerr.rdbuf(errorBuffer);
    };
    SimulationRunController controller;
    if (!controller.start(run.engine, run.dynoConfig, run.configurationFolder)) {
        restoreStreams();
        std::cerr << "Simulation failed: the run could not be started" << std::endl;
        return 1;
    }
    int lastPercent = -1;
    std::string lastStatus;
    bool cancelSent = false;
    std::optional<RunOutcome> outcome;
    // Wakes at the end of the run, and meanwhile every 50 ms to show progress.
    while (!(outcome = controller.waitFinishedFor(std::chrono::milliseconds(50)))) {
        if (interrupted() && !cancelSent) {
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
            std::fprintf(stderr, "[%3d%%] %s\n", percent, velmok::utils::text::visibleText(status).c_str());
            lastPercent = percent;
            lastStatus = status;
        }
    }

    restoreStreams();
    if (!outcome->succeeded) {
        std::cerr << visibleLines(outcome->error) << std::endl;
        return 1;
    }
    auto& results = outcome->results;
    if (const auto reason = failedRunReason(results)) {
        std::cerr << visibleLines(*reason) << std::endl;
        return 1;
    }
    // With an export on standard output the summary moves to standard error,
    // so the export can be piped on untouched.
    const bool exportToStdout = request.csvPath == "-" || request.jsonPath == "-";
    {
        // Standard output may be a pipe whose reader does not read.
        const velmok::utils::io::BlockingWait wait(
            velmok::utils::io::cancelledWaitMessage("standard output", "its reader is not reading"));
        printRunSummary(exportToStdout ? std::cerr : std::cout, results, run.airLine);
    }

    int status = 0;
    if (!exportToStdout && !std::cout) {
        std::cerr << "Could not write the summary to standard output" << std::endl;
        status = 1;
    }
    auto exportTo = [&](const char* option, const std::string& path,
                        void (*writer)(std::ostream&, const velmok::dyno::DynoResults&)) {
        if (path.empty()) return;
        if (path == "-") {
            const velmok::utils::io::BlockingWait wait(
                velmok::utils::io::cancelledWaitMessage("standard output", "its reader is not reading"));
            writer(std::cout, results);
            std::cout.flush();
            if (!std::cout) {
                std::cerr << "Could not write the export to standard output" << std::endl;
                status = 1;
            }
            return;
        }
        status = std::max(status, writeExportToFile(option, path, writer, run, results, std::cerr));
    };
    exportTo("--csv", request.csvPath, writeResultsCsv);
    exportTo("--json", request.jsonPath, writeResultsJson);
    return status;
}

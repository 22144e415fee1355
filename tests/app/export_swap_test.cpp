// An export whose name is swapped for a link to a file the run reads, at any
// moment between the check before the run and the rename that finishes the
// write (or the open of a pipe or a device), is refused with status 2 and that
// file kept.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "app/dyno_cli.hpp"
#include "app/result_export.hpp"
#include "fixtures/scratch_folder.hpp"
#include "utils/io/atomic_file.hpp"

namespace {

namespace fs = std::filesystem;
using velmok::utils::io::WriteMoment;

// The bytes are read in binary so that comparisons are exact, and the open follows links. A file
// that cannot be opened gives an empty string rather than an error, so a victim that vanished
// shows up as a mismatch with its saved text.
std::string swapTestRead(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Clears a writer seam when the test leaves, whatever happens.
struct SwapSeam {
    // The seam is installed for one moment only, and the destructor clears that same moment. A
    // copy of this object would clear the seam when it died, so the tests build it in place with
    // optional::emplace.
    SwapSeam(WriteMoment moment, std::function<void()> act) : moment_(moment) {
        velmok::utils::io::setWriteSeam(moment, std::move(act));
    }
    ~SwapSeam() { velmok::utils::io::setWriteSeam(moment_, {}); }
    WriteMoment moment_;
};

// The old name has to go first because create_symlink fails on a name that exists. fs::remove
// removes a link itself rather than its target, and just returns false when nothing is there,
// which covers an export that is new.
void swapForLink(const fs::path& name, const fs::path& to) {
    fs::remove(name);
    fs::create_symlink(to, name);
}

}  // namespace

TEST(ExportSwap, ANameSwappedForAFileTheRunReadsIsRefusedAndTheFileKept) {
    velmok::testing::ScratchFolder scratch("velmok_export_swap");
    fs::copy_file(fs::path(VELMOK_SOURCE_DIR) / "data/maps/small_turbo_compressor.csv", scratch / "map.csv");
    auto doc = nlohmann::json::parse(
        swapTestRead(fs::path(VELMOK_SOURCE_DIR) / "data/examples/turbo_inline4_ecu.json"));
    // The configuration now names the scratch copy of the map, so a stray write can reach only
    // that copy and not the one in the source tree.
    doc["forced_induction"]["turbo"]["compressor_map"] = "map.csv";
    const std::string config = scratch.write("cfg.json", doc.dump(4));
    // Both texts are taken before the first case, so damage done by any case is seen by the
    // comparisons in it and in those that follow.
    const std::string configText = swapTestRead(config), mapText = swapTestRead(scratch / "map.csv");

    enum class When { NoSwap, BeforeTheWrite, AfterTheWritersCheck, BeforeTheRename };
    struct Case {
        When when;
        const char* victim;  // the file the name is swapped to lead to
        bool existed;        // the export's name held a file before
    };
    // The two unswapped cases are the control: they must succeed, or a writer that refused
    // everything would pass. The loops add 3 moments x 2 victims x 2 starting states = 12, giving
    // 14 cases.
    std::vector<Case> cases{{When::NoSwap, "", true}, {When::NoSwap, "", false}};
    for (When when : {When::BeforeTheWrite, When::AfterTheWritersCheck, When::BeforeTheRename}) {
        for (const char* victim : {"cfg.json", "map.csv"}) {
            for (bool existed : {true, false}) cases.push_back({when, victim, existed});
        }
    }
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.when)) + " " + c.victim + (c.existed ? " over a file" : " new"));
        // Each case gets its own name (out0.csv, out1.csv and so on), since a refused case leaves
        // its link behind.
        const fs::path out = scratch / ("out" + std::to_string(n++) + ".csv");
        // The temporary stream closes at the end of the statement, so the old content is on disk
        // before the run is prepared.
        if (c.existed) std::ofstream(out) << "old\n";

        velmok::app::DynoCliRequest request;
        request.configPath = config;
        request.csvPath = out.string();
        velmok::app::PreparedRun run;
        // Preparation has to see the name before any swap; swapping earlier would test the check
        // before the run instead of the writer.
        ASSERT_FALSE(velmok::app::prepareDynoRun(request, run));

        velmok::dyno::DynoResults results;
        // No simulation runs; two default data points are enough for the writer to produce a
        // table.
        results.dataPoints.resize(2);
        const fs::path victim = scratch / c.victim;
        // The lambda holds references to out and victim, so the seam that stores it is declared
        // later and is cleared before they go.
        const auto swap = [&] { swapForLink(out, victim); };
        std::optional<SwapSeam> seam;
        if (c.when == When::BeforeTheWrite) swap();
        if (c.when == When::AfterTheWritersCheck) seam.emplace(WriteMoment::AfterCheck, swap);
        if (c.when == When::BeforeTheRename) seam.emplace(WriteMoment::BeforeRename, swap);
        std::ostringstream messages;
        const int status =
            velmok::app::writeExportToFile("--csv", out.string(), velmok::app::writeResultsCsv, run, results, messages);
        seam.reset();

        EXPECT_EQ(swapTestRead(config), configText);
        EXPECT_EQ(swapTestRead(scratch / "map.csv"), mapText);
        if (c.when == When::NoSwap) {
            EXPECT_EQ(status, 0) << messages.str();
            // rfind with position 0 matches only at the start, so this tests for a prefix.
            EXPECT_EQ(swapTestRead(out).rfind("Time(s),RPM", 0), 0u);
            continue;
        }
        EXPECT_EQ(status, 2) << messages.str();
        EXPECT_EQ(messages.str().rfind("Refused: --csv " + out.string(), 0), 0u) << messages.str();
        // The swapped name is left as the swap made it, and no temporary file stays.
        EXPECT_TRUE(fs::is_symlink(out));
        for (const auto& entry : fs::directory_iterator(scratch.path())) {
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        }
    }
}

// A pipe or a device named as the export is judged once it is opened: a name
// switched just before the open, to the configuration or to a file the run
// never read, is closed unwritten and refused with status 2.
TEST(ExportSwap, APipeOrDeviceNameSwitchedBeforeItsOpenIsRefusedAndTheFileKept) {
    velmok::testing::ScratchFolder scratch("velmok_export_swap_device");
    const std::string config = scratch.write(
        "cfg.json", swapTestRead(fs::path(VELMOK_SOURCE_DIR) / "data/examples/honda_k20a.json"));
    const std::string configText = swapTestRead(config);

    enum class Was { Pipe, LinkToNull };
    enum class Becomes { LinkToConfiguration, UnreadFile, Folder, Nothing };
    struct Case {
        const char* what;
        Was was;
        Becomes becomes;
        int status;
    };
    const Case cases[] = {
        {"a pipe switched to a link to the configuration", Was::Pipe, Becomes::LinkToConfiguration, 2},
        {"a link to /dev/null switched to a link to the configuration", Was::LinkToNull, Becomes::LinkToConfiguration,
         2},
        {"a pipe replaced by a file the run did not read", Was::Pipe, Becomes::UnreadFile, 2},
        {"a link to /dev/null replaced by a folder", Was::LinkToNull, Becomes::Folder, 2},
        {"a link to /dev/null left as it is", Was::LinkToNull, Becomes::Nothing, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out = scratch / ("out" + std::to_string(n) + ".csv");
        // The counter moves on here, after out has used it, so both names in a case carry the same
        // number.
        const fs::path unread = scratch / ("unread" + std::to_string(n++) + ".csv");
        std::ofstream(unread) << "a file of its own\n";
        if (c.was == Was::Pipe) {
            // Nothing reads this pipe, so opening it for writing would block or fail; both pipe
            // cases replace the name before that open.
            ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
        } else {
            fs::create_symlink("/dev/null", out);
        }
        velmok::app::DynoCliRequest request;
        request.configPath = config;
        request.csvPath = out.string();
        velmok::app::PreparedRun run;
        ASSERT_FALSE(velmok::app::prepareDynoRun(request, run));
        velmok::dyno::DynoResults results;
        results.dataPoints.resize(2);

        std::optional<SwapSeam> seam;
        if (c.becomes == Becomes::LinkToConfiguration) {
            seam.emplace(WriteMoment::BeforeInPlaceOpen, [&] { swapForLink(out, config); });
        } else if (c.becomes == Becomes::UnreadFile) {
            // The rename replaces the pipe in one step with a regular file that is neither a link
            // nor an input of the run, so a comparison with the run's inputs alone would not catch
            // it.
            seam.emplace(WriteMoment::BeforeInPlaceOpen, [&] { fs::rename(unread, out); });
        } else if (c.becomes == Becomes::Folder) {
            seam.emplace(WriteMoment::BeforeInPlaceOpen, [&] {
                // This removes the link and leaves /dev/null alone; create_directory cannot
                // replace an existing name.
                fs::remove(out);
                fs::create_directory(out);
            });
        }
        std::ostringstream messages;
        const int status =
            velmok::app::writeExportToFile("--csv", out.string(), velmok::app::writeResultsCsv, run, results, messages);
        seam.reset();

        EXPECT_EQ(status, c.status) << messages.str();
        EXPECT_EQ(swapTestRead(config), configText);
        if (c.becomes == Becomes::UnreadFile) {
            // The file is read under the export's name because the rename moved it there.
            EXPECT_EQ(swapTestRead(out), "a file of its own\n");
        }
        if (c.status == 2) {
            EXPECT_EQ(messages.str().rfind("Refused: --csv " + out.string(), 0), 0u) << messages.str();
        }
    }
}

// Frame time of the plot module under a real OpenGL window (run the
// benchmark program under xvfb-run; without a display these skip).
#include <benchmark/benchmark.h>

#include "../tests/fixtures/demo_plot.hpp"
#include "../tests/fixtures/gui_window.hpp"

namespace {

// One whole frame (GUI frame, drawing, OpenGL render, swap) of the demo plot
// with 11 runs of power and torque, 600 points each, filling a 1600 x 900 window.
void BM_PlotDemoFrame_11Runs2Series600Points(benchmark::State& state) {
    velmok::test::GuiWindow window(1600, 900);
    if (!window.ready()) {
        state.SkipWithError("no window could be opened (run under xvfb-run)");
        return;
    }
    const auto runs = velmok::test::makeDemoRuns(11, 600);
    const auto draw = [&] {
        ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("Demo Plot", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        velmok::test::drawDemoPlot(runs);
        ImGui::End();
    };
    window.frames(3, draw);
    for (auto _ : state) {
        window.application().drawFrame(draw);
        window.application().presentFrame();
    }
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
}
BENCHMARK(BM_PlotDemoFrame_11Runs2Series600Points)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

namespace {

// The same window drawing nothing: what a frame costs before any plot.
void BM_EmptyWindowFrame(benchmark::State& state) {
    velmok::test::GuiWindow window(1600, 900);
    if (!window.ready()) {
        state.SkipWithError("no window could be opened (run under xvfb-run)");
        return;
    }
    const auto draw = [] {};
    window.frames(3, draw);
    for (auto _ : state) {
        window.application().drawFrame(draw);
        window.application().presentFrame();
    }
}
BENCHMARK(BM_EmptyWindowFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

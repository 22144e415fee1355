// The run controller's worker thread as the operating system sees it.
#include "app/simulation_run_controller.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "app/simulation_setup.hpp"

namespace {

std::set<pid_t> threadsOfThisProcess() {
    std::set<pid_t> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(static_cast<pid_t>(std::stoi(entry.path().filename().string())));
    }
    return ids;
}

// Filled in by a signal handler that runs on the thread it probes.
std::atomic<int> gProbed{0};           // 0 not yet, 1 answered
std::atomic<bool> gHasAltStack{false};

void probeAlternateStack(int) {
    stack_t stack{};
    gHasAltStack.store(::sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE) == 0);
    gProbed.store(1);
}

// A stack overflow in the physics must reach the crash report, which runs on
// an alternate signal stack: the worker has one of its own.
TEST(SimulationRunController, TheWorkerHasItsOwnAlternateSignalStack) {
    struct sigaction probe {}, saved{};
    probe.sa_handler = probeAlternateStack;
    sigemptyset(&probe.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &probe, &saved), 0);

    const std::set<pid_t> before = threadsOfThisProcess();
    const std::string path = std::string(VELMOK_SOURCE_DIR) + "/data/engines/ls3_stock.json";
    const auto engine = velmok::core::engine::loadEngineConfigFile(path);
    velmok::app::SimulationSetup setup;
    setup.dynoType = 1;
    velmok::app::SimulationRunController controller;
    controller.setPaused(true);  // holds the worker at its first point
    ASSERT_TRUE(controller.start(engine, setup.buildDynoConfig()));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!controller.isHeldByPause() && controller.isRunning() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(controller.isHeldByPause());

    std::set<pid_t> workers;
    for (pid_t id : threadsOfThisProcess()) {
        if (before.count(id) == 0) workers.insert(id);
    }
    ASSERT_EQ(workers.size(), 1u);
    gProbed.store(0);
    ASSERT_EQ(::syscall(SYS_tgkill, ::getpid(), *workers.begin(), SIGUSR1), 0);
    while (gProbed.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(gProbed.load(), 1);
    EXPECT_TRUE(gHasAltStack.load());

    controller.cancel();
    EXPECT_TRUE(controller.waitFinished());
    ::sigaction(SIGUSR1, &saved, nullptr);
}

}  // namespace

// Elapsed time is running time: a pause stops the clock, a resume goes on
// from where it stood, and a run started paused counts nothing until resumed.
TEST(RunningClock, CountsRunningTimeOnly) {
    using std::chrono::milliseconds;
    const velmok::app::RunningClock::TimePoint t0{};
    velmok::app::RunningClock clock;
    clock.reset(t0, false);
    EXPECT_DOUBLE_EQ(clock.seconds(t0, t0 + milliseconds(4300)), 4.3);
    clock.pause(t0 + milliseconds(4300));
    EXPECT_DOUBLE_EQ(clock.seconds(t0, t0 + milliseconds(12300)), 4.3);
    clock.pause(t0 + milliseconds(9000));  // a second pause changes nothing
    clock.resume(t0 + milliseconds(12300));
    EXPECT_DOUBLE_EQ(clock.seconds(t0, t0 + milliseconds(13300)), 5.3);
    clock.resume(t0 + milliseconds(20000));  // not paused: nothing to resume
    EXPECT_DOUBLE_EQ(clock.seconds(t0, t0 + milliseconds(20000)), 12.0);

    clock.reset(t0, true);
    EXPECT_DOUBLE_EQ(clock.seconds(t0, t0 + milliseconds(5000)), 0.0);
    clock.resume(t0 + milliseconds(5000));
    EXPECT_DOUBLE_EQ(clock.seconds(t0, t0 + milliseconds(6500)), 1.5);
}

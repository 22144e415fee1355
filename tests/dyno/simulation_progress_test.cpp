/*
 * Tests the progress record that a worker thread fills while another thread polls it. The reader
 * watches the atomic `running` flag without a lock and takes `mutex` only once the run has ended,
 * to read the error fields. setError is therefore both the message and the end of the run, and the
 * last test runs it against a polling reader.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "dyno/simulation_progress.hpp"

using velmok::dyno::SimulationProgress;

TEST(SimulationProgress, FreshRecordIsAllZero) {
    SimulationProgress p;
    EXPECT_EQ(p.progressPercent.load(), 0.0);
    EXPECT_FALSE(p.running.load());
    EXPECT_FALSE(p.cancelRequested.load());
    EXPECT_FALSE(p.paused.load());
    EXPECT_EQ(p.dataPointCount.load(), 0u);
    EXPECT_TRUE(p.statusText.empty());
    EXPECT_TRUE(p.errorMessage.empty());
    EXPECT_FALSE(p.hasError);
    EXPECT_EQ(p.lastDataPoint.rpm, 0.0);
    EXPECT_EQ(p.livePeakPower_W, 0.0);
}

TEST(SimulationProgress, SetErrorEndsTheRunWithTheMessage) {
    SimulationProgress p;
    p.running = true;
    p.setError("Simulation failed: boom");
    EXPECT_FALSE(p.running.load());
    EXPECT_TRUE(p.hasError);
    EXPECT_EQ(p.errorMessage, "Simulation failed: boom");
    // Already stopped: stays stopped, message still recorded.
    p.setError("second");
    EXPECT_FALSE(p.running.load());
    EXPECT_EQ(p.errorMessage, "second");
}

// A reader that sees `running` false and then locks must find the error.
TEST(SimulationProgress, ErrorIsVisibleOnceRunningClears) {
    // Many rounds give the two threads different interleavings; a new record each time keeps an
    // earlier round's error from satisfying the checks.
    for (int round = 0; round < 200; ++round) {
        SimulationProgress p;
        p.running = true;
        std::thread worker([&] { p.setError("failed " + std::to_string(round)); });
        while (p.running.load()) std::this_thread::yield();
        {
            std::lock_guard<std::mutex> lock(p.mutex);
            ASSERT_TRUE(p.hasError);
            ASSERT_EQ(p.errorMessage, "failed " + std::to_string(round));
        }
        worker.join();
    }
}

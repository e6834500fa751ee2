#include "engine/base/first_frame_gate.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace reef {
namespace {

using namespace std::chrono_literals;

// Open by default; held, a waiter waits until the first frame is shown, and
// a wait nobody ends stops at its limit.
TEST(FirstFrameGate, WaitsOnlyWhileHeldAndNeverPastItsLimit)
{
    auto const t0 = std::chrono::steady_clock::now();
    wait_for_first_frame(10s);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s) << "an open gate waits";

    hold_until_first_frame();
    std::atomic<bool> through{false};
    std::thread waiter([&] {
        wait_for_first_frame(30s);
        through = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(through) << "through a held gate";
    first_frame_shown();
    waiter.join(); // bounded by the 30 s limit if the gate failed to open
    EXPECT_TRUE(through);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 20s) << "the frame shown did not end the wait";

    hold_until_first_frame();
    auto const t1 = std::chrono::steady_clock::now();
    wait_for_first_frame(100ms);
    auto const waited = std::chrono::steady_clock::now() - t1;
    EXPECT_GE(waited, 100ms);
    EXPECT_LT(waited, 10s);
    first_frame_shown();
}

} // namespace
} // namespace reef

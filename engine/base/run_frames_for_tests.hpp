#pragma once
// Test support (not part of the library): runs frames until a condition
// holds, bounded by wall time, and fails the running test with the limit
// when it never does, so a stuck wait names itself instead of surfacing later
// as an unrelated assertion. Main thread (the engine's).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace reef::test {

// step() runs one frame; pred is checked before each frame and once after
// the limit. Pauses `pause` between frames so threads the frames wait on get
// to run. Answers whether pred held.
template <class Step, class Pred>
bool run_frames_until(Step&& step, Pred&& pred, std::chrono::milliseconds wall_limit,
                      std::chrono::milliseconds pause = std::chrono::milliseconds(1))
{
    auto const deadline = std::chrono::steady_clock::now() + wall_limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            if (pred())
                return true;
            ADD_FAILURE() << "the condition did not hold within " << wall_limit.count() << " ms of frames";
            return false;
        }
        step();
        std::this_thread::sleep_for(pause);
    }
    return true;
}

} // namespace reef::test

#pragma once
// The main-thread queue: any thread posts a closure; the main thread runs the
// queue, in posting order, at the start of the next frame. A closure posted
// while the queue runs waits for the frame after.
#include <cstddef>
#include <functional>

namespace reef {

void post_to_main(std::function<void()> task);

// Main thread only. Runs what was posted before the call; returns how many ran.
std::size_t run_main_queue();

// Tasks waiting (any thread).
std::size_t main_queue_size();

} // namespace reef

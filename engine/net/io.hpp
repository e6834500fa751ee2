#pragma once
// The socket thread: one Asio io_context, run by one background thread that
// the first call to io_context() starts. Socket read completions (game session,
// relay readers) run there; they must not touch scene objects — hand results to
// the main thread with post_to_main. stop_io() ends the thread (tests, quit).
#include <asio/io_context.hpp>

namespace reef {

asio::io_context& io_context();
void stop_io();

} // namespace reef

#pragma once
// The text of a failure, for log lines and the error texts the client shows:
// a system error gives its own message (its what() puts the failed
// operation's name in front), any other exception its what(), and what is not
// a std::exception "unknown exception". Any thread.
#include <exception>
#include <string>

namespace reef {

std::string error_text(std::exception const& e);
// For an exception held or in flight (std::current_exception() in a catch).
std::string error_text(std::exception_ptr const& e);

} // namespace reef

namespace reef {

// What a player reads for a network failure whose text came from the system
// or the transfer library ("Connection refused", "Operation timed out", an
// HTTP status…): a short Chinese sentence; "网络错误" for what is not known.
// The raw text belongs in the engine log.
std::string player_network_text(std::string const& raw);

} // namespace reef

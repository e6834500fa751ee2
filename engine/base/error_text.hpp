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

#pragma once
// The call stack of the calling thread as text, one frame a line, for the
// error lines of the client log that end with a stack trace. C++ exceptions
// carry no trace of their own, so this is the stack where the error was
// caught. Any thread.
#include <string>

namespace reef {

std::string stack_trace_text();

} // namespace reef

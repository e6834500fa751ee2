/*
 * Collects up to 32 frames and joins their symbol lines with newlines, leaving none at the end.
 */
#include "core/stack_trace.hpp"

#include <execinfo.h>

#include <cstdlib>

namespace reef {

std::string stack_trace_text()
{
    void* frames[32];
    int const n = ::backtrace(frames, 32);
    char** symbols = ::backtrace_symbols(frames, n);
    if (!symbols)
        return {};
    std::string text;
    // Frame 0 is this function.
    for (int i = 1; i < n; ++i) {
        if (i > 1)
            text += '\n';
        text += "   at ";
        text += symbols[i];
    }
    // The array and its strings are one malloc block, so one free releases them.
    std::free(symbols);
    return text;
}

} // namespace reef

#pragma once
// The message of an exception caught as "...", for log lines.
#include <exception>
#include <string>

namespace reef {

inline std::string error_text(std::exception_ptr const& e)
{
    try {
        std::rethrow_exception(e);
    } catch (std::exception const& ex) {
        return ex.what();
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace reef

/*
 * Chooses the text of a failure by its dynamic type; the pointer overload rethrows to recover that
 * type, then uses the other overload.
 */
#include "engine/base/error_text.hpp"

#include <system_error>

namespace reef {

std::string error_text(std::exception const& e)
{
    if (auto const* se = dynamic_cast<std::system_error const*>(&e))
        return se->code().message();
    return e.what();
}

std::string error_text(std::exception_ptr const& e)
{
    try {
        std::rethrow_exception(e);
    } catch (std::exception const& ex) {
        return error_text(ex);
    } catch (...) {
        return "unknown exception";
    }
}

} // namespace reef

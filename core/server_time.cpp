/*
 * Widens av::tc to 64 bits before scaling, so large offsets do not overflow.
 */
#include "core/server_time.hpp"

#include <cstdint>

#include "core/av.hpp"

namespace pf {

reef::DateTime f_server_time()
{
    reef::DateTime t = reef::now_local();
    t.ticks += static_cast<std::int64_t>(av::tc) * reef::DateTime::ticks_per_millisecond;
    return t;
}

} // namespace pf

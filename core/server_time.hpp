#pragma once
// The server's clock as the client sees it: the device's local time moved by
// av::tc milliseconds (the server clock offset). Reads av::tc, so main thread.
#include "util/date_time.hpp"

namespace pf {

reef::DateTime f_server_time();

} // namespace pf

/*
 * Provides Init where the login plugins are absent: it logs that and runs no callback, though
 * facebook stores the one given.
 */
#include "bridges/facebook.hpp"
#include "bridges/googlepay.hpp"
#include "engine/base/log.hpp"

void facebook::Init(d_callback cb)
{
    f_login_callback = std::move(cb);
    reef::log_info("facebook.Init: the Facebook plugin is not part of this build");
}

void googlepay::Init(d_callback)
{
    reef::log_info("googlepay.Init: the Google Pay plugin is not part of this build");
}

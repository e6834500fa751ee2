#pragma once
// Plain records of the runtime core. Link is the session of one web back end:
// cookies sent with and updated from every request, and extra headers.
// Thread_message is one posted callback of av's queue (core/av.hpp).
#include "core/callbacks.hpp"
#include "engine/base/dict.hpp"

struct Link {
    reef::Dict cookie;
    reef::Dict head;
};

struct Thread_message {
    d_callback f_back;
    reef::Dict act;
};

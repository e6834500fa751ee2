#pragma once
// The two callback types that carry results between components. A d_callback
// receives its dictionary by value, so a producer can move a finished reply
// into it; by convention "ret" is "ok" on success, but a consumer must not
// assume "ret" is present. Callbacks run on the main thread unless the
// producer says otherwise.
#include <functional>
#include <string>

#include "engine/base/dict.hpp"

using d_callback = std::function<void(reef::Dict act)>;
using s_callback = std::function<void(std::string s1)>;

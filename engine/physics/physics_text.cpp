#include "engine/physics/physics_text.hpp"

#include <cstdio>

namespace reef {

std::string number_text(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// One snprintf each: GCC 12 at -O3 warns falsely on chains of string "+".
std::string vec_text(glm::vec2 v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%g, %g]", static_cast<double>(v.x), static_cast<double>(v.y));
    return buf;
}

std::string vec_text(glm::vec3 v)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "[%g, %g, %g]", static_cast<double>(v.x), static_cast<double>(v.y),
                  static_cast<double>(v.z));
    return buf;
}

} // namespace reef

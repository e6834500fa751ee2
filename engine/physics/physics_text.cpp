#include "engine/physics/physics_text.hpp"

#include <cstdio>

namespace reef {

std::string number_text(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

std::string vec_text(glm::vec2 v) { return "[" + number_text(v.x) + ", " + number_text(v.y) + "]"; }

std::string vec_text(glm::vec3 v)
{
    return "[" + number_text(v.x) + ", " + number_text(v.y) + ", " + number_text(v.z) + "]";
}

} // namespace reef

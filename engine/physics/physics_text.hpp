#pragma once
// Short texts of numbers and vectors for dumps ("1.5", "[1, 2]").
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>

namespace reef {

std::string number_text(float v);
std::string vec_text(glm::vec2 v);
std::string vec_text(glm::vec3 v);

} // namespace reef

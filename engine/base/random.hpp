#pragma once
// The game's random numbers: one generator of the main thread, seeded from the
// system at start. A test or a replay sets the seed to get the same draws.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>

#include <cstdint>

namespace reef::game_random {

void set_seed(std::uint32_t seed);
// Uniform in [0, 1].
float value();
// Uniform in [min, max], both ends included.
float range(float min, float max);
// Uniform in [min, max): max itself is never drawn (min when max <= min).
int range(int min, int max);
// Uniform over all rotations.
glm::quat rotation();
// Uniform inside the unit circle.
glm::vec2 inside_unit_circle();

} // namespace reef::game_random

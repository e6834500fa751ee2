/*
 * Draws from one shared generator, so results after set_seed depend on the order and number of
 * calls.
 */
#include "engine/base/random.hpp"

#include <cmath>
#include <numbers>
#include <random>

namespace reef::game_random {
namespace {

std::mt19937& generator()
{
    static std::mt19937 g{std::random_device{}()};
    return g;
}

} // namespace

void set_seed(std::uint32_t seed) { generator().seed(seed); }

// The distribution excludes its upper bound; the next float above 1 makes 1 itself reachable.
float value() { return std::uniform_real_distribution<float>(0.0f, std::nextafter(1.0f, 2.0f))(generator()); }

float range(float min, float max)
{
    if (max <= min)
        return min;
    return std::uniform_real_distribution<float>(min, std::nextafter(max, max + 1.0f))(generator());
}

int range(int min, int max)
{
    if (max <= min)
        return min;
    // This distribution includes both ends, hence max - 1: range(0, 2) gives 0 or 1.
    return std::uniform_int_distribution<int>(min, max - 1)(generator());
}

glm::quat rotation()
{
    // Shoemake's method: uniform on the unit 3-sphere.
    float u1 = value(), u2 = value(), u3 = value();
    float a = std::sqrt(1 - u1), b = std::sqrt(u1);
    constexpr float tau = 2 * std::numbers::pi_v<float>;
    return glm::quat(b * std::cos(tau * u3), a * std::sin(tau * u2), a * std::cos(tau * u2), b * std::sin(tau * u3));
}

glm::vec2 inside_unit_circle()
{
    // Area grows with the square of the radius. The root evens that out: a draw of 0.25 gives
    // radius 0.5, which encloses a quarter of the area.
    float r = std::sqrt(value());
    float t = 2 * std::numbers::pi_v<float> * value();
    return {r * std::cos(t), r * std::sin(t)};
}

} // namespace reef::game_random

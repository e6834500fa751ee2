#pragma once
// Random draws, the random split over the value tables, a pixel reader, the
// z-axis rotation and the property reader of the utility class.
//
// Main thread only: f_get_random (and f_mdy_arr through it) change the shared
// generator and its draw counter without a lock. The other operations are pure.
#include <array>
#include <cstdint>
#include <glm/gtc/quaternion.hpp>
#include <random>
#include <span>

#include "util/properties.hpp"

namespace reef {
std::uint32_t clock_seed();
} // namespace reef

namespace pf {

inline constexpr std::array<std::array<int, 6>, 6> mdy_arr{{
    {10, 15, 20, 25, 30, 50},
    {20, 25, 30, 35, 40, 100},
    {30, 35, 40, 45, 50, 150},
    {40, 45, 50, 55, 60, 200},
    {50, 60, 70, 80, 90, 250},
    {60, 70, 80, 90, 100, 300},
}};

// The shared generator and the number of draws since it was made; replaced by
// a freshly seeded one on the 1001st draw.
inline std::mt19937 random{reef::clock_seed()};
inline int random_i = 0;

// Uniform in [i1, i2); i1 when they are equal. Throws std::invalid_argument
// when i1 > i2 (the draw is still counted).
int f_get_random(int i1, int i2);

// The best of up to 1000 random fillings of the six tables (slot by slot,
// stopping at the first value that would exceed money1). money1 receives the
// best sum.
std::array<int, 6> f_mdy_arr(int& money1);

// Channel 0, 1 or 2 of the 3-byte pixel (x, y) of rows packed without gaps;
// 0 for any other channel. Throws std::out_of_range when the byte lies
// outside the buffer.
int getRGB(std::span<std::uint8_t const> _imgbyte, int _width, int _x, int _y, int _rgb);

// Rotation by rz degrees about the z axis.
glm::quat f_rz_to_Quaternion(float rz);

// Every property of t is read; those of a value type or a type whose name
// starts with "String" are kept. Empty for a null t.
reef::PropertyValues f_getProperties(reef::PropertySource const* t);

} // namespace pf

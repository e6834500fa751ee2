/*
 * Small value helpers around one shared random generator. f_mdy_arr draws its table indexes
 * through f_get_random, so each slot it tries advances the shared counter and may trigger a
 * reseed. The pixel, rotation and property functions use nothing but their arguments.
 */
#include "util/pf_values.hpp"

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace reef {

std::uint32_t clock_seed()
{
    auto const ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    auto const u = static_cast<std::uint64_t>(ns);
    // Folds the upper half into the lower, so both halves of the nanosecond count affect the
    // 32-bit seed.
    return static_cast<std::uint32_t>(u ^ (u >> 32));
}

} // namespace reef

namespace pf {

int f_get_random(int i1, int i2)
{
    // Counted before the bounds are checked, so equal or reversed bounds use up a draw too.
    if (++random_i > 1000) {
        random = std::mt19937(reef::clock_seed());
        random_i = 0;
    }
    if (i1 > i2)
        throw std::invalid_argument("f_get_random: lower bound above upper bound");
    if (i1 == i2)
        return i1;
    // The distribution includes both ends, hence i2 - 1. It cannot overflow, because i2 is greater
    // than i1 here.
    return std::uniform_int_distribution<int>(i1, i2 - 1)(random);
}

std::array<int, 6> f_mdy_arr(int& money1)
{
    std::array<int, 6> best{};
    int best_sum = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::array<int, 6> candidate{};
        int sum = 0;
        for (std::size_t slot = 0; slot < 6; ++slot) {
            int const v = mdy_arr[slot][static_cast<std::size_t>(f_get_random(0, 6))];
            if (sum + v > money1)
                break;
            candidate[slot] = v;
            sum += v;
        }
        // Strictly greater, so the earliest of equal sums wins and an empty filling never replaces
        // best.
        if (sum > best_sum) {
            best = candidate;
            best_sum = sum;
        }
        // An exact fit cannot be improved. A budget of 0 stops here after the first attempt, with
        // all slots 0.
        if (best_sum == money1)
            break;
    }
    money1 = best_sum;
    return best;
}

int getRGB(std::span<std::uint8_t const> _imgbyte, int _width, int _x, int _y, int _rgb)
{
    if (_rgb < 0 || _rgb > 2)
        return 0;
    // Widened before multiplying, so large coordinates do not overflow int. With width 2, pixel
    // (1, 1), channel 2 is byte (2 + 1) * 3 + 2 = 11.
    std::int64_t const at = (static_cast<std::int64_t>(_y) * _width + _x) * 3 + _rgb;
    if (at < 0 || static_cast<std::uint64_t>(at) >= _imgbyte.size())
        throw std::out_of_range("getRGB: pixel outside the image buffer");
    return _imgbyte[static_cast<std::size_t>(at)];
}

glm::quat f_rz_to_Quaternion(float rz)
{
    float const half = rz * 0.5f * (3.14159265358979323846f / 180.0f);
    // The arguments are w, x, y, z. For 90 degrees the half angle is 45, so w and z are both about
    // 0.7071.
    return glm::quat(std::cos(half), 0.0f, 0.0f, std::sin(half));
}

reef::PropertyValues f_getProperties(reef::PropertySource const* t)
{
    reef::PropertyValues out;
    if (!t)
        return out;
    for (auto const& p : t->properties()) {
        // Read before the type filter, so a getter's side effects happen even for a property that
        // is then skipped.
        std::any value = p.read();
        if (!p.type.is_value_type && !p.type.name.starts_with("String"))
            continue;
        bool replaced = false;
        for (auto& kv : out) {
            if (kv.first == p.name) {
                // A repeated name keeps its first position but takes the later value.
                kv.second = std::move(value);
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out.emplace_back(p.name, std::move(value));
    }
    return out;
}

} // namespace pf

#pragma once
// The server's only randomness: small generators seeded from --seed and a
// stream's own numbers, so the same seed and the same inputs give the same
// fish and outcomes whatever the timing of other tables. Plain values.
#include <cstdint>

namespace reef::tableserver {

constexpr std::uint64_t mix64(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// A value in [0, 1) that depends on its inputs alone (a hit's outcome).
inline double unit_hash(std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d)
{
    std::uint64_t const h = mix64(mix64(mix64(mix64(a) ^ b) ^ c) ^ d);
    return static_cast<double>(h >> 11) * (1.0 / 9007199254740992.0);
}

class Random {
public:
    explicit Random(std::uint64_t seed = 0) : m_state(seed) {}

    std::uint64_t next()
    {
        m_state += 0x9E3779B97F4A7C15ull;
        return mix64(m_state);
    }
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double between(double lo, double hi) { return lo + (hi - lo) * unit(); }
    // An integer in [lo, hi].
    int pick(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1)); }

private:
    std::uint64_t m_state;
};

} // namespace reef::tableserver

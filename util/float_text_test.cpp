#include "util/float_text.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string quick(float v)
{
    // 32 characters exceed max_float_chars, so the quick path isn't skipped for lack of room.
    char buf[32];
    return std::string(buf, reef::put_shortest(buf, buf + sizeof buf, v));
}

std::string library(float v)
{
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

TEST(FloatText, EdgeCasesMatchToChars)
{
    float const inf = std::numeric_limits<float>::infinity();
    struct Case {
        float value;
        char const* text;
    };
    // Several entries sit on either side of a switch in the writer. 0.00390625 is 2^-8 and has the
    // 8 fraction bits still handled directly, while 0.001953125 is 2^-9 and goes to the library.
    // 8388607.5 passes the precision test (5 * 2^2 = 20 > 10), but 4194303.75 does not (5 * 2^3 =
    // 40 <= 100).
    Case const cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {1.0f, "1"},
        {-1.0f, "-1"},
        {10.0f, "10"},
        {10000.0f, "10000"},   // a tie with 1e+04: fixed
        {100000.0f, "1e+05"},  // scientific is shorter
        {120000.0f, "120000"}, // 1.2e+05 is longer
        {1200000.0f, "1200000"},
        {1e7f, "1e+07"},
        {12000000.0f, "1.2e+07"},
        {16777215.0f, "16777215"},
        {16777216.0f, "16777216"},
        {16777218.0f, "16777218"},
        {-98765.5f, "-98765.5"},
        {12.25f, "12.25"},
        {0.5f, "0.5"},
        {0.00390625f, "0.00390625"},
        {0.001953125f, "0.001953125"},
        {0.1f, "0.1"},
        {1.0f / 3, "0.33333334"},
        {8388607.5f, "8388607.5"},
        {4194303.75f, "4194303.8"}, // the exact form has more digits than needed
        {1e-45f, "1e-45"},
        {std::numeric_limits<float>::min(), "1.1754944e-38"},
        {-std::numeric_limits<float>::max(), "-3.4028235e+38"},
        {1e20f, "1e+20"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (auto const& c : cases) {
        EXPECT_EQ(quick(c.value), c.text) << c.text;
        EXPECT_EQ(quick(c.value), library(c.value)) << c.text;
    }
    EXPECT_EQ(quick(std::numeric_limits<float>::quiet_NaN()), library(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(quick(-std::numeric_limits<float>::quiet_NaN()), library(-std::numeric_limits<float>::quiet_NaN()));
}

// The quick path's whole domain in samples: whole numbers up to 2^24 and
// beyond, every 1/256 step over a range, powers of ten either side, and
// random bit patterns (subnormals and not-finite values included).
TEST(FloatText, SweepsMatchToChars)
{
    int mismatches = 0;
    // Counts every mismatch but reports only the first ten, so a broken writer doesn't flood the
    // log.
    auto check = [&](float v) {
        if (quick(v) != library(v) && ++mismatches <= 10)
            ADD_FAILURE() << std::hexfloat << v << ": " << quick(v) << " vs " << library(v);
    };
    for (int n = 0; n <= 20000; ++n) {
        check(static_cast<float>(n));
        check(-static_cast<float>(n));
        // At most 8 fraction bits, on both sides of the precision test: 255/256 is written
        // directly, since 5 * 2^25 > 10^8, while 257/256 goes to the library, since 5 * 2^24 <
        // 10^8.
        check(static_cast<float>(n) / 256);
        check(static_cast<float>(n) / 10);
    }
    for (float p = 1e-12f; p < 1e30f; p *= 10) {
        for (float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, 1e38f), p * 3, p * 7.5f})
            check(v);
    }
    // Above 2^24 floats are 2 apart, so odd n round to an even neighbour and some values are
    // checked twice.
    for (std::uint32_t n = (1u << 24) - 3000; n <= (1u << 24) + 3000; ++n)
        check(static_cast<float>(n));
    // A fixed seed repeats the same number sequence on each run.
    std::mt19937 rng(11);
    for (int i = 0; i < 100000; ++i) {
        check(std::bit_cast<float>(static_cast<std::uint32_t>(rng())));
        // Few fraction bits at every magnitude below 2^24.
        check(std::ldexp(static_cast<float>(rng() % (1u << 24)), -static_cast<int>(rng() % 32)));
    }
    EXPECT_EQ(mismatches, 0);
}

// Bit patterns across the whole float range, a prime stride apart; with
// REEF_EVERY_FLOAT=1 every one of them (about 3 CPU minutes, for a change
// to the formatter). The room given is exactly float_room, and nothing past
// it may change.
TEST(FloatText, FloatsAcrossTheRangeMatchToChars)
{
    std::uint64_t const stride = std::getenv("REEF_EVERY_FLOAT") ? 1 : 1021;
    constexpr unsigned threads = 4;
    std::atomic<std::uint64_t> mismatches{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([t, stride, &mismatches] {
            for (std::uint64_t i = t * stride; i < (std::uint64_t{1} << 32); i += threads * stride) {
                float const v = std::bit_cast<float>(static_cast<std::uint32_t>(i));
                char a[reef::float_room + 8];
                std::memset(a + reef::float_room, '#', 8);
                char b[32];
                char const* const ea = reef::put_shortest(a, a + reef::float_room, v);
                char const* const eb = std::to_chars(b, b + sizeof b, v).ptr;
                if (ea - a != eb - b || std::memcmp(a, b, static_cast<std::size_t>(ea - a)) != 0 ||
                    std::memcmp(a + reef::float_room, "########", 8) != 0)
                    ++mismatches;
            }
        });
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(mismatches.load(), 0u);
}

TEST(FloatText, ShortRoomIsLeftToToChars)
{
    char buf[4];
    // "12.5" fills the four characters exactly. The returned end is also what an overflow gives,
    // so the pointer alone doesn't tell the two apart.
    EXPECT_EQ(reef::put_shortest(buf, buf + 4, 12.5f), buf + 4);
    EXPECT_EQ(std::string(buf, reef::put_shortest(buf, buf + 4, 1.5f)), "1.5");
    EXPECT_EQ(reef::put_shortest(buf, buf + 4, 98765.5f), std::to_chars(buf, buf + 4, 98765.5f).ptr);
}

} // namespace

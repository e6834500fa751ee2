#include "util/float_text.hpp"

#include <fmt/format.h>

namespace reef::float_text_detail {

namespace {

// The eight decimal digits of n < 10^8 as characters, leading zeros
// included, the first in the lowest byte (memory order once stored): split
// in halves of four, quarters of two and single digits, all lanes at once.
[[gnu::always_inline]] inline std::uint64_t eight_digits(std::uint32_t n)
{
    std::uint64_t const halves = (n / 10000) | (std::uint64_t{n % 10000} << 32);
    // x / 100 = x * 5243 >> 19 and x / 10 = x * 103 >> 10 for the x here.
    std::uint64_t const hundreds = ((halves * 5243) >> 19) & 0x0000007F'0000007F;
    std::uint64_t const quarters = hundreds | ((halves - hundreds * 100) << 16);
    std::uint64_t const tens = ((quarters * 103) >> 10) & 0x000F000F'000F000F;
    std::uint64_t const digits = tens | ((quarters - tens * 10) << 8);
    return digits | 0x30303030'30303030;
}

// The n digits of sig (n = decimal_digits(sig) <= 9) from byte 0, in a
// register: taken apart with shifts, never stored and read back at another
// offset (which would stall on the store).
using Digits = unsigned __int128;

[[gnu::always_inline]] inline Digits digits_of(std::uint32_t sig, int n)
{
    if (n <= 8)
        return eight_digits(sig) >> (8 * (8 - n));
    return ('0' + sig / 100000000) | (Digits{eight_digits(sig % 100000000)} << 8);
}

void put8(char* p, Digits d)
{
    std::uint64_t const word = static_cast<std::uint64_t>(d);
    std::memcpy(p, &word, 8);
}

} // namespace

// Dragonbox gives the shortest digits that read back (the nearest of them,
// ties to even, trailing zeros removed), the same digits as libstdc++'s
// search; what is left is to_chars's layout: fixed or scientific, whichever
// is shorter, fixed on a tie. Every store has a fixed size; the layout
// decides only where each one goes.
[[gnu::flatten]] char* put_searched(char* p, float v) noexcept
{
    if (std::bit_cast<std::uint32_t>(v) >> 31)
        *p++ = '-';
    if (v == 0) {
        *p++ = '0';
        return p;
    }
    auto const decimal = fmt::detail::dragonbox::to_decimal(v);
    std::uint32_t const sig = decimal.significand;
    int const exp = decimal.exponent; // |v| = sig * 10^exp
    int const n = decimal_digits(sig);
    int const sci_exp = exp + n - 1;
    // A float's decimal exponent has two digits (1e-45 to 3.4e+38).
    int const sci_len = n + (n > 1 ? 1 : 0) + 4;
    int const fixed_len = exp >= 0 ? n + exp : sci_exp >= 0 ? n + 1 : n + 1 - sci_exp;
    if (fixed_len > sci_len) {
        // d.ddde±XX; a single digit's point is overwritten by the 'e'.
        Digits const d = digits_of(sig, n);
        p[0] = static_cast<char>(d);
        p[1] = '.';
        put8(p + 2, d >> 8);
        p += n + (n > 1 ? 1 : 0);
        int const abs_exp = sci_exp < 0 ? -sci_exp : sci_exp;
        char const exponent[4] = {'e', sci_exp < 0 ? '-' : '+', digit_pairs[2 * abs_exp], digit_pairs[2 * abs_exp + 1]};
        std::memcpy(p, exponent, 4);
        return p + 4;
    }
    if (exp >= 0) {
        // A whole number, written exactly as printf's %.0f would (to_chars
        // does, rather than the shortest digits padded with zeros): 2^40 is
        // 1099511627776, not 1099511600000. Fixed wins only below 10^14.
        std::uint64_t const whole = static_cast<std::uint64_t>(v < 0 ? -v : v);
        std::uint32_t const high = static_cast<std::uint32_t>(whole / 100000000);
        std::uint32_t const low = static_cast<std::uint32_t>(whole % 100000000);
        if (high == 0) {
            int const len = decimal_digits(low);
            put8(p, digits_of(low, len));
            return p + len;
        }
        int const high_len = decimal_digits(high);
        put8(p, digits_of(high, high_len));
        put8(p + high_len, eight_digits(low));
        return p + high_len + 8;
    }
    Digits const d = digits_of(sig, n);
    if (sci_exp >= 0) {
        // The point after the first sci_exp + 1 digits (at most 8 of them).
        int const whole_len = sci_exp + 1;
        put8(p, d);
        p[whole_len] = '.';
        put8(p + whole_len + 1, d >> (8 * whole_len));
        return p + n + 1;
    }
    // 0.ddd with at most three zeros after the point (a fourth makes
    // scientific shorter).
    int const zeros = -sci_exp - 1;
    std::memcpy(p, "0.000000", 8);
    put8(p + 2 + zeros, d);
    put8(p + 10 + zeros, d >> 64);
    return p + 2 + zeros + n;
}

} // namespace reef::float_text_detail

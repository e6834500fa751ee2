#include "util/float_text.hpp"

#include <fmt/format.h>

namespace reef::float_text_detail {

// Dragonbox gives the shortest digits that read back (the nearest of them,
// ties to even, trailing zeros removed), the same digits as libstdc++'s
// search; what is left is to_chars's layout: fixed or scientific, whichever
// is shorter, fixed on a tie.
char* put_searched(char* p, float v) noexcept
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
    if (fixed_len <= sci_len) {
        if (exp >= 0) {
            // A whole number, written exactly as printf's %.0f would (to_chars
            // does, not the shortest digits padded with zeros): 2^40 is
            // 1099511627776, not 1099511600000. Fixed wins only below 10^14.
            std::uint64_t const whole = static_cast<std::uint64_t>(v < 0 ? -v : v);
            std::uint32_t const high = static_cast<std::uint32_t>(whole / 100000000);
            std::uint32_t const low = static_cast<std::uint32_t>(whole % 100000000);
            if (high == 0) {
                int const len = decimal_digits(low);
                put_digits_backwards(p + len, low, len);
                return p + len;
            }
            int const high_len = decimal_digits(high);
            put_digits_backwards(p + high_len, high, high_len);
            p += high_len;
            put_digits_backwards(p + 8, low, 8);
            return p + 8;
        }
        if (sci_exp >= 0) {
            int const whole_len = sci_exp + 1;
            int const fraction_len = n - whole_len;
            put_digits_backwards(p + whole_len, sig / pow10[fraction_len], whole_len);
            p += whole_len;
            *p++ = '.';
            put_digits_backwards(p + fraction_len, sig % pow10[fraction_len], fraction_len);
            return p + fraction_len;
        }
        *p++ = '0';
        *p++ = '.';
        for (int i = -1; i > sci_exp; --i)
            *p++ = '0';
        put_digits_backwards(p + n, sig, n);
        return p + n;
    }
    // d[.ddd]e±XX: the digits are written one place to the right, then the
    // first moves left over the point's place.
    put_digits_backwards(p + 1 + n, sig, n);
    p[0] = p[1];
    if (n > 1) {
        p[1] = '.';
        p += n + 1;
    } else {
        p += 1;
    }
    int const abs_exp = sci_exp < 0 ? -sci_exp : sci_exp;
    p[0] = 'e';
    p[1] = sci_exp < 0 ? '-' : '+';
    std::memcpy(p + 2, digit_pairs + 2 * abs_exp, 2);
    return p + 4;
}

} // namespace reef::float_text_detail

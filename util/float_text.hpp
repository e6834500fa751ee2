#pragma once
// The shortest text of a float, byte for byte what std::to_chars(first,
// last, v) writes, with a quick path for the values game messages carry
// most: whole numbers below 2^24 and numbers with a few binary fraction
// digits (12.25, 98765.5). Those have an exact decimal form that is also
// the shortest one that reads back, so they need no digit search. The rest
// take {fmt}'s Dragonbox search (float_text.cpp), laid out as to_chars lays
// it out: with the layout about 1.5 times as fast as libstdc++'s search.
// Pure, any thread, no locale.
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace reef {

namespace float_text_detail {

inline constexpr char digit_pairs[] = "00010203040506070809"
                                      "10111213141516171819"
                                      "20212223242526272829"
                                      "30313233343536373839"
                                      "40414243444546474849"
                                      "50515253545556575859"
                                      "60616263646566676869"
                                      "70717273747576777879"
                                      "80818283848586878889"
                                      "90919293949596979899";

inline constexpr std::uint32_t pow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// Counts from the bit width (log10(2) ~ 1233 / 4096) and one comparison,
// instead of a division per digit. n | 1 has n's digits, and 0 has one.
inline int decimal_digits(std::uint32_t n)
{
    std::uint32_t const odd = n | 1;
    int const t = (std::bit_width(odd) * 1233) >> 12;
    return t - (odd < pow10[t]) + 1;
}

// Writes n in exactly `width` digits (leading zeros) ending at end.
inline void put_digits_backwards(char* end, std::uint32_t n, int width)
{
    while (width >= 2) {
        end -= 2;
        std::memcpy(end, digit_pairs + 2 * (n % 100), 2);
        n /= 100;
        width -= 2;
    }
    if (width == 1)
        *--end = static_cast<char>('0' + n % 10);
}

inline constexpr std::uint32_t pow5[] = {1, 5, 25, 125, 625, 3125, 15625, 78125, 390625};

// The digit search for a finite float, with float_room bytes of room at p;
// answers the end.
char* put_searched(char* p, float v) noexcept;

} // namespace float_text_detail

// At most this many characters for any float (e.g. "-1.17549435e-38").
inline constexpr int max_float_chars = 15;

// The room put_shortest wants: it stores whole 8- and 16-byte words, some
// of them past the end of the text, instead of a digit at a time.
inline constexpr int float_room = 24;

// Writes into [first, last) what std::to_chars(first, last, v) writes and
// answers the end; bytes past the end may change too. With less than
// float_room it leaves the work to std::to_chars, whose answer (ptr == last
// on overflow) is passed on.
inline char* put_shortest(char* first, char* last, float v)
{
    using namespace float_text_detail;
    std::uint32_t const bits = std::bit_cast<std::uint32_t>(v);
    std::uint32_t const biased = (bits >> 23) & 0xFF;
    std::uint32_t const frac_bits = bits & 0x7FFFFF;
    if (last - first < float_room)
        return std::to_chars(first, last, v).ptr;
    char* p = first;
    if (biased == 0 && frac_bits == 0) {
        if (bits >> 31)
            *p++ = '-';
        *p++ = '0';
        return p;
    }
    if (biased == 0xFF)
        return std::to_chars(first, last, v).ptr;
    // Normal numbers below 2^24 only: value = mant * 2^e2 with e2 < 0.
    if (biased == 0 || biased >= 127 + 24)
        return put_searched(first, v);
    std::uint32_t const mant = frac_bits | (1u << 23);
    int const shift = 150 - static_cast<int>(biased); // -e2, 0..149
    int const tz = std::countr_zero(mant);
    if (tz >= shift) {
        // A whole number n < 2^24. Its neighbours are at most 1 away, so no
        // text with fewer significant digits reads back: the digits are n's
        // own, trailing zeros dropped. Fixed or scientific, whichever is
        // shorter (fixed on a tie), as to_chars chooses.
        std::uint32_t n = mant >> shift;
        if (bits >> 31)
            *p++ = '-';
        int const len = decimal_digits(n);
        int zeros = 0;
        std::uint32_t sig = n;
        while (sig % 10 == 0) {
            sig /= 10;
            ++zeros;
        }
        int const sig_len = len - zeros;
        int const sci_len = sig_len + (sig_len > 1 ? 1 : 0) + 4;
        if (len <= sci_len) {
            put_digits_backwards(p + len, n, len);
            return p + len;
        }
        // Scientific: d[.ddd]e+XX, the exponent len - 1 is below 10.
        char digits[8] = {};
        put_digits_backwards(digits + sig_len, sig, sig_len);
        *p++ = digits[0];
        if (sig_len > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, static_cast<std::size_t>(sig_len - 1));
            p += sig_len - 1;
        }
        std::memcpy(p, "e+0", 3);
        p[3] = static_cast<char>('0' + len - 1);
        return p + 4;
    }
    // value = m / 2^k, m odd, k fraction bits. Its exact decimal form has k
    // fraction digits, the last a 5, so any text with fewer significant
    // digits is at least 5 * 10^-k away; when that is more than half the
    // spacing of floats here (2^(e-24) for value in [2^e, 2^(e+1))), the
    // exact form is the shortest. Up to 8 fraction bits keeps the value at
    // or above 2^-8, where fixed notation is never longer than scientific.
    int const k = shift - tz;
    if (k > 8)
        return put_searched(first, v);
    int const e = static_cast<int>(biased) - 127; // -8..23
    // 5 * 2^(24 - e) > 10^k; 24 - e is at most 32 here.
    if ((std::uint64_t{5} << (24 - e)) <= pow10[k])
        return put_searched(first, v);
    std::uint32_t const m = mant >> tz;
    std::uint32_t const whole = m >> k;
    std::uint32_t const fraction = (m & ((1u << k) - 1)) * pow5[k]; // k digits
    if (bits >> 31)
        *p++ = '-';
    int const whole_len = decimal_digits(whole);
    put_digits_backwards(p + whole_len, whole, whole_len);
    p += whole_len;
    *p++ = '.';
    put_digits_backwards(p + k, fraction, k);
    return p + k;
}

} // namespace reef

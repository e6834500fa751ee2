#include "engine/render/turned_draw.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace reef {
namespace {

// Sample positions are 16.16 fixed point in texel units, texel centres on
// whole numbers; the filter takes the top 8 bits of the fraction.
constexpr int frac_bits = 16;
constexpr double one = 1 << frac_bits;
// Shrinking past this makes the per-pixel step overflow 32 bits on a large sprite.
constexpr double max_shrink = 1024;
// Places past this are not on any frame (max_side 8192) and risk int overflow.
constexpr int max_place = 1 << 24;
constexpr std::uint32_t lanes = 0x00ff00ffu;

struct Turn {
    double c, s;
};

// Exact at quarter turns, so a sprite turned by one steps by whole texels.
Turn turn_of(double degrees)
{
    double const d = std::fmod(degrees, 360.0);
    if (d == 0)
        return {1, 0};
    if (std::fmod(d, 90.0) == 0) {
        switch ((static_cast<int>(d / 90) % 4 + 4) % 4) {
        case 1:
            return {0, 1};
        case 2:
            return {-1, 0};
        default:
            return {0, -1};
        }
    }
    double const r = d * (M_PI / 180);
    return {std::cos(r), std::sin(r)};
}

// Where frame pixel (x, y) samples the sprite, in texels: u = du·x + eu·y + cu,
// v = dv·x + ev·y + cv, through the pixel's centre.
struct Mapping {
    double du, eu, cu, dv, ev, cv;
};

Mapping mapping_of(SampledSprite const& sprite, TurnedSprite const& how)
{
    Turn const t = turn_of(how.degrees);
    double const cx = how.dst.x + how.dst.w / 2.0, cy = how.dst.y + how.dst.h / 2.0;
    double const sx = (how.flip_x ? -1.0 : 1.0) * sprite.width() / how.dst.w;
    double const sy = (how.flip_y ? -1.0 : 1.0) * sprite.height() / how.dst.h;
    Mapping m{};
    // Unturn the offset from the centre, mirror and scale it, then move to the sprite's centre.
    m.du = sx * t.c;
    m.eu = sx * t.s;
    m.cu = sx * (t.c * (0.5 - cx) + t.s * (0.5 - cy)) + sprite.width() / 2.0 - 0.5;
    m.dv = -sy * t.s;
    m.ev = sy * t.c;
    m.cv = sy * (-t.s * (0.5 - cx) + t.c * (0.5 - cy)) + sprite.height() / 2.0 - 0.5;
    return m;
}

bool takes(SampledSprite const& sprite, TurnedSprite const& how)
{
    FrameRect const& d = how.dst;
    return !sprite.empty() && d.w > 0 && d.h > 0 && d.w <= max_place && d.h <= max_place &&
           std::abs(d.x) <= max_place && std::abs(d.y) <= max_place && sprite.width() / double(d.w) <= max_shrink &&
           sprite.height() / double(d.h) <= max_shrink;
}

FrameRect intersect(FrameRect const& a, FrameRect const& b)
{
    int const x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    int const x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) // b > 0
{
    std::int64_t const q = a / b;
    return q * b > a ? q - 1 : q;
}

std::int64_t ceil_div(std::int64_t a, std::int64_t b) // b > 0
{
    return -floor_div(-a, b);
}

// Narrows [x0, x1] to the columns where p = base + x·step stays in [lo, hi).
void keep_inside(std::int64_t base, std::int64_t step, std::int64_t lo, std::int64_t hi, std::int64_t& x0,
                 std::int64_t& x1)
{
    if (step == 0) {
        if (base < lo || base >= hi)
            x1 = x0 - 1;
        return;
    }
    if (step > 0) {
        x0 = std::max(x0, ceil_div(lo - base, step));
        x1 = std::min(x1, floor_div(hi - 1 - base, step));
    } else {
        x0 = std::max(x0, ceil_div(base - (hi - 1), -step));
        x1 = std::min(x1, floor_div(base - lo, -step));
    }
}

struct Modulation {
    bool on = false;
    std::uint16_t b = 255, g = 255, r = 255, a = 255; // premultiplied: colour times alpha
};

// (t + 128) / 255 rounded, for t up to 255 · 255.
inline std::uint32_t div255(std::uint32_t t)
{
    t += 128;
    return (t + (t >> 8)) >> 8;
}

// a + (b - a) · f / 256 in each of two 8-bit lanes (0x00ff00ff), f 0..255.
inline std::uint32_t lerp2(std::uint32_t a, std::uint32_t b, std::uint32_t f)
{
    return ((a * (256 - f) + b * f) >> 8) & lanes;
}

// The sample (red and blue, alpha and green, in lanes) modulated and laid
// over the frame's pixel d.
template <bool Modulate>
inline std::uint32_t over(std::uint32_t rb, std::uint32_t ag, std::uint32_t d, Modulation const& m)
{
    if constexpr (Modulate) {
        rb = div255((rb & 0xff) * m.b) | div255((rb >> 16) * m.r) << 16;
        ag = div255((ag & 0xff) * m.g) | div255((ag >> 16) * m.a) << 16;
    }
    std::uint32_t const keep = 255 - (ag >> 16);
    std::uint32_t drb = (d & lanes) * keep + 0x00800080u;
    drb = ((drb + (drb >> 8 & lanes)) >> 8) & lanes;
    std::uint32_t dag = (d >> 8 & lanes) * keep + 0x00800080u;
    dag = ((dag + (dag >> 8 & lanes)) >> 8) & lanes;
    // Premultiplied channels never pass their alpha, so no lane carries.
    return (rb + drb) | (ag + dag) << 8;
}

// The same per channel as the SSE2 loop below: down each column, across,
// the modulation, then premultiplied "over" with rounded division by 255.
// Where all four texels are clear (zero, premultiplied) the pixel keeps
// what it has, which is what the blend would give: fish are mostly
// surrounded by clear texels.
template <bool Modulate>
void row_portable(std::uint32_t* out, int n, std::int32_t pu, std::int32_t pv, std::int32_t du, std::int32_t dv,
                  std::uint32_t const* origin, int stride, Modulation const& m)
{
    for (int i = 0; i < n; ++i, pu += du, pv += dv) {
        std::uint32_t const fu = static_cast<std::uint32_t>(pu >> 8) & 0xff;
        std::uint32_t const fv = static_cast<std::uint32_t>(pv >> 8) & 0xff;
        std::uint32_t const* t = origin + static_cast<std::ptrdiff_t>(pv >> frac_bits) * stride + (pu >> frac_bits);
        std::uint32_t const c00 = t[0], c01 = t[1], c10 = t[stride], c11 = t[stride + 1];
        if ((c00 | c01 | c10 | c11) == 0)
            continue;
        std::uint32_t const rb_l = lerp2(c00 & lanes, c10 & lanes, fv);
        std::uint32_t const ag_l = lerp2(c00 >> 8 & lanes, c10 >> 8 & lanes, fv);
        std::uint32_t const rb_r = lerp2(c01 & lanes, c11 & lanes, fv);
        std::uint32_t const ag_r = lerp2(c01 >> 8 & lanes, c11 >> 8 & lanes, fv);
        out[i] = over<Modulate>(lerp2(rb_l, rb_r, fu), lerp2(ag_l, ag_r, fu), out[i], m);
    }
}

// A row that meets the texels at their centres one for one (unturned, at
// its size): each pixel one texel, the filter's weights all zero.
template <bool Modulate>
void aligned_portable(std::uint32_t* out, int n, std::uint32_t const* texels, Modulation const& m)
{
    for (int i = 0; i < n; ++i) {
        std::uint32_t const c = texels[i];
        if (c == 0)
            continue;
        if (!Modulate && c >> 24 == 255)
            out[i] = c;
        else
            out[i] = over<Modulate>(c & lanes, c >> 8 & lanes, out[i], m);
    }
}

#if defined(__SSE2__)
// a·256 + (b − a)·f >> 8 per 16-bit lane; the sum wraps in 16 bits to its
// true value, which fits.
inline __m128i lerp16(__m128i a, __m128i b, __m128i f)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_slli_epi16(a, 8), _mm_mullo_epi16(_mm_sub_epi16(b, a), f)), 8);
}

// x · m / 255 rounded, per 16-bit lane.
inline __m128i scale255(__m128i x, __m128i m)
{
    __m128i const t = _mm_add_epi16(_mm_mullo_epi16(x, m), _mm_set1_epi16(128));
    return _mm_srli_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), 8);
}

// Two pixels a step: each pixel's column pass takes a register (its two
// neighbours of a row, a channel a 16-bit lane), the pass across and the
// blend take both pixels in one.
template <bool Modulate>
void row_sse2(std::uint32_t* out, int n, std::int32_t pu, std::int32_t pv, std::int32_t du, std::int32_t dv,
              std::uint32_t const* origin, int stride, Modulation const& m)
{
    __m128i const zero = _mm_setzero_si128();
    __m128i const c255 = _mm_set1_epi16(255);
    __m128i const mod = _mm_setr_epi16(static_cast<short>(m.b), static_cast<short>(m.g), static_cast<short>(m.r),
                                       static_cast<short>(m.a), static_cast<short>(m.b), static_cast<short>(m.g),
                                       static_cast<short>(m.r), static_cast<short>(m.a));
    auto texels = [&](std::int32_t u, std::int32_t v) {
        return origin + static_cast<std::ptrdiff_t>(v >> frac_bits) * stride + (u >> frac_bits);
    };
    auto load = [](std::uint32_t const* t) { return _mm_loadl_epi64(reinterpret_cast<__m128i const*>(t)); };
    for (int i = 0; i < n; i += 2) {
        bool const pair = i + 1 < n;
        std::int32_t const pu1 = pair ? pu + du : pu, pv1 = pair ? pv + dv : pv;
        std::uint32_t const* ta = texels(pu, pv);
        std::uint32_t const* tb = texels(pu1, pv1);
        __m128i const a0 = load(ta), a1 = load(ta + stride), b0 = load(tb), b1 = load(tb + stride);
        __m128i const any = _mm_unpacklo_epi64(_mm_or_si128(a0, a1), _mm_or_si128(b0, b1));
        short const fua = short((pu >> 8) & 0xff), fva = short((pv >> 8) & 0xff);
        short const fub = short((pu1 >> 8) & 0xff), fvb = short((pv1 >> 8) & 0xff);
        pu = pu1 + du;
        pv = pv1 + dv;
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(any, zero)) == 0xffff)
            continue; // all clear: both pixels keep what they have
        __m128i const col_a = lerp16(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(a1, zero), _mm_set1_epi16(fva));
        __m128i const col_b = lerp16(_mm_unpacklo_epi8(b0, zero), _mm_unpacklo_epi8(b1, zero), _mm_set1_epi16(fvb));
        __m128i const left = _mm_unpacklo_epi64(col_a, col_b), right = _mm_unpackhi_epi64(col_a, col_b);
        __m128i s = lerp16(left, right, _mm_setr_epi16(fua, fua, fua, fua, fub, fub, fub, fub));
        if constexpr (Modulate)
            s = scale255(s, mod);
        __m128i const alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        __m128i const d = pair ? _mm_loadl_epi64(reinterpret_cast<__m128i const*>(out + i))
                               : _mm_cvtsi32_si128(static_cast<int>(out[i]));
        __m128i const sum = _mm_add_epi16(s, scale255(_mm_unpacklo_epi8(d, zero), _mm_sub_epi16(c255, alpha)));
        __m128i const packed = _mm_packus_epi16(sum, sum);
        if (pair)
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), packed);
        else
            out[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(packed));
    }
}

// A row that meets the texels at their centres one for one (unturned, at its
// size): four pixels a step, each one texel; clear ones skipped, opaque ones
// stored (with no modulation). The same pixels as row_sse2 there, whose
// filter weights are all zero.
template <bool Modulate>
void aligned_sse2(std::uint32_t* out, int n, std::uint32_t const* texels, Modulation const& m)
{
    __m128i const zero = _mm_setzero_si128();
    __m128i const c255 = _mm_set1_epi16(255);
    __m128i const mod = _mm_setr_epi16(static_cast<short>(m.b), static_cast<short>(m.g), static_cast<short>(m.r),
                                       static_cast<short>(m.a), static_cast<short>(m.b), static_cast<short>(m.g),
                                       static_cast<short>(m.r), static_cast<short>(m.a));
    __m128i const alpha_bits = _mm_set1_epi32(static_cast<int>(0xff000000u));
    auto blend = [&](__m128i src, __m128i dst) { // two pixels, 16-bit lanes
        if constexpr (Modulate)
            src = scale255(src, mod);
        __m128i const alpha =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, _MM_SHUFFLE(3, 3, 3, 3)), _MM_SHUFFLE(3, 3, 3, 3));
        return _mm_add_epi16(src, scale255(dst, _mm_sub_epi16(c255, alpha)));
    };
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128i const t = _mm_loadu_si128(reinterpret_cast<__m128i const*>(texels + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(t, zero)) == 0xffff)
            continue;
        if (!Modulate && _mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(t, alpha_bits), alpha_bits)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), t);
            continue;
        }
        __m128i const d = _mm_loadu_si128(reinterpret_cast<__m128i const*>(out + i));
        __m128i const lo = blend(_mm_unpacklo_epi8(t, zero), _mm_unpacklo_epi8(d, zero));
        __m128i const hi = blend(_mm_unpackhi_epi8(t, zero), _mm_unpackhi_epi8(d, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    for (; i < n; ++i) {
        if (texels[i] == 0)
            continue;
        __m128i const r = blend(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(texels[i])), zero),
                                _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(out[i])), zero));
        out[i] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
    }
}
#endif

using RowFn = void (*)(std::uint32_t*, int, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::uint32_t const*, int, Modulation const&);

RowFn row_fn(SampleKernel kernel, bool modulate)
{
#if defined(__SSE2__)
    if (kernel == SampleKernel::best)
        return modulate ? row_sse2<true> : row_sse2<false>;
#else
    (void)kernel;
#endif
    return modulate ? row_portable<true> : row_portable<false>;
}

using AlignedFn = void (*)(std::uint32_t*, int, std::uint32_t const*, Modulation const&);

AlignedFn aligned_fn(SampleKernel kernel, bool modulate)
{
#if defined(__SSE2__)
    if (kernel == SampleKernel::best)
        return modulate ? aligned_sse2<true> : aligned_sse2<false>;
#endif
    return modulate ? aligned_portable<true> : aligned_portable<false>;
}

} // namespace

SampledSprite::SampledSprite(std::uint32_t const* pixels, int width, int height, int pitch)
{
    if (!pixels || width < 1 || height < 1 || width > max_side || height > max_side || pitch < width * 4)
        return;
    m_width = width;
    m_height = height;
    m_texels.assign(static_cast<std::size_t>(width + 2) * (height + 2), 0);
    for (int y = 0; y < height; ++y) {
        auto const* row = reinterpret_cast<std::uint32_t const*>(reinterpret_cast<std::uint8_t const*>(pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * pitch);
        std::uint32_t* to = m_texels.data() + static_cast<std::size_t>(y + 1) * stride() + 1;
        for (int x = 0; x < width; ++x) {
            std::uint32_t const p = row[x], a = p >> 24;
            if (a == 255) {
                to[x] = p;
            } else if (a != 0) {
                auto pre = [a](std::uint32_t c) { return (c * a + 127) / 255; };
                to[x] = a << 24 | pre(p >> 16 & 0xff) << 16 | pre(p >> 8 & 0xff) << 8 | pre(p & 0xff);
            }
        }
    }
}

FrameRect turned_reach(SampledSprite const& sprite, TurnedSprite const& how)
{
    if (!takes(sprite, how))
        return {};
    Turn const t = turn_of(how.degrees);
    // Half the sides of the sprite and its border of one texel, on the frame.
    double const ex = (sprite.width() + 1) / 2.0 * how.dst.w / sprite.width();
    double const ey = (sprite.height() + 1) / 2.0 * how.dst.h / sprite.height();
    double const hx = std::abs(ex * t.c) + std::abs(ey * t.s), hy = std::abs(ex * t.s) + std::abs(ey * t.c);
    double const cx = how.dst.x + how.dst.w / 2.0, cy = how.dst.y + how.dst.h / 2.0;
    // A pixel of margin for the fixed-point steps.
    int const x0 = static_cast<int>(std::floor(cx - hx - 0.5)) - 1, x1 = static_cast<int>(std::ceil(cx + hx - 0.5)) + 1;
    int const y0 = static_cast<int>(std::floor(cy - hy - 0.5)) - 1, y1 = static_cast<int>(std::ceil(cy + hy - 0.5)) + 1;
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

bool draw_turned(FrameTarget const& frame, FrameRect const& clip, SampledSprite const& sprite,
                 TurnedSprite const& how, SampleKernel kernel)
{
    if (!takes(sprite, how))
        return false;
    // Only the reach is ever written, whatever the rounding of the steps.
    FrameRect const area = intersect(intersect(turned_reach(sprite, how), clip), {0, 0, frame.width, frame.height});
    if (area.w <= 0 || area.h <= 0)
        return true;
    Mapping const map = mapping_of(sprite, how);
    std::int64_t const du = std::llround(map.du * one), dv = std::llround(map.dv * one);
    std::int64_t const lo = -(std::int64_t{1} << frac_bits); // the border's texel
    std::int64_t const hi_u = std::int64_t{sprite.width()} << frac_bits;
    std::int64_t const hi_v = std::int64_t{sprite.height()} << frac_bits;
    Modulation mod;
    if ((how.r & how.g & how.b & how.a) != 255) {
        mod.on = true;
        mod.a = how.a;
        mod.r = static_cast<std::uint16_t>((how.r * how.a + 127) / 255);
        mod.g = static_cast<std::uint16_t>((how.g * how.a + 127) / 255);
        mod.b = static_cast<std::uint16_t>((how.b * how.a + 127) / 255);
    }
    RowFn const row = row_fn(kernel, mod.on);
    AlignedFn const aligned = aligned_fn(kernel, mod.on);
    bool const unturned = du == one && dv == 0 && map.eu == 0 && map.ev == 1;
    for (int y = area.y; y < area.y + area.h; ++y) {
        // Each row's start from its own y alone: the same pixels however the frame is clipped.
        std::int64_t const bu = std::llround((map.eu * y + map.cu) * one);
        std::int64_t const bv = std::llround((map.ev * y + map.cv) * one);
        std::int64_t x0 = area.x, x1 = area.x + area.w - 1;
        keep_inside(bu, du, lo, hi_u, x0, x1);
        keep_inside(bv, dv, lo, hi_v, x0, x1);
        if (x0 > x1)
            continue;
        auto* out = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(frame.pixels) +
                                                     static_cast<std::ptrdiff_t>(y) * frame.pitch);
        if (unturned && (bu & 0xffff) == 0 && (bv & 0xffff) == 0) {
            std::uint32_t const* texels =
                sprite.origin() + (bv >> frac_bits) * sprite.stride() + ((bu + x0 * du) >> frac_bits);
            aligned(out + x0, static_cast<int>(x1 - x0 + 1), texels, mod);
            continue;
        }
        row(out + x0, static_cast<int>(x1 - x0 + 1), static_cast<std::int32_t>(bu + x0 * du),
            static_cast<std::int32_t>(bv + x0 * dv), static_cast<std::int32_t>(du), static_cast<std::int32_t>(dv),
            sprite.origin(), sprite.stride(), mod);
    }
    return true;
}

} // namespace reef

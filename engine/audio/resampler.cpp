/*
 * Computes an output frame as a weighted sum of the source frames around its time, with weights
 * from a windowed sinc. The constructor reduces the two rates to m_up and m_down and sets up the
 * weights; put appends source frames, take writes output while enough source lies ahead of the
 * read point, and finish lets it run on to the end. m_first, m_put and m_out count frames from the
 * start, so dropping used frames from m_pending does not shift the arithmetic.
 */
#include "engine/audio/resampler.hpp"

#include "engine/audio/mix_format.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace reef {
namespace {

constexpr int zero_crossings = 8;
constexpr int table_steps = 512; // per zero crossing, read with linear interpolation
constexpr double kaiser_beta = 7.0;

// Power series of the modified Bessel function I0, each term made from the one before by (x / 2k)
// squared; at x = 7 the last of the 29 steps add next to nothing.
double bessel_i0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// sinc(u) times a Kaiser window over |u| < zero_crossings.
std::array<float, zero_crossings * table_steps + 2> const& kernel()
{
    // Built once, on first use. One side is enough because the kernel is symmetric; it is filled
    // up to and including the outer edge, so weights can read at + 1.
    static auto const table = [] {
        std::array<float, zero_crossings * table_steps + 2> t{};
        double const pi = std::acos(-1.0);
        double const norm = bessel_i0(kaiser_beta);
        for (int i = 0; i <= zero_crossings * table_steps; ++i) {
            double u = static_cast<double>(i) / table_steps;
            double sinc = i == 0 ? 1.0 : std::sin(pi * u) / (pi * u);
            double r = u / zero_crossings;
            t[static_cast<std::size_t>(i)] =
                static_cast<float>(sinc * bessel_i0(kaiser_beta * std::sqrt(std::max(0.0, 1 - r * r))) / norm);
        }
        return t;
    }();
    return table;
}

// 1.0 would be 32768, one more than 16 bits hold, so it is clamped to 32767.
std::int16_t to_sample(double v)
{
    return static_cast<std::int16_t>(std::clamp(std::lround(v * 32768.0), -32768L, 32767L));
}

} // namespace

Resampler::Resampler(int source_rate, int source_channels) : m_channels(source_channels)
{
    // 44100 and 48000 share 300, giving m_up = 160 and m_down = 147: 160 output frames for 147
    // source frames.
    long long const g = std::gcd(source_rate, mix_rate);
    m_up = mix_rate / g;
    m_down = source_rate / g;
    // Down to a quarter of the band (192 kHz in): the weights' room below.
    m_cutoff = std::clamp(static_cast<double>(mix_rate) / source_rate, 0.25, 1.0);
    // A lower cutoff stretches the kernel: 44.1 kHz reads 8 source frames a side, 96 kHz (cutoff
    // 0.5) reads 16.
    m_half_width = static_cast<int>(std::ceil(zero_crossings / m_cutoff));
    auto const taps = static_cast<std::size_t>(2 * m_half_width);
    // 160 phases for 44.1 kHz; a rate sharing no factor with the mix rate has
    // thousands, and its weights are worked out for each frame instead.
    if (static_cast<std::size_t>(m_up) * taps <= std::size_t{1} << 16) {
        m_rows.resize(static_cast<std::size_t>(m_up) * taps);
        for (long long p = 0; p < m_up; ++p)
            weights(p, m_rows.data() + static_cast<std::size_t>(p) * taps);
    } else {
        m_row.resize(taps);
    }
}

void Resampler::weights(long long phase, float* row) const
{
    auto const& table = kernel();
    double const t = static_cast<double>(phase) / static_cast<double>(m_up);
    double sum = 0;
    // At most 192 kHz in: a quarter of the band, 2 * 4 * zero_crossings taps.
    std::array<double, 8 * zero_crossings> w{};
    for (int i = 0; i < 2 * m_half_width; ++i) {
        // Distance of tap i from the read point, in table steps. With m_half_width 8 and phase 0,
        // tap 7 is at distance 0 and tap 15 at 8 * 512 = 4096, past the table, so its weight stays
        // 0.
        double const u = std::abs(static_cast<double>(i - m_half_width + 1) - t) * m_cutoff * table_steps;
        auto const at = static_cast<std::size_t>(u);
        if (at < zero_crossings * table_steps)
            w[static_cast<std::size_t>(i)] = table[at] + (table[at + 1] - table[at]) * (u - static_cast<double>(at));
        sum += w[static_cast<std::size_t>(i)];
    }
    // Unit gain at every phase: a constant source stays that constant.
    for (int i = 0; i < 2 * m_half_width; ++i)
        row[i] = static_cast<float>(w[static_cast<std::size_t>(i)] / sum);
}

void Resampler::put(float const* frames, std::size_t count)
{
    m_pending.insert(m_pending.end(), frames, frames + count * static_cast<std::size_t>(m_channels));
    m_put += static_cast<long long>(count);
}

void Resampler::finish() { m_finished = true; }

float Resampler::source(long long frame, int channel) const
{
    if (frame < m_first || frame >= m_put)
        return 0.0f;
    return m_pending[static_cast<std::size_t>((frame - m_first) * m_channels + channel)];
}

std::size_t Resampler::take(std::int16_t* out, std::size_t count)
{
    // Grows with the source put so far, so it is tested just once finished: 22057 frames at 44.1
    // kHz come to 24007.6, rounded to 24008.
    long long const end = (2 * m_put * m_up + m_down) / (2 * m_down); // rounded
    auto const taps = static_cast<std::size_t>(2 * m_half_width);
    std::size_t n = 0;
    while (n < count) {
        if (m_finished && m_out >= end)
            break;
        // In whole numbers, so nothing drifts: at 44.1 kHz output frame 2 is 294 / 160, base 1 and
        // phase 134, or source time 1.8375.
        long long const at = m_out * m_down;
        long long const base = at / m_up;
        long long const phase = at % m_up;
        // The furthest tap is base + m_half_width. Going on without it would read silence in its
        // place and make the result depend on how the source was cut.
        if (!m_finished && base + m_half_width >= m_put)
            break;
        float v[2] = {0, 0};
        // The read point is a source frame and no band is cut, so that frame is passed on as it
        // is; at 48 kHz this holds for every frame.
        if (phase == 0 && m_cutoff == 1.0) {
            for (int c = 0; c < m_channels; ++c)
                v[c] = source(base, c);
        } else {
            float const* row = m_rows.empty() ? m_row.data() : m_rows.data() + static_cast<std::size_t>(phase) * taps;
            if (m_rows.empty())
                weights(phase, m_row.data());
            long long const first = base - m_half_width + 1;
            // With all taps in m_pending they are read directly; at the source's edges the slower
            // loop asks source(), which fills in zeros.
            if (first >= m_first && first + static_cast<long long>(taps) <= m_put) {
                float const* src = m_pending.data() + static_cast<std::size_t>((first - m_first) * m_channels);
                if (m_channels == 1) {
                    for (std::size_t i = 0; i < taps; ++i)
                        v[0] += row[i] * src[i];
                } else {
                    for (std::size_t i = 0; i < taps; ++i) {
                        v[0] += row[i] * src[2 * i];
                        v[1] += row[i] * src[2 * i + 1];
                    }
                }
            } else {
                for (std::size_t i = 0; i < taps; ++i)
                    for (int c = 0; c < m_channels; ++c)
                        v[c] += row[i] * source(first + static_cast<long long>(i), c);
            }
        }
        std::int16_t* frame = out + n * mix_channels;
        for (int c = 0; c < mix_channels; ++c)
            frame[c] = to_sample(v[std::min(c, m_channels - 1)]);
        ++m_out;
        ++n;
    }
    // Source frames no output to come reads again are dropped, in batches.
    long long const needed_from = std::min(m_put, (m_out * m_down) / m_up - m_half_width + 1);
    // Erasing moves the remaining frames down, so it waits until 4096 can go at once; m_first
    // moves along to keep the index in source() right.
    if (needed_from - m_first >= 4096) {
        m_pending.erase(m_pending.begin(),
                        m_pending.begin() + static_cast<std::ptrdiff_t>((needed_from - m_first) * m_channels));
        m_first = needed_from;
    }
    return n;
}

} // namespace reef

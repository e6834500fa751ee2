/*
 * Converts half a second of known tones at rates below, at and above the mix rate, and compares
 * the result with the same tones worked out at the mix rate. convert feeds the Resampler in pieces
 * of a chosen size and drains it after each, so equal output for different sizes shows that the
 * cuts do not matter.
 */
#include "engine/audio/resampler.hpp"

#include "engine/audio/mix_format.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace reef;

namespace {

double const pi = std::acos(-1.0);

// Left: 440 Hz at half scale; right (stereo sources): 1 kHz at 0.3.
double tone(int channel, double seconds)
{
    return channel == 0 ? 0.5 * std::sin(2 * pi * 440 * seconds) : 0.3 * std::sin(2 * pi * 1000 * seconds);
}

std::vector<float> source(int rate, int channels, std::size_t frames)
{
    std::vector<float> s;
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s.push_back(static_cast<float>(tone(c, static_cast<double>(f) / rate)));
    return s;
}

std::vector<std::int16_t> convert(int rate, int channels, std::vector<float> const& in, std::size_t piece)
{
    Resampler r(rate, channels);
    std::vector<std::int16_t> out;
    std::int16_t buffer[300 * mix_channels];
    std::size_t const frames = in.size() / channels;
    // A piece of 0 means the whole source in one put; the loop then leaves by the break at its
    // end.
    for (std::size_t at = 0; at < frames || piece == 0;) {
        std::size_t n = piece == 0 ? frames : std::min(piece, frames - at);
        r.put(in.data() + at * channels, n);
        at += n;
        // Finished before the draining, or the frames that wait for source beyond the end would
        // not come out.
        if (at == frames)
            r.finish();
        while (std::size_t got = r.take(buffer, 300))
            out.insert(out.end(), buffer, buffer + got * mix_channels);
        if (piece == 0)
            break;
    }
    return out;
}

} // namespace

TEST(Resampler, AnyRateBecomesTheMixRateWithTheSameSamplesHoweverItIsFed)
{
    struct Case {
        int rate;
        int channels;
    } const cases[] = {{8000, 1}, {22050, 2}, {44100, 1}, {44100, 2}, {48000, 2}, {96000, 1}, {192000, 2}};
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        // The 7 extra frames make the length come out uneven: 22057 at 44.1 kHz is 24007.6 frames,
        // rounded to 24008.
        std::size_t const frames = static_cast<std::size_t>(c.rate) / 2 + 7;
        auto const in = source(c.rate, c.channels, frames);
        auto const whole = convert(c.rate, c.channels, in, 0);
        EXPECT_EQ(whole.size() / mix_channels,
                  static_cast<std::size_t>(std::llround(static_cast<double>(frames) * mix_rate / c.rate)));
        for (std::size_t piece : {1u, 97u, 2048u})
            EXPECT_EQ(convert(c.rate, c.channels, in, piece), whole) << "fed " << piece << " frames at a time";

        // The tone itself at the mix rate, away from the edges (silence
        // before and after the source pulls the first and last frames).
        double worst = 0;
        // At 8 kHz the kernel's 8 source frames span 48 output frames, the widest reach here, well
        // inside the 200 skipped.
        for (std::size_t f = 200; f + 200 < whole.size() / mix_channels; ++f)
            for (int ch = 0; ch < mix_channels; ++ch) {
                double want = tone(std::min(ch, c.channels - 1), static_cast<double>(f) / mix_rate);
                worst = std::max(worst, std::abs(whole[f * mix_channels + ch] / 32768.0 - want));
            }
        EXPECT_LT(worst, 0.002);
        if (c.rate == mix_rate) {
            // The 48 kHz case is stereo, so source and output samples line up index for index.
            for (std::size_t i = 0; i < in.size(); ++i)
                ASSERT_EQ(whole[i], std::lround(in[i] * 32768.0)) << "as it was, at " << i;
        }
    }
}

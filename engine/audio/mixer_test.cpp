/*
 * Runs the mixer without an audio device: clips are built from known floats, pull stands in for
 * the output, and the samples that come back show where each voice stood. Apart from the last, the
 * tests read values far below the limiter's ceiling, so they come back unscaled; the last drives
 * the sum above it and then waits for the gain to recover.
 */
#include "engine/audio/mixer.hpp"

#include "engine/audio/mix_format.hpp"

#include <gtest/gtest.h>

using namespace reef;

namespace {

// A clip whose every sample tells its frame: frame f holds (f+1)/1024 on both
// channels (exact in 16 bits), so the mix shows where each voice is.
std::shared_ptr<SoundClip const> ramp(std::size_t frames)
{
    auto c = std::make_shared<SoundClip>();
    c->name = "ramp";
    std::vector<float> floats;
    // Values start at 1/1024, so no frame is mistaken for silence, and pass the ceiling of 0.89
    // from frame 911 on (912/1024), where the limiter would change them.
    for (std::size_t f = 0; f < frames; ++f)
        for (int ch = 0; ch < mix_channels; ++ch)
            floats.push_back(static_cast<float>(f + 1) / 1024.0f);
    c->set_samples(floats);
    return c;
}

std::vector<float> pull(Mixer& m, std::size_t frames)
{
    // Filled with 99 so a sample that mix failed to overwrite stands out.
    std::vector<float> out(frames * mix_channels, 99.0f);
    m.mix(out.data(), frames);
    return out;
}

float at(std::vector<float> const& out, std::size_t frame) { return out[frame * mix_channels]; }

bool silent(std::vector<float> const& out)
{
    for (float s : out)
        if (s != 0.0f)
            return false;
    return true;
}

} // namespace

TEST(Mixer, PlaysTheClipFromItsFirstFrameThenEndsOnce)
{
    Mixer m;
    auto id = m.play(ramp(100), Looping::once);
    auto first = pull(m, 60);
    for (std::size_t f = 0; f < 60; ++f)
        ASSERT_FLOAT_EQ(at(first, f), (f + 1) / 1024.0f) << f;
    EXPECT_TRUE(m.is_playing(id));
    EXPECT_TRUE(m.take_ended().empty());

    auto second = pull(m, 60);
    // Clip frame 60 + 39 = 99, the last one; frame 40 is past the end and stays silent.
    EXPECT_FLOAT_EQ(at(second, 39), 100 / 1024.0f);
    EXPECT_EQ(at(second, 40), 0.0f);
    EXPECT_FALSE(m.is_playing(id));
    EXPECT_EQ(m.take_ended(), std::vector<VoiceId>{id});
    EXPECT_TRUE(m.take_ended().empty());
    EXPECT_TRUE(silent(pull(m, 10)));
}

TEST(Mixer, StopSilencesFromTheNextFrame)
{
    Mixer m;
    auto id = m.play(ramp(1000), Looping::loop);
    EXPECT_FALSE(silent(pull(m, 10)));
    m.stop(id);
    EXPECT_FALSE(m.is_playing(id));
    EXPECT_TRUE(silent(pull(m, 10)));
    EXPECT_TRUE(m.take_ended().empty()); // stopped, not run out
}

TEST(Mixer, LoopWrapsToTheFirstFrameAndGoesOn)
{
    Mixer m;
    auto id = m.play(ramp(30), Looping::loop);
    auto out = pull(m, 75); // two and a half times through
    for (std::size_t f = 0; f < 75; ++f)
        ASSERT_FLOAT_EQ(at(out, f), (f % 30 + 1) / 1024.0f) << f;
    EXPECT_TRUE(m.is_playing(id));
    EXPECT_TRUE(m.take_ended().empty());
}

TEST(Mixer, VoicesAddUpAndANewVoiceStartsAtTheBeginning)
{
    Mixer m;
    auto clip = ramp(100);
    m.play(clip, Looping::once);
    // Moves the first voice on to frame 50; the samples are not looked at.
    pull(m, 50);
    m.play(clip, Looping::once);
    auto out = pull(m, 10);
    EXPECT_FLOAT_EQ(at(out, 0), (51 + 1) / 1024.0f);  // frame 50 + frame 0
    EXPECT_FLOAT_EQ(at(out, 9), (60 + 10) / 1024.0f); // frame 59 + frame 9
    EXPECT_EQ(m.voice_count(), 2u);
    EXPECT_EQ(m.play(nullptr, Looping::once), 0u);
}

TEST(Mixer, LoudVoicesTogetherAreLimitedBelowFullScaleThenTheGainRecovers)
{
    auto constant = [](float v, std::size_t frames) {
        auto c = std::make_shared<SoundClip>();
        c->set_samples(std::vector<float>(frames * mix_channels, v));
        return std::shared_ptr<SoundClip const>(c);
    };
    Mixer m;
    for (int i = 0; i < 5; ++i) // an explosion's pile-up: 4 × full scale
        m.play(constant(i % 2 ? -0.2f : 0.8f, 4800), Looping::once);
    // The five add up to 3 * 0.8 - 2 * 0.2 = 2.0, which the limiter must bring down with a gain of
    // 0.89 / 2.0 = 0.445.
    float peak = 0;
    for (int buffer = 0; buffer < 5; ++buffer)
        for (float s : pull(m, 1024))
            peak = std::max(peak, std::abs(s));
    EXPECT_GT(peak, 0.8f) << "limited, not silenced";
    EXPECT_LE(peak, Mixer::limiter_ceiling);

    // A second after the pile-up a quiet voice plays at its own level.
    m.play(constant(0.25f, 96000), Looping::once);
    // The loud clips are over by now (4800 frames against 5 * 1024 pulled). 48000 frames are ten
    // times the limiter's tenth of a second, which shrinks a missing gain of 0.555 to about
    // 0.00003.
    pull(m, 48000);
    EXPECT_NEAR(at(pull(m, 16), 0), 0.25f, 0.001f);
}

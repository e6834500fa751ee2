/*
 * These tests run a real engine with the sound system on its null sink, at a fixed step of 1/60 s,
 * so no sound device is needed. What was heard is judged in three ways: by the sink's levels, by
 * the mixer's voice count and by the observer's events in order. Calls on a source between runs
 * take effect in the next frame's late stage, which is why a test runs at least one frame before
 * it looks at the outcome.
 */
#include "engine/audio/sound_system.hpp"

#include "engine/audio/mix_format.hpp"
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace reef;

namespace {

constexpr double frame_dt = 1.0 / 60.0;
// The samples the null sink mixes in one engine frame; at a mix rate of 48000 that would be 800.
constexpr std::uint64_t frames_per_frame = mix_rate / 60;

// Writes an event as action, clip and path, for example "play shot Gun", so whole histories
// compare as lists of strings.
struct Heard : EngineObserver {
    std::vector<std::string> events;
    void on_sound(std::string const& path, std::string const& clip, char const* action) override
    {
        events.push_back(std::string(action) + " " + clip + " " + path);
    }
};

// The error lines, kept off stderr while a test expects them.
struct ErrorLines : test::LogCapture {
    ErrorLines()
        : LogCapture([](LogLevel level, std::string_view) { return level == LogLevel::error; })
    {
        set_log_to_stderr(false);
    }
    ~ErrorLines() { set_log_to_stderr(true); }
};

// The engine is declared last and so destroyed first, while the sound system and the observer it
// points to still exist.
struct Rig {
    SoundSystem sound{REEF_SOUNDS_DIR, SoundOutput::null_sink};
    Heard heard;
    Engine engine;
    Rig()
    {
        engine.set_observer(&heard);
        engine.add_system(sound, {SoundSystem::stage});
    }
    SoundSource& source(std::string name, std::string clip, bool loop = false, bool on_start = false)
    {
        auto& s = engine.create_object(std::move(name)).add_component<SoundSource>();
        s.clip = std::move(clip);
        s.loop = loop;
        s.play_on_start = on_start;
        return s;
    }
    // Audible frames the null sink received over n frames.
    std::uint64_t audible_over(int n)
    {
        // The sink's count runs on over the whole test, so only the difference belongs to these n
        // frames.
        auto before = sound.sink_levels().audible_frames;
        engine.run_frames(n, frame_dt);
        return sound.sink_levels().audible_frames - before;
    }
};

} // namespace

TEST(SoundSystem, PlayOnStartIsHeardInTheNullSinkAndStopSilencesIt)
{
    Rig r;
    auto& music = r.source("Music", "music_loop", true, true);
    EXPECT_GT(r.audible_over(1), frames_per_frame / 2);
    EXPECT_TRUE(music.is_playing());
    EXPECT_GT(r.sound.sink_levels().peak, 0.05f);
    EXPECT_EQ(r.sound.sink_levels().frames, frames_per_frame);

    music.stop();
    // Not even the first frame is audible, because the voice is stopped before that frame's
    // samples are pulled.
    EXPECT_EQ(r.audible_over(5), 0u);
    EXPECT_EQ(r.sound.mixer().voice_count(), 0u);
    EXPECT_EQ(r.heard.events, (std::vector<std::string>{"play music_loop Music", "stop music_loop Music"}));
}

TEST(SoundSystem, AClipEndsByItselfUnlessItLoops)
{
    Rig r;
    auto& shot = r.source("Gun", "shot");
    auto& music = r.source("Music", "music_loop", true);
    shot.play();
    music.play();
    // 0.18 s of shot, 4 s of music; 5 s later only the music still sounds.
    r.engine.run_frames(300, frame_dt);
    EXPECT_FALSE(shot.is_playing());
    EXPECT_TRUE(music.is_playing());
    EXPECT_GT(r.audible_over(30), 30 * frames_per_frame / 2);
    EXPECT_EQ(r.sound.mixer().voice_count(), 1u);
    // The loop starts over without an event; only the shot reports an end.
    EXPECT_EQ(r.heard.events, (std::vector<std::string>{"play shot Gun", "play music_loop Music", "end shot Gun"}));
}

TEST(SoundSystem, PlayWhilePlayingRestartsWithOneVoice)
{
    Rig r;
    auto& shot = r.source("Gun", "shot");
    shot.play();
    r.engine.run_frames(6, frame_dt); // 0.1 s into a 0.18 s clip
    shot.play();
    // At 0.2 s the first play would be over (0.18 s), while the second has sounded for only 0.1 s.
    r.engine.run_frames(6, frame_dt); // past the first play's end
    EXPECT_TRUE(shot.is_playing());
    EXPECT_EQ(r.sound.mixer().voice_count(), 1u);
    // The second play covers 10.8 frames from frame 7 on, so it runs out in frame 17. Frame 18,
    // the last one run here, reports the end.
    r.engine.run_frames(6, frame_dt);
    EXPECT_FALSE(shot.is_playing());
    EXPECT_EQ(r.heard.events, (std::vector<std::string>{"play shot Gun", "play shot Gun", "end shot Gun"}));

    // Stopped and started again in one frame: the music starts over.
    auto& music = r.source("Music", "music_loop", true, true);
    r.engine.run_frames(1, frame_dt);
    // After both calls the source is playing, just as before; only its play count shows that it
    // has to restart.
    music.stop();
    music.play();
    r.engine.run_frames(1, frame_dt);
    EXPECT_TRUE(music.is_playing());
    EXPECT_EQ(r.sound.mixer().voice_count(), 1u);
    EXPECT_EQ(r.heard.events.back(), "play music_loop Music");
    EXPECT_EQ(std::count(r.heard.events.begin(), r.heard.events.end(), "play music_loop Music"), 2);
}

TEST(SoundSystem, DeactivatedOrDestroyedSourcesFallSilent)
{
    Rig r;
    auto& a = r.source("A", "music_loop", true, true);
    auto& b = r.source("B", "explosion", true, true);
    r.engine.run_frames(1, frame_dt);
    EXPECT_EQ(r.sound.mixer().voice_count(), 2u);
    a.object().set_active(false);
    r.engine.destroy(b.object());
    // Both voices are gone before the first of these frames is mixed, so nothing at all may be
    // audible.
    EXPECT_EQ(r.audible_over(3), 0u);
    EXPECT_EQ(r.sound.mixer().voice_count(), 0u);
    // A's stop comes first because it is found while walking the scene's sources; B is no longer
    // among them and is swept up after the walk.
    EXPECT_EQ(r.heard.events, (std::vector<std::string>{"play music_loop A", "play explosion B", "stop music_loop A",
                                                        "stop explosion B"}));
}

TEST(SoundSystem, AClipThatCannotPlayIsOneErrorLineAndTheFramesGoOn)
{
    ErrorLines errors;
    Rig r;
    auto& bad = r.source("Bad", "no_such_clip", false, true);
    auto& good = r.source("Good", "click");
    r.engine.run_frames(1, frame_dt);
    EXPECT_FALSE(bad.is_playing());
    // A second try at the missing clip: it must fail again without adding another error line, and
    // without keeping the good source from playing in the same frame.
    bad.play();
    good.play();
    EXPECT_GT(r.audible_over(1), 0u);
    ASSERT_EQ(errors.lines().size(), 1u);
    EXPECT_NE(errors.lines()[0].find(std::string(REEF_SOUNDS_DIR) + "/no_such_clip.wav"), std::string::npos)
        << errors.lines()[0];
    // A play that found no clip sends no event, so the bad source does not appear.
    EXPECT_EQ(r.heard.events, (std::vector<std::string>{"play click Good"}));
    EXPECT_EQ(r.engine.time().frame_count, 2u);
}

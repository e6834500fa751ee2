// The device output through SDL's disk driver, which pulls the mixer on SDL's
// audio thread like a sound card and writes what it got to a file.
#include "engine/audio/sound_system.hpp"

#include "engine/audio/mix_format.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace reef;
namespace fs = std::filesystem;

namespace {

// SDL's disk driver writes what the device plays to a file; the variables go
// away however the test ends, so a failed assertion leaves no driver behind
// for the next test.
struct DiskAudio {
    test::TempDir dir{"reef-disk-audio"};
    fs::path out = dir.path() / "out.raw";
    DiskAudio()
    {
        ::setenv("SDL_AUDIODRIVER", "disk", 1);
        ::setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
    }
    ~DiskAudio()
    {
        ::unsetenv("SDL_AUDIODRIVER");
        ::unsetenv("SDL_DISKAUDIOFILE");
    }
    DiskAudio(DiskAudio const&) = delete;
    DiskAudio& operator=(DiskAudio const&) = delete;
};

} // namespace

TEST(AudioDevice, AClipPlayedToTheDeviceReachesItsOutput)
{
    DiskAudio const disk;
    fs::path const& out = disk.out;
    {
        SoundSystem sound(REEF_SOUNDS_DIR, SoundOutput::device);
        ASSERT_EQ(sound.output(), SoundOutput::device);
        auto clip = sound.clips().find("click");
        ASSERT_TRUE(clip);
        auto voice = sound.mixer().play(clip, Looping::once);
        // Bounded: the driver pulls in real time, 40 ms of clip.
        std::vector<VoiceId> ended;
        for (int i = 0; i < 500 && ended.empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ended = sound.mixer().take_ended();
        }
        EXPECT_EQ(ended, std::vector<VoiceId>{voice});
    }

    std::ifstream in(out, std::ios::binary);
    std::vector<float> samples;
    float s = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s))
        samples.push_back(s);
    ASSERT_GE(samples.size(), static_cast<std::size_t>(0.04 * mix_rate * mix_channels));
    float peak = 0;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.1f);
}

TEST(AudioDevice, AStreamedLoopIsDecodedOnTheDeviceThreadWhileVoicesComeAndGo)
{
    DiskAudio const disk;
    fs::path const& out = disk.out;
    {
        SoundSystem sound(REEF_SOUNDS_DIR, SoundOutput::device);
        ASSERT_EQ(sound.output(), SoundOutput::device);
        auto music = sound.clips().find("table_music_1");
        ASSERT_TRUE(music && music->is_streamed());
        // Voices started and stopped from this thread while the device's
        // thread decodes the ones playing.
        std::vector<VoiceId> voices;
        for (int i = 0; i < 6; ++i) {
            voices.push_back(sound.mixer().play(music, Looping::loop));
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            if (i % 2 == 1)
                sound.mixer().stop(voices[static_cast<std::size_t>(i - 1)]);
        }
        for (std::size_t i = 0; i < voices.size(); ++i)
            EXPECT_EQ(sound.mixer().is_playing(voices[i]), i % 2 == 1) << i;
        sound.mixer().stop_all();
    }

    std::ifstream in(out, std::ios::binary);
    std::size_t audible = 0;
    float s = 0;
    while (in.read(reinterpret_cast<char*>(&s), sizeof s))
        audible += std::fabs(s) > 0.01f;
    EXPECT_GT(audible, static_cast<std::size_t>(0.1 * mix_rate * mix_channels));
}

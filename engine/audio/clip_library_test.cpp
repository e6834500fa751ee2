/*
 * Checks ClipLibrary's lookups against the game's own sounds folder and against a temporary folder
 * of files that cannot be played. Good clips are judged by length, loudness and being the same
 * object on a second lookup; bad ones by a single error line, caught by a log capture. The last
 * two tests follow ownership: the test drops its own shared_ptr and looks at which clip the
 * library then gives back.
 */
#include "engine/audio/clip_library.hpp"

#include "engine/audio/mix_format.hpp"
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>
#include <unistd.h>

using namespace reef;
namespace fs = std::filesystem;

namespace {

// The error lines, kept off stderr while a test expects them.
struct ErrorLines : test::LogCapture {
    ErrorLines()
        : LogCapture([](LogLevel level, std::string_view) { return level == LogLevel::error; })
    {
        set_log_to_stderr(false);
    }
    // Logging to stderr is switched on whatever it was before, so two of these must not overlap.
    ~ErrorLines() { set_log_to_stderr(true); }
};

float peak(SoundClip const& c)
{
    float p = 0;
    for (std::int16_t s : c.samples)
        p = std::max(p, std::fabs(s * SoundClip::sample_scale));
    return p;
}

} // namespace

TEST(ClipLibrary, TheGameClipsDecodeToTheMixFormat)
{
    ClipLibrary lib(REEF_SOUNDS_DIR);
    struct Case {
        char const* name;
        double seconds;
    } const cases[] = {{"shot", 0.18}, {"explosion", 0.8}, {"click", 0.04}, {"music_loop", 4.0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = lib.find(c.name);
        ASSERT_TRUE(clip);
        EXPECT_EQ(clip->name, c.name);
        EXPECT_EQ(clip->samples.size() % mix_channels, 0u);
        // Resampled from 44.1 kHz: within a few milliseconds of the length.
        EXPECT_NEAR(static_cast<double>(clip->frames()) / mix_rate, c.seconds, 0.005);
        // A clip of the right length but decoded to silence would pass the checks above.
        EXPECT_GT(peak(*clip), 0.1f);
        EXPECT_EQ(lib.find(c.name), clip); // decoded once
    }
}

// Fills a fresh folder for each test with files that fail in different ways; gtest skips the test
// body when an ASSERT in SetUp fails.
class BadClips : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_dir / "sub");
        std::ofstream(m_dir / "garbage.wav") << "RIFF\x10\0\0\0WAVEnot really a wave file at all";
        // Closed at once, leaving a file of zero bytes; with no empty.wav beside it the lookup
        // goes on to the .ogg.
        std::ofstream(m_dir / "empty.ogg");
        std::ofstream(m_dir / "sub" / "text.wav") << "hello";
        // A header that promises samples, and none behind it.
        fs::copy_file(fs::path(REEF_SOUNDS_DIR) / "click.wav", m_dir / "cut.wav");
        fs::resize_file(m_dir / "cut.wav", 44);
        // A second past the longest clip, at the lowest rate taken.
        SF_INFO info{};
        info.samplerate = 1000;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* f = sf_open((m_dir / "long.wav").c_str(), SFM_WRITE, &info);
        ASSERT_TRUE(f);
        // With the 60 s limit this is 61 * 1000 = 61000 frames; the low rate keeps the file near
        // 120 kB.
        std::vector<short> samples(static_cast<std::size_t>((max_clip_seconds + 1) * info.samplerate), 1000);
        sf_write_short(f, samples.data(), static_cast<sf_count_t>(samples.size()));
        sf_close(f);
    }
    // Declared before m_dir, which is initialised from it.
    test::TempDir m_tmp{"reef-clips"};
    fs::path const m_dir = m_tmp.path();
};

TEST_F(BadClips, EachFailsWithOneErrorLineNamingTheFile)
{
    ErrorLines errors;
    ClipLibrary lib(m_dir);
    struct Case {
        char const* name;
        std::string in_line;
    } const cases[] = {
        {"missing", (m_dir / "missing.wav").string()},
        {"garbage", (m_dir / "garbage.wav").string()},
        {"empty", (m_dir / "empty.ogg").string()},
        {"sub/text", (m_dir / "sub" / "text.wav").string()},
        {"cut", (m_dir / "cut.wav").string()},
        {"long", (m_dir / "long.wav").string() + ": longer than 60 s"},
        {"../clips", "\"../clips\" is not a clip name"},
        {"/etc/passwd", "\"/etc/passwd\" is not a clip name"},
        {"click.wav", "\"click.wav\" is not a clip name"},
        {"a//b", "\"a//b\" is not a clip name"},
        {"", "\"\" is not a clip name"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each name, so the count below covers just this name's two lookups.
        errors.clear();
        EXPECT_EQ(lib.find(c.name), nullptr);
        // The second lookup must be answered from the remembered failure; another error line would
        // break the count below.
        EXPECT_EQ(lib.find(c.name), nullptr);
        ASSERT_EQ(errors.lines().size(), 1u);
        EXPECT_NE(errors.lines()[0].find(c.in_line), std::string::npos) << errors.lines()[0];
    }
}

TEST(ClipLibrary, ClipsFromMemoryAreProvidedWhileTheirOwnerKeepsThem)
{
    std::ifstream in(std::string(REEF_SOUNDS_DIR) + "/music_loop.ogg", std::ios::binary);
    std::vector<std::uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::string error;
    std::shared_ptr<SoundClip const> from_bytes = decode_clip(bytes, "music_loop", error);
    ASSERT_TRUE(from_bytes) << error;
    auto from_file = decode_clip(fs::path(REEF_SOUNDS_DIR) / "music_loop.ogg", error);
    ASSERT_TRUE(from_file) << error;
    EXPECT_EQ(from_bytes->samples, from_file->samples);
    // The first 40 bytes are too little to decode, and the failure shows as a null clip.
    EXPECT_FALSE(decode_clip(std::span(bytes).first(40), "cut", error));

    ClipLibrary lib(REEF_SOUNDS_DIR);
    lib.provide("shot", from_bytes);
    EXPECT_EQ(lib.find("shot"), from_bytes);
    // This was the last strong reference, since the library holds a weak one, so the provided clip
    // dies here.
    from_bytes.reset();
    auto file_clip = lib.find("shot");
    ASSERT_TRUE(file_clip);
    EXPECT_NE(file_clip->frames(), from_file->frames()) << "back to the folder's shot.wav";
}

TEST(ClipLibrary, AClipProvidedAfterTheFolderFallbackReplacesItAndTheFolderCopyIsLetGo)
{
    ClipLibrary lib(REEF_SOUNDS_DIR);
    // The returned shared_ptr is gone at the end of this statement, so while the weak one is alive
    // the library is what holds the clip.
    std::weak_ptr<SoundClip const> folder_copy = lib.find("music_loop");
    ASSERT_FALSE(folder_copy.expired());

    std::string error;
    std::shared_ptr<SoundClip const> from_bundle =
        decode_clip(fs::path(REEF_SOUNDS_DIR) / "shot.wav", error); // a different clip, told apart by length
    ASSERT_TRUE(from_bundle) << error;
    lib.provide("music_loop", from_bundle);
    EXPECT_EQ(lib.find("music_loop"), from_bundle);
    EXPECT_TRUE(folder_copy.expired()) << "the library still holds the folder's copy";

    from_bundle.reset();
    // The folder's copy was let go above, so this lookup decodes the file again.
    auto again = lib.find("music_loop");
    ASSERT_TRUE(again);
    EXPECT_NEAR(static_cast<double>(again->frames()) / mix_rate, 4.0, 0.005) << "back to the folder's loop";
}

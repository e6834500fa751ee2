/*
 * These tests hold streamed clips to the sound of decoded ones. The same file bytes are kept both
 * ways, played through two mixers that are pulled in the same pieces, and the results compared
 * sample by sample. Another test checks which files decode_clip chooses to stream. The last one
 * fills SoundClip::encoded by hand with damaged bytes, so the mixer meets streams that decode_clip
 * had no chance to refuse.
 */
#include "engine/audio/mix_format.hpp"
#include "engine/audio/mixer.hpp"
#include "engine/audio/resampler.hpp"
#include "engine/audio/sound_clip.hpp"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>

using namespace reef;

namespace {

// A file that cannot be opened gives an empty vector, so a wrong name shows up later, as a failed
// decode in the test that asked for it.
std::vector<std::uint8_t> file_bytes(std::string const& name)
{
    std::ifstream in(std::string(REEF_SOUNDS_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The clip's whole source converted in one piece.
std::vector<std::int16_t> converted_in_one_piece(std::string const& file)
{
    SF_INFO info{};
    SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
    EXPECT_TRUE(in);
    if (!in)
        return {};
    // info.frames counts frames, so the buffer needs that many times the channels; got below is
    // again in frames.
    std::vector<float> source(static_cast<std::size_t>(info.frames) * info.channels);
    sf_count_t got = sf_readf_float(in, source.data(), info.frames);
    sf_close(in);
    Resampler r(info.samplerate, info.channels);
    r.put(source.data(), static_cast<std::size_t>(got));
    r.finish();
    // Two output frames per source frame, and 16 to spare, hold the result of a source at half the
    // mix rate or more. The resize then cuts the buffer to what take really wrote.
    std::vector<std::int16_t> out(static_cast<std::size_t>(got * 2 + 16) * mix_channels);
    out.resize(r.take(out.data(), out.size() / mix_channels) * mix_channels);
    return out;
}

// Pulls `total` frames in pieces of uneven sizes, so the seam falls inside one.
std::vector<float> pull_unevenly(Mixer& m, std::size_t total)
{
    // One round of these sizes is 8499 frames. Both mixers must be pulled with the same total, so
    // that their pieces match as well.
    std::size_t const sizes[] = {997, 1024, 4096, 1, 333, 2048};
    std::vector<float> all;
    std::vector<float> piece;
    for (std::size_t i = 0; all.size() < total * mix_channels; ++i) {
        // The last piece is cut to end exactly at total: for 4000 frames the pieces are 997, 1024
        // and 1979. The vector counts samples and total counts frames, hence the division.
        std::size_t n = std::min(sizes[i % std::size(sizes)], total - all.size() / mix_channels);
        piece.resize(n * mix_channels);
        m.mix(piece.data(), n);
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

} // namespace

TEST(StreamedClip, TheRoomMusicLoopsWithTheSamplesOfItsWholeDecodeAcrossTheSeam)
{
    std::string const file = std::string(REEF_SOUNDS_DIR) + "/table_music_1.ogg";
    auto const bytes = file_bytes("table_music_1.ogg");
    std::string error;
    // The keeping is forced here, since by default this clip would be streamed and there would be
    // no samples to compare with.
    auto decoded = decode_clip(bytes, "music", error, ClipKeeping::decoded);
    ASSERT_TRUE(decoded) << error;
    // Converted piece by piece, as one conversion of the whole would.
    EXPECT_EQ(decoded->samples, converted_in_one_piece(file));

    auto streamed = decode_clip(bytes, "music", error);
    ASSERT_TRUE(streamed) << error;
    ASSERT_TRUE(streamed->is_streamed());
    EXPECT_TRUE(streamed->samples.empty());
    EXPECT_EQ(streamed->encoded->size(), bytes.size());

    std::size_t const length = decoded->frames();
    Mixer from_samples, from_stream;
    from_samples.play(decoded, Looping::loop);
    auto voice = from_stream.play(streamed, Looping::loop);
    // Two and a half lengths cross the seam twice, so a rewind that works only the first time is
    // caught too.
    std::size_t const total = length * 2 + length / 2;
    auto const expected = pull_unevenly(from_samples, total);
    auto const heard = pull_unevenly(from_stream, total);
    ASSERT_EQ(heard.size(), expected.size());
    std::size_t first_difference = heard.size();
    // Stops at the first difference; an index still equal to heard.size() means that none was
    // found. Floats are compared exactly, because both voices should mix the same 16-bit samples.
    for (std::size_t i = 0; i < heard.size() && first_difference == heard.size(); ++i)
        if (heard[i] != expected[i])
            first_difference = i;
    EXPECT_EQ(first_difference, heard.size()) << "frame " << first_difference / mix_channels << " of a loop of "
                                              << length;
    EXPECT_TRUE(from_stream.is_playing(voice));

    // Once through: ends after its last frame, reported once.
    Mixer once;
    auto id = once.play(streamed, Looping::once);
    // The 100 frames past the end make the voice finish inside the pull, and they must come out as
    // pure silence.
    auto const through = pull_unevenly(once, length + 100);
    EXPECT_EQ(once.take_ended(), std::vector<VoiceId>{id});
    EXPECT_TRUE(std::equal(through.begin(), through.begin() + static_cast<long>(length * mix_channels),
                           expected.begin()));
    for (std::size_t i = length * mix_channels; i < through.size(); ++i)
        ASSERT_EQ(through[i], 0.0f) << i;
}

TEST(StreamedClip, OnlyALongClipWhoseFileIsMuchSmallerIsStreamed)
{
    // At about 192 KB of samples a second, the limit of 1 MiB lies near 5.5 seconds: 4 seconds
    // take some 770 KB and stay decoded, 17 seconds take 3.3 MB and may be streamed.
    struct Case {
        char const* file;
        bool streamed;
    } const cases[] = {
        {"table_music_2.ogg", true},   // 17 s of OGG
        {"music_loop.ogg", false},     // 4 s: under a megabyte decoded
        {"table_jackpot.wav", false},  // a WAV is as large as its samples
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        std::string error;
        auto clip = decode_clip(file_bytes(c.file), c.file, error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->is_streamed(), c.streamed);
        EXPECT_EQ(clip->samples.empty(), c.streamed);
        EXPECT_TRUE(clip->is_playable());
    }
}

TEST(StreamedClip, AStreamThatBreaksOffEndsOrLoopsOnWhatItHolds)
{
    auto const whole = file_bytes("table_music_3.ogg");
    std::string error;
    auto full = decode_clip(whole, "full", error, ClipKeeping::decoded);
    ASSERT_TRUE(full) << error;

    // Cut at a third: loops on the part it holds, starting over each time.
    auto cut = std::make_shared<SoundClip>();
    cut->encoded = std::make_shared<std::vector<std::uint8_t> const>(whole.begin(), whole.begin() + whole.size() / 3);
    Mixer m;
    auto voice = m.play(cut, Looping::loop);
    ASSERT_NE(voice, 0u);
    // One full length takes the cut stream through its part about three times.
    auto const heard = pull_unevenly(m, full->frames());
    EXPECT_TRUE(m.is_playing(voice));
    std::size_t audible = 0;
    for (float s : heard)
        audible += std::fabs(s) > 0.01f;
    // A voice that fell silent at the cut would leave only about a third of the samples audible,
    // so more than half proves that it started over.
    EXPECT_GT(audible, heard.size() / 2) << "it goes on past the cut";

    // A header with nothing behind it: the looping voice ends, it does not spin.
    auto const wav = file_bytes("click.wav");
    auto empty = std::make_shared<SoundClip>();
    empty->encoded = std::make_shared<std::vector<std::uint8_t> const>(wav.begin(), wav.begin() + 44);
    Mixer n;
    auto hollow = n.play(empty, Looping::loop);
    // The header alone is enough for play to give a voice. That there are no frames shows only
    // once the mixer pulls, and there the loop has to give up.
    ASSERT_NE(hollow, 0u);
    pull_unevenly(n, 4000);
    EXPECT_EQ(n.take_ended(), std::vector<VoiceId>{hollow});

    // Bytes that are no sound file are not played at all.
    auto garbage = std::make_shared<SoundClip>();
    garbage->encoded = std::make_shared<std::vector<std::uint8_t> const>(100, std::uint8_t{7});
    EXPECT_EQ(n.play(garbage, Looping::loop), 0u);
}

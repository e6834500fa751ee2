#pragma once
// A clip at the mixer's rate and channels (mix_format.hpp), shared read-only
// between the main thread and the mixing thread. A short clip is decoded once
// and kept as interleaved 16-bit samples (half the memory of float, and 96 dB
// below full scale is past what a phone's speaker or ear tells). A long clip
// whose file is much smaller than its samples (music in OGG Vorbis) keeps the
// file's bytes instead, and each voice playing it decodes it as it goes
// (ClipDecoder): a 17-second loop is 180 KB of file against 3.3 MB of
// samples, and no whole decode ever sits in memory.
// Decoding reads WAV, OGG Vorbis and the other formats the decoder library
// knows, at any rate and with one or two channels. Both kinds convert through
// the same decoder, so a streamed clip plays exactly the samples its decoded
// form would hold.
#include "engine/audio/resampler.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace reef {

struct SoundClip {
    std::string name;
    static constexpr float sample_scale = 1.0f / 32768; // a sample as a float
    std::vector<std::int16_t> samples;                  // mix_channels per frame; empty for a streamed clip
    // A streamed clip: the file it is decoded from while it plays.
    std::shared_ptr<std::vector<std::uint8_t> const> encoded;
    std::size_t frames() const; // of the decoded samples (0 when streamed)
    bool is_streamed() const { return encoded != nullptr; }
    bool is_playable() const { return frames() > 0 || is_streamed(); }
    // Replaces the samples with these, rounded and kept within full scale.
    void set_samples(std::span<float const> floats);
};

// Longer sources are refused (a minute of mixed clip is 11.5 MB decoded; a
// streamed one ends there).
constexpr double max_clip_seconds = 60;
// A clip is streamed when its samples would take more than this and its file
// at most a quarter of them (a WAV file is as large as its samples: kept
// decoded).
constexpr std::size_t stream_from_bytes = std::size_t{1} << 20;

// How a clip is kept: decoded, or by the rule above.
enum class ClipKeeping { decoded, streamed_when_long };

// Null with a reason in `error` when the file is missing, not a sound file,
// empty, too long or cannot be converted.
std::shared_ptr<SoundClip> decode_clip(std::filesystem::path const& file, std::string& error,
                                       ClipKeeping keeping = ClipKeeping::streamed_when_long);
// The same from a file's bytes in memory (a clip out of an asset bundle).
std::shared_ptr<SoundClip> decode_clip(std::span<std::uint8_t const> bytes, std::string name, std::string& error,
                                       ClipKeeping keeping = ClipKeeping::streamed_when_long);

// Decodes an encoded clip piece by piece into the mix format, with buffers of
// a few thousand frames whatever the clip's length. One per voice; used by
// one thread at a time.
class ClipDecoder {
public:
    // Null with the reason when the bytes are no sound file of 1 or 2
    // channels at a rate from 1 to 192 kHz. The decoder shares the bytes.
    static std::unique_ptr<ClipDecoder> open(std::shared_ptr<std::vector<std::uint8_t> const> bytes,
                                             std::string& error);
    // The same over bytes that the caller keeps alive past the decoder.
    static std::unique_ptr<ClipDecoder> open(std::span<std::uint8_t const> bytes, std::string& error);
    ~ClipDecoder();
    ClipDecoder(ClipDecoder const&) = delete;
    ClipDecoder& operator=(ClipDecoder const&) = delete;

    // Writes up to `frames` frames (mix_channels samples each); fewer only at
    // the clip's end, after which it gives 0 until rewound.
    std::size_t read(std::int16_t* out, std::size_t frames);
    // Back to the first frame; false (and ended for good) when the bytes can
    // no longer be opened.
    bool rewind();
    // The source went past max_clip_seconds (it ended there).
    bool too_long() const { return m_too_long; }
    // The decoder library's complaint when the source broke off, else empty.
    std::string const& source_error() const { return m_source_error; }
    int source_channels() const { return m_channels; }
    int source_rate() const { return m_rate; }
    // The source's length as its header tells it: enough to refuse a long
    // one and to choose how to keep it, never to size a buffer.
    long long header_frames() const { return m_header_frames; }

private:
    struct Reader;
    ClipDecoder() = default;
    bool start(std::string& error);
    void close();

    void pull_source();

    std::shared_ptr<std::vector<std::uint8_t> const> m_keep;
    std::span<std::uint8_t const> m_bytes;
    std::unique_ptr<Reader> m_reader;
    void* m_file = nullptr; // SNDFILE
    std::unique_ptr<Resampler> m_resampler;
    std::vector<float> m_block;
    int m_channels = 0;
    int m_rate = 0;
    long long m_header_frames = 0;
    bool m_source_ended = false;
    bool m_too_long = false;
    std::string m_source_error;
};

} // namespace reef

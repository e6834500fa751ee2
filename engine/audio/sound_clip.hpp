#pragma once
// A decoded clip at the mixer's rate and channels (mix_format.hpp), kept as
// interleaved 16-bit samples (half the memory of float, and 96 dB below full
// scale is past what a phone's speaker or ear tells), shared read-only
// between the main thread and the mixing thread.
// Decoding reads WAV, OGG Vorbis and the other formats the decoder library
// knows, at any rate and with one or two channels, and converts them once.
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
    std::vector<std::int16_t> samples;                  // mix_channels per frame
    std::size_t frames() const;
    // Replaces the samples with these, rounded and kept within full scale.
    void set_samples(std::span<float const> floats);
};

// Longer sources are refused rather than decoded whole into memory (a
// minute of mixed clip is 11.5 MB).
constexpr double max_clip_seconds = 60;

// Null with a reason in `error` when the file is missing, not a sound file,
// empty, too long or cannot be converted.
std::shared_ptr<SoundClip> decode_clip(std::filesystem::path const& file, std::string& error);
// The same from a file's bytes in memory (a clip out of an asset bundle).
std::shared_ptr<SoundClip> decode_clip(std::span<std::uint8_t const> bytes, std::string name, std::string& error);

} // namespace reef

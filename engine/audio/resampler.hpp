#pragma once
// Converts 1- or 2-channel float frames at any rate into the mix format
// (mix_format.hpp) as 16-bit samples, fed and drained in pieces of any size.
// Output frame j is the source at time j * source_rate / mix_rate, read with a
// windowed sinc whose phase comes from whole-number counters: how the source
// is cut into pieces never changes a sample, so a clip decoded whole and the
// same clip streamed a block at a time hold the same samples. Before the
// first source frame and after the last (once finished) the source is
// silence. One thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace reef {

class Resampler {
public:
    // source_rate from 1 to 192 kHz (a higher one is read as if it were
    // 192 kHz for its filter), source_channels 1 or 2.
    Resampler(int source_rate, int source_channels);

    // Appends source frames (source_channels floats each).
    void put(float const* frames, std::size_t count);
    // No more source: what is left is read against silence.
    void finish();
    // Writes up to `count` output frames; fewer when more source is needed,
    // or, once finished, at the output's end (round(source frames * mix_rate /
    // source_rate) frames in all).
    std::size_t take(std::int16_t* out, std::size_t count);

    long long source_frames() const { return m_put; }

private:
    float source(long long frame, int channel) const;
    // The weights of the 2 * m_half_width source frames around a read point
    // `phase` / m_up past a source frame, summing to 1.
    void weights(long long phase, float* row) const;

    int m_channels;
    long long m_up;       // output frames per m_down source frames (the rates' ratio, reduced)
    long long m_down;
    double m_cutoff;      // of the source's band, below 1 when the rate falls
    int m_half_width;     // source frames on each side of the read point
    std::vector<float> m_rows;    // the weights of every phase, when there are few phases
    std::vector<float> m_row;     // else those of the frame being made
    std::vector<float> m_pending; // source frames from m_first on
    long long m_first = 0;
    long long m_put = 0;
    long long m_out = 0;
    bool m_finished = false;
};

} // namespace reef

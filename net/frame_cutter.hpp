#pragma once
// Cuts a received byte stream into frames: each payload ends at the first
// "|end|" after the previous frame. Append the bytes of each read, then take
// frames with next() until it answers nothing; the views it gives stay valid
// until the next append() or reset(). Bytes after the last marker wait for
// the next read. One owner, one thread at a time.
//
// Linear in the bytes received: a scan resumes where the last one stopped
// (four bytes back, for a marker split across reads), and the unread tail is
// moved to the front at most once per append(), not once per frame. A large
// frame arriving over many reads is not moved: its block grows in place.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace reef {

class FrameCutter {
public:
    static constexpr std::string_view marker = "|end|";
    // The largest payload a peer may send. Far above any real frame; a peer
    // that sends more without a marker is ended rather than let the buffer
    // take the phone's memory.
    static constexpr std::size_t max_frame = std::size_t(16) << 20;

    void append(void const* data, std::size_t size);
    void append(std::string_view bytes) { append(bytes.data(), bytes.size()); }

    // The next complete payload (without its marker), or nothing.
    std::optional<std::string_view> next();

    // Bytes received and not yet cut into a frame.
    std::string_view pending() const { return {m_buf.get() + m_begin, m_end - m_begin}; }

    // True when the frame being received is longer than max_frame. Ask after
    // next() answered nothing; four pending bytes past max_frame may still be
    // the start of the marker, so they do not count yet.
    bool over_cap() const { return m_end - m_begin > max_frame + marker.size() - 1; }

    // Bytes next() has searched so far, for tests of the work done per byte.
    std::size_t scanned() const { return m_scanned; }

    // Drops every pending byte, e.g. those of an earlier connection.
    void reset() { m_begin = m_end = m_scan = m_origin = 0; }

private:
    // Moves the pending bytes to a fresh spot (growing the buffer if asked)
    // such that the next copy from src does not alias it; see frame_cutter.cpp.
    void relocate(std::size_t need, char const* src);

    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    using Block = std::unique_ptr<char, Free>; // malloc'd, so that it can grow in place
    Block m_buf;
    std::size_t m_capacity = 0;
    std::size_t m_begin = 0;  // first pending byte
    std::size_t m_end = 0;    // one past the last byte received
    std::size_t m_scan = 0;   // no marker starts in [m_begin, m_scan)
    std::size_t m_origin = 0; // m_begin right after the last move
    std::size_t m_scanned = 0;
};

} // namespace reef

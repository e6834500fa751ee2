#include "net/frame_cutter.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace reef {
namespace {

// glibc copies blocks of this size with `rep movsb`, which slows down about
// twentyfold when the destination sits 1 to 31 bytes past the source modulo
// 4096 (two heap buffers allocated back to back land 16 apart). Placing the
// pending bytes so that the copy from the read buffer lands half a page away
// keeps every append on the fast path.
constexpr std::size_t page = 4096;
constexpr std::size_t preferred_distance = page / 2;

std::size_t page_distance(char const* dst, char const* src)
{
    return (reinterpret_cast<std::uintptr_t>(dst) - reinterpret_cast<std::uintptr_t>(src)) & (page - 1);
}

bool aliases(char const* dst, char const* src)
{
    std::size_t const d = page_distance(dst, src);
    return d != 0 && d < 64;
}

} // namespace

void FrameCutter::relocate(std::size_t need, char const* src)
{
    std::size_t const pending = m_end - m_begin;
    char* base = m_buf.get();
    Block fresh;
    if (pending + need + page > m_capacity) {
        // Room for a whole capped frame and one read: never more is needed.
        std::size_t const capped_room = max_frame + marker.size() + 64 * 1024 + page;
        std::size_t capacity = std::max({m_capacity * 2, pending + need + page, std::size_t(64 * 1024)});
        if (m_begin == m_origin && pending >= 64 * 1024) {
            // One large frame arriving over many reads: take the capped room
            // at once, so that the frame is not copied again at every
            // doubling (for a 4 MiB frame that was twice its size copied and
            // four times its size of new memory touched). Only the pages the
            // frame reaches are ever touched; realloc may even extend the
            // block where it lies.
            capacity = std::max(capped_room, pending + need + page);
            void* grown = std::realloc(m_buf.get(), capacity);
            if (!grown)
                throw std::bad_alloc();
            (void)m_buf.release();
            m_buf.reset(static_cast<char*>(grown));
            m_capacity = capacity;
            m_origin = m_begin;
            // The page offset survives unless the block was copied.
            if (!aliases(m_buf.get() + m_end, src))
                return;
            base = m_buf.get();
        } else {
            // Past half the cap, take the capped room at once: doubling again
            // would copy a near-cap frame into a buffer twice its size, and
            // hold both while copying.
            if (capacity > max_frame / 2)
                capacity = std::max(capacity, capped_room);
            fresh.reset(static_cast<char*>(std::malloc(capacity)));
            if (!fresh)
                throw std::bad_alloc();
            m_capacity = capacity;
            base = fresh.get();
        }
    }
    // Start so that base + start + pending is preferred_distance past src.
    std::size_t const start = (preferred_distance - page_distance(base + pending, src)) & (page - 1);
    if (pending != 0)
        std::memmove(base + start, m_buf.get() + m_begin, pending);
    if (fresh)
        m_buf = std::move(fresh);
    m_scan = start + (m_scan - m_begin);
    m_begin = m_origin = start;
    m_end = start + pending;
}

void FrameCutter::append(void const* data, std::size_t size)
{
    if (size == 0)
        return;
    auto const* src = static_cast<char const*>(data);
    // Pending bytes are moved when frames were cut in front of them (they are
    // then less than one read), when the buffer is full, or when the copy
    // would alias and moving them is cheap. A large frame arriving over many
    // reads therefore stays where it is.
    bool const cut_since_move = m_begin != m_origin;
    bool const full = m_end + size > m_capacity;
    bool const cheap_fix = m_end - m_begin < 64 * 1024 && aliases(m_buf.get() + m_end, src);
    if (cut_since_move || full || cheap_fix)
        relocate(size, src);
    std::memcpy(m_buf.get() + m_end, src, size);
    m_end += size;
}

std::optional<std::string_view> FrameCutter::next()
{
    std::string_view const rest(m_buf.get() + m_scan, m_end - m_scan);
    auto const at = rest.find(marker);
    m_scanned += at == std::string_view::npos ? rest.size() : at + marker.size();
    if (at == std::string_view::npos) {
        // A marker may begin in the last four bytes; look there again later.
        m_scan = std::max(m_begin, m_end >= marker.size() - 1 ? m_end - (marker.size() - 1) : 0);
        return std::nullopt;
    }
    std::string_view const payload(m_buf.get() + m_begin, m_scan + at - m_begin);
    m_begin = m_scan + at + marker.size();
    m_scan = m_begin;
    return payload;
}

} // namespace reef

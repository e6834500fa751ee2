/*
 * Keeps copies of texture pixels in a map by serial, under a byte cap. A lookup either finds an
 * entry and stamps it with the frame, or checks the texture, frees room and copies the pixels
 * under a lock. An entry with a null sprite records a texture that failed, costs no bytes and
 * lasts until drop_unused removes it.
 */
#include "engine/render/sampled_sprites.hpp"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace reef {

// Spares entries stamped with this frame, so pointers already handed out in it survive, but room
// may not be found.
bool SampledSprites::make_room(std::size_t bytes, unsigned long long frame)
{
    if (m_bytes + bytes <= m_cap)
        return true;
    std::vector<std::pair<unsigned long long, unsigned long long>> old; // (used, serial)
    for (auto const& [serial, entry] : m_entries)
        if (entry.sprite && entry.used != frame)
            old.emplace_back(entry.used, serial);
    // Pairs sort by frame, then serial: (5, 9) goes before (7, 3).
    std::sort(old.begin(), old.end());
    for (auto const& [used, serial] : old) {
        if (m_bytes + bytes <= m_cap)
            break;
        auto it = m_entries.find(serial);
        m_bytes -= it->second.sprite->bytes();
        m_entries.erase(it);
    }
    return m_bytes + bytes <= m_cap;
}

SampledSprite const* SampledSprites::get(SDL_Texture* texture, unsigned long long serial, unsigned long long frame)
{
    if (!texture || serial == 0)
        return nullptr;
    if (auto it = m_entries.find(serial); it != m_entries.end()) {
        it->second.used = frame;
        return it->second.sprite.get();
    }
    int w = 0, h = 0, access = 0;
    Uint32 format = 0;
    if (SDL_QueryTexture(texture, &format, &access, &w, &h) != 0 || format != SDL_PIXELFORMAT_ARGB8888 ||
        access != SDL_TEXTUREACCESS_STREAMING || w > SampledSprite::max_side || h > SampledSprite::max_side) {
        m_entries[serial] = Entry{nullptr, frame};
        return nullptr;
    }
    // Counted before copying, with two extra pixels each way: 62 x 30 gives 64 * 32 * 4 = 8192
    // bytes.
    std::size_t const bytes = static_cast<std::size_t>(w + 2) * static_cast<std::size_t>(h + 2) * 4;
    if (!make_room(bytes, frame)) {
        // No entry is stored, so a later call tries again.
        ++m_refused;
        return nullptr;
    }
    // Locking a streaming texture of the software renderer hands out its own
    // pixels; they are only read here.
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) {
        m_entries[serial] = Entry{nullptr, frame};
        return nullptr;
    }
    // Built before the unlock, since pixels is only valid while locked.
    auto sprite = std::make_unique<SampledSprite>(static_cast<std::uint32_t const*>(pixels), w, h, pitch);
    SDL_UnlockTexture(texture);
    if (sprite->empty()) {
        m_entries[serial] = Entry{nullptr, frame};
        return nullptr;
    }
    // Must come before the move below, which empties sprite.
    m_bytes += sprite->bytes();
    ++m_made;
    return (m_entries[serial] = Entry{std::move(sprite), frame}).sprite.get();
}

void SampledSprites::drop_unused(unsigned long long frame)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->second.used != frame) {
            if (it->second.sprite)
                m_bytes -= it->second.sprite->bytes();
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace reef

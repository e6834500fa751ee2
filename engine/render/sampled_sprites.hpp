#pragma once
// The renderer's premultiplied copies of the world sprites it samples
// (turned_draw.hpp), one per texture, made from the texture's own pixels the
// first time it is drawn and kept while it is drawn. Bounded by bytes: past
// the cap the copies not drawn in the current frame go first, least recently
// drawn first, and a sprite that still finds no room answers null (the
// renderer then turns it with SDL). A texture that cannot be read (not
// streaming) is remembered as such and never asked again. Textures are never
// changed once made (texture_cache.hpp), so a serial names its pixels for
// good. Main thread, with the renderer.
#include "engine/render/turned_draw.hpp"

#include <cstddef>
#include <memory>
#include <unordered_map>

struct SDL_Texture;

namespace reef {

class SampledSprites {
public:
    // A busy table keeps about 4 MB (every species' frames, bullets, nets,
    // coins); the cap leaves room for a scene of larger sprites.
    static constexpr std::size_t default_cap_bytes = std::size_t{24} << 20;

    explicit SampledSprites(std::size_t cap_bytes = default_cap_bytes) : m_cap(cap_bytes) {}

    // The copy of texture (serial as texture_serial gives it), marked drawn
    // in frame; null when it cannot be read or has no room.
    SampledSprite const* get(SDL_Texture* texture, unsigned long long serial, unsigned long long frame);
    // Frees the copies not drawn in this frame.
    void drop_unused(unsigned long long frame);
    std::size_t bytes() const { return m_bytes; }
    std::size_t size() const { return m_entries.size(); }
    std::size_t cap_bytes() const { return m_cap; }
    // Copies made, and asks answered null for want of room, since it was made.
    unsigned long long made() const { return m_made; }
    unsigned long long refused() const { return m_refused; }

private:
    struct Entry {
        std::unique_ptr<SampledSprite> sprite; // null: the texture cannot be read
        unsigned long long used = 0;
    };
    bool make_room(std::size_t bytes, unsigned long long frame);

    std::size_t m_cap;
    std::size_t m_bytes = 0;
    unsigned long long m_made = 0, m_refused = 0;
    std::unordered_map<unsigned long long, Entry> m_entries;
};

} // namespace reef

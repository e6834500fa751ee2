/*
 * Makes and keeps textures that hold a part of another texture stretched to a given size. A lookup
 * by serial, part and size stamps a found copy with the frame; otherwise the source is checked,
 * old copies make way and the stretch runs between the two locked textures. m_bytes grows only
 * when a copy is stored and shrinks with each one dropped.
 */
#include "engine/render/scaled_copies.hpp"

#include <SDL.h>

#include <algorithm>
#include <functional>

namespace reef {

std::size_t ScaledCopies::KeyHash::operator()(Key const& k) const
{
    std::size_t h = std::hash<unsigned long long>{}(k.serial);
    for (int const v : {k.part[0], k.part[1], k.part[2], k.part[3], k.width, k.height})
        h = h * 1000003u ^ std::hash<int>{}(v);
    return h;
}

// The cache keeps ownership of the result, and a later call may destroy it to make room, so draw
// it before asking for another.
SDL_Texture* ScaledCopies::get(SDL_Texture* texture, unsigned long long serial, int const part[4], int width,
                               int height, unsigned long long frame)
{
    Key const key{serial, {part[0], part[1], part[2], part[3]}, width, height};
    if (auto it = m_copies.find(key); it != m_copies.end()) {
        it->second.used = frame;
        return it->second.texture;
    }
    std::size_t const bytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // max_bytes / 4 is 4 MiB: 1024 x 1024 just fits, 1025 x 1024 gets null.
    if (serial == 0 || width <= 0 || height <= 0 || bytes > max_bytes / 4)
        return nullptr;
    // SDL stretches linearly for every mode but nearest.
    SDL_ScaleMode scale = SDL_ScaleModeNearest;
    Uint32 format = 0;
    int w = 0, h = 0;
    if (SDL_GetTextureScaleMode(texture, &scale) != 0 || scale == SDL_ScaleModeNearest ||
        SDL_QueryTexture(texture, &format, nullptr, &w, &h) != 0 || format != SDL_PIXELFORMAT_ARGB8888)
        return nullptr;
    make_room(bytes);
    SDL_Texture* made =
        SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width, height);
    void* from = nullptr;
    void* to = nullptr;
    int from_pitch = 0, to_pitch = 0;
    // Only streaming textures can be locked, so any other source ends in null.
    bool ok = made && SDL_LockTexture(texture, nullptr, &from, &from_pitch) == 0;
    if (ok) {
        ok = SDL_LockTexture(made, nullptr, &to, &to_pitch) == 0;
        if (ok) {
            // Views of the two textures' own pixels, as SDL's scaled copy sees them.
            SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(from, w, h, 32, from_pitch, SDL_PIXELFORMAT_ARGB8888);
            SDL_Surface* dst =
                SDL_CreateRGBSurfaceWithFormatFrom(to, width, height, 32, to_pitch, SDL_PIXELFORMAT_ARGB8888);
            SDL_Rect const rect{part[0], part[1], part[2], part[3]};
            ok = src && dst && SDL_SoftStretchLinear(src, &rect, dst, nullptr) == 0;
            // The surfaces only borrow the pixels, so freeing them leaves both textures intact;
            // null is accepted.
            SDL_FreeSurface(src);
            SDL_FreeSurface(dst);
            SDL_UnlockTexture(made);
        }
        SDL_UnlockTexture(texture);
    }
    SDL_BlendMode mode = SDL_BLENDMODE_BLEND;
    if (ok && SDL_GetTextureBlendMode(texture, &mode) == 0 && SDL_SetTextureBlendMode(made, mode) == 0) {
        m_copies.emplace(key, Copy{made, bytes, frame});
        m_bytes += bytes;
        return made;
    }
    if (made)
        SDL_DestroyTexture(made);
    return nullptr;
}

void ScaledCopies::make_room(std::size_t bytes)
{
    // With 14 MiB held and 3 asked, dropping an oldest copy of 2 MiB leaves 12 + 3 = 15, within
    // 16.
    while (!m_copies.empty() && m_bytes + bytes > max_bytes) {
        auto oldest = std::min_element(m_copies.begin(), m_copies.end(),
                                       [](auto const& a, auto const& b) { return a.second.used < b.second.used; });
        SDL_DestroyTexture(oldest->second.texture);
        m_bytes -= oldest->second.bytes;
        m_copies.erase(oldest);
    }
}

void ScaledCopies::drop_unused(unsigned long long since)
{
    for (auto it = m_copies.begin(); it != m_copies.end();) {
        // For since = 100, a copy used at 99 goes and one used at 100 stays.
        if (it->second.used < since) {
            SDL_DestroyTexture(it->second.texture);
            m_bytes -= it->second.bytes;
            it = m_copies.erase(it);
        } else {
            ++it;
        }
    }
}

// The largest value makes each smaller stamp count as old. Run this before the renderer is
// destroyed, because SDL frees a renderer's textures with it.
void ScaledCopies::clear() { drop_unused(~0ull); }

} // namespace reef

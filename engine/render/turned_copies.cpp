/*
 * Keeps ready-turned sprites as render-target textures. A request becomes a key: a hit only marks
 * the copy as used in this frame, while a miss frees older copies, renders the source once into a
 * new texture and stores it. The map owns the entries and their textures, the list holds the same
 * keys in order of use, and each entry points at its list node, so the two must change together
 * along with the byte total.
 */
#include "engine/render/turned_copies.hpp"

#include <SDL.h>

#include <cmath>
#include <functional>

namespace reef {
namespace {

// Serials of copies live above those of the texture cache.
constexpr unsigned long long serial_base = 1ull << 62;

int step_of(double degrees)
{
    double const per = 360.0 / TurnedCopies::steps;
    // Rounding can land on a full turn, and the remainder of a negative angle is negative, so both
    // are folded back: 359° gives 128 and then 0, -90° gives -32 and then 96.
    long long const s = std::llround(degrees / per) % TurnedCopies::steps;
    return static_cast<int>(s < 0 ? s + TurnedCopies::steps : s);
}

// The side of a box that holds a w × h picture turned any way it is here,
// of the same parity as the picture's side so it sits centred exactly.
int held_side(int side, double turned_extent)
{
    // Growing by the same whole number on both sides keeps the parity. A side of 100 with an
    // extent of 141.4 grows by 21 + 1 to 144; an extent shorter than the side leaves the side as
    // it is.
    int const grow = static_cast<int>(std::ceil((turned_extent - side) / 2)) + 1;
    return side + 2 * std::max(grow, 0);
}

} // namespace

std::size_t TurnedCopies::KeyHash::operator()(Key const& k) const
{
    std::size_t h = std::hash<unsigned long long>{}(k.serial);
    for (int v : {k.src[0], k.src[1], k.src[2], k.src[3], k.w, k.h, k.step, k.flip})
        h = h * 1000003u ^ std::hash<int>{}(v);
    return h;
}

double TurnedCopies::rounded_degrees(double degrees) { return step_of(degrees) * (360.0 / steps); }

TurnedCopies::TurnedCopies(SDL_Renderer* renderer, std::size_t cap_bytes) : m_renderer(renderer), m_cap(cap_bytes) {}

TurnedCopies::~TurnedCopies()
{
    for (auto& [key, entry] : m_entries)
        SDL_DestroyTexture(entry.copy.texture);
}

void TurnedCopies::free_entry(std::unordered_map<Key, Entry, KeyHash>::iterator it)
{
    SDL_DestroyTexture(it->second.copy.texture);
    m_bytes -= it->second.bytes;
    // The list node goes first, because its iterator lives in the entry erased next.
    m_order.erase(it->second.order);
    m_entries.erase(it);
}

bool TurnedCopies::make_room(std::size_t bytes, unsigned long long frame)
{
    while (m_bytes + bytes > m_cap && !m_order.empty()) {
        auto it = m_entries.find(m_order.back());
        // The back is the least recently used, so if even that one belongs to this frame, nothing
        // ahead of it can go either.
        if (it->second.used == frame)
            return false; // all that is left is drawn in this frame
        free_entry(it);
    }
    return m_bytes + bytes <= m_cap;
}

TurnedCopies::Copy const* TurnedCopies::get(SDL_Texture* source, unsigned long long serial, SDL_Rect const* src, int w,
                                            int h, double degrees, int flip, unsigned long long frame)
{
    if (!source || serial == 0 || w <= 0 || h <= 0)
        return nullptr;
    Key key{serial, {0, 0, 0, 0}, w, h, step_of(degrees), flip};
    if (src) {
        key.src[0] = src->x;
        key.src[1] = src->y;
        key.src[2] = src->w;
        key.src[3] = src->h;
    }
    if (auto it = m_entries.find(key); it != m_entries.end()) {
        it->second.used = frame;
        // Splicing relinks the node without invalidating the iterator the entry holds.
        m_order.splice(m_order.begin(), m_order, it->second.order);
        return &it->second.copy;
    }
    // The turn comes from the step, not from the caller's angle, so every request with this key
    // gets the same picture.
    double const turn = key.step * (360.0 / steps);
    double const rad = turn * M_PI / 180;
    double const c = std::abs(std::cos(rad)), s = std::abs(std::sin(rad));
    // A 100 × 50 sprite at 90° gets a 100 × 102 box, since width never shrinks below the sprite's
    // own.
    int const bw = held_side(w, w * c + h * s), bh = held_side(h, w * s + h * c);
    std::size_t const bytes = static_cast<std::size_t>(bw) * bh * 4;
    if (!make_room(bytes, frame)) {
        ++m_refused;
        return nullptr;
    }
    SDL_Texture* copy = SDL_CreateTexture(m_renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, bw, bh);
    if (!copy)
        return nullptr;
    // The target and the source's modes are shared with other drawing, so they are saved here and
    // put back after the copy.
    SDL_Texture* const was_target = SDL_GetRenderTarget(m_renderer);
    SDL_BlendMode was_blend = SDL_BLENDMODE_BLEND;
    Uint8 mr = 255, mg = 255, mb = 255, ma = 255;
    SDL_GetTextureBlendMode(source, &was_blend);
    SDL_GetTextureColorMod(source, &mr, &mg, &mb);
    SDL_GetTextureAlphaMod(source, &ma);
    bool ok = SDL_SetRenderTarget(m_renderer, copy) == 0;
    if (ok) {
        SDL_SetRenderDrawBlendMode(m_renderer, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(m_renderer, 0, 0, 0, 0);
        SDL_RenderClear(m_renderer);
        // Straight pixels, unblended and unmodulated: the copy is drawn the
        // way the sprite would have been.
        SDL_SetTextureBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_SetTextureColorMod(source, 255, 255, 255);
        SDL_SetTextureAlphaMod(source, 255);
        SDL_Rect const at{(bw - w) / 2, (bh - h) / 2, w, h};
        ok = SDL_RenderCopyEx(m_renderer, source, src, &at, turn, nullptr, static_cast<SDL_RendererFlip>(flip)) == 0;
        SDL_SetTextureBlendMode(source, was_blend);
        SDL_SetTextureColorMod(source, mr, mg, mb);
        SDL_SetTextureAlphaMod(source, ma);
        SDL_SetRenderTarget(m_renderer, was_target);
    }
    if (!ok) {
        SDL_DestroyTexture(copy);
        return nullptr;
    }
    SDL_SetTextureBlendMode(copy, SDL_BLENDMODE_BLEND);
    m_order.push_front(key);
    Entry entry;
    entry.copy = {copy, serial_base + ++m_serials, bw, bh};
    entry.bytes = bytes;
    entry.used = frame;
    entry.order = m_order.begin();
    m_bytes += bytes;
    ++m_made;
    // Map elements stay put when the table rehashes, so this pointer holds until the entry is
    // freed.
    return &m_entries.emplace(key, entry).first->second.copy;
}

void TurnedCopies::drop_unused(unsigned long long frame)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // Erasing invalidates only the erased iterator, so the next one is taken beforehand.
        auto next = std::next(it);
        if (it->second.used != frame)
            free_entry(it);
        it = next;
    }
}

} // namespace reef

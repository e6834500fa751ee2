#pragma once
// Scaled copies of textures, made once and drawn unscaled: SDL's scaled
// copy stretches the part into a new surface of the drawn size and blends
// that in, for every drawing (a full-screen panel's middle cost a
// millisecond of each full frame). The copy here is that same stretch
// (SDL_SoftStretchLinear into a texture of the drawn size), and drawing it
// unscaled with the drawing's colour, alpha and blending is that same blend,
// so the pixels are SDL's own. Each copy is named by its texture's serial,
// the part and the drawn size; copies not drawn for a while go, and the
// cache keeps under max_bytes, the least recently drawn going first. The
// renderer owns it; main thread.
#include <cstddef>
#include <cstdint>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;

namespace reef {

class ScaledCopies {
public:
    static constexpr std::size_t max_bytes = 16u << 20;

    explicit ScaledCopies(SDL_Renderer* renderer) : m_renderer(renderer) {}
    ~ScaledCopies() { clear(); }
    ScaledCopies(ScaledCopies const&) = delete;
    ScaledCopies& operator=(ScaledCopies const&) = delete;

    // The copy of part (x, y, w, h) of texture (serial) at w × h pixels,
    // made now if it is not there; null where it cannot be made (too
    // large for the cache, or SDL refuses), and the caller copies scaled.
    SDL_Texture* get(SDL_Texture* texture, unsigned long long serial, int const part[4], int width, int height,
                     unsigned long long frame);
    // Drops the copies not drawn since frame `since`.
    void drop_unused(unsigned long long since);
    void clear();
    std::size_t bytes() const { return m_bytes; }
    std::size_t size() const { return m_copies.size(); }

private:
    struct Key {
        unsigned long long serial;
        int part[4];
        int width, height;
        bool operator==(Key const&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(Key const& k) const;
    };
    struct Copy {
        SDL_Texture* texture = nullptr;
        std::size_t bytes = 0;
        unsigned long long used = 0;
    };
    void make_room(std::size_t bytes);

    SDL_Renderer* m_renderer;
    std::unordered_map<Key, Copy, KeyHash> m_copies;
    std::size_t m_bytes = 0;
};

} // namespace reef

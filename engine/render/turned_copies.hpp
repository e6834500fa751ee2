#pragma once
// Turned copies of sprites, one per texture, part, size, flip and angle step,
// made once on first use (SDL's own turn into a texture of their own) and
// then drawn with a plain copy: SDL's software renderer otherwise turns and
// filters the whole sprite again on every draw, which bounds a busy table to
// about 14 frames a second. Angles are rounded to one of `steps` (at most
// 1.4° off: under 2.5 pixels at the edge of a 200-pixel fish). The copies are
// bounded by bytes, the least recently used dropped first; a copy drawn in
// the current frame is never dropped, so past the cap the sprite is turned
// per draw as before (get() answers null). Main thread, with the renderer.
#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

namespace reef {

class TurnedCopies {
public:
    static constexpr int steps = 128;
    // 32 MB: a busy table (150 fish in their swimming frames, 120 bullets)
    // then makes about 40 copies a frame and turns none per draw; 24 MB
    // already turns some per draw, and 64 MB saves only 4 ms more a frame.
    static constexpr std::size_t default_cap_bytes = std::size_t{32} << 20;

    struct Copy {
        SDL_Texture* texture = nullptr;
        unsigned long long serial = 0; // never one of texture_serial()'s
        int w = 0, h = 0;              // centred on the sprite's centre
    };

    TurnedCopies(SDL_Renderer* renderer, std::size_t cap_bytes = default_cap_bytes);
    ~TurnedCopies();
    TurnedCopies(TurnedCopies const&) = delete;
    TurnedCopies& operator=(TurnedCopies const&) = delete;

    // The copy of `source` (serial as texture_serial gives it; src null: the
    // whole texture) scaled to w × h, flipped, turned clockwise by degrees
    // rounded to a step; null when it cannot be made within the cap.
    Copy const* get(SDL_Texture* source, unsigned long long serial, SDL_Rect const* src, int w, int h, double degrees,
                    int flip, unsigned long long frame);
    // Frees the copies not used in this frame.
    void drop_unused(unsigned long long frame);
    std::size_t bytes() const { return m_bytes; }
    std::size_t size() const { return m_entries.size(); }
    std::size_t cap_bytes() const { return m_cap; }
    // Copies made, and asks answered null, since it was made.
    unsigned long long made() const { return m_made; }
    unsigned long long refused() const { return m_refused; }
    static double rounded_degrees(double degrees);

private:
    struct Key {
        unsigned long long serial;
        int src[4];
        int w, h, step, flip;
        bool operator==(Key const&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(Key const& k) const;
    };
    struct Entry {
        Copy copy;
        std::size_t bytes = 0;
        unsigned long long used = 0;
        std::list<Key>::iterator order;
    };
    void free_entry(std::unordered_map<Key, Entry, KeyHash>::iterator it);
    bool make_room(std::size_t bytes, unsigned long long frame);

    SDL_Renderer* m_renderer;
    std::size_t m_cap;
    std::size_t m_bytes = 0;
    unsigned long long m_serials = 0;
    unsigned long long m_made = 0, m_refused = 0;
    std::unordered_map<Key, Entry, KeyHash> m_entries;
    std::list<Key> m_order; // most recently used first
};

} // namespace reef

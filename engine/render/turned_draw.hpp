#pragma once
// Drawing a sprite turned, scaled, flipped and colour-modulated straight into
// a 32-bit frame (SDL's ARGB8888), blended over what is there. Each frame
// pixel in the turned sprite's box is mapped back to the sprite and sampled
// bilinearly, row by row over the span where the sample reaches the sprite,
// so the corners of the box cost nothing. A pixel's value depends only on
// where it is, never on the clip: drawing clipped to any rectangle gives the
// pixels of the whole drawing inside it, which the renderer's partial redraw
// relies on. The sprite is read from a premultiplied copy with one
// transparent texel around it, so the inner loop has no bounds checks.
// Pure functions on memory the caller owns; any thread.
#include "engine/platform/frame_view.hpp"

#include <cstdint>
#include <vector>

namespace reef {

class SampledSprite {
public:
    // Sides beyond this are not sampled (the renderer turns them with SDL).
    static constexpr int max_side = 8192;

    // From straight-alpha 0xAARRGGBB pixels, rows pitch bytes apart; empty
    // for a side outside 1..max_side.
    SampledSprite(std::uint32_t const* pixels, int width, int height, int pitch);
    bool empty() const { return m_texels.empty(); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_width + 2; }
    // Texel (0, 0); the transparent border lies at -1 and at width/height.
    std::uint32_t const* origin() const { return m_texels.data() + stride() + 1; }
    std::size_t bytes() const { return m_texels.size() * sizeof(std::uint32_t); }

private:
    int m_width = 0, m_height = 0;
    std::vector<std::uint32_t> m_texels;
};

struct TurnedSprite {
    FrameRect dst;           // where the sprite would be drawn unturned, scaled to its size
    double degrees = 0;      // clockwise, about the centre of dst
    bool flip_x = false;     // mirrored within dst before the turn
    bool flip_y = false;
    std::uint8_t r = 255, g = 255, b = 255, a = 255; // multiplied in, as SDL's colour and alpha mods
};

struct FrameTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int pitch = 0; // bytes per row
};

// Which inner loop: `best` is SSE2 where the build has it, `portable` plain
// C++ everywhere; both give the same pixels.
enum class SampleKernel { best, portable };

// The frame pixels draw_turned can change for this drawing (possibly off
// the frame); empty when it cannot draw it.
FrameRect turned_reach(SampledSprite const& sprite, TurnedSprite const& how);
// Blends the drawing into the frame within clip (and the frame). False, with
// nothing drawn, for a drawing it does not take: an empty sprite or dst, or
// a sprite shrunk past 1/1024 on a side.
bool draw_turned(FrameTarget const& frame, FrameRect const& clip, SampledSprite const& sprite,
                 TurnedSprite const& how, SampleKernel kernel = SampleKernel::best);

} // namespace reef

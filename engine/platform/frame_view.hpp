#pragma once
// A view of a drawn frame: 32-bit pixels 0xAARRGGBB in native byte order
// (SDL's ARGB8888), rows pitch bytes apart, origin top-left. The view does not
// own the pixels; they stay valid until the owner draws or presents again.
#include <cstdint>
#include <span>

namespace reef {

struct FrameRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(FrameRect const&) const = default;
};

struct FrameView {
    std::uint32_t const* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes per row
    // What a presenter needs to copy only what changed. serial grows by one
    // with every frame whose pixels differ from the one before (an unchanged
    // frame keeps it); 0 means the owner does not say, so take it all.
    // damage lists the rectangles that frame serial changed against frame
    // serial - 1, disjoint, inside the frame; empty with a serial means the
    // whole frame. A presenter that last showed frame serial - 1 copies the
    // damage, one that showed frame serial copies nothing, any other the
    // whole frame. The span is valid as long as the pixels.
    unsigned long long serial = 0;
    std::span<FrameRect const> damage{};

    bool empty() const { return !pixels || width <= 0 || height <= 0; }
    std::uint32_t at(int x, int y) const
    {
        return reinterpret_cast<std::uint32_t const*>(reinterpret_cast<std::uint8_t const*>(pixels) + y * pitch)[x];
    }
};

} // namespace reef

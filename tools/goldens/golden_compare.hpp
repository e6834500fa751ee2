#pragma once
// The comparison of a screenshot with its golden picture. A pixel differs
// when one of its channels lies more than `channel` outside the range of the
// other picture's 3x3 neighbourhood around it, checked both ways: a glyph
// edge rasterised a little lighter or one pixel over (font hinting and
// antialiasing noise) stays inside that range, while a moved, missing or
// recoloured element, or a glyph drawn as a box, leaves it. The pictures
// match when at most `max_differing` pixels differ. Any thread; no state.
#include "engine/render/png_file.hpp"

#include <filesystem>
#include <string>

namespace reef::goldens {

struct Tolerance {
    int channel = 24;       // of 255, beyond the neighbourhood's range
    int max_differing = 16; // pixels
};

struct Comparison {
    bool same_size = false;
    int differing = 0;
    // The box around the differing pixels (empty when none differ).
    int min_x = 0, min_y = 0, max_x = -1, max_y = -1;
    // The golden, dimmed, with each differing pixel in magenta; the actual
    // picture when the sizes differ.
    RgbImage diff;
    bool matches(Tolerance const& t) const { return same_size && differing <= t.max_differing; }
    std::string describe(Tolerance const& t) const;
};

Comparison compare(RgbImage const& golden, RgbImage const& actual, Tolerance const& t = {});

// A PNG as RGB on a black ground (screenshots have no alpha).
bool try_load_rgb(std::filesystem::path const& path, RgbImage& out, std::string& error);

} // namespace reef::goldens

#include "engine/render/turned_draw.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace reef {
namespace {

// A sprite whose every texel differs, some of them see-through, so a texel
// taken from the wrong place or blended wrongly shows.
std::vector<std::uint32_t> noisy(int w, int h, std::uint32_t seed)
{
    std::vector<std::uint32_t> p(std::size_t(w) * h);
    for (auto& v : p) {
        seed = seed * 1664525u + 1013904223u;
        std::uint32_t const a = (seed >> 24) < 40 ? 0 : (seed >> 24) > 160 ? 255 : seed >> 24;
        v = a << 24 | (seed >> 4 & 0xffffff);
    }
    return p;
}

struct Frame {
    int w, h;
    std::vector<std::uint32_t> px;
    Frame(int w_, int h_) : w(w_), h(h_), px(std::size_t(w_) * h_)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                px[std::size_t(y) * w + x] = 0xff000000u | std::uint32_t(x * 3) << 16 | std::uint32_t(y * 3) << 8 | 90;
    }
    FrameTarget target() { return {px.data(), w, h, w * 4}; }
    std::uint32_t at(int x, int y) const { return px[std::size_t(y) * w + x]; }
};

bool inside(FrameRect const& r, int x, int y) { return x >= r.x && y >= r.y && x < r.x + r.w && y < r.y + r.h; }

struct Case {
    char const* what;
    TurnedSprite how;
};

// Turns, scales (up, down, uneven), flips, modulation, and places half off the frame.
std::vector<Case> const cases = {
    {"unturned at its size", {{20, 25, 17, 11}, 0, false, false}},
    {"unturned, tinted, off the left", {{-5, 25, 17, 11}, 0, false, false, 255, 128, 40, 200}},
    {"33° at its size", {{20, 25, 17, 11}, 33, false, false}},
    {"quarter turn, grown", {{10, 10, 34, 22}, 90, false, false}},
    {"-47°, flipped, shrunk", {{30, 12, 9, 6}, -47, true, false}},
    {"181.3°, both flips, uneven", {{5, 30, 40, 13}, 181.3, true, true}},
    {"flipped only, tinted", {{25, 5, 17, 11}, 0, true, false, 200, 120, 255, 180}},
    {"off the left and top", {{-8, -6, 30, 20}, 12.5, false, true, 255, 255, 255, 128}},
    {"off the right and bottom", {{50, 45, 25, 30}, 250, false, false, 90, 255, 30, 255}},
};

TEST(TurnedDraw, ClippedDrawingsGiveTheWholeDrawingsPixelsAndNothingOutside)
{
    auto const tex = noisy(17, 11, 7);
    SampledSprite const sprite(tex.data(), 17, 11, 17 * 4);
    FrameRect const clips[] = {{0, 0, 64, 56}, {13, 17, 9, 20}, {30, 0, 34, 5}, {0, 40, 64, 16}, {40, 30, 1, 1},
                               {-10, -10, 30, 30}};
    for (auto const& c : cases) {
        Frame whole(64, 56);
        Frame const backdrop = whole;
        ASSERT_TRUE(draw_turned(whole.target(), {0, 0, 64, 56}, sprite, c.how)) << c.what;
        FrameRect const reach = turned_reach(sprite, c.how);
        int changed = 0;
        for (int y = 0; y < 56; ++y)
            for (int x = 0; x < 64; ++x)
                if (whole.at(x, y) != backdrop.at(x, y)) {
                    ++changed;
                    EXPECT_TRUE(inside(reach, x, y)) << c.what << " wrote outside its reach at " << x << "," << y;
                }
        EXPECT_GT(changed, 20) << c.what;
        for (auto const& clip : clips) {
            Frame part(64, 56);
            draw_turned(part.target(), clip, sprite, c.how);
            int wrong = 0;
            for (int y = 0; y < 56; ++y)
                for (int x = 0; x < 64; ++x)
                    wrong += part.at(x, y) != (inside(clip, x, y) ? whole.at(x, y) : backdrop.at(x, y));
            EXPECT_EQ(wrong, 0) << c.what << " clipped to " << clip.x << "," << clip.y << " " << clip.w << "x"
                                << clip.h;
        }
    }
}

TEST(TurnedDraw, BothKernelsGiveTheSamePixels)
{
    auto const tex = noisy(23, 14, 99);
    SampledSprite const sprite(tex.data(), 23, 14, 23 * 4);
    for (auto const& c : cases) {
        Frame a(64, 56), b(64, 56);
        draw_turned(a.target(), {0, 0, 64, 56}, sprite, c.how, SampleKernel::best);
        draw_turned(b.target(), {0, 0, 64, 56}, sprite, c.how, SampleKernel::portable);
        EXPECT_EQ(a.px, b.px) << c.what;
    }
}

// Unturned at its size every pixel takes one texel whole, so the result is
// the blend itself; a half turn and both flips are the same pixels; a
// quarter turn moves each texel to its turned place. A half-pixel or one-texel
// slip in the mapping, or a wrong blend, breaks these exactly.
TEST(TurnedDraw, WholeStepsTakeWholeTexels)
{
    int const w = 7, h = 5;
    auto const tex = noisy(w, h, 3);
    SampledSprite const sprite(tex.data(), w, h, w * 4);
    Frame f(20, 20);
    Frame const back = f;
    draw_turned(f.target(), {0, 0, 20, 20}, sprite, {{5, 6, w, h}, 0, false, false});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint32_t const s = tex[std::size_t(y) * w + x], d = back.at(5 + x, 6 + y), a = s >> 24;
            std::uint32_t want = 0;
            for (int shift : {0, 8, 16, 24}) {
                std::uint32_t const sc = shift == 24 ? a : ((s >> shift & 0xff) * a + 127) / 255;
                std::uint32_t const dc = ((d >> shift & 0xff) * (255 - a) + 127) / 255;
                want |= (sc + dc) << shift;
            }
            EXPECT_EQ(f.at(5 + x, 6 + y), want) << x << "," << y;
        }
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            if (!inside({5, 6, w, h}, x, y)) {
                EXPECT_EQ(f.at(x, y), back.at(x, y)) << x << "," << y;
            }

    Frame half(20, 20), flipped(20, 20);
    draw_turned(half.target(), {0, 0, 20, 20}, sprite, {{5, 6, w, h}, 180, false, false});
    draw_turned(flipped.target(), {0, 0, 20, 20}, sprite, {{5, 6, w, h}, 0, true, true});
    EXPECT_EQ(half.px, flipped.px);
    EXPECT_NE(half.px, f.px);

    // A quarter turn clockwise about the centre of (5, 6, 7, 5), which is
    // (8.5, 8.5): texel (x, y) lands at (10 - y, 5 + x).
    Frame quarter(20, 20), plain(20, 20);
    draw_turned(quarter.target(), {0, 0, 20, 20}, sprite, {{5, 6, w, h}, 90, false, false});
    draw_turned(plain.target(), {0, 0, 20, 20}, sprite, {{5, 6, w, h}, 0, false, false});
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Same blend over a different backdrop pixel: compare the sprite's share alone.
            std::uint32_t const s = tex[std::size_t(y) * w + x];
            if (s >> 24 != 255)
                continue;
            EXPECT_EQ(quarter.at(10 - y, 5 + x), plain.at(5 + x, 6 + y)) << x << "," << y;
        }
}

// A flip mirrors the sprite within its rectangle before the turn, so at any
// angle and scale it draws what the mirrored sprite unflipped draws (within
// a shade: the mirrored mapping rounds its own way).
TEST(TurnedDraw, AFlipDrawsTheMirroredSprite)
{
    int const w = 17, h = 11;
    auto const tex = noisy(w, h, 21);
    std::vector<std::uint32_t> across(tex.size()), down(tex.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            across[std::size_t(y) * w + (w - 1 - x)] = tex[std::size_t(y) * w + x];
            down[std::size_t(h - 1 - y) * w + x] = tex[std::size_t(y) * w + x];
        }
    SampledSprite const sprite(tex.data(), w, h, w * 4), mirrored_x(across.data(), w, h, w * 4),
        mirrored_y(down.data(), w, h, w * 4);
    for (auto const& c : cases) {
        for (bool along_x : {true, false}) {
            TurnedSprite flipped = c.how, plain = c.how;
            flipped.flip_x = along_x;
            flipped.flip_y = !along_x;
            plain.flip_x = plain.flip_y = false;
            Frame a(64, 56), b(64, 56);
            draw_turned(a.target(), {0, 0, 64, 56}, sprite, flipped);
            draw_turned(b.target(), {0, 0, 64, 56}, along_x ? mirrored_x : mirrored_y, plain);
            int off = 0;
            for (std::size_t i = 0; i < a.px.size(); ++i)
                for (int shift : {0, 8, 16, 24})
                    off += std::abs(int(a.px[i] >> shift & 0xff) - int(b.px[i] >> shift & 0xff)) > 2;
            EXPECT_EQ(off, 0) << c.what << (along_x ? " across" : " down");
        }
    }
}

TEST(TurnedDraw, RefusesWhatItCannotTakeAndDrawsNothing)
{
    auto const tex = noisy(4000, 2, 1);
    SampledSprite const big(tex.data(), 4000, 2, 4000 * 4);
    SampledSprite const none(nullptr, 0, 0, 0);
    SampledSprite const too_wide(tex.data(), SampledSprite::max_side + 1, 1, (SampledSprite::max_side + 1) * 4);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(too_wide.empty());
    Frame f(20, 20);
    Frame const back = f;
    EXPECT_FALSE(draw_turned(f.target(), {0, 0, 20, 20}, big, {{5, 5, 3, 2}, 10})); // 4000 texels in 3 pixels
    EXPECT_FALSE(draw_turned(f.target(), {0, 0, 20, 20}, none, {{5, 5, 3, 2}, 10}));
    EXPECT_FALSE(draw_turned(f.target(), {0, 0, 20, 20}, big, {{5, 5, 0, 2}, 10}));
    EXPECT_TRUE(turned_reach(big, {{5, 5, 3, 2}, 10}).w == 0);
    // Far off the frame: taken, and nothing drawn.
    EXPECT_TRUE(draw_turned(f.target(), {0, 0, 20, 20}, big, {{100000, -70000, 4000, 2}, 45}));
    EXPECT_EQ(f.px, back.px);
}

} // namespace
} // namespace reef

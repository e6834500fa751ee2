#include "engine/render/renderer.hpp"

#include "engine/render/png_file.hpp"

#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "engine/render/screen_capture.hpp"
#include "engine/render/texture_cache.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/engine.hpp"

#include <SDL.h>
#include <png.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>

namespace reef {
namespace {

struct Rgb {
    int r, g, b;
};

// Splits an ARGB pixel into its colour bytes and ignores the alpha. The shift binds tighter than
// the mask, so p >> 16 & 0xff is the red byte: 0xffff8001 gives 255, 128, 1.
Rgb pixel(Renderer const& r, int x, int y)
{
    std::uint32_t p = r.frame().at(x, y);
    return {int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
}

// The tolerance takes up the rounding of blending and scaling; with 2, a wanted 128 accepts 126 to
// 130.
void expect_near(Rgb got, Rgb want, int tolerance = 2)
{
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
}

PixelImage solid(int w, int h, std::uint32_t argb)
{
    return {w, h, std::vector<std::uint32_t>(std::size_t(w) * h, argb)};
}

// A small screen with a renderer in the render stage and the engine log seen.
class RenderTest : public ::testing::Test {
protected:
    RenderTest() : m_dir(std::filesystem::temp_directory_path() / ("reef_render_" + std::to_string(::getpid())))
    {
        std::filesystem::create_directories(m_dir);
        engine.set_screen_size({100, 100});
        renderer = std::make_unique<Renderer>(RendererOptions{100, 100, m_dir});
        engine.add_system(*renderer, {FrameStage::render});
        set_log_to_stderr(false);
    }
    ~RenderTest() override
    {
        set_log_to_stderr(true);
        engine.remove_system(*renderer);
        std::filesystem::remove_all(m_dir);
    }

    // Positions count from the parent's centre, or the screen's centre without a parent, with y
    // up. On this screen a top-level pos of (x, y) therefore has its centre at pixel (50 + x, 50 -
    // y): (-25, 25) lands on (25, 25).
    SceneObject& ui(std::string name, glm::vec2 pos, glm::vec2 size, SceneObject* parent = nullptr)
    {
        auto& o = engine.create_object(std::move(name), parent);
        o.rect = {pos, size, true};
        return o;
    }
    Image& colour_rect(std::string name, glm::vec2 pos, glm::vec2 size, Color c, SceneObject* parent = nullptr)
    {
        auto& i = ui(std::move(name), pos, size, parent).add_component<Image>();
        i.color = c;
        return i;
    }
    std::filesystem::path file(std::string const& name) const { return m_dir / name; }

    Engine engine;
    std::unique_ptr<Renderer> renderer;
    std::vector<std::string> errors() const { return m_errors.lines(); }

private:
    std::filesystem::path m_dir;
    test::LogCapture m_errors{[](LogLevel level, std::string_view) { return level == LogLevel::error; }};
};

TEST_F(RenderTest, ImagesFillTheirRectanglesNestedAndBlendByAlpha)
{
    // UI space: origin at the centre, y up; the screen's origin is top-left.
    auto& panel = ui("Panel", {-25, 25}, {40, 40});             // screen x 5..45, y 5..45
    colour_rect("Red", {0, 0}, {20, 20}, {1, 0, 0, 1}, &panel); // screen 15..35
    colour_rect("Back", {25, -25}, {40, 40}, {1, 1, 1, 1});
    colour_rect("Veil", {25, -25}, {20, 20}, {0, 0, 1, 0.5f});
    engine.run_frames(1);
    expect_near(pixel(*renderer, 25, 25), {255, 0, 0});
    // Inside Panel but left of Red: a parent without an image paints nothing of its own, so the
    // black clear shows.
    expect_near(pixel(*renderer, 12, 25), {0, 0, 0});
    // Red ends at x 35, so this is just past its right edge.
    expect_near(pixel(*renderer, 36, 25), {0, 0, 0});
    // Veil covers x and y 65..85 on top of the white Back. Half blue over white keeps half of the
    // red and green, about 128, and the full 255 of blue.
    expect_near(pixel(*renderer, 75, 75), {128, 128, 255}, 3);
    expect_near(pixel(*renderer, 60, 60), {255, 255, 255});
    // Inactive objects are not drawn.
    panel.set_active(false);
    engine.run_frames(1);
    expect_near(pixel(*renderer, 25, 25), {0, 0, 0});
}

TEST_F(RenderTest, SlidersFillToTheirValueAndSlicedImagesKeepTheirCorners)
{
    auto& bar = ui("Bar", {0, 30}, {80, 10}).add_component<Slider>(); // screen x 10..90, y 15..25
    bar.track_color = {0, 0, 1, 1};
    bar.fill_color = {0, 1, 0, 1};
    // A quarter of the 80-pixel bar is 20 pixels, so the fill covers x 10..30: x 15 shows the fill
    // colour and x 35 the track.
    bar.set_value(0.25f);
    // A 9-pixel sprite: red corners of 3 pixels, white elsewhere.
    PixelImage frame = solid(9, 9, 0xffffffff);
    // Rows and columns 0..2 and 6..8 cross in four 3 by 3 blocks, the corners; the middle band
    // stays white.
    for (int y : {0, 1, 2, 6, 7, 8})
        for (int x : {0, 1, 2, 6, 7, 8})
            frame.pixels[std::size_t(y) * 9 + x] = 0xffff0000;
    renderer->textures().put("frame", frame);
    auto& sliced = colour_rect("Sliced", {0, -25}, {60, 30}, {1, 1, 1, 1}); // screen x 20..80, y 60..90
    sliced.sprite = "frame";
    sliced.slice_border = 3;
    engine.run_frames(1);
    expect_near(pixel(*renderer, 15, 20), {0, 255, 0});
    expect_near(pixel(*renderer, 35, 20), {0, 0, 255});
    bar.set_value(1);
    engine.run_frames(1);
    expect_near(pixel(*renderer, 85, 20), {0, 255, 0});
    expect_near(pixel(*renderer, 21, 61), {255, 0, 0}); // corner, unscaled
    expect_near(pixel(*renderer, 78, 88), {255, 0, 0});
    // This tells slicing from plain stretching. Stretched whole, 9 pixels to 60, a red corner
    // would reach from x 20 to 40 and cover x 30; sliced, it ends at x 23.
    expect_near(pixel(*renderer, 30, 61), {255, 255, 255}); // top edge, stretched across
    expect_near(pixel(*renderer, 50, 75), {255, 255, 255});
}

// Kept scaled copies are SDL's own stretch: with them and without, the
// same frames, for sliced and whole pictures, tinted, faded, in colours
// that stretch to in-between values.
TEST_F(RenderTest, KeptScaledCopiesDrawWhatSdlsScaledCopyDraws)
{
    PixelImage art = solid(12, 12, 0);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x)
            art.pixels[std::size_t(y) * 12 + x] = std::uint32_t(40 + 17 * y) << 24 | std::uint32_t(20 * x) << 16 |
                                                  std::uint32_t(250 - 19 * y) << 8 | std::uint32_t(7 * (x + y));
    renderer->textures().put("art", art);
    colour_rect("Under", {0, 0}, {100, 100}, {0.2f, 0.4f, 0.6f, 1});
    auto& sliced = colour_rect("Sliced", {-5, 5}, {70, 61}, {1, 0.8f, 0.6f, 1});
    sliced.sprite = "art";
    sliced.slice_border = 4;
    auto& whole = colour_rect("Whole", {20, -20}, {37, 53}, {1, 1, 1, 0.6f});
    whole.sprite = "art";
    renderer->set_partial_redraw(false);
    auto frame_pixels = [&] {
        auto const f = renderer->frame();
        std::vector<std::uint32_t> out;
        for (int y = 0; y < f.height; ++y)
            for (int x = 0; x < f.width; ++x)
                out.push_back(f.at(x, y));
        return out;
    };
    for (float const alpha : {1.0f, 0.45f}) {
        sliced.color.a = alpha;
        renderer->set_scaled_copies(true);
        engine.run_frames(1);
        auto const kept = frame_pixels();
        EXPECT_GE(renderer->scaled_copies().size(), 5u);
        renderer->set_scaled_copies(false);
        engine.run_frames(1);
        EXPECT_EQ(kept, frame_pixels()) << "alpha " << alpha;
    }
}

// Green covers x and y 35..65 and Blue 20..80, so (50, 50) lies in both and (25, 50) in Blue
// alone. High is created before Low, so its place on top comes from the sorting order and not from
// being added last. The hit tests must name the same objects as the pixels do.
TEST_F(RenderTest, SortingOrderPutsOnTopWhatReceivesTheClick)
{
    auto& high = ui("High", {0, 0}, {100, 100});
    high.add_component<Canvas>().sorting_order = 5;
    auto& green = colour_rect("Green", {0, 0}, {30, 30}, {0, 1, 0, 1}, &high);
    green.raycast_target = true;
    auto& low = ui("Low", {0, 0}, {100, 100});
    auto& blue = colour_rect("Blue", {0, 0}, {60, 60}, {0, 0, 1, 1}, &low);
    blue.raycast_target = true;
    engine.run_frames(1);
    expect_near(pixel(*renderer, 50, 50), {0, 255, 0});
    expect_near(pixel(*renderer, 25, 50), {0, 0, 255});
    EXPECT_EQ(engine.hit_test({50, 50}), &green.object());
    EXPECT_EQ(engine.hit_test({25, 50}), &blue.object());
}

TEST_F(RenderTest, SpritesThroughTheCameraBySortingOrder)
{
    renderer->textures().put("red", solid(20, 20, 0xffff0000));
    renderer->textures().put("green", solid(20, 20, 0xff00ff00));
    auto& cam = engine.create_object("Camera");
    // The size is half the height of the view: 10 units over 100 pixels.
    cam.add_component<Camera>().orthographic_size = 5; // 10 pixels per unit
    // The camera stands one unit to the right, so world x 1 falls on the centre of the screen and
    // x 2 on pixel 60.
    cam.local_position = {1, 0, 0};
    auto sprite = [&](std::string name, std::string s, glm::vec3 at, int order) -> SpriteRenderer& {
        auto& o = engine.create_object(std::move(name));
        o.local_position = at;
        auto& r = o.add_component<SpriteRenderer>();
        r.sprite = std::move(s);
        r.pixels_per_unit = 20; // a 20-pixel sprite is one unit, 10 pixels on screen
        r.sorting_order = order;
        return r;
    };
    // Front is created first but has the higher order. It covers x 60..70 and Back x 55..65, so
    // they share x 60..65.
    sprite("Front", "green", {2.5f, 1, 0}, 2);
    sprite("Back", "red", {2, 1, 0}, 1);
    engine.run_frames(1);
    // (2, 1) is 10 px right of the centre and 10 px up: x 55..65, y 35..45.
    expect_near(pixel(*renderer, 56, 40), {255, 0, 0});
    expect_near(pixel(*renderer, 64, 40), {0, 255, 0}); // overlap: the higher order on top
    expect_near(pixel(*renderer, 53, 40), {0, 0, 0});
    expect_near(pixel(*renderer, 56, 47), {0, 0, 0});
    // A turned sprite: 20 × 10 pixels turned a quarter round stands 10 × 20.
    renderer->textures().put("bar", solid(40, 20, 0xff0000ff));
    auto& turned = sprite("Turned", "bar", {-1, -2, 0}, 0); // screen centre (30, 70)
    turned.object().local_rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
    engine.run_frames(1);
    // Turned, the sprite covers x 25..35 and y 60..80. Unturned it would cover x 20..40 and y
    // 65..75, so these four points give the opposite answers if the rotation is lost.
    expect_near(pixel(*renderer, 30, 62), {0, 0, 255});
    expect_near(pixel(*renderer, 30, 78), {0, 0, 255});
    expect_near(pixel(*renderer, 22, 70), {0, 0, 0});
    expect_near(pixel(*renderer, 38, 70), {0, 0, 0});
    // The UI is drawn above the world, but a canvas of negative order below it.
    colour_rect("Ui", {10, 10}, {4, 4}, {0, 0, 1, 1});
    // Backdrop fills the whole screen. White at (53, 40), which was black before, proves that it
    // is drawn, and red at (56, 40) that it stays beneath the sprites.
    auto& behind = ui("Behind", {0, 0}, {100, 100});
    behind.add_component<Canvas>().sorting_order = -1;
    colour_rect("Backdrop", {0, 0}, {100, 100}, {1, 1, 1, 1}, &behind);
    engine.run_frames(1);
    expect_near(pixel(*renderer, 60, 40), {0, 0, 255});
    expect_near(pixel(*renderer, 56, 40), {255, 0, 0});
    expect_near(pixel(*renderer, 53, 40), {255, 255, 255});
}

// Counts the pixels of a box whose red is above half; x1 and y1 are not included. It relies on a
// dark background and on a text colour with strong red.
int inked_pixels(Renderer const& r, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += pixel(r, x, y).r > 128;
    return n;
}

TEST_F(RenderTest, ChineseAndThaiLabelsHaveTheirGlyphs)
{
    TextRasterizer raster;
    struct Case {
        char const* text;
        bool covered;
    } const cases[] = {
        {"大厅 中转 开 127.0.0.1", true},
        {"กำลังดาวน์โหลด 42%", true},
        {"Facebook 登录 ภาษาไทย", true},
        {"\xf4\x8f\xbf\xbd", false}, // a private-use character no font has
    };
    for (auto const& c : cases) {
        TextBitmap b = raster.rasterize(c.text, {24});
        // The comparison works both ways: covered strings must have no unknown glyph, and the last
        // case must have at least one.
        EXPECT_EQ(b.unknown_glyphs == 0, c.covered) << c.text;
        // The uncovered character must give a picture too, as Pango draws a placeholder box for a
        // glyph it cannot find.
        EXPECT_GT(b.image.width, 10) << c.text;
    }
    engine.set_screen_size({100, 100});
    auto& zh = ui("Zh", {0, 25}, {100, 40}).add_component<Text>("大厅");
    auto& th = ui("Th", {0, -25}, {100, 40}).add_component<Text>("ไทย");
    engine.run_frames(1);
    // Zh fills y 5..45 and Th y 55..95, so each count sees one label only.
    EXPECT_GT(inked_pixels(*renderer, 0, 5, 100, 45), 40);
    EXPECT_GT(inked_pixels(*renderer, 0, 55, 100, 95), 40);
    // Left aligned ink starts at the left; right aligned at the right.
    zh.align = HorizontalAlign::left;
    th.align = HorizontalAlign::right;
    engine.run_frames(1);
    // A short label pushed to one side leaves more ink in that half of its box than in the other.
    EXPECT_GT(inked_pixels(*renderer, 0, 5, 50, 45), inked_pixels(*renderer, 50, 5, 100, 45));
    EXPECT_GT(inked_pixels(*renderer, 50, 55, 100, 95), inked_pixels(*renderer, 0, 55, 50, 95));
}

TEST_F(RenderTest, ATextWithACharacterNoFontHasSaysSoOncePerLayout)
{
    auto& tofu = ui("Tofu", {0, 20}, {100, 40}).add_component<Text>("大\xf4\x8f\xbf\xbd厅");
    ui("Fine", {0, -20}, {100, 40}).add_component<Text>("大厅 ไทย");
    engine.run_frames(3);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("Tofu: 1 character(s) no font has"), std::string::npos) << errors()[0];
    tofu.set_text("大厅");
    engine.run_frames(1);
    EXPECT_EQ(errors().size(), 1u);
}

TEST_F(RenderTest, TextIsLaidOutOnceUntilItChanges)
{
    std::vector<Text*> labels;
    // The labels are centred at y 40, 20, 0, -20 and -40, so five rows of 20 pixels fill the
    // screen without overlapping.
    for (int i = 0; i < 5; ++i)
        labels.push_back(&ui("L" + std::to_string(i), {0, 40.0f - 20 * i}, {100, 20})
                              .add_component<Text>("第 " + std::to_string(i)));
    engine.run_frames(1);
    EXPECT_EQ(renderer->text_layouts(), 5u);
    labels[0]->color = {1, 0, 0, 0.5f}; // colour is applied when drawn, not laid out
    engine.run_frames(3);
    EXPECT_EQ(renderer->text_layouts(), 5u);
    labels[1]->set_text("changed");
    labels[2]->font_size = 12;
    engine.run_frames(2);
    // The new string and the new size cost one layout each, 5 + 2 = 7. The second of the two
    // frames must add none.
    EXPECT_EQ(renderer->text_layouts(), 7u);
    labels[3]->object().set_active(false); // not drawn: its texture goes
    engine.run_frames(1);
    EXPECT_EQ(renderer->cached_texts(), 4u);
}

TEST_F(RenderTest, BadSpritesAreOneErrorEachAndTheFrameGoesOn)
{
    {
        std::ofstream(file("broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n not really a png";
    }
    auto& missing = colour_rect("Missing", {-25, 0}, {20, 20}, {1, 1, 1, 1});
    missing.sprite = "nowhere";
    auto& broken = colour_rect("Broken", {25, 0}, {20, 20}, {1, 1, 1, 1});
    broken.sprite = "broken";
    colour_rect("Fine", {0, 40}, {10, 10}, {0, 1, 0, 1});
    engine.run_frames(5);
    ASSERT_EQ(errors().size(), 2u);
    EXPECT_NE(errors()[0].find("nowhere.png"), std::string::npos) << errors()[0];
    EXPECT_NE(errors()[1].find("broken.png"), std::string::npos) << errors()[1];
    expect_near(pixel(*renderer, 25, 50), {0, 0, 0});
    expect_near(pixel(*renderer, 75, 50), {0, 0, 0});
    expect_near(pixel(*renderer, 50, 10), {0, 255, 0});
    EXPECT_EQ(engine.time().frame_count, 5u);
}

TEST_F(RenderTest, SpritesFromPngFilesAndScreenshotsBackToPng)
{
    // Two rows of four pixels: the first is red, green, blue, white, and the last pixel of the
    // second is (1, 2, 3).
    RgbImage art{4, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3}};
    std::string error;
    ASSERT_TRUE(try_write_png(art, file("art.png"), error)) << error;
    auto& img = colour_rect("Art", {0, 0}, {40, 20}, {1, 1, 1, 1}); // 10×10 screen pixels per art pixel
    img.sprite = "art";
    // Looking the sprite up before the first frame loads it, which gives a texture to set the
    // scale mode on.
    auto* t = renderer->textures().find("art");
    ASSERT_NE(t, nullptr);
    // Nearest scaling keeps each art pixel a flat block of 10 by 10. Smooth scaling would mix
    // neighbours and spoil the exact colours checked below.
    SDL_SetTextureScaleMode(t->texture, SDL_ScaleModeNearest);
    engine.run_frames(1);
    expect_near(pixel(*renderer, 35, 45), {255, 0, 0});
    expect_near(pixel(*renderer, 65, 55), {1, 2, 3});

    // The rectangle is exactly where the image lies, x 30..70 and y 40..60. Doubled it gives 80 by
    // 40, so the file's first and last pixels are the art's first and last.
    ASSERT_TRUE(try_save_screenshot(renderer->frame(), file("shot.png"), error, {30, 40, 40, 20}, 2)) << error;
    PixelImage back;
    ASSERT_TRUE(try_load_png(file("shot.png"), back, error)) << error;
    ASSERT_EQ(back.width, 80);
    ASSERT_EQ(back.height, 40);
    EXPECT_EQ(back.pixels[0], 0xffff0000u);
    EXPECT_EQ(back.pixels[std::size_t(39) * 80 + 79], 0xff010203u);
    // A rectangle past the edge is clipped; an empty one is an error.
    EXPECT_EQ(capture_frame(renderer->frame(), {90, 90, 50, 50}).width, 10);
    // The rectangle starts at the right edge, so clipping leaves a width of 0 and the call fails
    // before a file is written.
    EXPECT_FALSE(try_save_screenshot(renderer->frame(), file("none.png"), error, {100, 0, 10, 10}));
    EXPECT_FALSE(std::filesystem::exists(file("none.png")));
}

// A picture without alpha is copied plainly and hides what lies under it;
// faded, it blends, and at full strength again it covers again.
TEST_F(RenderTest, OpaquePicturesCoverAndBlendOnlyWhenFaded)
{
    RgbImage wall{2, 2, {10, 200, 30, 10, 200, 30, 10, 200, 30, 10, 200, 30}};
    std::string error;
    ASSERT_TRUE(try_write_png(wall, file("wall.png"), error)) << error;
    colour_rect("Under", {0, 0}, {100, 100}, {1, 0, 0, 1});
    auto& img = colour_rect("Wall", {0, 0}, {100, 100}, {1, 1, 1, 1});
    img.sprite = "wall";
    for (float const alpha : {1.0f, 0.5f, 1.0f}) {
        img.color.a = alpha;
        engine.run_frames(1);
        if (alpha == 1.0f)
            expect_near(pixel(*renderer, 50, 50), {10, 200, 30}, 0);
        else
            expect_near(pixel(*renderer, 50, 50), {132, 100, 15}, 2);
    }
    EXPECT_TRUE(errors().empty());
}

// Straight alpha as the file holds it: a faint pixel keeps its colour, which a
// premultiplied decode rounds away.
TEST_F(RenderTest, SpriteFilesDecodeToTheirStraightAlpha)
{
    // At alpha 3 a premultiplied red of 200 would be stored as 200 * 3 / 255, about 2, and come
    // back as 170. The exact 0x03c86432 below is only possible if the colour is never multiplied.
    std::uint8_t const rgba[] = {200, 100, 50, 3, 10, 20, 30, 255, 0, 0, 0, 0, 255, 128, 1, 128};
    png_image image{};
    // libpng refuses a png_image whose version is not set.
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 2;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, file("faint.png").c_str(), 0, rgba, 0, nullptr)) << image.message;
    PixelImage got;
    std::string error;
    ASSERT_TRUE(try_load_png(file("faint.png"), got, error)) << error;
    ASSERT_EQ(got.width, 2);
    ASSERT_EQ(got.height, 2);
    EXPECT_EQ(got.pixels, (std::vector<std::uint32_t>{0x03c86432u, 0xff0a141eu, 0x00000000u, 0x80ff8001u}));

    std::ofstream(file("broken.png"), std::ios::binary) << "\x89PNG\r\n\x1a\n not really";
    EXPECT_FALSE(try_load_png(file("broken.png"), got, error));
    EXPECT_NE(error.find("broken.png"), std::string::npos) << error;
}

TEST_F(RenderTest, ProvidedSpritesWinWhileTheirOwnerLivesThenTheFolderAgain)
{
    std::shared_ptr<std::vector<std::uint32_t>> pixels;
    renderer->textures().set_provider([&](std::string const& name) -> std::optional<ProvidedSprite> {
        if (name != "pic" || !pixels)
            return std::nullopt;
        auto held = pixels;
        return ProvidedSprite{held, 4, 4, [held](std::vector<std::uint32_t>& out, std::string&) {
                                  out = *held;
                                  return true;
                              }};
    });
    auto& image = colour_rect("Pic", {0, 0}, {40, 40}, {1, 1, 1, 1});
    image.sprite = "pic";
    pixels = std::make_shared<std::vector<std::uint32_t>>(16, 0xff0000ffu);
    engine.run_frames(1);
    expect_near(pixel(*renderer, 50, 50), {0, 0, 255});
    // Other pixels from the provider (another owner) are drawn at once.
    pixels = std::make_shared<std::vector<std::uint32_t>>(16, 0xffff0000u);
    engine.run_frames(1);
    expect_near(pixel(*renderer, 50, 50), {255, 0, 0});
    // Gone from the provider: the folder's file, here missing, so nothing.
    pixels.reset();
    engine.run_frames(1);
    expect_near(pixel(*renderer, 50, 50), {0, 0, 0});
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_NE(errors()[0].find("sprite \"pic\""), std::string::npos) << errors()[0];
    renderer->textures().set_provider({});
}

// The frame that asks for a new large picture does not wait for its decode,
// the next one does, however long it takes (so what a frame shows never
// depends on the threads' timing); a small one is drawn at once; a picture
// replaced while it was decoding is never drawn.
TEST_F(RenderTest, LargeProvidedPicturesDecodeBesideTheFrameAndShowTheFrameAfter)
{
    struct Picture {
        int side;
        std::uint32_t argb;
        std::shared_future<void> go; // the decode waits for it, at most 5 s
    };
    auto const now = [] {
        std::promise<void> p;
        p.set_value();
        return p.get_future().share();
    };
    constexpr int large = 300, small = 4;
    static_assert(large * large > TextureCache::max_pixels_within_frame &&
                  small * small <= TextureCache::max_pixels_within_frame);
    std::map<std::string, std::shared_ptr<Picture>> current;
    std::atomic<int> decodes_done{0};
    renderer->textures().set_provider([&](std::string const& name) -> std::optional<ProvidedSprite> {
        auto it = current.find(name);
        if (it == current.end() || !it->second)
            return std::nullopt;
        auto held = it->second;
        return ProvidedSprite{held, held->side, held->side,
                              [held, &decodes_done](std::vector<std::uint32_t>& out, std::string&) {
                                  held->go.wait_for(std::chrono::seconds(5));
                                  out.assign(std::size_t(held->side) * held->side, held->argb);
                                  ++decodes_done;
                                  return true;
                              }};
    });
    colour_rect("Big", {0, 0}, {40, 40}, {1, 1, 1, 1}).sprite = "big";
    colour_rect("Small", {40, 0}, {20, 20}, {1, 1, 1, 1}).sprite = "small";
    current["big"] = std::make_shared<Picture>(Picture{large, 0xff0000ffu, now()});
    current["small"] = std::make_shared<Picture>(Picture{small, 0xff0000ffu, now()});
    engine.run_frames(1);
    expect_near(pixel(*renderer, 50, 50), {0, 0, 255});
    ASSERT_EQ(decodes_done, 2);

    std::promise<void> release;
    current["big"] = std::make_shared<Picture>(Picture{large, 0xffff0000u, release.get_future().share()});
    current["small"] = std::make_shared<Picture>(Picture{small, 0xff00ff00u, now()});
    engine.run_frames(1);
    EXPECT_EQ(decodes_done, 3) << "the frame waited for the large decode, or not for the small one";
    expect_near(pixel(*renderer, 50, 50), {0, 0, 255});
    expect_near(pixel(*renderer, 90, 50), {0, 255, 0});
    release.set_value();
    engine.run_frames(1);
    EXPECT_EQ(decodes_done, 4);
    expect_near(pixel(*renderer, 50, 50), {255, 0, 0});

    current["big"] = std::make_shared<Picture>(Picture{large, 0xff00ff00u, now()});
    engine.run_frames(1);
    current["big"] = std::make_shared<Picture>(Picture{large, 0xffffff00u, now()});
    engine.run_frames(1);
    expect_near(pixel(*renderer, 50, 50), {255, 0, 0});
    engine.run_frames(1);
    expect_near(pixel(*renderer, 50, 50), {255, 255, 0});
    EXPECT_EQ(decodes_done, 6);
    EXPECT_TRUE(errors().empty()) << errors().front();
    renderer->textures().set_provider({});
}

// A bundle's copy of a shipped sprite (the same pixels under a new owner)
// keeps the texture drawn before: nothing on the screen is drawn again.
TEST_F(RenderTest, ProvidedPicturesEqualToTheDrawnOneKeepItsTexture)
{
    std::string error;
    constexpr int side = 300; // decoded beside the frames, as a full-screen picture is
    ASSERT_TRUE(try_write_png(RgbImage{side, side, std::vector<std::uint8_t>(std::size_t(side) * side * 3, 200)},
                              file("pic.png"), error))
        << error;
    std::shared_ptr<std::vector<std::uint32_t>> pixels;
    int decodes = 0;
    renderer->textures().set_provider([&](std::string const& name) -> std::optional<ProvidedSprite> {
        if (name != "pic" || !pixels)
            return std::nullopt;
        auto held = pixels;
        return ProvidedSprite{held, side, side, [held, &decodes](std::vector<std::uint32_t>& out, std::string&) {
                                  out = *held;
                                  ++decodes;
                                  return true;
                              }};
    });
    colour_rect("Pic", {0, 0}, {40, 40}, {1, 1, 1, 1}).sprite = "pic";
    engine.run_frames(1);
    expect_near(pixel(*renderer, 50, 50), {200, 200, 200});

    pixels = std::make_shared<std::vector<std::uint32_t>>(std::size_t(side) * side, 0xffc8c8c8u);
    engine.run_frames(2);
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(renderer->last_drawn_pixels(), 0);
    expect_near(pixel(*renderer, 50, 50), {200, 200, 200});
    // Taken as the provider's: other pixels of a new owner are drawn.
    pixels = std::make_shared<std::vector<std::uint32_t>>(std::size_t(side) * side, 0xff0000ffu);
    engine.run_frames(2);
    EXPECT_EQ(decodes, 2);
    EXPECT_GT(renderer->last_drawn_pixels(), 0);
    expect_near(pixel(*renderer, 50, 50), {0, 0, 255});
    EXPECT_TRUE(errors().empty()) << errors().front();
    renderer->textures().set_provider({});
}

// Drawing only what changed gives the frame a whole redraw gives, pixel for
// pixel, whatever changes: a second renderer draws every frame whole beside
// the one in the render stage.
TEST_F(RenderTest, PartialRedrawGivesTheWholeRedrawsPixels)
{
    Renderer whole(RendererOptions{100, 100, file("")});
    whole.set_partial_redraw(false);
    auto put_both = [&](std::string const& name, PixelImage const& image) {
        renderer->textures().put(name, image);
        whole.textures().put(name, image);
    };
    PixelImage gradient{100, 100, std::vector<std::uint32_t>(100 * 100)};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            gradient.pixels[std::size_t(y) * 100 + x] =
                0xff000000u | std::uint32_t(x * 2) << 16 | std::uint32_t(y * 2) << 8 | 77;
    put_both("backdrop", gradient); // drawn at its size
    // Noisy pictures: a scaled copy drawn clipped samples them differently.
    std::uint32_t seed = 12345;
    auto noisy = [&](int w, int h, std::uint32_t alpha) {
        PixelImage image{w, h, std::vector<std::uint32_t>(std::size_t(w) * h)};
        for (auto& p : image.pixels)
            p = alpha | ((seed = seed * 1664525u + 1013904223u) >> 8);
        return image;
    };
    put_both("soft", noisy(16, 16, 0x80000000u)); // drawn scaled and turned
    put_both("frame", noisy(9, 9, 0xc0000000u));  // sliced: its middle stretched

    auto build = [&](bool second) {
        auto& back = colour_rect("Back", {0, 0}, {100, 100}, {1, 1, 1, 1});
        back.sprite = "backdrop";
        auto& cam = engine.create_object("Camera");
        cam.add_component<Camera>().orthographic_size = 5;
        auto& fish = engine.create_object("Fish");
        fish.local_position = {second ? -2.0f : 1.0f, 1, 0};
        auto& s = fish.add_component<SpriteRenderer>();
        s.sprite = "soft";
        s.pixels_per_unit = 7;
        auto& ui_canvas = ui("Canvas", {0, 0}, {100, 100});
        ui_canvas.add_component<Canvas>().sorting_order = 1;
        auto& bar = ui("Bar", {-20, 40}, {50, 6}, &ui_canvas).add_component<Slider>();
        bar.track_color = {0.2f, 0.2f, 0.2f, 0.8f};
        bar.fill_color = {0, 1, 0, 1};
        bar.set_value(0.3f);
        ui("Label", {0, -35}, {90, 20}, &ui_canvas).add_component<Text>(second ? "第二" : "大厅 1").font_size = 12;
        auto& panel = colour_rect("Panel", {10, 0}, {50, 40}, {1, 1, 1, 0.9f}, &ui_canvas);
        panel.sprite = "frame";
        panel.slice_border = 3;
        ui("Caption", {0, 0}, {50, 20}, &panel.object()).add_component<Text>("开 ภาษา").font_size = 9;
        colour_rect("Veil", {0, 0}, {100, 100}, {0, 0, 0, 0}, &ui_canvas);
    };
    engine.register_scene("one", [&](Engine&) { build(false); });
    engine.register_scene("two", [&](Engine&) { build(true); });
    engine.load_scene_now("one");

    auto find = [&](char const* path) { return engine.find(path); };
    struct Step {
        char const* what;
        std::function<void()> change;
        bool changes; // the frame differs from the one before
    } const steps[] = {
        {"first frame", [] {}, true},
        {"nothing", [] {}, false},
        {"bar by a pixel", [&] { find("Canvas/Bar")->get_component<Slider>()->set_value(0.32f); }, true},
        {"bar within its pixel", [&] { find("Canvas/Bar")->get_component<Slider>()->set_value(0.321f); }, false},
        {"caption text", [&] { find("Canvas/Panel/Caption")->get_component<Text>()->set_text("关 2"); }, true},
        {"panel closes", [&] { find("Canvas/Panel")->set_active(false); }, true},
        {"fish moves where the panel was",
         [&] {
             find("Fish")->local_position = {0.3f, 0.2f, 0};
         },
         true},
        {"fish turns and grows",
         [&] {
             find("Fish")->local_rotation = glm::angleAxis(glm::radians(33.0f), glm::vec3(0, 0, 1));
             find("Fish")->local_scale = {1.7f, 1.3f, 1};
         },
         true},
        {"fish flips", [&] { find("Fish")->get_component<SpriteRenderer>()->flip_x = true; }, true},
        {"panel opens over the fish", [&] { find("Canvas/Panel")->set_active(true); }, true},
        {"label text", [&] { find("Canvas/Label")->get_component<Text>()->set_text("ไทย 3"); }, true},
        {"veil fades in", [&] { find("Canvas/Veil")->get_component<Image>()->color.a = 0.3f; }, true},
        {"veil gone", [&] { find("Canvas/Veil")->get_component<Image>()->color.a = 0; }, true},
        {"other scene", [&] { engine.load_scene("two"); }, true},
        {"first scene again", [&] { engine.load_scene("one"); }, true},
        {"still", [] {}, false},
    };
    for (auto const& step : steps) {
        step.change();
        unsigned long long const serial = renderer->frame().serial;
        engine.run_frames(1);
        if (std::string_view(step.what) == "other scene" || std::string_view(step.what) == "first scene again")
            engine.run_frames(1); // the load comes at the frame's end: the next frame shows it
        whole.draw(engine);
        FrameView const got = renderer->frame(), want = whole.frame();
        int differing = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                differing += got.at(x, y) != want.at(x, y);
        EXPECT_EQ(differing, 0) << step.what;
        EXPECT_EQ(renderer->frame().serial != serial, step.changes) << step.what;
        if (!step.changes) {
            EXPECT_EQ(renderer->last_drawn_pixels(), 0) << step.what;
        }
    }
    // A change in a corner draws the corner, not the screen, and says so.
    find("Canvas/Bar")->get_component<Slider>()->set_value(0.5f);
    engine.run_frames(1);
    FrameView const f = renderer->frame();
    ASSERT_EQ(f.damage.size(), 1u);
    EXPECT_LT(renderer->last_drawn_pixels(), 100 * 100 / 10);
    EXPECT_TRUE(f.damage[0].x >= 0 && f.damage[0].y >= 0 && f.damage[0].x + f.damage[0].w <= 100 &&
                f.damage[0].y + f.damage[0].h <= 100);
    engine.load_scene_now("one"); // nothing of the scene outlives the second renderer
}

// How far a's pixels are from b's well inside b's drawing (they and their
// eight neighbours inked): the mean over those pixels of the largest
// channel difference, and how many there are. The edges are left out: SDL
// cuts a turned sprite's edge texels off hard, where the sampler fades them.
struct InnerDifference {
    double mean = 0;
    int pixels = 0;
};

InnerDifference inner_difference(FrameView const& a, FrameView const& b)
{
    auto inked = [&](int x, int y) {
        std::uint32_t const p = b.at(x, y);
        return (p >> 16 & 0xff) > 8 || (p >> 8 & 0xff) > 8 || (p & 0xff) > 8;
    };
    InnerDifference d;
    long long sum = 0;
    for (int y = 1; y + 1 < a.height; ++y)
        for (int x = 1; x + 1 < a.width; ++x) {
            bool inner = true;
            for (int dy = -1; dy <= 1 && inner; ++dy)
                for (int dx = -1; dx <= 1 && inner; ++dx)
                    inner = inked(x + dx, y + dy);
            if (!inner)
                continue;
            int most = 0;
            for (int shift : {0, 8, 16})
                most = std::max(most, std::abs(int(a.at(x, y) >> shift & 0xff) - int(b.at(x, y) >> shift & 0xff)));
            sum += most;
            ++d.pixels;
        }
    d.mean = d.pixels ? double(sum) / d.pixels : 0;
    return d;
}

TEST_F(RenderTest, TurnedSpritesDrawWhatSdlsTurnDraws)
{
    // A bar that fades from blue to a red head, striped in green across and
    // along, with see-through long edges, so a wrong turn, flip, place,
    // scale or modulation shows.
    PixelImage bar{30, 12, std::vector<std::uint32_t>(30 * 12)};
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x)
            bar.pixels[std::size_t(y) * 30 + x] = (y == 0 || y == 11 ? 0x80000000u : 0xff000000u) |
                                                  std::uint32_t(x * 8) << 16 |
                                                  std::uint32_t((x / 3 + y / 4) % 2 * 200 + 40) << 8 |
                                                  std::uint32_t(255 - x * 8);
    Renderer sdl(RendererOptions{100, 100, file("")});
    sdl.set_direct_turns(false);
    renderer->textures().put("bar", bar);
    sdl.textures().put("bar", bar);
    auto& cam = engine.create_object("Camera");
    cam.add_component<Camera>().orthographic_size = 5; // 10 pixels a unit
    auto& o = engine.create_object("Bar");
    auto& s = o.add_component<SpriteRenderer>();
    s.sprite = "bar";
    s.pixels_per_unit = 10; // 30 × 12 pixels, then scaled
    // SDL scales first and turns the scaled picture, filtering twice, so a
    // scaled sprite is held to a looser bound. SDL mirrors a sprite turned
    // by other than quarter turns a pixel off (its own turn's known slip);
    // flips at any angle are checked against the mirrored sprite instead
    // (turned_draw_test.cpp).
    struct Case {
        float degrees;
        glm::vec3 at, scale;
        bool flip;
        Color color;
        double bound; // of the mean difference inside
    } const cases[] = {
        {33, {0, 0, 0}, {1, 1, 1}, false, {1, 1, 1, 1}, 2},
        {90, {1.3f, -2, 0}, {1, 1, 1}, false, {1, 1, 1, 1}, 2},
        {-47, {0, 3, 0}, {1, 1, 1}, false, {0.5f, 1, 0.2f, 1}, 2},
        {270, {3, 0, 0}, {1, 1, 1}, true, {1, 1, 1, 1}, 2},
        {0, {-1, -1, 0}, {1, 1, 1}, true, {1, 1, 1, 0.5f}, 2},
        {181.3f, {-2, 1, 0}, {1.6f, 1.2f, 1}, false, {1, 0.8f, 0.8f, 0.9f}, 12},
        {128, {4.2f, 4.1f, 0}, {1.3f, 1.3f, 1}, false, {1, 1, 1, 1}, 12}, // over the frame's corner
    };
    auto place = [&](Case const& c, float turn_more, float right) {
        o.local_position = c.at + glm::vec3(right, 0, 0);
        o.local_scale = c.scale;
        o.local_rotation = glm::angleAxis(glm::radians(c.degrees + turn_more), glm::vec3(0, 0, 1));
        s.flip_x = c.flip;
        s.color = c.color;
    };
    for (auto const& c : cases) {
        place(c, 0, 0);
        engine.run_frames(1);
        sdl.draw(engine);
        auto const same = inner_difference(renderer->frame(), sdl.frame());
        EXPECT_GT(same.pixels, 150) << c.degrees; // enough of it on screen to judge
        EXPECT_LE(same.mean, c.bound) << c.degrees;
        // The bound catches SDL's turn a pixel to the right, and 2° further where it is tight.
        place(c, 0, 0.1f);
        sdl.draw(engine);
        EXPECT_GT(inner_difference(renderer->frame(), sdl.frame()).mean, 2 * c.bound) << c.degrees << " +1 pixel";
        if (c.bound < 5) {
            place(c, 2, 0);
            sdl.draw(engine);
            EXPECT_GT(inner_difference(renderer->frame(), sdl.frame()).mean, 3 * c.bound) << c.degrees << " +2°";
        }
    }
    EXPECT_EQ(renderer->sampled_sprites().size(), 1u);
    EXPECT_EQ(sdl.sampled_sprites().size(), 0u);
}

// A sampled sprite clips exactly, so a change beside it draws only the
// change; a sprite SDL turns makes the damage grow to hold it whole.
TEST_F(RenderTest, AChangeOverATurnedSpriteDrawsOnlyTheChange)
{
    Renderer sdl(RendererOptions{100, 100, file("")});
    sdl.set_direct_turns(false);
    renderer->textures().put("bar", solid(30, 12, 0xffc04020u));
    sdl.textures().put("bar", solid(30, 12, 0xffc04020u));
    auto& cam = engine.create_object("Camera");
    cam.add_component<Camera>().orthographic_size = 5;
    auto& o = engine.create_object("Bar");
    o.local_rotation = glm::angleAxis(glm::radians(33.0f), glm::vec3(0, 0, 1));
    auto& s = o.add_component<SpriteRenderer>();
    s.sprite = "bar";
    s.pixels_per_unit = 10;
    auto& dot = colour_rect("Dot", {0, 0}, {4, 4}, {0, 0, 1, 1});
    engine.run_frames(1);
    sdl.draw(engine);
    dot.color = {0, 1, 0, 1};
    engine.run_frames(1);
    sdl.draw(engine);
    EXPECT_EQ(renderer->last_drawn_pixels(), 16);
    EXPECT_GT(sdl.last_drawn_pixels(), 30 * 12);
}

TEST(SampledSprites, StayWithinTheirCapWithoutDroppingWhatTheFrameDraws)
{
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(sdl);
    {
        std::string error;
        std::vector<SDL_Texture*> t;
        for (std::uint32_t colour : {0xff00ff00u, 0x80ff0000u, 0xff0000ffu, 0xffffffffu}) {
            t.push_back(make_texture(sdl, solid(18, 18, colour), error));
            ASSERT_TRUE(t.back()) << error;
        }
        // An 18 × 18 sprite is kept as 20 × 20 (its border): three fit.
        SampledSprites sampled(3 * 20 * 20 * 4);
        auto get = [&](int i, unsigned long long frame) { return sampled.get(t[i], texture_serial(t[i]), frame); };
        auto const* a = get(0, 1);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->width(), 18);
        EXPECT_EQ(a->origin()[0], 0xff00ff00u);
        EXPECT_EQ(a->origin()[-1], 0u); // the border
        EXPECT_EQ(get(0, 1), a);         // made once
        // Premultiplied: half of red.
        EXPECT_EQ(get(1, 1)->origin()[5], 0x80800000u);
        EXPECT_TRUE(get(2, 1));
        // Full, and all of it drawn in this frame: none, the renderer turns it with SDL.
        EXPECT_FALSE(get(3, 1));
        EXPECT_EQ(sampled.refused(), 1u);
        // The next frame drops the least recently drawn (0 is drawn again, 1 is older than 2).
        EXPECT_EQ(get(0, 2), a);
        EXPECT_TRUE(get(3, 2));
        EXPECT_LE(sampled.bytes(), sampled.cap_bytes());
        EXPECT_EQ(sampled.size(), 3u);
        sampled.drop_unused(2);
        EXPECT_EQ(sampled.size(), 2u); // 2 was not drawn in frame 2
        EXPECT_EQ(sampled.made(), 4u);
        // A texture it cannot read (not streaming) is none, and asked once.
        SDL_Texture* target = SDL_CreateTexture(sdl, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, 8, 8);
        EXPECT_FALSE(sampled.get(target, 1ull << 40, 3));
        EXPECT_FALSE(sampled.get(nullptr, 0, 3));
        EXPECT_EQ(sampled.made(), 4u);
        SDL_DestroyTexture(target);
        for (auto* x : t)
            SDL_DestroyTexture(x);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
}

} // namespace
} // namespace reef

// The renderer against a bare loop over SDL's draw call, in the same run:
// a 720 × 1280 frame of 500 world sprites and 50 text labels that do not
// change. The bare loop draws the same textures at the same places with
// SDL_RenderCopy and nothing else; the renderer walks the scene, sorts,
// finds textures in its caches and places the texts. A second pair costs the
// 50 labels: the same frame with and without them. Both pairs draw every
// frame whole (an unchanged frame is otherwise not drawn again at all); a
// third pair costs finding what changed on a busy screen: every sprite moves
// each frame, drawn with partial redraw beside the same drawn whole.
#include <benchmark/benchmark.h>

#include "bench/side_by_side.hpp"
#include "engine/render/renderer.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/engine.hpp"

#include <SDL.h>

#include <cmath>
#include <random>

namespace {

using namespace reef;
using reef::bench::side_by_side;

constexpr int width = 720;
constexpr int height = 1280;
constexpr int sprite_count = 500;
constexpr int label_count = 50;

// A round, soft-edged sprite: the alpha blending a fish or bullet needs.
PixelImage ball(int size, std::uint32_t rgb)
{
    PixelImage p{size, size, std::vector<std::uint32_t>(std::size_t(size) * size)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float dx = x - size / 2.0f + 0.5f, dy = y - size / 2.0f + 0.5f;
            float d = std::sqrt(dx * dx + dy * dy) / (size / 2.0f);
            auto a = static_cast<std::uint32_t>(std::clamp(1.0f - d, 0.0f, 1.0f) * 4 * 255);
            p.pixels[std::size_t(y) * size + x] = std::min<std::uint32_t>(a, 255) << 24 | rgb;
        }
    return p;
}

struct Scene {
    Engine engine;
    Renderer renderer{{width, height, {}}};
    std::vector<std::pair<std::string, SDL_Rect>> sprites; // as the bare loop draws them
    std::vector<Text*> labels;

    explicit Scene(bool with_labels)
    {
        engine.set_screen_size({width, height});
        char const* names[] = {"a", "b", "c", "d", "e"};
        int const sizes[] = {48, 64, 80, 96, 56};
        std::uint32_t const colours[] = {0xff8800, 0x22ccff, 0x66ff66, 0xff4477, 0xffee55};
        for (int i = 0; i < 5; ++i)
            renderer.textures().put(names[i], ball(sizes[i], colours[i]));
        auto& cam = engine.create_object("Camera");
        cam.add_component<Camera>().orthographic_size = height / 200.0f; // 100 pixels a unit
        std::mt19937 rng(7);
        std::vector<std::tuple<int, int, std::string, SDL_Rect>> order;
        for (int i = 0; i < sprite_count; ++i) {
            int const k = static_cast<int>(rng() % 5);
            int const sx = static_cast<int>(rng() % width), sy = static_cast<int>(rng() % height);
            auto& o = engine.create_object(std::to_string(i));
            o.local_position = {(sx - width / 2.0f) / 100, (height / 2.0f - sy) / 100, 0};
            auto& s = o.add_component<SpriteRenderer>();
            s.sprite = names[k];
            s.sorting_order = static_cast<int>(rng() % 4);
            order.emplace_back(s.sorting_order, i, names[k],
                               SDL_Rect{sx - sizes[k] / 2, sy - sizes[k] / 2, sizes[k], sizes[k]});
        }
        std::stable_sort(order.begin(), order.end(),
                         [](auto const& a, auto const& b) { return std::get<0>(a) < std::get<0>(b); });
        for (auto const& [o, i, name, r] : order)
            sprites.emplace_back(name, r);
        if (!with_labels)
            return;
        auto& canvas = engine.create_object("Canvas");
        canvas.rect = {{0, 0}, {width, height}, true};
        canvas.add_component<Canvas>();
        for (int i = 0; i < label_count; ++i) {
            auto& o = engine.create_object(std::to_string(i), &canvas);
            o.rect = {{(i % 2) * 360.0f - 180, 600.0f - (i / 2) * 48.0f}, {340, 44}, true};
            std::string text = i % 3 == 0 ? "分数 " : i % 3 == 1 ? "ผู้เล่น " : "Player 大厅 ";
            text.append(std::to_string(i * 1250));
            auto& t = o.add_component<Text>(std::move(text));
            labels.push_back(&t);
        }
    }
};

// The same textures at the same places: sprites from the cache, the labels'
// textures laid out once beforehand and drawn at the rectangles' centres.
struct BareLoop {
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(frame);
    TextureCache cache{sdl, {}};
    TextRasterizer raster;
    std::vector<std::pair<SpriteTexture const*, SDL_Rect>> sprites;
    std::vector<std::pair<SDL_Texture*, SDL_Rect>> labels;

    explicit BareLoop(Scene& s)
    {
        char const* names[] = {"a", "b", "c", "d", "e"};
        int const sizes[] = {48, 64, 80, 96, 56};
        std::uint32_t const colours[] = {0xff8800, 0x22ccff, 0x66ff66, 0xff4477, 0xffee55};
        for (int i = 0; i < 5; ++i)
            cache.put(names[i], ball(sizes[i], colours[i]));
        for (auto const& [name, r] : s.sprites)
            sprites.emplace_back(cache.find(name), r);
        for (Text* t : s.labels) {
            TextBitmap b = raster.rasterize(t->text(), {t->font_size, t->weight, t->align, 340});
            std::string error;
            SDL_Texture* tex = make_texture(sdl, b.image, error);
            glm::vec2 c = s.engine.ui_to_screen(t->object().ui_center());
            labels.emplace_back(tex, SDL_Rect{int(c.x) - 170 + b.offset_x, int(c.y) - b.layout_height / 2 + b.offset_y,
                                              b.image.width, b.image.height});
        }
    }
    ~BareLoop()
    {
        for (auto& [t, r] : labels)
            SDL_DestroyTexture(t);
        cache.clear();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(frame);
    }
    void draw()
    {
        SDL_SetRenderDrawBlendMode(sdl, SDL_BLENDMODE_NONE);
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        for (auto const& [t, r] : sprites) {
            SDL_SetTextureColorMod(t->texture, 255, 255, 255);
            SDL_SetTextureAlphaMod(t->texture, 255);
            SDL_RenderCopy(sdl, t->texture, nullptr, &r);
        }
        for (auto const& [t, r] : labels)
            SDL_RenderCopy(sdl, t, nullptr, &r);
        SDL_RenderPresent(sdl);
    }
};

void BM_renderer_vs_bare_loop(benchmark::State& state)
{
    Scene scene(true);
    scene.renderer.set_partial_redraw(false);
    BareLoop bare(scene);
    scene.renderer.draw(scene.engine); // the texts' first layout is not a steady frame
    side_by_side(
        state, 1, 1.5, [&] { scene.renderer.draw(scene.engine); }, [&] { bare.draw(); });
    state.counters["layouts"] = static_cast<double>(scene.renderer.text_layouts());
}
BENCHMARK(BM_renderer_vs_bare_loop)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// Whole engine frames (the renderer a system of the render stage).
void BM_frame_with_and_without_labels(benchmark::State& state)
{
    Scene with(true);
    Scene without(false);
    with.renderer.set_partial_redraw(false);
    without.renderer.set_partial_redraw(false);
    with.engine.add_system(with.renderer, {FrameStage::render});
    without.engine.add_system(without.renderer, {FrameStage::render});
    with.engine.step_frame(1.0 / 30);
    without.engine.step_frame(1.0 / 30);
    side_by_side(
        state, 1, 1.2, [&] { with.engine.step_frame(1.0 / 30); }, [&] { without.engine.step_frame(1.0 / 30); });
    state.counters["layouts"] = static_cast<double>(with.renderer.text_layouts());
    with.engine.remove_system(with.renderer);
    without.engine.remove_system(without.renderer);
}
BENCHMARK(BM_frame_with_and_without_labels)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

// A busy screen: all 500 sprites move a pixel each frame, the labels stay.
void BM_busy_frame_partial_vs_whole(benchmark::State& state)
{
    Scene partial(true);
    Scene whole(true);
    whole.renderer.set_partial_redraw(false);
    std::vector<SceneObject*> moving[2];
    for (int k = 0; k < 2; ++k) {
        Scene& s = k ? whole : partial;
        s.engine.for_each_object([&](SceneObject& o) {
            if (o.get_component<SpriteRenderer>())
                moving[k].push_back(&o);
        });
        s.renderer.draw(s.engine);
    }
    int step[2] = {0, 0};
    auto move_and_draw = [&](int k) {
        Scene& s = k ? whole : partial;
        float const dx = (step[k]++ % 2 ? -1 : 1) / 100.0f;
        for (SceneObject* o : moving[k])
            o->local_position.x += dx;
        s.renderer.draw(s.engine);
    };
    side_by_side(
        state, 1, 1.1, [&] { move_and_draw(0); }, [&] { move_and_draw(1); });
    state.counters["drawn_share"] = static_cast<double>(partial.renderer.last_drawn_pixels()) / (width * height);
}
BENCHMARK(BM_busy_frame_partial_vs_whole)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();

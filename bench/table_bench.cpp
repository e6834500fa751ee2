// The fish table's frame and its logic. (1) A whole engine frame of the table
// scene with 150 fish and 120 bullets (4 seats × 30), fed by messages as the
// server would send them, physics contacts and the software renderer
// included, against a bare loop that draws the same sprites with SDL's copy
// calls on the same kind of renderer. (2) The table logic for 300 fish per
// frame: route evaluation of every fish, bullets, hits and the messages of a
// busy frame, alone and as an engine frame without drawing (the view's sync
// and the physics contacts added).
#include <benchmark/benchmark.h>

#include "core/build_settings.hpp"
#include "scenes/scenes.hpp"
#include "scenes/settings_handoff.hpp"
#include "bench/side_by_side.hpp"
#include "engine/physics/physics_systems.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/texture_cache.hpp"
#include "engine/scene/camera.hpp"
#include "engine/scene/engine.hpp"
#include "net/act_send.hpp"
#include "net/message_walk.hpp"
#include "table/table_view.hpp"

#include <SDL.h>

#include <cmath>
#include <random>

namespace {

using namespace reef;
using namespace reef::table;
using reef::bench::side_by_side;

constexpr int width = 720;
constexpr int height = 1280;
constexpr std::int64_t sec = ServerClock::second;
std::filesystem::path const sprite_dir = std::filesystem::path(REEF_BINARY_DIR) / "assets" / "sprites";

// Messages of a busy table, in the session's decoded form.
class Feed {
public:
    explicit Feed(FishCatalog const& c) : m_catalog(c) {}

    Dict fish(std::int64_t server_now, bool mid_route)
    {
        auto const& species = m_catalog.all_species()[m_next % m_catalog.all_species().size()];
        auto const& route = m_catalog.all_routes()[(m_next * 7) % m_catalog.all_routes().size()];
        double const swim = FishCatalog::swim_seconds(species, route);
        double const elapsed = mid_route ? swim * (0.15 + 0.7 * unit()) : 0.05;
        产生新鱼 f;
        f.id = ++m_next;
        f.bh = static_cast<std::uint16_t>(species.bh);
        f.xl = static_cast<std::uint8_t>(route.xl());
        f.bs = static_cast<std::uint16_t>(species.multiple);
        f.start_time = {server_now - static_cast<std::int64_t>(elapsed * sec), DateTimeKind::local};
        std::string text;
        wire::append_flat_json(f, text, wire::DateForm::ymd_millis);
        return {{"exe", "批量发送新鱼"}, {"count", "1"}, {"yu0", text}};
    }
    Dict bullet(int th)
    {
        新子弹成功 b;
        b.th = static_cast<std::uint8_t>(th);
        float const base = th >= 2 ? 180.0f : 0.0f;
        b.rotation_z = base + static_cast<float>(unit() * 140 - 70);
        b.is_kp_state = static_cast<std::uint8_t>(m_next & 0xFF);
        return wire::flatten(b);
    }
    double unit() { return std::uniform_real_distribution<double>(0, 1)(m_rng); }

private:
    FishCatalog const& m_catalog;
    std::mt19937 m_rng{5};
    int m_next = 0;
};

void seat(TableSession& s)
{
    s.sit_offline("2", "3", 0);
    s.receive({{"exe", "登陆成功"}, {"uid", "1"}, {"name", "bench"}, {"scenes_i", "2"}, {"desk_i", "3"}, {"th", "0"},
               {"money", "100000"}, {"min_bs", "1"}, {"max_bs", "100"}});
    s.receive({{"exe", "座位"}, {"s0_kind", "P"}, {"s0_name", "bench"}, {"s0_money", "100000"}, {"s1_kind", "R"},
               {"s1_name", "r1"}, {"s1_money", "5000"}, {"s2_kind", "R"}, {"s2_name", "r2"}, {"s2_money", "5000"},
               {"s3_kind", "R"}, {"s3_name", "r3"}, {"s3_money", "5000"}, {"reporter", "0"}});
}

// Tops the table up to its fish and bullets, as a server's messages would.
void top_up(TableSession& s, Feed& feed, std::size_t fish, bool mid_route)
{
    auto* t = s.table();
    while (t->fish().size() < fish)
        s.receive(feed.fish(t->server_now(), mid_route));
    for (int th = 0; th < seat_count; ++th)
        while (t->live_bullets(th) < live_bullets_per_seat)
            s.receive(feed.bullet(th));
}

// The table scene as the app builds it, on its shared session, with or
// without the renderer.
struct TableScene {
    PhysicsSystems physics;
    Engine engine;
    Renderer renderer{{width, height, sprite_dir}};
    Feed feed{TableSession::shipped_catalog()};
    std::size_t fish;

    TableScene(std::size_t fish_count, bool draw) : fish(fish_count)
    {
        apply_build_settings(BuildSettings{});
        physics.attach(engine);
        engine.set_screen_size({width, height});
        if (draw)
            engine.add_system(renderer, {FrameStage::render});
        auto& s = TableSession::shared();
        seat(s);
        register_scenes(engine);
        engine.load_scene_now(table_scene);
        top_up(s, feed, fish, true);
        for (int i = 0; i < 30; ++i)
            frame();
    }
    ~TableScene()
    {
        engine.remove_system(renderer);
        TableSession::shared().leave();
        engine.step_frame(1.0 / 60);
    }
    void frame()
    {
        top_up(TableSession::shared(), feed, fish, false);
        engine.step_frame(1.0 / 60);
    }
};

// What the renderer drew, as plain copies: the sea and every sprite at its
// place and angle, from the renderer's own texture cache.
struct BareLoop {
    struct Copy {
        SpriteTexture const* texture;
        SDL_Rect rect;
        double angle;
        SDL_RendererFlip flip;
    };
    SDL_Surface* frame = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(frame);
    TextureCache cache{sdl, sprite_dir};
    SpriteTexture const* sea = nullptr;
    std::vector<Copy> copies;

    explicit BareLoop(Engine& e)
    {
        sea = cache.find("table_sea");
        auto const* cam = main_camera(e);
        e.for_each_object([&](SceneObject& o) {
            if (!o.active_in_hierarchy())
                return;
            for (auto* s : o.get_components<SpriteRenderer>()) {
                auto const* t = cache.find(s->sprite);
                if (!t)
                    continue;
                glm::vec3 const sc = o.local_scale;
                float const w = t->width * std::abs(sc.x), h = t->height * std::abs(sc.y);
                glm::vec2 const c = cam->world_to_screen(o.world_position());
                copies.push_back({t,
                                  {int(c.x - w / 2), int(c.y - h / 2), int(w), int(h)},
                                  -glm::degrees(glm::eulerAngles(o.world_rotation()).z),
                                  sc.y < 0 ? SDL_FLIP_VERTICAL : SDL_FLIP_NONE});
            }
        });
    }
    ~BareLoop()
    {
        cache.clear();
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(frame);
    }
    void draw()
    {
        SDL_SetRenderDrawColor(sdl, 0, 0, 0, 255);
        SDL_RenderClear(sdl);
        if (sea)
            SDL_RenderCopy(sdl, sea->texture, nullptr, nullptr);
        for (auto const& c : copies)
            SDL_RenderCopyEx(sdl, c.texture->texture, nullptr, &c.rect, c.angle, nullptr, c.flip);
        SDL_RenderPresent(sdl);
    }
};

void BM_table_frame_vs_bare_loop(benchmark::State& state)
{
    TableScene scene(150, true);
    BareLoop bare(scene.engine);
    auto const& sampled = scene.renderer.sampled_sprites();
    unsigned long long const made = sampled.made(), refused = sampled.refused();
    std::size_t frames = 0;
    side_by_side(
        state, 1, 1.5,
        [&] {
            scene.frame();
            ++frames;
        },
        [&] { bare.draw(); });
    // Premultiplied copies made, and sprites turned by SDL for want of room,
    // per frame; the copies' bytes.
    state.counters["sampled_made"] = double(sampled.made() - made) / double(std::max<std::size_t>(frames, 1));
    state.counters["sdl_turned"] = double(sampled.refused() - refused) / double(std::max<std::size_t>(frames, 1));
    state.counters["sampled_MB"] = double(sampled.bytes()) / (1 << 20);
    auto const* t = TableSession::shared().table();
    state.counters["fish"] = static_cast<double>(t->fish().size());
    state.counters["bullets"] = static_cast<double>(t->bullets().size());
    state.counters["sprites"] = static_cast<double>(bare.copies.size());
}
BENCHMARK(BM_table_frame_vs_bare_loop)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

// The logic alone: 300 fish placed by the clock, 120 bullets moved and
// bounced, and a busy frame's messages (bullets, a new fish, hits).
void BM_table_logic_300_fish(benchmark::State& state)
{
    TableSession s(TableSession::shipped_catalog());
    Feed feed(s.catalog());
    seat(s);
    top_up(s, feed, 300, true);
    auto* t = s.table();
    int hit_turn = 0;
    for (auto _ : state) {
        top_up(s, feed, 300, false);
        // Two contacts a frame, as the physics world would report them.
        for (int i = 0; i < 2 && !t->bullets().empty() && !t->fish().empty(); ++i) {
            auto const b = std::next(t->bullets().begin(), (hit_turn++ * 13) % t->bullets().size())->first;
            auto const f = std::next(t->fish().begin(), (hit_turn * 29) % t->fish().size())->first;
            t->bullet_met_fish(b, f);
        }
        s.update(1.0 / 60);
        benchmark::DoNotOptimize(t->take_events());
    }
    state.counters["fish"] = static_cast<double>(t->fish().size());
}
BENCHMARK(BM_table_logic_300_fish)->Unit(benchmark::kMicrosecond)->MinTime(2);

// The same with the engine around it, without drawing: the view's objects
// follow the state and the physics world reports the contacts.
void BM_table_engine_frame_300_fish(benchmark::State& state)
{
    TableScene scene(300, false);
    for (auto _ : state)
        scene.frame();
    state.counters["fish"] = static_cast<double>(TableSession::shared().table()->fish().size());
}
BENCHMARK(BM_table_engine_frame_300_fish)->Unit(benchmark::kMicrosecond)->MinTime(2);

} // namespace

BENCHMARK_MAIN();

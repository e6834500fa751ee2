#include "app/host.hpp"

#include "scenes/settings_handoff.hpp"
#include "app/bundle_install.hpp"
#include "engine/assets/asset_store.hpp"
#include "app/scenario.hpp"
#include "scenes/scenes.hpp"
#include "app/trace.hpp"
#include "app/update_progress.hpp"
#include "core/av.hpp"
#include "engine/audio/sound_system.hpp"
#include "engine/base/command_line.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/device_channel.hpp"
#include "engine/platform/process_launch.hpp"
#include "engine/platform/platform_layer.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screen_capture.hpp"
#include "engine/net/http_transfer.hpp"
#include "engine/java/java_to_scene.hpp"
#include "engine/physics/physics_systems.hpp"
#include "engine/scene/engine.hpp"
#include "engine/tween/tween_system.hpp"
#include "engine/base/first_frame_gate.hpp"
#include "engine/base/log.hpp"
#include "core/bootstrap.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace reef {
namespace {

using Options = CommandLine;

// Returns -1 to go on, else the exit code.
int parse(int argc, char** argv, Options& o)
{
    auto parsed = parse_command_line(argc, argv);
    switch (parsed.outcome) {
    case ParsedCommandLine::Outcome::help:
        std::fputs(command_line_usage().c_str(), stdout);
        return 0;
    case ParsedCommandLine::Outcome::version:
        std::printf("reef core %s\n", client_version());
        return 0;
    case ParsedCommandLine::Outcome::usage_error:
        return report_usage_error(parsed.error);
    case ParsedCommandLine::Outcome::run:
        break;
    }
    // Reached only for a run; on the other outcomes o stays as the caller made it.
    o = std::move(parsed.options);
    return -1;
}

// Fills the global device from the options and settings. An empty model or system name keeps the
// value the device already has, while an empty id is replaced by one kept in the data directory.
void apply_device(Options const& o, BuildSettings const& s)
{
    auto& d = device();
    d.data_dir = data_dir_of(o);
    std::error_code ec;
    // Has to come before the device id is loaded or created, since that works in this directory.
    // The error_code form reports failure without throwing.
    std::filesystem::create_directories(d.data_dir, ec);
    d.streaming_assets_dir = d.data_dir + "/StreamingAssets";
    d.app_data_dir = d.data_dir + "/app";
    d.unique_identifier = s.device_id.empty() ? load_or_create_device_id(d.data_dir) : s.device_id;
    if (!s.device_model.empty())
        d.model = s.device_model;
    if (!s.device_os.empty())
        d.os = s.device_os;
    d.screen_width = s.screen_width;
    d.screen_height = s.screen_height;
}

// The build's own assets (tools/sounds writes assets/sounds, scenes/art
// assets/sprites) sit beside the executable, and so do its bundles
// (bundles/Android, installed into the data directory on start).
std::filesystem::path build_assets_dir()
{
    // The link gives the executable's own path whatever the working directory is: for
    // /opt/reef/core the result is /opt/reef/assets. If it can't be read, the current directory
    // takes the executable's place.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::current_path(ec) : exe.parent_path()) / "assets";
}

// The record of --config and then each --set, installed; "" or why not.
std::string install_settings(Options const& o)
{
    BuildSettings loaded;
    std::string error;
    if (!o.config.empty() && !loaded.try_load_file(o.config, error))
        return error;
    for (auto const& [k, v] : o.sets)
        if (!loaded.try_set(k, v, error))
            return error;
    apply_build_settings(std::move(loaded));
    return {};
}

// "" or why the settings' CA file cannot be trusted.
std::string use_ca_file(std::string const& file)
{
    if (file.empty())
        return {};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return "setting \"ca_file\": " + file + " is not a readable file";
    if (!set_extra_ca_file(file))
        return "setting \"ca_file\": " + file + " holds no certificate";
    return {};
}

// The quit path and the alarm's relaunch end the process by a kill: the
// trace says which before it happens, as long as this lives.
class KillNotice {
public:
    explicit KillNotice(Trace& trace)
    {
        set_before_kill([&trace] {
            if (device_relaunch_requested())
                trace.write("restart", "{}");
            else
                trace.quit(0);
        });
    }
    ~KillNotice() { set_before_kill({}); }
    KillNotice(KillNotice const&) = delete;
    KillNotice& operator=(KillNotice const&) = delete;
};

// Textures loaded from bundles are drawn under their names, ahead of the
// sprite folder.
SpriteProvider bundle_textures(AssetStore& assets)
{
    return [&assets](std::string const& name) -> std::optional<ProvidedSprite> {
        auto t = assets.find_texture(name);
        if (!is_alive(t.get()))
            return std::nullopt;
        return ProvidedSprite{t, t->width(), t->height(), [t](std::vector<std::uint32_t>& pixels, std::string& error) {
                                  return t->decode(pixels, error);
                              }};
    };
}

// What the engine runs with, made in this order and gone in reverse: every
// system outlives the engine it is registered with, and the asset store (its
// templates hold the engine) goes before it. The renderer's constructor
// throws std::runtime_error when it cannot draw.
struct Systems {
    explicit Systems(Options const& o)
        : sound(build_assets_dir() / "sounds",
                o.display == Options::Display::headless ? SoundOutput::null_sink : SoundOutput::device),
          renderer(RendererOptions{device().screen_width, device().screen_height, build_assets_dir() / "sprites"})
    {
        engine.add_system(renderer, {FrameStage::render});
        engine.add_system(sound, {SoundSystem::stage});
        assets.emplace(engine);
    }
    // The texture hook goes before the store it reads.
    ~Systems() { renderer.textures().set_provider({}); }
    Systems(Systems const&) = delete;
    Systems& operator=(Systems const&) = delete;

    SoundSystem sound;
    PhysicsSystems physics;
    TweenSystem tweens;
    Renderer renderer;
    Engine engine;
    std::optional<AssetStore> assets;
    UpdateProgress update_progress{stderr};
};

void wire(Systems& s, Trace& trace, Scenario& scenario)
{
    Engine& engine = s.engine;
    engine.set_observer(&trace);
    s.renderer.textures().set_provider(bundle_textures(*s.assets));
    s.physics.attach(engine);
    engine.add_system(s.tweens, {TweenSystem::stage});
    auto process_start = std::chrono::steady_clock::now();
    engine.set_real_clock([process_start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - process_start).count();
    });
    engine.set_screen_size({static_cast<float>(device().screen_width), static_cast<float>(device().screen_height)});
    scenario.set_trace(&trace);
    register_scenes(engine);
    // Posted messages of the global state run on the main thread, once a frame.
    engine.add_frame_hook([] { av::f_run_posted_messages(); });
    engine.add_frame_hook([&s] { s.update_progress.on_frame(s.engine); });
    deliver_java_to(engine);
}

// "" once the scene of --scene (or the default) is loaded, else why not.
std::string load_first_scene(Engine& engine, Options const& o)
{
    std::string const scene = o.scene.empty() ? default_scene() : o.scene;
    if (!engine.has_scene(scene)) {
        std::string known;
        for (auto const& name : engine.scene_names())
            known += (known.empty() ? "" : ", ") + name;
        return "there is no scene named \"" + scene + "\" (the scenes are " + known + ")";
    }
    log_info(std::string("reef core ") + client_version() + " starting, data directory " + device().data_dir);
    engine.load_scene_now(scene);
    return {};
}

// nullptr with why when the window cannot open.
std::unique_ptr<PlatformLayer> make_platform(Options const& o, Renderer& renderer, std::string& error)
{
    Pacing const pacing = o.fast ? Pacing::fast : Pacing::real_time;
    if (o.display != Options::Display::window)
        return make_headless_platform(pacing);
    try {
        return make_window_platform(
            pacing, [&renderer] { return renderer.frame(); }, "Reef");
    } catch (std::runtime_error const& e) {
        error = e.what();
        return nullptr;
    }
}

using Clock = std::chrono::steady_clock;

// For the trace: when the first frame was shown, and each frame shown later
// than twice its budget after the one before, once a scene's first frame
// (its building and its pictures' first drawing) is behind it.
class ShownFrames {
public:
    void on_shown(Trace& trace, Engine const& engine, bool fast)
    {
        auto const shown = Clock::now();
        if (engine.scene_name() != m_scene) {
            m_scene = engine.scene_name();
            m_scene_frames = 0;
        }
        double const budget_ms = 1000.0 / std::max(1, device().target_frame_rate);
        if (!m_last) {
            auto const us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            trace.write("first-frame", "{\"us\":" + std::to_string(us) + "}");
        } else if (double const ms = std::chrono::duration<double, std::milli>(shown - *m_last).count();
                   m_scene_frames >= 2 && !fast && ms > 2 * budget_ms) {
            char text[96];
            std::snprintf(text, sizeof text, "{\"ms\":%.1f,\"budget_ms\":%.1f}", ms, budget_ms);
            trace.write("slow-frame", text);
        }
        m_last = shown;
        ++m_scene_frames;
    }

private:
    std::optional<Clock::time_point> m_last;
    std::string m_scene;
    int m_scene_frames = 0;
};

// The exit code once the frame just shown ends the run.
std::optional<int> run_is_over(Engine& engine, PlatformLayer& platform, Scenario* script, Options const& o,
                               Clock::time_point started)
{
    if (script) {
        script->tick(engine);
        if (script->finished() && !quit_requested())
            request_quit(0);
    }
    if (platform.close_requested() && !quit_requested())
        request_quit(0);
    if (quit_requested())
        return quit_code();
    if (o.max_seconds > 0 && Clock::now() - started >= std::chrono::duration<double>(o.max_seconds)) {
        log_error("time limit of " + std::to_string(o.max_seconds) + " s reached");
        return 3;
    }
    return std::nullopt;
}

// Frames until the run is over; its exit code.
int run_frames(Engine& engine, PlatformLayer& platform, Trace& trace, Scenario* script, Options const& o,
               std::function<void()> const& after_first_frame)
{
    auto const started = Clock::now();
    ShownFrames shown;
    bool first = true;
    for (;;) {
        device_heartbeat();
        double const dt = platform.begin_frame(engine);
        if (trace.every_frame())
            trace.frame(dt);
        trace.set_frame(engine.time().frame_count + 1, engine.time().time);
        engine.step_frame(dt);
        trace.set_frame(engine.time().frame_count, engine.time().time);
        platform.present(engine);
        first_frame_shown();
        if (trace.is_open())
            shown.on_shown(trace, engine, o.fast);
        if (std::exchange(first, false) && after_first_frame)
            after_first_frame();
        if (auto const code = run_is_over(engine, platform, script, o, started))
            return *code;
        platform.wait_for_next_frame();
    }
}

void shut_down(Engine& engine, Trace& trace, Scenario const& scenario, int exit_code)
{
    if (scenario.failed())
        std::fprintf(stderr, "%s\n", scenario.failure().c_str());
    engine.notify_quit();
    trace.quit(exit_code);
    engine.set_observer(nullptr);
    stop_java_delivery();
    shutdown_network();
}

} // namespace

int run_host(int argc, char** argv)
{
    Options opt;
    if (int code = parse(argc, argv, opt); code >= 0)
        return code;
    // Login's first texts are laid out on a thread while the host starts.
    bool const login_first = opt.scene.empty() || opt.scene == default_scene();
    if (login_first)
        start_login_text_warm_up();
    struct EndWarmUp {
        ~EndWarmUp() { end_text_warm_up(); }
    } const end_warm_up; // on every way out, the usage errors' early ones too
    if (auto why = install_settings(opt); !why.empty())
        return report_usage_error(why);
    auto const& settings = build_settings();
    device().launch_args.assign(argv, argv + argc);
    apply_device(opt, settings);
    set_log_file(device().data_dir + "/engine.log");
    if (auto why = use_ca_file(settings.ca_file); !why.empty())
        return report_usage_error(why);
    // Login's first frame reads no bundle: on a first start their copying
    // (a millisecond or two of CPU, which the first frame's threads have no
    // room for) waits until that frame is shown.
    std::function<void()> install = [] {
        install_bundles(build_assets_dir().parent_path() / "bundles/Android", device().data_dir + "/Android");
    };
    if (!login_first) {
        install();
        install = nullptr;
    }

    Scenario scenario;
    bool const scripted = !opt.script.empty();
    if (std::string error; scripted && !scenario.load(opt.script, error))
        return report_usage_error(error);

    // The device began the file; each start of the run appends.
    Trace trace(opt.trace, device_supervised());
    trace.start(client_version(), Bootstrap::running_on_trial());
    KillNotice const kill_notice(trace);

    std::optional<Systems> systems;
    try {
        systems.emplace(opt);
    } catch (std::runtime_error const& e) {
        return report_usage_error(e.what());
    }
    wire(*systems, trace, scenario);
    if (auto why = load_first_scene(systems->engine, opt); !why.empty())
        return report_usage_error(why);

    std::string window_error;
    auto platform = make_platform(opt, systems->renderer, window_error);
    if (!platform)
        return report_usage_error("--window: " + window_error);
    scenario.set_screenshot([&](std::string const& file, int super_size, std::string& why) {
        return try_save_screenshot(platform->shown_frame().value_or(systems->renderer.frame()), file, why, {},
                                   super_size);
    });
    int const exit_code = run_frames(systems->engine, *platform, trace, scripted ? &scenario : nullptr, opt, install);
    shut_down(systems->engine, trace, scenario, exit_code);
    return exit_code;
}

} // namespace reef

#include "app/host.hpp"

#include "core/build_settings.hpp"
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
#include "net/fun.hpp"
#include "core/bootstrap.hpp"
#include "startup/orvel_asset_store_navigator.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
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
    o = std::move(parsed.options);
    return -1;
}

void apply_device(Options const& o, BuildSettings const& s)
{
    auto& d = device();
    d.data_dir = data_dir_of(o);
    std::error_code ec;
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
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (ec ? std::filesystem::current_path(ec) : exe.parent_path()) / "assets";
}

} // namespace

int run_host(int argc, char** argv)
{
    Options opt;
    if (int code = parse(argc, argv, opt); code >= 0)
        return code;
    // Login's first texts are laid out on a thread while the host starts.
    if (opt.scene.empty() || opt.scene == default_scene())
        start_login_text_warm_up();

    BuildSettings loaded;
    std::string error;
    if (!opt.config.empty() && !loaded.try_load_file(opt.config, error))
        return report_usage_error(error);
    for (auto const& [k, v] : opt.sets)
        if (!loaded.try_set(k, v, error))
            return report_usage_error(error);
    install_build_settings(std::move(loaded));
    auto const& settings = build_settings();

    device().launch_args.assign(argv, argv + argc);
    apply_device(opt, settings);
    set_log_file(device().data_dir + "/engine.log");
    if (!settings.ca_file.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(settings.ca_file, ec))
            return report_usage_error("setting \"ca_file\": " + settings.ca_file + " is not a readable file");
        if (!set_extra_ca_file(settings.ca_file))
            return report_usage_error("setting \"ca_file\": " + settings.ca_file + " holds no certificate");
    }
    // The game code after the gate would fill these; the build gives them.
    av::url = settings.upload_url;
    fun::backend_url = settings.backend_url;
    OrvelAssetStoreNavigator::store_url = settings.store_url;

    Scenario scenario;
    bool scripted = !opt.script.empty();
    if (scripted && !scenario.load(opt.script, error))
        return report_usage_error(error);

    // The device began the file; each start of the run appends.
    Trace trace(opt.trace, device_supervised());
    trace.start(client_version(), Bootstrap::running_on_trial());
    // The quit path and the alarm's relaunch end the process by a kill: the
    // trace says which before it happens.
    set_before_kill([&trace] {
        if (device_relaunch_requested())
            trace.write("restart", "{}");
        else
            trace.quit(0);
    });
    struct ClearKillHook {
        ~ClearKillHook() { set_before_kill({}); }
    } clear_kill_hook;
    SoundSystem sound(build_assets_dir() / "sounds",
                      opt.display == Options::Display::headless ? SoundOutput::null_sink : SoundOutput::device);
    PhysicsSystems physics;
    TweenSystem tweens; // outlives the engine, as every system
    // The renderer outlives the engine it is registered with.
    std::optional<Renderer> made_renderer;
    try {
        made_renderer.emplace(
            RendererOptions{device().screen_width, device().screen_height, build_assets_dir() / "sprites"});
    } catch (std::runtime_error const& e) {
        return report_usage_error(e.what());
    }
    Renderer& renderer = *made_renderer;
    Engine engine;
    engine.add_system(renderer, {FrameStage::render});
    engine.set_observer(&trace);
    engine.add_system(sound, {SoundSystem::stage});
    // Made after the engine, so it goes first (its templates hold the engine).
    AssetStore assets(engine);
    install_bundles(build_assets_dir().parent_path() / "bundles/Android", device().data_dir + "/Android");
    // Textures loaded from bundles are drawn under their names, ahead of the
    // sprite folder; the hook goes before the store does.
    renderer.textures().set_provider([&assets](std::string const& name) -> std::optional<ProvidedSprite> {
        auto t = assets.find_texture(name);
        if (!is_alive(t.get()))
            return std::nullopt;
        return ProvidedSprite{t, t->width(), t->height(), [t](std::vector<std::uint32_t>& pixels, std::string& error) {
                                  return t->decode(pixels, error);
                              }};
    });
    struct Unhook {
        Renderer& r;
        ~Unhook() { r.textures().set_provider({}); }
    } unhook{renderer};
    physics.attach(engine);
    engine.add_system(tweens, {TweenSystem::stage});
    auto process_start = std::chrono::steady_clock::now();
    engine.set_real_clock([process_start] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - process_start).count();
    });
    engine.set_screen_size({static_cast<float>(device().screen_width), static_cast<float>(device().screen_height)});
    scenario.set_trace(&trace);
    register_scenes(engine);
    // Posted messages of the global state run on the main thread, once a frame.
    engine.add_frame_hook([] { av::f_run_posted_messages(); });
    UpdateProgress update_progress(stderr);
    engine.add_frame_hook([&] { update_progress.on_frame(engine); });
    deliver_java_to(engine);

    std::string scene = opt.scene.empty() ? default_scene() : opt.scene;
    if (!engine.has_scene(scene)) {
        std::string known;
        for (auto const& name : engine.scene_names())
            known += (known.empty() ? "" : ", ") + name;
        return report_usage_error("there is no scene named \"" + scene + "\" (the scenes are " + known + ")");
    }
    log_info(std::string("reef core ") + client_version() + " starting, data directory " + device().data_dir);
    engine.load_scene_now(scene);
    // After the first scene: its fun switched the relay off on creation, and
    // nothing has sent a request before the first frame.
    av::is_udp = settings.relay;
    av::udp_ip = settings.udp_ip;
    av::udp_port = settings.udp_port;

    Pacing const pacing = opt.fast ? Pacing::fast : Pacing::real_time;
    std::unique_ptr<PlatformLayer> platform;
    if (opt.display == Options::Display::window) {
        try {
            platform = make_window_platform(
                pacing, [&renderer] { return renderer.frame(); }, "Reef");
        } catch (std::runtime_error const& e) {
            return report_usage_error(std::string("--window: ") + e.what());
        }
    } else {
        platform = make_headless_platform(pacing);
    }
    scenario.set_screenshot([&](std::string const& file, int super_size, std::string& why) {
        return try_save_screenshot(platform->shown_frame().value_or(renderer.frame()), file, why, {}, super_size);
    });
    using clock = std::chrono::steady_clock;
    auto started = clock::now();
    int exit_code = 0;
    // For the trace: when the first frame was shown, and each frame shown later
    // than twice its budget after the one before, once a scene's first frame
    // (its building and its pictures' first drawing) is behind it.
    std::optional<clock::time_point> last_shown;
    std::string shown_scene;
    int scene_frames = 0;
    for (;;) {
        device_heartbeat();
        double dt = platform->begin_frame(engine);
        if (trace.every_frame())
            trace.frame(dt);
        trace.set_frame(engine.time().frame_count + 1, engine.time().time);
        engine.step_frame(dt);
        trace.set_frame(engine.time().frame_count, engine.time().time);
        platform->present(engine);
        first_frame_shown();
        if (trace.is_open()) {
            auto const shown = clock::now();
            if (engine.scene_name() != shown_scene) {
                shown_scene = engine.scene_name();
                scene_frames = 0;
            }
            double const budget_ms = 1000.0 / std::max(1, device().target_frame_rate);
            if (!last_shown) {
                auto const us = std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
                trace.write("first-frame", "{\"us\":" + std::to_string(us) + "}");
            } else if (double const ms = std::chrono::duration<double, std::milli>(shown - *last_shown).count();
                       scene_frames >= 2 && !opt.fast && ms > 2 * budget_ms) {
                char text[96];
                std::snprintf(text, sizeof text, "{\"ms\":%.1f,\"budget_ms\":%.1f}", ms, budget_ms);
                trace.write("slow-frame", text);
            }
            last_shown = shown;
            ++scene_frames;
        }
        if (scripted) {
            scenario.tick(engine);
            if (scenario.finished() && !quit_requested())
                request_quit(0);
        }
        if (platform->close_requested() && !quit_requested())
            request_quit(0);
        if (quit_requested()) {
            exit_code = quit_code();
            break;
        }
        if (opt.max_seconds > 0 && clock::now() - started >= std::chrono::duration<double>(opt.max_seconds)) {
            log_error("time limit of " + std::to_string(opt.max_seconds) + " s reached");
            exit_code = 3;
            break;
        }
        platform->wait_for_next_frame();
    }
    if (scenario.failed())
        std::fprintf(stderr, "%s\n", scenario.failure().c_str());
    engine.notify_quit();
    trace.quit(exit_code);
    engine.set_observer(nullptr);
    stop_java_delivery();
    shutdown_network();
    return exit_code;
}

} // namespace reef

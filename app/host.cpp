#include "app/host.hpp"

#include "app/build_settings.hpp"
#include "app/bundle_install.hpp"
#include "engine/assets/asset_store.hpp"
#include "app/scenario.hpp"
#include "app/scenes.hpp"
#include "app/trace.hpp"
#include "app/update_progress.hpp"
#include "core/av.hpp"
#include "engine/audio/sound_system.hpp"
#include "engine/platform/device.hpp"
#include "engine/platform/platform_layer.hpp"
#include "engine/render/renderer.hpp"
#include "engine/render/screen_capture.hpp"
#include "engine/net/http_transfer.hpp"
#include "engine/java/java_to_scene.hpp"
#include "engine/physics/physics_systems.hpp"
#include "engine/scene/engine.hpp"
#include "engine/tween/tween_system.hpp"
#include "engine/base/log.hpp"
#include "net/fun.hpp"
#include "startup/orvel_asset_store_navigator.hpp"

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

constexpr char const* version_text = "reef 0.1.0";

char const* usage_text = R"(usage: reef [options]
  --data-dir DIR      persistent data directory (default: a phone's layout,
                      $XDG_DATA_HOME/reef/Android/data/com.reef.client/files)
  --config FILE       settings of the build, one flat JSON object
  --set KEY=VALUE     one setting (repeatable; after --config)
  --scene NAME        start scene
  --headless          no window (the default)
  --window            show the screen in a window (mouse, keyboard)
  --script FILE       run a scenario script
  --trace FILE        write the trace (JSON lines)
  --fast              advance game time by a fixed step per frame, no sleeping
  --max-seconds N     wall-clock limit, then exit 3
  --version           print the version
  --help              this text
)";

struct Options {
    std::string data_dir;
    std::string config;
    std::vector<std::pair<std::string, std::string>> sets;
    std::string scene;
    std::string script;
    std::string trace;
    bool fast = false;
    double max_seconds = 0;
    enum class Display { headless, window } display = Display::headless;
};

int usage_error(std::string const& what)
{
    std::fprintf(stderr, "reef: %s\n%s", what.c_str(), usage_text);
    return 2;
}

// Returns -1 to go on, else the exit code.
int parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (a == "--version") {
            std::puts(version_text);
            return 0;
        } else if (a == "--headless") {
            o.display = Options::Display::headless;
        } else if (a == "--window") {
            o.display = Options::Display::window;
        } else if (a == "--fast") {
            o.fast = true;
        } else if (a == "--data-dir") {
            if (!value(o.data_dir))
                return usage_error("--data-dir needs a directory");
        } else if (a == "--config") {
            if (!value(o.config))
                return usage_error("--config needs a file");
        } else if (a == "--scene") {
            if (!value(o.scene))
                return usage_error("--scene needs a name");
        } else if (a == "--script") {
            if (!value(o.script))
                return usage_error("--script needs a file");
        } else if (a == "--trace") {
            if (!value(o.trace))
                return usage_error("--trace needs a file");
        } else if (a == "--max-seconds") {
            if (!value(v))
                return usage_error("--max-seconds needs a number");
            try {
                std::size_t used = 0;
                o.max_seconds = std::stod(v, &used);
                if (used != v.size() || o.max_seconds <= 0)
                    throw 0;
            } catch (...) {
                return usage_error("--max-seconds needs a positive number");
            }
        } else if (a == "--set") {
            if (!value(v) || v.find('=') == std::string::npos)
                return usage_error("--set needs KEY=VALUE");
            o.sets.emplace_back(v.substr(0, v.find('=')), v.substr(v.find('=') + 1));
        } else {
            return usage_error("unknown option " + a);
        }
    }
    return -1;
}

void apply_device(Options const& o, BuildSettings const& s)
{
    auto& d = device();
    d.data_dir = o.data_dir.empty() ? default_data_dir() : std::filesystem::absolute(o.data_dir).string();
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

// The build's own assets (tools/sounds writes assets/sounds, app/art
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

    BuildSettings loaded;
    std::string error;
    if (!opt.config.empty() && !loaded.try_load_file(opt.config, error))
        return usage_error(error);
    for (auto const& [k, v] : opt.sets)
        if (!loaded.try_set(k, v, error))
            return usage_error(error);
    install_build_settings(std::move(loaded));
    auto const& settings = build_settings();

    device().launch_args.assign(argv, argv + argc);
    apply_device(opt, settings);
    // A window paces at 30 frames a second until a component asks for another rate.
    if (opt.display == Options::Display::window)
        device().target_frame_rate = 30;
    set_log_file(device().data_dir + "/engine.log");
    if (!settings.ca_file.empty() && !set_extra_ca_file(settings.ca_file))
        return usage_error("setting \"ca_file\": " + settings.ca_file + " holds no certificate");
    // The game code after the gate would fill these; the build gives them.
    av::url = settings.upload_url;
    fun::backend_url = settings.backend_url;
    OrvelAssetStoreNavigator::store_url = settings.store_url;

    Scenario scenario;
    bool scripted = !opt.script.empty();
    if (scripted && !scenario.load(opt.script, error))
        return usage_error(error);

    Trace trace(opt.trace);
    SoundSystem sound(build_assets_dir() / "sounds",
                      opt.display == Options::Display::headless ? SoundOutput::null_sink : SoundOutput::device);
    PhysicsSystems physics;
    TweenSystem tweens; // outlives the engine, as every system
    // The renderer outlives the engine it is registered with.
    std::optional<Renderer> made_renderer;
    try {
        made_renderer.emplace(RendererOptions{device().screen_width, device().screen_height, build_assets_dir() / "sprites"});
    } catch (std::runtime_error const& e) {
        return usage_error(e.what());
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
    if (!engine.has_scene(scene))
        return usage_error("there is no scene named \"" + scene + "\"");
    log_info(std::string(version_text) + " starting, data directory " + device().data_dir);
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
            platform = make_window_platform(pacing, [&renderer] { return renderer.frame(); }, "Reef");
        } catch (std::runtime_error const& e) {
            return usage_error(std::string("--window: ") + e.what());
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
    for (;;) {
        double dt = platform->begin_frame(engine);
        trace.set_frame(engine.time().frame_count + 1, engine.time().time);
        engine.step_frame(dt);
        trace.set_frame(engine.time().frame_count, engine.time().time);
        platform->present(engine);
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

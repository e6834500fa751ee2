// A small scene that exercises the engine end to end: a routine with waits, a
// timed call, a button with a click sound, looping music and the reading of a
// local file through the download object. It ends the process by itself when the countdown is over.
#include "scenes/scenes.hpp"
#include "engine/platform/device.hpp"
#include "engine/net/download.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/ui_elements.hpp"

#include <fstream>
#include <string>

namespace reef {
namespace {

// Runs three activities side by side: a repeating tick, the countdown and the file read. The last
// two meet in the downloaded flag, which the countdown waits for before it ends. The label and
// sound pointers are used without null checks, so build_example_scene has to fill them before
// on_start runs.
class ExampleDirector : public Component {
public:
    Text* countdown = nullptr;
    Text* ticks = nullptr;
    Text* clicks = nullptr;
    Text* download = nullptr;
    SoundSource* click_sound = nullptr;
    int remaining = 3;
    int tick_count = 0;
    int click_count = 0;
    // When false, the scene stays open after the countdown has shown "done".
    bool quit_at_end = true;
    bool downloaded = false;

    ExampleDirector()
    {
        // The timer and the button refer to these operations by text, so a renamed one must be
        // changed there too.
        add_operation("f_tick", &ExampleDirector::f_tick);
        add_operation("f_click", &ExampleDirector::f_click);
    }

    void on_start() override
    {
        // First after half a second, then every half second, so about six ticks fit into the three
        // second countdown.
        invoke_repeating("f_tick", 0.5, 0.5);
        start_routine(count_down());
        start_routine(read_local_file());
    }

    // The download object reading a file of the data directory.
    Routine read_local_file()
    {
        std::string path = persistent_data_path() + "/example.txt";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the download opens it. The text has 18 characters including the newline.
        std::ofstream(path) << "reef example file\n";
        auto d = Download::get("file://" + path);
        co_await d;
        download->set_text(d->has_error() ? "download failed: " + d->error()
                                          : "downloaded " + std::to_string(d->bytes().size()) + " bytes");
        // Set after a failure as well; otherwise count_down would wait forever.
        downloaded = true;
    }

    void f_tick()
    {
        ++tick_count;
        ticks->set_text("ticks " + std::to_string(tick_count));
    }

    void f_click()
    {
        ++click_count;
        click_sound->play();
        clicks->set_text("clicks " + std::to_string(click_count));
    }

    // Shows 3, 2, 1 for a second each. If remaining starts at zero or below, the loop is skipped
    // and only the wait for the file is left.
    Routine count_down()
    {
        while (remaining > 0) {
            countdown->set_text(std::to_string(remaining));
            co_await game_seconds(1);
            --remaining;
        }
        // A read slower than the countdown delays the end, so its result reaches the label before
        // the process quits.
        co_await until([this] { return downloaded; });
        countdown->set_text("done");
        // Gives "done" a frame of its own before the quit request.
        co_await next_frame();
        log_info("example: countdown over after " + std::to_string(tick_count) + " ticks and " +
                 std::to_string(click_count) + " clicks");
        if (quit_at_end)
            request_quit(0);
    }
};

SceneObject& ui(Engine& e, std::string name, SceneObject* parent, glm::vec2 pos, glm::vec2 size)
{
    auto& o = e.create_object(std::move(name), parent);
    o.rect = {pos, size, true};
    return o;
}

} // namespace

void build_example_scene(Engine& e)
{
    auto& canvas = ui(e, "Canvas", nullptr, {0, 0}, {720, 1280});
    canvas.add_component<Canvas>();
    ui(e, "Title", &canvas, {0, 500}, {600, 80}).add_component<Text>("Reef engine example");
    auto& countdown = ui(e, "Countdown", &canvas, {0, 300}, {300, 80}).add_component<Text>();
    auto& ticks = ui(e, "Ticks", &canvas, {0, 200}, {300, 60}).add_component<Text>("ticks 0");
    auto& clicks = ui(e, "Clicks", &canvas, {0, 100}, {300, 60}).add_component<Text>("clicks 0");
    auto& download = ui(e, "Download", &canvas, {0, 0}, {600, 60}).add_component<Text>("downloading");
    auto& button = ui(e, "Button", &canvas, {0, -100}, {300, 100});
    button.add_component<Image>().raycast_target = true;
    ui(e, "Label", &button, {0, 0}, {300, 100}).add_component<Text>("Tap").color = {0.1f, 0.2f, 0.35f, 1};

    auto& director = e.create_object("Director").add_component<ExampleDirector>();
    // The director only borrows these components; the scene objects created above hold them.
    director.countdown = &countdown;
    director.ticks = &ticks;
    director.clicks = &clicks;
    director.download = &download;
    director.click_sound = &button.add_component<SoundSource>();
    director.click_sound->clip = "click";
    auto& music = e.create_object("Music").add_component<SoundSource>();
    music.clip = "music_loop";
    music.loop = true;
    music.play_on_start = true;
    // Connected by the name registered in the director's constructor.
    button.add_component<Button>().add_target(&director, "f_click");
}

} // namespace reef

/*
 * Builds the hall's overlay pieces and keeps two of them current by polling once a frame. One
 * component compares the shared game session with what it saw the frame before and turns changes
 * into a message panel; another copies the tail of the capture status into a visible strip. The
 * builder creates the objects and then wires them through plain pointers, so those fields must be
 * filled before the first frame or message uses them. The components do not own what these
 * pointers name.
 */
#include "scenes/hall_presentation.hpp"

#include "scenes/ui_builder.hpp"
#include "core/av.hpp"
#include "engine/base/error_text.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/object_template.hpp"
#include "net/fun.hpp"
#include "net/one_client.hpp"
#include "ui/capture_screenshot_mgr.hpp"
#include "ui/fade_out.hpp"
#include "ui/frame_time_bar.hpp"
#include "ui/native_share_script.hpp"
#include "ui/panel_info.hpp"
#include "ui/panel_info_template.hpp"
#include "ui/portrait_lock.hpp"
#include "engine/base/log.hpp"
#include "util/date_time.hpp"

#include <cstdlib>
#include <memory>

namespace reef {
namespace {

// One message panel at a time: a newer message replaces the text of the open one.
class HallMessages : public Component {
public:
    // Parent of the cloned panels. The builder sets it after the component is added, so it must be
    // in place before the first f_show_message.
    SceneObject* layer = nullptr;

    HallMessages() { add_operation("f_show_message", &HallMessages::f_show_message); }

    void on_created() override { m_template = make_panel_info_template(engine()); }

    // Clones the template only when no panel is open; otherwise the open clone is reused and only
    // its text changes.
    void f_show_message(std::string const& text)
    {
        if (!m_panel) {
            SceneObject& clone = m_template->instantiate(layer);
            m_panel = clone.get_component<Panel_info>();
            SceneObject* root = &clone;
            // The callback can run after this component has gone, hence the weak reference. The
            // clone is destroyed in either case, but m_panel is reset only if the component still
            // exists.
            WeakRef<HallMessages> self(this);
            // A hide takes the panel away; the hide itself leaves it on screen.
            m_panel->f_callback = [self, root](Dict) {
                root->engine().destroy(*root);
                if (auto* messages = self.get())
                    messages->m_panel = nullptr;
            };
        }
        m_panel->f_set_text(text);
    }

    void on_frame() override
    {
        OneClient* session = av::test.get();
        bool connected = session && session->is_conn();
        bool failed = session && session->is_err;
        // Tested before the lost connection, so a frame that brings both shows only the failure,
        // with its reason.
        if (failed && !m_failed) {
            log_error("hall: the game server connection failed: " + session->err_info);
            f_show_message("连接游戏服务器失败\n" + player_network_text(session->err_info));
        } else if (m_connected && !connected && !session->stopped()) {
            // A disconnect the player asked for is no news.
            f_show_message("与游戏服务器的连接已断开");
        } else if (connected && !m_connected && m_panel && av::fun) {
            // m_panel is not cleared here: the panel's own callback does that once the hide is
            // done.
            av::fun->f_close_panel_info(&m_panel->object());
        }
        // Remembering both states makes the tests above react to changes: a failure that lasts 100
        // frames opens one panel, not 100.
        m_connected = connected;
        m_failed = failed;
    }

    void on_destroyed() override { m_panel = nullptr; }

private:
    std::unique_ptr<ObjectTemplate> m_template;
    Panel_info* m_panel = nullptr;
    bool m_connected = false;
    bool m_failed = false;
};

// The last lines of a growing text, in a strip of their own.
class LastLines : public Component {
public:
    Text const* source = nullptr;
    Text* shown = nullptr;
    SceneObject* strip = nullptr;
    std::size_t lines = 2;

    void on_frame() override
    {
        // Splitting runs only when the text has changed. m_seen starts empty, so an empty source
        // leaves the strip as it was built.
        if (source->text() == m_seen)
            return;
        m_seen = source->text();
        std::vector<std::string> all;
        std::size_t from = 0;
        // The bound includes size(), because a text ending in a line break leaves from there,
        // where substr still validly gives an empty line.
        while (from <= m_seen.size()) {
            // Either character ends a line, so "\r\n" yields an extra empty line, which is dropped
            // below.
            std::size_t const end = m_seen.find_first_of("\r\n", from);
            std::string line = m_seen.substr(from, end == std::string::npos ? std::string::npos : end - from);
            // The shared folder says enough; the storage root before it would not fit.
            std::size_t const slash = line.find('/');
            std::size_t const folder = line.find("Pictures/");
            // Cuts from the first slash up to the folder: "to /data/0/Pictures/a.png" becomes "to
            // …/Pictures/a.png". A line without the folder stays whole.
            if (slash != std::string::npos && folder != std::string::npos && slash < folder)
                line.replace(slash, folder - slash, "…/");
            if (!line.empty())
                all.push_back(std::move(line));
            if (end == std::string::npos)
                break;
            from = end + 1;
        }
        std::string out;
        // The comparison guards the unsigned subtraction: with lines at 2, five lines start at
        // index 3, while a single line starts at 0 instead of wrapping round.
        for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
            out += (out.empty() ? "" : "\n") + all[i];
        shown->set_text(out);
        strip->set_active(!out.empty());
    }

private:
    std::string m_seen;
};

// Makes a screen-sized root with its own Canvas. The orders used here put messages (50) below the
// share overlay (90) and the curtain (100) above both.
SceneObject& layer(Engine& e, char const* name, int sorting_order)
{
    auto& o = ui::rect(e, name, nullptr, {0, 0}, e.screen_size());
    o.add_component<Canvas>().sorting_order = sorting_order;
    return o;
}

void build_fade_curtain(Engine& e)
{
    auto& curtain = layer(e, "FadeCanvas", 100);
    auto& fade = curtain.add_component<渐隐消失>();
    fade.幕布 = &curtain;
    auto& cover = ui::rect(e, "Cover", &curtain, {0, 0}, e.screen_size()).add_component<Image>();
    cover.color = {0.02f, 0.05f, 0.12f, 1};
    fade.画布 = &cover;
    fade.文字 = {&ui::label(e, "Welcome", &curtain, {0, 60}, {640, 90}, "欢迎来到大厅"),
                 &ui::label(e, "Hint", &curtain, {0, -20}, {640, 60}, "祝您好运")};
    fade.文字[0]->font_size = 44;
}

} // namespace

// The environment is read once, at this call; the returned function does not look at it again.
std::function<DateTime()> screenshot_clock()
{
    char const* pinned = std::getenv(pinned_clock_variable);
    if (!pinned)
        return now_local;
    auto t = parse_date_time(pinned);
    if (!t) {
        log_error(std::string(pinned_clock_variable) + "=\"" + std::string(pinned).substr(0, 40) +
                  "\" is not a date and time (yyyy-MM-ddTHH:mm:ss); the screenshot names keep the local clock");
        return now_local;
    }
    // The parsed ticks are kept unchanged and marked as local, so no time zone shift is applied.
    DateTime const fixed{t->ticks, DateTimeKind::local};
    return [fixed] { return fixed; };
}

void build_hall_presentation(Engine& e, SceneObject& canvas)
{
    canvas.add_component<sp>();

    // The capture's whole status stays in the text of "Shots"; the player
    // reads its last two lines on a dark strip above the bottom buttons.
    auto& shots = ui::rect(e, "Shots", &canvas, {0, -483}, {700, 56});
    auto& status = shots.add_component<Text>("");
    status.color = {0, 0, 0, 0};
    auto& strip = ui::rect(e, "ShotStatus", &canvas, {0, -483}, {700, 56});
    strip.add_component<Image>().color = {0.02f, 0.05f, 0.12f, 0.8f};
    auto& shown = ui::label(e, "Text", &strip, {0, 0}, {690, 56}, "");
    shown.font_size = 18;
    shown.wrap = TextWrap::none;
    strip.set_active(false);
    // Sits on the canvas rather than on the strip, so hiding the strip does not deactivate the
    // object that has to show it again.
    auto& last = canvas.add_component<LastLines>();
    last.source = &status;
    last.shown = &shown;
    last.strip = &strip;
    auto& capture = shots.add_component<CaptureScreenshotMgr>();
    capture.text = &status;
    capture.clock = screenshot_clock();
    ui::button(e, "ShotButton", &canvas, {-270, 530}, {160, 56}, "截图", &capture, "CaptureScreenshot");

    auto& overlay = layer(e, "ShareOverlay", 90);
    auto& dim = overlay.add_component<Image>();
    dim.color = {0, 0, 0, 0.55f};
    dim.raycast_target = true; // no presses reach the hall while the chooser is up
    ui::label(e, "Text", &overlay, {0, 0}, {600, 80}, "分享中…");
    overlay.set_active(false);
    auto& share = shots.add_component<NativeShareScript>();
    share.CanvasShareObj = &overlay;
    ui::button(e, "ShareButton", &canvas, {270, 530}, {160, 56}, "分享", &share, "OnShareBtnPress");

    auto& bar_object = ui::rect(e, "FrameTime", &canvas, {-310, 630}, {90, 10});
    auto& bar = bar_object.add_component<测试进度条>();
    bar.slider = &bar_object.add_component<Slider>();

    auto& messages = e.create_object("HallMessages").add_component<HallMessages>();
    messages.layer = &layer(e, "MessageCanvas", 50);

    build_fade_curtain(e);
}

} // namespace reef

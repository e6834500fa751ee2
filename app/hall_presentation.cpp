/*
 * Adds the hall's extras to an existing canvas: message panels, screenshot and share buttons, a
 * frame-time bar and an entry curtain. Building happens once and wires components together by
 * plain pointers. After that, HallMessages polls the shared session each frame and turns changes
 * of its state into panel text. Screenshot names take their time from a clock chosen during
 * building, either the local one or one pinned by an environment variable.
 */
#include "app/hall_presentation.hpp"

#include "app/ui_builder.hpp"
#include "core/av.hpp"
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
    SceneObject* layer = nullptr;

    HallMessages() { add_operation("f_show_message", &HallMessages::f_show_message); }

    void on_created() override { m_template = make_panel_info_template(engine()); }

    // The first message clones the template under layer, so layer must be set by then. Later
    // messages reuse that panel until its hide callback destroys the clone and clears m_panel,
    // after which the next message clones afresh.
    void f_show_message(std::string const& text)
    {
        if (!m_panel) {
            SceneObject& clone = m_template->instantiate(layer);
            m_panel = clone.get_component<Panel_info>();
            SceneObject* root = &clone;
            // The callback belongs to the panel and may run after this component is gone, hence a
            // weak reference instead of a captured this.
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

    // Acts on changes, not states: a session that fails in frame 10 and stays failed shows its
    // text in frame 10 only. A null session counts as neither connected nor failed, so losing the
    // session after a connection reports a disconnect. When a failure and a disconnect fall in one
    // frame, the failure text wins.
    void on_frame() override
    {
        OneClient* session = av::test;
        bool connected = session && session->is_conn();
        bool failed = session && session->is_err;
        if (failed && !m_failed)
            f_show_message("连接游戏服务器失败\n" + session->err_info);
        else if (m_connected && !connected)
            f_show_message("与游戏服务器的连接已断开");
        else if (connected && !m_connected && m_panel && av::fun)
            av::fun->f_close_panel_info(&m_panel->object());
        // Stored last, since the tests above need the previous frame's values.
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

// Makes a root object of screen size. The callers pass 50 for messages, 90 for the share overlay
// and 100 for the curtain.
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
    // Order matters: entry 0 is the welcome line, enlarged below.
    fade.文字 = {&ui::label(e, "Welcome", &curtain, {0, 60}, {640, 90}, "欢迎来到大厅"),
                 &ui::label(e, "Hint", &curtain, {0, -20}, {640, 60}, "祝您好运")};
    fade.文字[0]->font_size = 44;
}

} // namespace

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
    // Keeps the parsed ticks but marks them local, without converting between zones. Every capture
    // then gets the same time.
    DateTime const fixed{t->ticks, DateTimeKind::local};
    return [fixed] { return fixed; };
}

void build_hall_presentation(Engine& e, SceneObject& canvas)
{
    canvas.add_component<sp>();

    // Above the bottom buttons; each capture's lines push the older ones up.
    auto& shots = ui::rect(e, "Shots", &canvas, {0, -492}, {700, 40});
    auto& status = shots.add_component<Text>("");
    status.font_size = 15;
    status.vertical_align = VerticalAlign::bottom;
    auto& capture = shots.add_component<CaptureScreenshotMgr>();
    capture.text = &status;
    capture.clock = screenshot_clock();
    ui::button(e, "ShotButton", &canvas, {-270, 530}, {160, 56}, "截图", &capture, "CaptureScreenshot");

    auto& overlay = layer(e, "ShareOverlay", 90);
    auto& dim = overlay.add_component<Image>();
    dim.color = {0, 0, 0, 0.55f};
    dim.raycast_target = true; // no presses reach the hall while the chooser is up
    ui::label(e, "Text", &overlay, {0, 0}, {600, 80}, "分享中…");
    // Switched off only once its label is in place; share keeps the pointer to it.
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

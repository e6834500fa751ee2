/*
 * Adds a button to the hall that opens a table of device statistics, hidden until then. Opening
 * and refreshing take the same path: the old rows are blanked, one request goes out, and its reply
 * fills the status line and the rows. The operations use the text pointers without a check, so
 * build_stats_panel has to set them all before a click can arrive.
 */
#include "scenes/stats_panel.hpp"

#include "scenes/ui_builder.hpp"
#include "startup/support_phone_stat.hpp"

#include <array>

namespace reef {
namespace {

// Sizes the pointer array, the build loop and the fill loop alike. The last of the eight rows sits
// at 235 - 60 * 7 = -185; an eleventh would reach down to -390 and touch the buttons, whose top
// edge is at -380.
constexpr std::size_t shown_rows = 8;

class StatsPanel : public Component {
public:
    Text* status = nullptr;
    std::array<Text*, shown_rows> rows{};

    StatsPanel()
    {
        add_operation("f_open", &StatsPanel::f_open);
        add_operation("f_refresh", &StatsPanel::f_refresh);
        add_operation("f_close", &StatsPanel::f_close);
    }

    void f_open()
    {
        object().set_active(true);
        f_refresh();
    }

    void f_close() { object().set_active(false); }

    void f_refresh()
    {
        status->set_text("请求中…");
        for (auto* r : rows)
            r->set_text("");
        // The reply may come after the panel is gone; get() then gives null and the reply is
        // dropped.
        WeakRef<StatsPanel> self(this);
        SupportPhoneStat::GetSupportedStat([self](std::optional<StatRsp> rsp) {
            if (auto* panel = self.get())
                panel->show(rsp);
        });
    }

private:
    void show(std::optional<StatRsp> const& rsp)
    {
        if (!rsp) {
            // The reason is in the engine log; the callback carries none.
            status->set_text("获取失败 (详见引擎日志)");
            return;
        }
        // Twelve entries with code 0 read "code 0 · 共 12 条 (显示前 8 条)". The code is displayed as
        // received and does not decide whether rows are shown.
        std::string text = "code " + std::to_string(rsp->code) + " · 共 " + std::to_string(rsp->data.size()) + " 条";
        if (rsp->data.size() > shown_rows)
            text += " (显示前 " + std::to_string(shown_rows) + " 条)";
        status->set_text(text);
        // Bounded by both sizes: three entries fill rows 0 to 2, and the rest keep the blank text
        // f_refresh gave them.
        for (std::size_t i = 0; i < shown_rows && i < rsp->data.size(); ++i) {
            auto const& r = rsp->data[i];
            rows[i]->set_text(r.phone_type + " | " + r.android_version + " | " + std::to_string(r.app_version) + " | " +
                              std::to_string(r.enter_scene));
        }
    }
};

} // namespace

void build_stats_panel(Engine& e, SceneObject& canvas)
{
    // Built after the rest of the hall, so the open panel lies on top of it.
    // Down to the bottom buttons, so the relay box below is covered whole.
    auto& panel_object = ui::rect(e, "Stats", &canvas, {0, -5}, {680, 990});
    ui::modal_panel(panel_object); // the hall below takes no clicks while it is open
    auto& panel = panel_object.add_component<StatsPanel>();
    ui::title(ui::label(e, "Title", &panel_object, {0, 425}, {600, 70}, "设备统计"), 48);
    panel.status = &ui::label(e, "Status", &panel_object, {0, 355}, {640, 50}, "");
    ui::label(e, "Header", &panel_object, {0, 295}, {640, 50}, "型号 | 系统 | 版本 | 场景");
    for (std::size_t i = 0; i < shown_rows; ++i)
        panel.rows[i] = &ui::label(e, "Row" + std::to_string(i), &panel_object, {0, 235 - 60 * static_cast<float>(i)},
                                   {640, 50}, "");
    for (auto* row : panel.rows)
        row->font_size = 20;
    ui::button(e, "RefreshButton", &panel_object, {-170, -420}, {300, 80}, "刷新", &panel, "f_refresh");
    ui::button(e, "CloseButton", &panel_object, {170, -420}, {300, 80}, "关闭", &panel, "f_close", ui::ButtonLook::red);
    panel_object.set_active(false);

    // Parented to the canvas, not to the panel, so it can still be clicked while the panel is
    // inactive.
    ui::button(e, "StatsButton", &canvas, {270, 600}, {160, 60}, "统计", &panel, "f_open");
}

} // namespace reef

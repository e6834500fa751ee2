// The scene "Login": the start-up gate with its screen. The gate object holds
// the components; the canvas holds what the player sees. The store plugins
// answer the objects "facebook" and "googlepay" by name, so each bridge has
// an object of its own under the gate.
#include "core/build_settings.hpp"
#include "scenes/scenes.hpp"
#include "scenes/ui_builder.hpp"
#include "bridges/facebook.hpp"
#include "bridges/googlepay.hpp"
#include "net/fun.hpp"
#include "core/bootstrap.hpp"
#include "engine/render/text_layout.hpp"
#include "startup/login.hpp"
#include "startup/support_phone_stat.hpp"
#include "startup/version_settor.hpp"

namespace reef {

char const* client_version() { return REEF_NOW_VER; }

namespace {

// The results of the screen's buttons (the bridges' traces and the gate's
// notices), as one list of lines: the newest lines at
// the bottom of a box the player sees, kept across reloads of Login until
// newer ones push them out. The source texts keep their whole content.
class LoginResults : public Component {
public:
    std::vector<Text const*> sources;
    Text* shown = nullptr;
    SceneObject* box = nullptr;
    std::vector<SceneObject const*> covering; // the update's bar and hints

    void on_frame() override
    {
        bool changed = false;
        m_seen.resize(sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            std::string const& now = sources[i]->text();
            if (now == m_seen[i])
                continue;
            // An append adds its new lines; a replacement adds the whole text.
            bool const appended = now.size() > m_seen[i].size() && now.compare(0, m_seen[i].size(), m_seen[i]) == 0;
            add_lines(appended ? now.substr(m_seen[i].size()) : now);
            m_seen[i] = now;
            changed = true;
        }
        if (changed || shown->text().empty() != kept().empty())
            shown->set_text(joined());
        // No box while there is nothing to read, or while the update shows its own.
        bool hidden = kept().empty();
        for (auto const* o : covering)
            hidden = hidden || o->active_self();
        if (box->active_self() == hidden)
            box->set_active(!hidden);
    }

    static constexpr std::size_t shown_lines = 4;

private:
    static std::vector<std::string>& kept()
    {
        static std::vector<std::string> lines; // one Login after another
        return lines;
    }
    static void add_lines(std::string const& text)
    {
        std::size_t from = 0;
        while (from <= text.size()) {
            std::size_t end = text.find_first_of("\r\n", from);
            std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
            if (line.find_first_not_of(' ') != std::string::npos)
                kept().push_back(line);
            if (end == std::string::npos)
                break;
            from = end + 1;
        }
        if (kept().size() > shown_lines)
            kept().erase(kept().begin(), kept().end() - shown_lines);
    }
    static std::string joined()
    {
        std::string out;
        for (auto const& l : kept())
            out += (out.empty() ? "" : "\n") + l;
        return out;
    }
    std::vector<std::string> m_seen;
};

} // namespace

void build_login_scene(Engine& e)
{
    auto& canvas = ui::canvas(e);
    ui::background(e, canvas, "login_bg");
    ui::panel(ui::rect(e, "ButtonPanel", &canvas, {0, 20}, {520, 700}));
    ui::title(ui::label(e, "Title", &canvas, {0, 540}, {600, 150}, "捕鱼"), 120);
    auto& version = ui::label(e, "VersionText", &canvas, {0, 440}, {400, 50}, "");
    version.font_size = 30;
    version.color = {0.6f, 0.9f, 1, 1};
    // The bridges' and the hot patch's own texts; the player reads them in
    // the results box below.
    auto& status = ui::label(e, "HotUpdateStatus", &canvas, {0, 440}, {680, 50}, "");
    status.font_size = 26;
    status.color = {0, 0, 0, 0};
    status.shadow = {0, 0, 0, 0};
    auto& debug = ui::label(e, "DebugText", &canvas, {0, 440}, {680, 50}, "");
    debug.font_size = 20;
    debug.color = {0, 0, 0, 0};
    debug.shadow = {0, 0, 0, 0};
    auto& notice = ui::label(e, "Notice", &canvas, {0, 440}, {680, 50}, "");
    notice.color = {0, 0, 0, 0};
    notice.shadow = {0, 0, 0, 0};

    auto& gate_object = e.create_object("Gate");
    auto& fb = e.create_object("facebook", &gate_object).add_component<facebook>();
    fb.text = &debug;
    auto& gp = e.create_object("googlepay", &gate_object).add_component<googlepay>();
    gp.text = &debug;
    gp.store_key = build_settings().store_key;
    auto& settor = gate_object.add_component<VersionSettor>();
    settor.text = &status;
    auto& gate = gate_object.add_component<login>();
    gate.now_ver = client_version(); // the hot patch build sets another (app/CMakeLists.txt)
    gate.pack_up_id = 64;
    gate.text_ver = &version;
    gate.facebook = &fb;
    gate.google_pay = &gp;
    gate.hot_update = &settor;
    gate.hold_after_return = true;
    gate.notice = &notice;

    ui::button(e, "EnterButton", &canvas, {0, 300}, {420, 90}, "进入大厅", &gate, "enter", ui::ButtonLook::gold);
    ui::button(e, "FacebookButton", &canvas, {0, 190}, {420, 90}, "Facebook 登录", &gate, "f_facebook_login");
    auto& google_pay = ui::button(e, "GooglePayButton", &canvas, {-100, 80}, {220, 90}, "Google Pay", &gate,
                                  "f_googlepay_btn", ui::ButtonLook::green);
    google_pay.object().child("Label")->get_component<Text>()->font_size = 28; // a long name on a short button
    // The bridge does nothing before its Init; the screen says so.
    auto before_init = [&gp, &notice] {
        if (gp.javaClass.is_null())
            notice.set_text("请先初始化: 点「Google Pay」");
    };
    ui::button(e, "GooglePayQueryButton", &canvas, {65, 80}, {100, 90}, "查询", &gp, "f_query", ui::ButtonLook::green)
        .add_listener(before_init);
    ui::button(e, "GooglePayBuyButton", &canvas, {170, 80}, {100, 90}, "购买", &gp, "f_buy", ui::ButtonLook::green)
        .add_listener(before_init);
    ui::button(e, "HotUpdateButton", &canvas, {0, -30}, {420, 90}, "热更新", &gate, "f_hot_update",
               ui::ButtonLook::gold);
    ui::button(e, "PathButton", &canvas, {0, -140}, {420, 90}, "路径", &gate, "f_test");
    ui::button(e, "QuitButton", &canvas, {0, -250}, {420, 90}, "退出", &gate, "kill_me", ui::ButtonLook::red);

    auto& box = ui::rect(e, "Results", &canvas, {0, -420}, {680, 150});
    ui::panel(box);
    auto& shown = ui::label(e, "Text", &box, {0, 0}, {640, 130}, "");
    shown.font_size = 20;
    shown.vertical_align = VerticalAlign::bottom;

    auto& bar = ui::rect(e, "LoadingBar", &canvas, {0, -380}, {600, 30});
    ui::progress_bar(bar.add_component<Slider>());
    bar.set_active(false);
    gate.加载进度条 = &bar;
    // The hint is two lines (what is loading, then the percentage).
    auto& hint = ui::label(e, "LoadingHint", &canvas, {0, -445}, {660, 80}, "");
    hint.font_size = 26;
    hint.shadow = {0, 0, 0, 0.9f};
    gate.载入提示 = &hint;
    auto& waiting = ui::label(e, "WaitingHint", &canvas, {0, -510}, {600, 40}, "").object();
    waiting.set_active(false);
    gate.等待提示 = &waiting;

    auto& results = canvas.add_component<LoginResults>(); // not on the box: it hides the box
    // The hot patch's status is a trace of paths; its outcome comes as a notice.
    results.sources = {&debug, &notice};
    results.shown = &shown;
    results.box = &box;
    results.covering = {&bar, &waiting};

    auto& quit = ui::confirm_panel(e, canvas, "QuitPanel", "退出游戏?", "退出", [] { Bootstrap::kill_me(); });
    ui::back_key(e, [&quit] { quit.set_active(!quit.active_self()); });

    // fun last: its creation completes the global state the gate reads at start.
    auto& http = gate_object.add_component<fun>();
    http.log = &gate;
    http.canvas = &canvas;

    // One per process: it survives scene loads, so a reloaded Login reports
    // no second time and the hall fetches through it.
    if (!e.find("SupportPhoneStat")) {
        auto& stats = e.create_object("SupportPhoneStat");
        stats.set_survives_loads(true);
        stats.add_component<SupportPhoneStat>();
    }
}

void start_login_text_warm_up()
{
    // As Login's first frame draws them (labels of buttons 90 high are
    // 34 pixels, bold, unwrapped); one that differs is laid out when drawn.
    TextStyle const button{34, FontWeight::bold, HorizontalAlign::center, -1};
    TextStyle small_button = button;
    small_button.font_size = 28;
    TextStyle const title{120, FontWeight::bold, HorizontalAlign::center, -1};
    TextStyle const version{30, FontWeight::regular, HorizontalAlign::center, 400};
    start_text_warm_up({{"捕鱼", title},
                        {client_version(), version},
                        {"进入大厅", button},
                        {"Facebook 登录", button},
                        {"Google Pay", small_button},
                        {"查询", button},
                        {"购买", button},
                        {"热更新", button},
                        {"路径", button},
                        {"退出", button}});
}

} // namespace reef

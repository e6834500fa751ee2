/*
 * Drives the store plugins through one huawei_callback and shows each request's outcome in its own
 * text. A request writes a waiting text, registers a deadline for it and hands the bridge a
 * callback; whichever comes first, the answer or the deadline, replaces the waiting text. Logging
 * out, buying and restoring first check the bridge's login against the channel selected on the
 * panel. The bridge lives on an object of its own, while the panel and its labels are built
 * inactive and wired together before the component is returned.
 */
#include "scenes/store_panel.hpp"

#include "core/build_settings.hpp"
#include "scenes/ui_builder.hpp"
#include "bridges/huawei_callback.hpp"
#include "engine/base/log.hpp"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace reef {
namespace {

// The amount is in whole yuan, as goods_text prints it, unlike the fen in a payment answer.
struct Goods {
    char const* id;
    int money;
};
constexpr std::array<Goods, 3> goods_list{{{"goods_6", 6}, {"goods_30", 30}, {"goods_98", 98}}};

class StorePanel : public Component {
public:
    huawei_callback* bridge = nullptr;
    Text* channel = nullptr;
    Text* login_result = nullptr;
    Text* logout_result = nullptr;
    Text* goods = nullptr;
    Text* buy_result = nullptr;
    Text* restore_result = nullptr;

    StorePanel()
    {
        add_operation("f_open", &StorePanel::f_open);
        add_operation("f_close", &StorePanel::f_close);
        add_operation("f_channel_52", &StorePanel::f_channel_52);
        add_operation("f_channel_53", &StorePanel::f_channel_53);
        add_operation("f_login", &StorePanel::f_login);
        add_operation("f_logout", &StorePanel::f_logout);
        add_operation("f_next_goods", &StorePanel::f_next_goods);
        add_operation("f_buy", &StorePanel::f_buy);
        add_operation("f_restore", &StorePanel::f_restore);
        add_operation("f_test1", &StorePanel::f_test1);
        add_operation("f_clear", &StorePanel::f_clear);
    }

    void f_open()
    {
        object().set_active(true);
        check_time_outs();
    }
    void on_frame() override { check_time_outs(); }
    void f_close() { object().set_active(false); }
    void f_channel_52() { set_channel(52); }
    void f_channel_53() { set_channel(53); }

    // Each channel's own results: none of the other channel's stay on screen.
    void set_channel(int c)
    {
        // Pressing the current channel's button again leaves its results on screen.
        if (c == m_channel)
            return;
        m_channel = c;
        channel->set_text(channel_text(c));
        // The bridge holds one path_id and one plugin object, so a login counts for a single
        // channel. After logging in on 52, switching to 53 shows 未登录, and switching back brings
        // m_login_text up again.
        bool const signed_in_here = bridge->path_id == c && !bridge->javaClass.is_null();
        login_result->set_text(signed_in_here ? m_login_text : "未登录");
        // Blanking these also ends their waits, since check_time_outs takes any changed text as
        // answered.
        for (auto* t : {logout_result, buy_result, restore_result})
            t->set_text("");
    }
    static std::string channel_text(int c) { return c == 52 ? "渠道 52 华为" : "渠道 53 OPPO"; }

    void f_login()
    {
        login_result->set_text("登录中…");
        // Has to follow set_text: await_answer copies the text now on the label as the one to wait
        // on.
        await_answer(login_result, "登录失败 ");
        WeakRef<StorePanel> self(this);
        bridge->f_call_login(m_channel, [self](Dict d) {
            auto* panel = self.get();
            if (!panel)
                return;
            if (d.value_or_empty("ret") == "ok") {
                // Kept as well as shown, so set_channel can restore it later.
                panel->m_login_text = "已登录 " + d.value_or_empty("user") + " " + d.value_or_empty("realname");
                panel->login_result->set_text(panel->m_login_text);
            } else
                panel->login_result->set_text("登录失败 " + d.value_or_empty("ret"));
        });
        // The bridge logged why; the answer will not come.
        if (bridge->javaClass.is_null())
            login_result->set_text("登录失败 插件不可用");
    }

    void f_logout()
    {
        if (!signed_in(logout_result))
            return;
        logout_result->set_text("登出中…");
        await_answer(logout_result, "登出 ");
        // The final true makes an "ok" answer reset the login text too.
        bridge->f_logout(result_to(logout_result, "登出 ", true));
    }

    void f_next_goods()
    {
        // Wraps round: after index 2 comes (2 + 1) % 3 = 0, so m_goods stays a valid index for
        // f_buy.
        m_goods = (m_goods + 1) % goods_list.size();
        goods->set_text(goods_text(m_goods));
    }
    static std::string goods_text(std::size_t i)
    {
        return std::string("商品 ") + goods_list[i].id + " 金额 " + std::to_string(goods_list[i].money) + " 元";
    }

    void f_buy()
    {
        if (!signed_in(buy_result))
            return;
        buy_result->set_text("支付中…");
        await_answer(buy_result, "支付结果 ");
        bridge->f_buy_goods(goods_list[m_goods].id, goods_list[m_goods].money,
                            result_to(buy_result, "支付结果 ", false));
    }

    void f_restore()
    {
        if (!signed_in(restore_result))
            return;
        // The game centre's plugin has no restoring; the bridge only keeps the callback.
        restore_result->set_text(bridge->path_id == 53 ? "补单 OPPO 渠道无需补单" : "补单中…");
        // On 53 the text just set is already final. Waiting on it would find it unchanged at the
        // deadline and overwrite it with a time-out message.
        if (bridge->path_id != 53)
            await_answer(restore_result, "补单 ");
        bridge->f_clear_goods(result_to(restore_result, "补单 ", false));
    }

    void f_test1() { bridge->f_test1(); }
    void f_clear() { bridge->f_clear(); }

private:
    // A result still showing its waiting text when the time is up says so.
    // The answer is not awaited on the panel's routines: a closed panel runs
    // none, and the check runs again when it opens.
    struct Pending {
        Text* result;
        std::string waiting_text;
        std::string failure;
        // In seconds on the realtime_since_startup clock, the same one check_time_outs reads.
        double deadline;
    };

    void await_answer(Text* result, std::string prefix)
    {
        // One wait per label: a second press drops the first press's entry, so the older deadline
        // cannot fail the newer request. With a timeout of 10 seconds and presses at 100 and 105,
        // just the deadline 115 remains.
        std::erase_if(m_pending, [result](Pending const& p) { return p.result == result; });
        int const seconds = build_settings().store_timeout;
        m_pending.push_back({result, result->text(),
                             prefix + "超时：插件 " + std::to_string(seconds) + " 秒内没有回答",
                             engine().time().realtime_since_startup + seconds});
    }

    void check_time_outs()
    {
        double const now = engine().time().realtime_since_startup;
        // The predicate does the reporting as well as the choosing: answered and expired entries
        // both return true and leave the list, and an expired one is logged and shown on the way
        // out.
        std::erase_if(m_pending, [now](Pending const& p) {
            // The label itself is the record of an answer, so a result text must differ from its
            // waiting text to count as one. The callback is not cancelled by a time-out; a late
            // answer still overwrites the failure text.
            if (p.result->text() != p.waiting_text)
                return true; // answered
            if (now < p.deadline)
                return false;
            log_error("store panel: " + p.result->object().name() + ": " + p.failure);
            p.result->set_text(p.failure);
            return true;
        });
    }

    // Besides answering, this writes the login prompt into the given label, so callers just return
    // on false. Both conditions matter: a login on 52 does not allow buying while 53 is selected.
    bool signed_in(Text* result)
    {
        if (!bridge->javaClass.is_null() && bridge->path_id == m_channel)
            return true;
        result->set_text("请先登录");
        return false;
    }

    // Builds the callback shared by logout, buying and restoring. It holds the label as a plain
    // pointer and relies on the panel's weak reference: the labels are children of the panel's own
    // object, so the label is touched only after the panel is found alive.
    d_callback result_to(Text* result, std::string prefix, bool logout)
    {
        WeakRef<StorePanel> self(this);
        return [self, result, prefix = std::move(prefix), logout](Dict d) {
            auto* panel = self.get();
            if (!panel)
                return;
            result->set_text(prefix + with_amount(d.value_or_empty("ret")));
            if (logout && d.value_or_empty("ret") == "ok")
                panel->login_result->set_text("未登录");
        };
    }

    // OPPO answers a payment with its amount in fen ("ok,3000"): the player
    // reads yuan.
    static std::string with_amount(std::string const& ret)
    {
        auto const comma = ret.find(',');
        // Returns the text unchanged without a comma, with nothing after it, or with more than
        // nine characters after it. Nine digits at most keep std::stoll below from overflowing.
        if (comma == std::string::npos || comma + 1 == ret.size() || comma + 10 < ret.size())
            return ret;
        std::string const digits = ret.substr(comma + 1);
        // Rejects signs, spaces and a second comma, so "ok,30,1" is shown as it came.
        if (digits.find_first_not_of("0123456789") != std::string::npos)
            return ret;
        long long const fen = std::stoll(digits);
        char yuan[32];
        // "ok,3000" becomes "ok 30.00 元" and 3005 fen gives 30.05; %02lld keeps the zero in the
        // second case. The longest result, 9999999.99 with its unit, fits the buffer easily.
        std::snprintf(yuan, sizeof yuan, "%lld.%02lld 元", fen / 100, fen % 100);
        return ret.substr(0, comma) + " " + yuan;
    }

    // Must agree with the channel text that build_store_panel puts on the label at the start,
    // because set_channel(52) returns early and would not correct it.
    int m_channel = 52;
    std::string m_login_text;
    std::size_t m_goods = 0;
    std::vector<Pending> m_pending;
};

} // namespace

Component& build_store_panel(Engine& e, SceneObject& canvas)
{
    // The plugins answer the object "huawei_callback" by name; it stays active
    // while the panel is closed.
    auto& bridge = e.create_object("huawei_callback").add_component<huawei_callback>();

    auto& store = ui::rect(e, "Store", &canvas, {0, 0}, e.screen_size());
    ui::modal_panel(store); // the hall below takes no clicks meanwhile
    auto& panel = store.add_component<StorePanel>();
    // The operations use the bridge and the labels unchecked, so every pointer is assigned in this
    // function before the panel can be opened.
    panel.bridge = &bridge;

    ui::title(ui::label(e, "Title", &store, {0, 540}, {600, 80}, "商店"), 60);
    panel.channel = &ui::label(e, "Channel", &store, {0, 460}, {600, 50}, StorePanel::channel_text(52));
    ui::button(e, "Channel52Button", &store, {-170, 390}, {300, 80}, "华为 52", &panel, "f_channel_52");
    ui::button(e, "Channel53Button", &store, {170, 390}, {300, 80}, "OPPO 53", &panel, "f_channel_53");
    ui::button(e, "LoginButton", &store, {-170, 290}, {300, 80}, "登录", &panel, "f_login");
    ui::button(e, "LogoutButton", &store, {170, 290}, {300, 80}, "登出", &panel, "f_logout");
    panel.login_result = &ui::label(e, "LoginResult", &store, {0, 220}, {680, 50}, "未登录");
    panel.logout_result = &ui::label(e, "LogoutResult", &store, {0, 170}, {680, 50}, "");
    panel.goods = &ui::label(e, "Goods", &store, {0, 100}, {680, 50}, StorePanel::goods_text(0));
    ui::button(e, "NextGoodsButton", &store, {-170, 30}, {300, 80}, "换商品", &panel, "f_next_goods");
    ui::button(e, "BuyButton", &store, {170, 30}, {300, 80}, "购买", &panel, "f_buy", ui::ButtonLook::gold);
    panel.buy_result = &ui::label(e, "BuyResult", &store, {0, -40}, {680, 50}, "");
    ui::button(e, "RestoreButton", &store, {-170, -110}, {300, 80}, "补单", &panel, "f_restore");
    ui::button(e, "TestButton", &store, {170, -110}, {300, 80}, "自检", &panel, "f_test1");
    panel.restore_result = &ui::label(e, "RestoreResult", &store, {0, -180}, {680, 50}, "");
    auto& trace = ui::label(e, "Trace", &store, {0, -340}, {680, 240}, "");
    trace.font_size = 20;
    bridge.text = &trace;
    ui::button(e, "ClearButton", &store, {-170, -540}, {300, 80}, "清空", &panel, "f_clear");
    ui::button(e, "CloseButton", &store, {170, -540}, {300, 80}, "关闭", &panel, "f_close", ui::ButtonLook::red);
    store.set_active(false);
    return panel;
}

} // namespace reef

// The callback convention and what each bridge does with an answer, without
// a plugin: answers are fed to f_callback as the message mechanism would.
#include "bridges/facebook.hpp"
#include "bridges/googlepay.hpp"
#include "bridges/huawei_callback.hpp"
#include "bridges/plugin_callback.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace reef;

TEST(PluginCallback, SplitsAtEveryEqualsSignAndTracesTheWholeText)
{
    // Only a missing "=" gives nullopt. An empty part still counts, so "=x" has an empty event and
    // "支付结果=" an empty payload.
    struct Case {
        char const* text;
        std::optional<std::pair<std::string, std::string>> answer;
    } cases[] = {
        {"登陆返回=ok", std::pair<std::string, std::string>{"登陆返回", "ok"}},
        {"登陆返回=a=b", std::pair<std::string, std::string>{"登陆返回", "a"}},
        {"支付结果=", std::pair<std::string, std::string>{"支付结果", ""}},
        {"=x", std::pair<std::string, std::string>{"", "x"}},
        {"登陆失败", std::nullopt},
        {"", std::nullopt},
    };
    for (auto const& c : cases) {
        // Starts with text in it to show that the answer is appended, and traced even when it
        // cannot be split.
        Text trace("before");
        auto got = store::take_answer(&trace, c.text);
        EXPECT_EQ(trace.text(), std::string("before\r\n回调内容：") + c.text);
        // Must stop the test on a mismatch, because the checks below read c.answer whenever got
        // has a value.
        ASSERT_EQ(got.has_value(), c.answer.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(got->event, c.answer->first) << c.text;
            EXPECT_EQ(got->payload, c.answer->second) << c.text;
        }
    }
    EXPECT_TRUE(store::take_answer(nullptr, "a=b")); // no trace is fine
}

TEST(PluginCallback, LoginSuccessNeedsAnIdAndAName)
{
    EXPECT_EQ(store::login_success("1001,Tom"), (Dict{{"ret", "ok"}, {"id", "1001"}, {"name", "Tom"}}));
    EXPECT_EQ(store::login_success("1001,Tom,x"), (Dict{{"ret", "ok"}, {"id", "1001"}, {"name", "Tom"}}));
    // The comma alone makes two parts, so an empty name is still a successful login. Without a
    // comma the dictionary is empty and has no "ret" at all.
    EXPECT_EQ(store::login_success("1001,"), (Dict{{"ret", "ok"}, {"id", "1001"}, {"name", ""}}));
    EXPECT_EQ(store::login_success("1001"), Dict{});
    EXPECT_EQ(store::login_success(""), Dict{});
}

namespace {

// Has an engine but no Java setup, so the tests hand answers to f_callback themselves and no
// plugin is ever started.
class Bridges : public ::testing::Test {
protected:
    Engine m_engine;
    Text* m_trace = &m_engine.create_object("Trace").add_component<Text>();
};

} // namespace

TEST_F(Bridges, HuaweiRoutesEachEventToTheCallbackOfItsKind)
{
    auto& hw = m_engine.create_object("huawei_callback").add_component<huawei_callback>();
    hw.text = m_trace;
    std::vector<std::string> got;
    auto to = [&](char const* kind) {
        return [&got, kind](Dict d) { got.push_back(std::string(kind) + " " + d.value_or_empty("ret")); };
    };
    // The fields are set directly because f_logout, f_buy_goods and f_clear_goods store no
    // callback until a plugin has been made.
    hw.f_call_login_callback = to("login");
    hw.f_logout_callback = to("logout");
    hw.f_buy_goods_callback = to("buy");
    hw.f_clear_goods_callback = to("restore");

    // Eleven answers give nine callbacks: the unknown event and the text without "=" reach none. A
    // failure at any login stage goes to the login callback, and "ok,600=x" loses its "=x" before
    // it is handed over.
    for (char const* s : {"登出返回=ok", "支付结果=ok,600=x", "商品补单=2 orders", "初始化返回=fail", "登陆返回=a=b",
                          "玩家信息返回=no such player", "玩家信息返回=ok,12345,Tom", "玩家信息返回=ok,12345",
                          "玩家信息返回=ok", "未知事件=ok", "没有等号"})
        hw.f_callback(s);
    EXPECT_EQ(got, (std::vector<std::string>{"logout ok", "buy ok,600", "restore 2 orders", "login fail", "login a",
                                             "login no such player", "login ok", "login 玩家信息不完整: ok,12345",
                                             "login 玩家信息不完整: ok"}));
    // The text that could not be split is still in the trace, since tracing comes before
    // splitting.
    EXPECT_NE(m_trace->text().find("\r\n回调内容：没有等号"), std::string::npos);

    Dict player;
    hw.f_call_login_callback = [&](Dict d) { player = std::move(d); };
    // The fourth part is dropped, and the id arrives under "user" and the name under "realname",
    // unlike the "id" and "name" of the other two bridges.
    hw.f_callback("玩家信息返回=ok,12345,Tom,extra");
    EXPECT_EQ(player, (Dict{{"ret", "ok"}, {"user", "12345"}, {"realname", "Tom"}}));
}

TEST_F(Bridges, HuaweiWithoutCallbacksOrPluginDoesNothing)
{
    auto& hw = m_engine.create_object("huawei_callback").add_component<huawei_callback>();
    // With a plugin, "ok" for initialisation or login would start the next plugin call. Here there
    // is neither plugin nor callback, and each answer must pass without effect.
    for (char const* s :
         {"初始化返回=ok", "登陆返回=ok", "登出返回=ok", "支付结果=ok", "商品补单=ok", "玩家信息返回=ok,1,a"})
        hw.f_callback(s);
    // Before any f_ini these store nothing.
    bool called = false;
    hw.f_logout([&](Dict) { called = true; });
    hw.f_buy_goods("g", 6, [&](Dict) { called = true; });
    hw.f_clear_goods([&](Dict) { called = true; });
    EXPECT_FALSE(hw.f_logout_callback);
    EXPECT_FALSE(hw.f_buy_goods_callback);
    EXPECT_FALSE(hw.f_clear_goods_callback);
    // Sends the answer that would have run the logout callback had it been stored.
    hw.f_callback("登出返回=ok");
    EXPECT_FALSE(called);

    hw.text = m_trace;
    hw.f_clear();
    EXPECT_EQ(m_trace->text(), "");
}

TEST_F(Bridges, FacebookAndGooglePayHandTheLoginEventsOn)
{
    auto& fb = m_engine.create_object("facebook").add_component<facebook>();
    auto& gp = m_engine.create_object("googlepay").add_component<googlepay>();
    std::vector<Dict> got;
    fb.f_login_callback = [&](Dict d) { got.push_back(std::move(d)); };
    gp.f_login_callback = [&](Dict d) { got.push_back(std::move(d)); };

    // "登陆成功=1001,To=m" is cut at the second "=" before the comma is looked at, so the name becomes
    // "To". A purchase answer has an event of its own and does not run the login callback.
    struct Case {
        char const* text;
        std::optional<Dict> result; // nullopt: no callback
    } cases[] = {
        {"登陆成功=1001,Tom", Dict{{"ret", "ok"}, {"id", "1001"}, {"name", "Tom"}}},
        {"登陆成功=1001", Dict{}},
        {"登陆成功=1001,Tom,x", Dict{{"ret", "ok"}, {"id", "1001"}, {"name", "Tom"}}},
        {"登陆成功=1001,To=m", Dict{{"ret", "ok"}, {"id", "1001"}, {"name", "To"}}},
        {"登陆失败=cancelled", Dict{}},
        {"登陆失败", std::nullopt},
        {"购买结果=ok,fish_goods1", std::nullopt},
    };
    // Goes through call_operation, as a plugin message does, so it also checks that both bridges
    // offer "f_callback" by name.
    for (Component* bridge : {static_cast<Component*>(&fb), static_cast<Component*>(&gp)}) {
        for (auto const& c : cases) {
            got.clear();
            bridge->call_operation("f_callback", c.text);
            // Stops the test on a wrong count, which keeps got[0] below within range.
            ASSERT_EQ(got.size(), c.result ? 1u : 0u) << c.text;
            if (c.result) {
                EXPECT_EQ(got[0], *c.result) << c.text;
            }
        }
    }

    // The start-up gate's Init(nullptr): answers are traced only.
    gp.f_login_callback = nullptr;
    gp.text = m_trace;
    gp.f_callback("登陆失败=anything");
    EXPECT_EQ(m_trace->text(), "\r\n回调内容：登陆失败=anything");
}

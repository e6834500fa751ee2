// huawei_callback against the channel plugins' stand-ins in the Java VM.
#include "bridges/huawei_callback.hpp"
#include "bridges/store_bridges_test_support.hpp"

#include <optional>

using namespace reef;
using Calls = std::vector<std::string>;

namespace {

// Every test starts with a fresh engine holding one bridge. The base class is built first, so
// m_engine exists when the members below use it.
class HuaweiBridge : public test::StoreBridgeTest {
protected:
    // The object's name matters: the plugins address their answers to an object called
    // "huawei_callback", and the engine looks it up by that name.
    huawei_callback& m_hw = m_engine.create_object("huawei_callback").add_component<huawei_callback>();
    // Not connected to the bridge here. A test that wants the trace assigns it to m_hw.text, and
    // the others run with no trace.
    Text& m_trace = m_engine.create_object("Trace").add_component<Text>();

    // Logs in on the channel and waits for the chain's end.
    std::optional<Dict> login(int channel)
    {
        // Stays nullopt if the callback never runs, which keeps a chain that stopped apart from
        // one that ended with a failure dictionary.
        std::optional<Dict> result;
        m_hw.f_call_login(channel, [&](Dict d) { result = std::move(d); });
        settle();
        return result;
    }
};

} // namespace

TEST_F(HuaweiBridge, LoginChainByThePluginsAnswers)
{
    // Each plugin answer triggers the next call, so the length of this list shows how far the
    // chain got. Cases that reach the player info share it.
    Calls const chain52{"hwpay new", "hwpay f_set_context(Activity)", "hwpay f_ini()", "hwpay f_login()",
                        "hwpay f_currentPlayerInfo()"};
    // The chain goes on only after "ok"; another payload ends it as "ret". For "登陆返回=a=b" the
    // payload is cut at the second "=", so "ret" is "a" and the player info is never requested.
    struct Case {
        int channel;
        std::string rules;
        std::optional<Dict> result;
        Calls calls;
    } cases[] = {
        {52, "", Dict{{"ret", "ok"}, {"user", "10052"}, {"realname", "华为玩家"}}, chain52},
        {53,
         "",
         Dict{{"ret", "ok"}, {"user", "20053"}, {"realname", "OPPO玩家"}},
         {"oppopay new", "oppopay f_set_context(Activity)", "oppopay f_ini()", "oppopay f_login()",
          "oppopay f_currentPlayerInfo()"}},
        {52,
         "hwpay f_ini 5 初始化返回=fail",
         Dict{{"ret", "fail"}},
         {"hwpay new", "hwpay f_set_context(Activity)", "hwpay f_ini()"}},
        {52,
         "* f_login 5 登陆返回=a=b",
         Dict{{"ret", "a"}},
         {"hwpay new", "hwpay f_set_context(Activity)", "hwpay f_ini()", "hwpay f_login()"}},
        {52, "hwpay f_currentPlayerInfo 5 玩家信息返回=ok,12345,Tom",
         Dict{{"ret", "ok"}, {"user", "12345"}, {"realname", "Tom"}}, chain52},
        {52, "hwpay f_currentPlayerInfo 5 玩家信息返回=ok,12345", Dict{{"ret", "玩家信息不完整: ok,12345"}}, chain52},
        {52, "hwpay f_currentPlayerInfo 5 玩家信息返回=not signed in", Dict{{"ret", "not signed in"}}, chain52},
        // An answer the bridge cannot read ends nothing: the chain just stops.
        {52,
         "hwpay f_login 5 登陆返回",
         std::nullopt,
         {"hwpay new", "hwpay f_set_context(Activity)", "hwpay f_ini()", "hwpay f_login()"}},
    };
    // The cases share one bridge, and "hwpay new" is expected again after an earlier channel 52
    // login, so each login on a known channel makes a new plugin instance.
    for (auto const& c : cases) {
        script(c.rules);
        EXPECT_EQ(login(c.channel), c.result) << c.rules;
        EXPECT_EQ(calls(), c.calls) << c.rules;
    }
}

// Channel 53 is charged by amount and channel 52 by goods name, so the same f_buy_goods call
// reaches different plugin methods.
TEST_F(HuaweiBridge, PaymentByChannel)
{
    std::vector<std::string> results;
    auto keep = [&](Dict d) { results.push_back(d.value_or_empty("ret")); };

    // A purchase needs the plugin that the login makes. The calls() that follows throws away the
    // login's lines, leaving the purchase alone in the next comparison.
    ASSERT_TRUE(login(53));
    calls();
    m_hw.f_buy_goods("goods_6", 6, keep);
    settle();
    // The amount goes in hundredths as a Java int: doPay has no other overload.
    EXPECT_EQ(calls(), Calls{"oppopay doPay(600)"});
    // The payload is handed over whole: "ok,600" is not split at its comma as player info is.
    EXPECT_EQ(results, std::vector<std::string>{"ok,600"});

    ASSERT_TRUE(login(52));
    calls();
    m_hw.f_buy_goods("goods_6", 6, nullptr); // keeps the stored callback
    settle();
    EXPECT_EQ(calls(), Calls{"hwpay f_buy_goods(\"goods_6\")"});
    // The second entry arrived through the callback given with the first purchase, which outlived
    // both the new login and the null argument.
    EXPECT_EQ(results, (std::vector<std::string>{"ok,600", "ok,goods_6"}));
}

// The price is multiplied by 100 and must fit a 32-bit Java int, at most 2147483647. 21474837
// would give 2147483700 and is refused, while 21474836 gives 2147483600 and passes.
TEST_F(HuaweiBridge, AnAmountBeyondThePluginsRangeIsRefusedNotWrapped)
{
    ASSERT_TRUE(login(53));
    calls();
    std::optional<Dict> result;
    m_hw.f_buy_goods("goods_big", 21474837, [&](Dict d) { result = std::move(d); });
    settle();
    // The refusal comes before the plugin is called, yet the callback still runs, with a "ret"
    // other than "ok", so the buyer's code is not left waiting.
    EXPECT_EQ(calls(), Calls{});
    ASSERT_TRUE(result);
    EXPECT_NE(result->value_or_empty("ret"), "ok");
    EXPECT_TRUE(logged("amount 21474837"));

    result.reset();
    // Null keeps the callback stored by the refused purchase, so the answer lands in the same
    // result variable.
    m_hw.f_buy_goods("goods_max", 21474836, nullptr);
    settle();
    EXPECT_EQ(calls(), Calls{"oppopay doPay(2147483600)"});
    EXPECT_EQ(result, (Dict{{"ret", "ok,2147483600"}}));
}

TEST_F(HuaweiBridge, RestoreAndLogoutByChannel)
{
    std::vector<std::string> results;
    // Builds a callback that puts its kind before the answer, so the results show which callback
    // got which answer and in what order.
    auto keep = [&](char const* kind) {
        return [&results, kind](Dict d) { results.push_back(std::string(kind) + " " + d.value_or_empty("ret")); };
    };

    ASSERT_TRUE(login(53));
    calls();
    m_hw.f_clear_goods(keep("restore"));
    settle();
    EXPECT_EQ(calls(), Calls{}); // the game centre has nothing to restore
    // The callback is stored even though this channel makes no plugin call. The restore on channel
    // 52 below relies on it.
    EXPECT_TRUE(m_hw.f_clear_goods_callback);
    m_hw.f_logout(keep("logout"));
    settle();
    EXPECT_EQ(calls(), Calls{"oppopay f_exit()"});

    ASSERT_TRUE(login(52));
    calls();
    // Both nulls reuse the callbacks stored under channel 53, which is why two further entries
    // appear in results.
    m_hw.f_clear_goods(nullptr);
    m_hw.f_logout(nullptr);
    settle();
    EXPECT_EQ(calls(), (Calls{"hwpay f_getPurchases()", "hwpay f_revokeAccess()"}));
    EXPECT_EQ(results, (std::vector<std::string>{"logout ok", "restore ok", "logout ok"}));
}

TEST_F(HuaweiBridge, AnotherChannelNumberKeepsTheEarlierPlugin)
{
    ASSERT_TRUE(login(52));
    calls();
    // The plugin stays and is initialised again; channel-bound calls stop.
    EXPECT_EQ(login(7), (Dict{{"ret", "ok"}, {"user", "10052"}, {"realname", "华为玩家"}}));
    // There is no "hwpay new" here: an unknown channel number does not drop the existing plugin,
    // and the login chain runs on it.
    EXPECT_EQ(calls(), (Calls{"hwpay f_set_context(Activity)", "hwpay f_ini()", "hwpay f_login()",
                              "hwpay f_currentPlayerInfo()"}));
    // The plugin exists, but the current channel is 7, which matches neither payment channel, so
    // none of these three calls reaches it.
    m_hw.f_logout(nullptr);
    m_hw.f_buy_goods("goods_6", 6, nullptr);
    m_hw.f_clear_goods(nullptr);
    EXPECT_EQ(calls(), Calls{});
}

TEST_F(HuaweiBridge, SelfTestUsesAFreshHuaweiPlugin)
{
    ASSERT_TRUE(login(53));
    calls();
    m_hw.f_test1(); // without a trace the plugin is made but not asked
    EXPECT_EQ(calls(), Calls{"hwpay new"});

    m_hw.text = &m_trace;
    m_hw.f_test1();
    // The plugin's reply follows the label directly, and no frame has run, so it does not travel
    // as a posted answer.
    EXPECT_EQ(m_trace.text(), "开始调用f_test1hwpay f_test1 ok aaa");
    EXPECT_EQ(calls(), (Calls{"hwpay new", "hwpay f_test1(\"aaa\")"}));
    // The channel's own plugin stays.
    m_hw.f_logout(nullptr);
    EXPECT_EQ(calls(), Calls{"oppopay f_exit()"});
}

TEST_F(HuaweiBridge, AnswersFromAJavaThreadAreDeliveredOnTheMainThread)
{
    // Collects thread ids instead of results, so the last check proves both that the callback ran
    // once and that it ran on this thread.
    std::vector<std::thread::id> threads;
    m_hw.f_call_login(52, [&](Dict) { threads.push_back(std::this_thread::get_id()); });
    // The first answer is posted by the plugin's thread; nothing runs until a frame.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polls without stepping a frame, since settle() would run the whole chain and hide the state
    // after the first answer.
    while (main_queue_size() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(main_queue_size(), 1u);
    EXPECT_EQ(calls(), (Calls{"hwpay new", "hwpay f_set_context(Activity)", "hwpay f_ini()"}));
    // One frame delivers the answer to f_ini, and its handler calls f_login directly.
    m_engine.step_frame(1.0 / 60);
    EXPECT_EQ(calls(), Calls{"hwpay f_login()"}); // the chain went on in that frame
    settle();
    EXPECT_EQ(threads, std::vector<std::thread::id>{std::this_thread::get_id()});
}

TEST_F(HuaweiBridge, BadInputIsALogLineAndNothingElse)
{
    m_hw.text = &m_trace;
    int callbacks = 0;
    auto count = [&](Dict) { ++callbacks; };

    // No plugin for the channel.
    m_hw.f_call_login(7, count);
    settle();
    // The trace line is written before the channel is looked up, so it appears even when no plugin
    // is found.
    EXPECT_EQ(m_trace.text(), "\r\n开始初始化");
    EXPECT_EQ(calls(), Calls{});
    EXPECT_TRUE(logged("no plugin for channel 7"));

    // The plugin's class is not there.
    m_hw.huawei_class = "aa.bb.test_pay.huawei.missing";
    m_hw.f_call_login(52, count);
    settle();
    EXPECT_TRUE(m_hw.javaClass.is_null());
    EXPECT_TRUE(logged("aa.bb.test_pay.huawei.missing"));
    m_hw.f_buy_goods("g", 1, count); // no plugin: nothing
    // Puts the class name back so that the next login fails in the plugin method and not at the
    // class.
    m_hw.huawei_class = "aa.bb.test_pay.huawei.hwpay";

    // A plugin method throws.
    script("hwpay f_login 0 throw store service down");
    m_hw.f_call_login(52, count);
    settle();
    // f_login is recorded although it throws, and nothing follows it: an exception ends the chain
    // without a callback.
    EXPECT_EQ(calls(), (Calls{"hwpay new", "hwpay f_set_context(Activity)", "hwpay f_ini()", "hwpay f_login()"}));
    EXPECT_TRUE(logged("huawei_callback.f_login: plugin method f_login: java.lang.IllegalStateException: store "
                       "service down"));
    EXPECT_EQ(callbacks, 0);
}

TEST_F(HuaweiBridge, AnAnswerForADestroyedBridgeFindsNobody)
{
    bool called = false;
    m_hw.f_call_login(52, [&](Dict) { called = true; });
    // Destroyed while the answer to f_ini is still due, so delivery by name finds no object. m_hw
    // must not be used after this.
    m_engine.destroy(m_hw.object());
    settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(logged("no object named \"huawei_callback\""));

    // The object stays but its bridge is gone.
    auto& hw = m_engine.create_object("huawei_callback").add_component<huawei_callback>();
    hw.f_call_login(53, [&](Dict) { called = true; });
    // The name is still found this time, but no component on the object offers f_callback, hence
    // the different log line.
    hw.object().remove_component(hw);
    settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(logged("no receiver of \"f_callback\""));
}

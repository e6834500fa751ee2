// facebook and googlepay against their plugins' stand-ins in the Java VM.
#include "bridges/facebook.hpp"
#include "bridges/googlepay.hpp"
#include "bridges/store_bridges_test_support.hpp"

#include <optional>

using namespace reef;
using Calls = std::vector<std::string>;

namespace {

// Reads only the first line. A file that cannot be opened gives an empty key, which the size check
// in the Google Pay test turns into a failure.
std::string dev_store_key()
{
    std::ifstream in(REEF_SOURCE_DIR "/bridges/testdata/dev_store_key.txt");
    std::string key;
    std::getline(in, key);
    return key;
}

// Holds only the trace. The tests create the bridges themselves, on objects named after the
// component, because the plugins address their answers to that name.
class LoginBridges : public test::StoreBridgeTest {
protected:
    Text& m_trace = m_engine.create_object("Trace").add_component<Text>();
};

} // namespace

// Init calls f_ini and f_login one after the other without waiting for an answer, so a single
// answer ends the login.
TEST_F(LoginBridges, FacebookInitLogsInAtOnce)
{
    auto& fb = m_engine.create_object("facebook").add_component<facebook>();
    fb.text = &m_trace;
    // An empty dictionary means the callback ran with a failed login. nullopt means it never ran,
    // as with an answer that has no "=".
    struct Case {
        std::string rules;
        std::optional<Dict> result;
    } cases[] = {
        {"", Dict{{"ret", "ok"}, {"id", "100001"}, {"name", "FB玩家"}}},
        {"fbplus f_login 5 登陆成功=1001", Dict{}},
        {"fbplus f_login 5 登陆成功=1001,Tom,x", Dict{{"ret", "ok"}, {"id", "1001"}, {"name", "Tom"}}},
        {"fbplus f_login 5 登陆失败=user cancelled", Dict{}},
        {"fbplus f_login 5 登陆失败", std::nullopt},
    };
    for (auto const& c : cases) {
        script(c.rules);
        std::optional<Dict> result;
        fb.Init([&](Dict d) { result = std::move(d); });
        settle();
        EXPECT_EQ(result, c.result) << c.rules;
        // The bridge is reused, yet each Init makes a new plugin, because start_plugin releases
        // the old instance first.
        EXPECT_EQ(calls(),
                  (Calls{"fbplus new", "fbplus f_set_context(Activity)", "fbplus f_ini()", "fbplus f_login()"}))
            << c.rules;
    }
    // The trace grows over all the cases, so only the first case and the beginning of the second
    // are compared.
    EXPECT_TRUE(m_trace.text().starts_with("\r\n开始初始化\r\n回调内容：登陆成功=100001,FB玩家\r\n开始初始化"))
        << m_trace.text();

    // An exception in f_ini stops Init before f_login, and the callback is not run.
    script("fbplus f_ini 0 throw no network");
    bool called = false;
    fb.Init([&](Dict) { called = true; });
    settle();
    EXPECT_FALSE(called);
    EXPECT_EQ(calls(), (Calls{"fbplus new", "fbplus f_set_context(Activity)", "fbplus f_ini()"}));
    EXPECT_TRUE(logged("facebook.Init: plugin method f_ini: java.lang.IllegalStateException: no network"));
}

TEST_F(LoginBridges, GooglePayInitHandsTheStoreKeyAndBuysTheProduct)
{
    auto& gp = m_engine.create_object("googlepay").add_component<googlepay>();
    gp.text = &m_trace;
    gp.store_key = dev_store_key();
    ASSERT_EQ(gp.store_key.size(), 392u);

    gp.f_query();
    gp.f_buy(); // before Init: nothing
    EXPECT_EQ(calls(), Calls{});

    std::optional<Dict> result;
    gp.Init([&](Dict d) { result = std::move(d); });
    // Checked before settle(): Init returns with its own trace lines written while the plugin's
    // answer is still on its way.
    EXPECT_EQ(m_trace.text(), "\r\n开始初始化\r\n  调用完成");
    settle();
    EXPECT_EQ(result, (Dict{{"ret", "ok"}, {"id", "g-20001"}, {"name", "GP玩家"}}));
    EXPECT_EQ(calls(), (Calls{"googlepayplus new", "googlepayplus f_set_context(Activity)",
                              "googlepayplus f_ini(\"" + gp.store_key + "\")"}));

    gp.f_query();
    gp.f_buy();
    settle();
    EXPECT_EQ(calls(), (Calls{"googlepayplus f_query(\"fish_goods1\")", "googlepayplus f_buy(\"fish_goods1\")"}));
    // Query and purchase answers leave only trace lines; the login callback is not meant for them.
    EXPECT_TRUE(
        m_trace.text().ends_with("\r\n回调内容：查询结果=fish_goods1,6.00\r\n回调内容：购买结果=ok,fish_goods1"))
        << m_trace.text();
}

TEST_F(LoginBridges, GooglePayWithoutCallbackOnlyTraces)
{
    auto& gp = m_engine.create_object("googlepay").add_component<googlepay>();
    gp.text = &m_trace;
    gp.store_key = dev_store_key();
    script("googlepayplus f_ini 5 登陆失败=anything");
    gp.Init(nullptr);
    settle();
    EXPECT_EQ(m_trace.text(), "\r\n开始初始化\r\n  调用完成\r\n回调内容：登陆失败=anything");

    // The stand-in checks the key as the store would.
    script("");
    for (std::string key : {std::string(), std::string("not base64!"), std::string("QUJD")}) {
        gp.store_key = key;
        // Emptied for each key, so a failure line left by the previous key cannot satisfy the
        // search.
        m_trace.set_text("");
        gp.Init(nullptr);
        settle();
        EXPECT_TRUE(m_trace.text().find("回调内容：登陆失败=") != std::string::npos) << key << ": " << m_trace.text();
    }
}

// The second Init comes before the first one's answer is delivered, and the purchase must go to
// the second instance.
TEST_F(LoginBridges, TwoGooglePayInitsMakeTwoInstancesAndKeepTheSecond)
{
    auto& gp = m_engine.create_object("googlepay").add_component<googlepay>();
    gp.store_key = dev_store_key();
    gp.Init(nullptr);
    gp.Init(nullptr);
    gp.f_buy();
    settle();
    // Called to refill raw_calls(). Its own result has the instance numbers removed and could not
    // tell the two plugins apart.
    calls();
    auto const& raw = raw_calls();
    std::vector<std::string> made;
    // Cuts the four characters of " new" from a line such as "googlepayplus#2 new", leaving the
    // instance's name "googlepayplus#2".
    for (auto const& line : raw)
        if (line.ends_with(" new"))
            made.push_back(line.substr(0, line.size() - 4));
    ASSERT_EQ(made.size(), 2u);
    EXPECT_NE(made[0], made[1]);
    EXPECT_EQ(raw.back(), made[1] + " f_buy(\"fish_goods1\")");
}

TEST_F(LoginBridges, AMissingPluginClassIsALogLine)
{
    auto& fb = m_engine.create_object("facebook").add_component<facebook>();
    auto& gp = m_engine.create_object("googlepay").add_component<googlepay>();
    fb.plugin_class = "com.hw.fbplus.gone";
    gp.plugin_class = "com.google.pay.gone";
    bool called = false;
    fb.Init([&](Dict) { called = true; });
    gp.Init([&](Dict) { called = true; });
    // Init failed and left no plugin, so this call has nothing to reach and must not throw.
    gp.f_buy();
    settle();
    EXPECT_FALSE(called);
    EXPECT_TRUE(fb.javaClass.is_null());
    EXPECT_TRUE(logged("facebook.Init: plugin com.hw.fbplus.gone: java.lang.ClassNotFoundException"));
    EXPECT_TRUE(logged("googlepay.Init: plugin com.google.pay.gone: java.lang.ClassNotFoundException"));
    EXPECT_EQ(calls(), Calls{});
}

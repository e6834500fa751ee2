// fun against the local back end stand-in over real HTTPS.
#include "net/backend_fixture.hpp"
#include "net/fun.hpp"

#include "engine/platform/device.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

using namespace reef;

namespace {

// Gives each fixture test its own engine and fun component while the suite shares one back end.
// request() starts f_http, drives the engine until the callback fires and hands back the
// dictionary; tests that need another URL or f_up_image start the routine themselves.
class FunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_backend = new test::Backend(); }
    static void TearDownTestSuite()
    {
        delete s_backend;
        s_backend = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure here makes googletest skip the test body, so no test runs with a null
        // m_fun.
        ASSERT_TRUE(s_backend->ok()) << "back end stand-in did not start";
        m_fun = &m_engine.create_object("Gate").add_component<fun>();
    }

    // Runs one request to the end and returns its reply dictionary.
    std::optional<Dict> request(bool is_return_dic, Link& link, std::string path, std::string method = "get",
                                std::string post_data = "", double reaper = 20)
    {
        // Stays empty when pump_until ends before the callback has run, so callers check the
        // result before they dereference it.
        std::optional<Dict> got;
        m_fun->start_routine(m_fun->f_http(
            is_return_dic, link, s_backend->url(path), [&](Dict d) { got = std::move(d); }, method, post_data));
        test::pump_until(
            m_engine, [&] { return got.has_value(); }, reaper);
        return got;
    }

    static test::Backend* s_backend;
    Engine m_engine;
    fun* m_fun = nullptr;
};

test::Backend* FunTest::s_backend = nullptr;

} // namespace

TEST(FunRules, MethodAndPostDataSplitting)
{
    for (auto m : {"post", "Post", "POST"})
        EXPECT_TRUE(fun_detail::is_post(m)) << m;
    for (auto m : {"get", "", "PUT", "posts"})
        EXPECT_FALSE(fun_detail::is_post(m)) << m;
    // The five pieces are a=1, b=2, c, d=e=f and an empty one after the last "&". c and the empty
    // piece have no "=" and d=e=f has two, so two fields remain.
    auto fields = fun_detail::split_post_data("a=1&b=2&c&d=e=f&");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0], std::make_pair(std::string("a"), std::string("1")));
    EXPECT_EQ(fields[1], std::make_pair(std::string("b"), std::string("2")));
}

TEST(FunRules, ReplyDictionaryForms)
{
    using fun_detail::Reply;
    // With parse false the body goes under data untouched. With parse true a flat JSON object
    // becomes the dictionary itself; anything else keeps the raw body in data and sets ret to the
    // error text. So the nested case does not let its inner "ret":"ok" through, 12.50 keeps its
    // trailing zero, and a reply that never arrived differs from an empty one by having no data
    // key.
    struct Case {
        Reply reply;
        bool parse;
        Dict want;
    } cases[] = {
        {{true, {}, "hello"}, false, {{"data", "hello"}}},
        {{true, {}, "{\r\n\"ret\":\"ok\",\r\n\"ver\":\"1\"\r\n}"}, true, {{"ret", "ok"}, {"ver", "1"}}},
        {{true, {}, "<html>x</html>"}, true, {{"data", "<html>x</html>"}, {"ret", "data json error"}}},
        {{true, {}, ""}, true, {{"data", ""}, {"ret", "data json error"}}},
        {{true, {}, "null"}, true, {{"data", "null"}, {"ret", "data json error"}}},
        {{true, {}, R"({"ret":"ok","u":{"id":"1"}})"},
         true,
         {{"data", R"({"ret":"ok","u":{"id":"1"}})"}, {"ret", "data json error"}}},
        {{true, {}, R"({"n":12.50,"b":true})"}, true, {{"n", "12.50"}, {"b", "true"}}},
        {{false, {}, ""}, true, {{"ret", "data json error"}}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(fun_detail::reply_dictionary(c.reply, c.parse, nullptr), c.want) << c.reply.body;
}

TEST_F(FunTest, VersionCheckStoresTheSessionCookieAndSendsItAgain)
{
    Link link;
    auto d = request(true, link, "/admin/apibase/base_ver?key=23");
    ASSERT_TRUE(d);
    EXPECT_EQ(d->value_or_empty("ret"), "ok");
    EXPECT_EQ(d->value_or_empty("ver"), "100.00");
    auto sid = link.cookie.get("PHPSESSID");
    ASSERT_TRUE(sid);
    link.head.set("X-Reef", "42");
    auto echo = request(true, link, "/echo", "Post", "a=1&b=2&c&d=e=f&");
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->value_or_empty("method"), "POST");
    EXPECT_EQ(echo->value_or_empty("cookie"), "PHPSESSID=" + *sid);
    EXPECT_EQ(echo->value_or_empty("header_x-reef"), "42");
    EXPECT_EQ(echo->value_or_empty("content_type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(echo->value_or_empty("form_a"), "1");
    EXPECT_EQ(echo->value_or_empty("form_b"), "2");
    EXPECT_FALSE(echo->contains("form_c"));
    EXPECT_FALSE(echo->contains("form_d"));
}

TEST_F(FunTest, LongValueSwitchesToMultipartAndGetSendsNoForm)
{
    Link link;
    // A value of 257 characters is enough for multipart, while the one-character values of the
    // previous test go out url-encoded.
    auto echo = request(true, link, "/echo", "post", "big=" + std::string(257, 'x'));
    ASSERT_TRUE(echo);
    EXPECT_EQ(echo->value_or_empty("content_type"), "multipart/form-data");
    EXPECT_EQ(echo->value_or_empty("form_big").size(), 257u);
    auto get = request(true, link, "/echo", "get", "a=1");
    ASSERT_TRUE(get);
    EXPECT_EQ(get->value_or_empty("method"), "GET");
    EXPECT_FALSE(get->contains("form_a"));
}

TEST_F(FunTest, BodiesThatAreNotJsonAndCrLfJson)
{
    Link link;
    EXPECT_EQ(request(false, link, "/hello"), (Dict{{"data", "hello"}}));
    EXPECT_EQ(request(true, link, "/crlf"), (Dict{{"ret", "ok"}, {"ver", "1.0"}}));
    auto html = request(true, link, "/nowhere");
    ASSERT_TRUE(html);
    EXPECT_EQ(html->value_or_empty("ret"), "data json error");
    EXPECT_NE(html->value_or_empty("data").find("404"), std::string::npos);
    EXPECT_EQ(request(true, link, "/empty"), (Dict{{"data", ""}, {"ret", "data json error"}}));
    EXPECT_EQ(request(true, link, "/nested"),
              (Dict{{"data", R"({"ret":"ok","user":{"id":"1"}})"}, {"ret", "data json error"}}));
}

TEST_F(FunTest, NoAnswerWithinTenSecondsGivesOnlyRet)
{
    Link link;
    auto started = std::chrono::steady_clock::now();
    auto d = request(true, link, "/silent?s=14", "get", "", 30);
    auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(d, (Dict{{"ret", "data json error"}}));
    // The result must come between 9.5 and 13 seconds: late enough to be the client's own limit of
    // ten and not an early failure.
    EXPECT_GE(took, 9.5);
    EXPECT_LT(took, 13.0);
}

TEST_F(FunTest, UnreachableServerGivesOnlyRet)
{
    Link link;
    std::optional<Dict> got;
    // Started directly because request() would put the back end's address in front. Nothing
    // normally listens on port 1 of the local machine, so the connection itself fails.
    m_fun->start_routine(m_fun->f_http(
        true, link, "https://127.0.0.1:1/x", [&](Dict d) { got = d; }, "get", ""));
    test::pump_until(m_engine, [&] { return got.has_value(); });
    EXPECT_EQ(got, (Dict{{"ret", "data json error"}}));
}

TEST_F(FunTest, UploadSendsTheImageWithSessionAndExtension)
{
    Link link;
    // f_up_image sends nothing without a session cookie, so link has to get one first.
    ASSERT_TRUE(request(true, link, "/setcookie"));
    test::TempDir dir("reef-up");
    auto file = dir.file("photo.jpg");
    {
        std::ofstream out(file, std::ios::binary);
        out << "\x89PNG\r\n\x1a\n-rest-of-image";
    }
    av::user = Dict{{"id", "77"}};
    // f_up_image takes no URL or user id, so the test supplies them through av; the id must come
    // back as uid 77.
    av::url = s_backend->url();
    std::optional<Dict> got;
    m_fun->start_routine(m_fun->f_up_image(link, file, [&](Dict d) { got = d; }));
    test::pump_until(m_engine, [&] { return got.has_value(); });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->value_or_empty("ret"), "ok");
    EXPECT_EQ(got->value_or_empty("uid"), "77");
    EXPECT_EQ(got->value_or_empty("fn_ext"), "jpg");
    // The name and type sent are those of a PNG although the file is photo.jpg; the real extension
    // travels in fn_ext.
    EXPECT_EQ(got->value_or_empty("filename"), "post.png");
    EXPECT_EQ(got->value_or_empty("type"), "image/png");

    // Without a session cookie nothing is sent and no callback runs.
    Link fresh;
    bool called = false;
    m_fun->start_routine(m_fun->f_up_image(fresh, file, [&](Dict) { called = true; }));
    // There is no callback to wait for, so a few frames give the routine its chance to run.
    m_engine.run_frames(3);
    EXPECT_FALSE(called);
    av::user.reset();
}

TEST(FunCreation, FirstCreationFillsGlobalStateLaterOnesOnlyRegister)
{
    auto saved_base = av::url_base;
    av::url_base.clear();
    fun::backend_url = "https://backend.test:8443";
    device().data_dir = "/tmp/reef-fun-created";
    device().unique_identifier = "abc";
    // The build's relay setting survives the first creation; a later one
    // leaves the switch as the player set it.
    fun::relay_at_start = true;
    av::is_udp = false;
    Engine e;
    auto& first = e.create_object("a").add_component<fun>();
    EXPECT_TRUE(av::is_udp);
    EXPECT_EQ(av::fun.get(), &first);
    EXPECT_EQ(av::path, "/tmp/reef-fun-created");
    EXPECT_EQ(av::ini_file, "/tmp/reef-fun-created/login_set.ini");
    EXPECT_EQ(av::mac, "abc");
    EXPECT_EQ(av::url_base, "https://backend.test:8443");
    device().data_dir = "/elsewhere";
    fun::backend_url = "https://other.test";
    fun::relay_at_start = false;
    auto& second = e.create_object("b").add_component<fun>();
    EXPECT_TRUE(av::is_udp);
    EXPECT_EQ(av::fun.get(), &second);
    EXPECT_EQ(av::path, "/tmp/reef-fun-created");
    EXPECT_EQ(av::url_base, "https://backend.test:8443");
    fun::backend_url.clear();
    av::is_udp = false;
    av::url_base = saved_base;
}

TEST(FunCreation, AFunGoneWithItsEngineIsAvFunNoMore)
{
    // An engine that goes away drops its objects without on_destroyed.
    {
        Engine e;
        auto& f = e.create_object("a").add_component<fun>();
        ASSERT_EQ(av::fun.get(), &f);
    }
    EXPECT_EQ(av::fun.get(), nullptr);
}

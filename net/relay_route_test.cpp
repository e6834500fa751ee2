// The relay route's texts: port rule, request text, its logged form, and the
// reply text -> reply dictionary table.
#include "net/relay_route.hpp"

#include <gtest/gtest.h>

using reef::Dict;

TEST(RelayTexts, PortRule)
{
    // The port is the parsed number plus 100, so "8000" gives 8100, and blanks around it or a plus
    // sign do not matter. Text without an integer counts as -1 and gives 99. In the last row
    // 2147483647 + 100 wraps round to -2147483549.
    struct Case {
        std::optional<std::string_view> udp_port;
        int port;
    } const cases[] = {
        {"8000", 8100},     {" +8000 ", 8100}, {"abc", 99},  {"", 99},
        {std::nullopt, 99}, {"-100", 0},       {"80.5", 99}, {"2147483647", -2147483549},
    };
    for (auto const& c : cases)
        EXPECT_EQ(relay_detail::relay_port(c.udp_port), c.port) << c.udp_port.value_or("(absent)");
}

TEST(RelayTexts, RequestTextAndItsLoggedForm)
{
    using relay_detail::logged_form;
    using relay_detail::request_text;
    // An empty dictionary is still written as {}, and an empty post_data leaves two "~" side by
    // side, so the number of separators does not change.
    EXPECT_EQ(request_text("U", "POST", "a=1", {}, {}), "U~POST~a=1~{}~{}");
    std::string const with =
        request_text("https://h/x?k=1", "get", "", {{"PHPSESSID", "s1"}, {"b", "\"2\""}}, {{"X-Token", "t0"}});
    EXPECT_EQ(with, R"(https://h/x?k=1~get~~{"PHPSESSID":"s1","b":"\"2\""}~{"X-Token":"t0"})");

    EXPECT_EQ(logged_form(with), "https://h/x?k=1~get~~***~***");
    // A "~" in the url shifts the fields; the credentials stay hidden.
    std::string const shifted = request_text("https://h/~u", "get", "a=1", {{"PHPSESSID", "s1"}}, {});
    // The third "~" is now the one after get, so a=1 is masked as well. The tail is the same two
    // masks although three fields stood there.
    EXPECT_EQ(logged_form(shifted), "https://h/~u~get~***~***");
    EXPECT_EQ(logged_form(shifted).find("s1"), std::string::npos);
}

TEST(RelayTexts, ReplyTextToDictionary)
{
    Dict const session{{"PHPSESSID", "old"}};
    // parse asks for the body as a dictionary. A reply of {} keeps the old PHPSESSID, so the
    // cookie part is merged into the link's cookies and does not replace them.
    struct Case {
        char const* reply;
        bool parse;
        Dict want;
        Dict cookies_after;
    } const cases[] = {
        {"{}~hello", false, {{"data", "hello"}}, session},
        {R"({"PHPSESSID":"new","lang":"th"}~hello)",
         false,
         {{"data", "hello"}},
         {{"PHPSESSID", "new"}, {"lang", "th"}}},
        {"{}~b~c", false, {{"data", "b"}}, session},
        {"~{\r\n\"ret\":\"ok\"\r\n}", true, {{"ret", "ok"}}, session},
        {"~{\"ret\":\"ok\"}~tail", true, {{"ret", "ok"}}, session},
        {"~<html>500</html>", true, {{"data", "<html>500</html>"}, {"ret", "data json error"}}, session},
        {"~null", true, {{"data", "null"}, {"ret", "data json error"}}, session},
        {"~", true, {{"data", ""}}, session},
        // The cookie part is parsed before anything else is taken.
        {"a~b~c", false, {{"data", ""}, {"ret", "data json error"}}, session},
        {R"({"PHPSESSID":"new",~{"ret":"ok"})", true, {{"data", ""}, {"ret", "data json error"}}, session},
        {"no tilde", true, {{"data", ""}}, session},
        {"connect error", false, {{"data", ""}}, session},
        {"", true, {{"data", ""}}, session},
    };
    for (auto const& c : cases) {
        Link link;
        // A new Link for each row keeps the cookies merged by one reply out of the next row's
        // expectation.
        link.cookie = session;
        EXPECT_EQ(relay_detail::reply_dictionary(c.reply, c.parse, link), c.want) << c.reply;
        EXPECT_EQ(link.cookie, c.cookies_after) << c.reply;
    }
}

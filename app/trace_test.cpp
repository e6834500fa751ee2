#include "app/trace.hpp"

#include <gtest/gtest.h>

using reef::mask_credentials;

TEST(Trace, CredentialsAreMasked)
{
    struct Case {
        char const* in;
        char const* out;
    } cases[] = {
        {R"({"session_id":"abc123","uid":"7"})", R"({"session_id":"***","uid":"7"})"},
        {R"(cookie PHPSESSID=9f8e; path=/)", R"(cookie PHPSESSID=***; path=/)"},
        {R"({"cookie":{"PHPSESSID":"x"},"url":"u"})", R"({"cookie":"***","url":"u"})"},
        {R"({"Password" : "hunter2"})", R"({"Password" : "***"})"},
        {"plain text stays", "plain text stays"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(mask_credentials(c.in), c.out) << c.in;
}

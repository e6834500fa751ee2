/*
 * Runs HttpRequest end to end against the local HTTPS server that the fixture shares across the
 * suite. A test configures a request, sends it and then pumps the main queue, because the reply is
 * stored only by a completion run from there. Most checks compare what the server's echo page says
 * it received, or what the request holds after a failure: an error, status 0 and no text. The last
 * test also calls start_transfer directly, to reach local files.
 */
#include "engine/net/http_request.hpp"

#include "engine/base/temp_dir_for_tests.hpp"
#include "engine/net/http_test_server.hpp"
#include "engine/net/http_transfer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace reef {
namespace {

using test::drain_until;

// The echo page reports the request body as hex, two digits per byte: "6b3d" becomes "k=". A
// single digit left over at the end is ignored.
std::string from_hex(std::string const& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

class HttpRequestTest : public test::HttpsServerTest {
protected:
    static std::string url(std::string const& path) { return s_server->url(path); }

    // Sends and drains the main queue until done.
    static std::shared_ptr<HttpRequest> run(std::shared_ptr<HttpRequest> req, double reaper = 15.0)
    {
        req->send();
        // An ASSERT cannot be used in a function that returns a value, so a request that misses
        // the deadline is reported here and the caller's checks still run on it.
        EXPECT_TRUE(drain_until([&] { return req->done(); }, reaper)) << req->url();
        return req;
    }

    static nlohmann::json echo_of(HttpRequest const& req)
    {
        // Parsing without exceptions turns a bad body into a discarded value, which the next check
        // reports together with the text received.
        auto j = nlohmann::json::parse(req.text(), nullptr, false);
        EXPECT_FALSE(j.is_discarded()) << req.text();
        return j;
    }
};

TEST_F(HttpRequestTest, TrustComesFromTheCaSettingAndAnUntrustedServerGivesNoBody)
{
    auto ok = run(HttpRequest::create("GET", url("/echo")));
    EXPECT_EQ(ok->error(), "");
    EXPECT_EQ(ok->status(), 200);
    EXPECT_EQ(echo_of(*ok)["method"], "GET");

    // Same host and port again, now without the CA: the verified connection
    // from before must not be reused for it.
    set_extra_ca_file({});
    auto bad = run(HttpRequest::create("GET", url("/echo")));
    EXPECT_TRUE(bad->has_error());
    EXPECT_NE(bad->error().find("certificate"), std::string::npos) << bad->error();
    EXPECT_EQ(bad->status(), 0);
    EXPECT_EQ(bad->text(), "");
    EXPECT_TRUE(bad->reply_headers().empty());

    ASSERT_TRUE(set_extra_ca_file(s_server->ca_file()));
    EXPECT_EQ(run(HttpRequest::create("GET", url("/echo")))->status(), 200);

    // Again while a transfer of the trusted setting is still running: two
    // verified connections, one of them busy, one idle in the pool.
    auto a = HttpRequest::create("GET", url("/echo"));
    auto b = HttpRequest::create("GET", url("/echo"));
    a->send();
    b->send();
    ASSERT_TRUE(drain_until([&] { return a->done() && b->done(); }));
    // Keeps one connection busy across the change of setting, so both a connection in use and an
    // idle one exist when trust is withdrawn.
    auto hang = HttpRequest::create("GET", url("/hang"));
    hang->send();
    set_extra_ca_file({});
    auto bad_again = run(HttpRequest::create("GET", url("/echo")));
    EXPECT_TRUE(bad_again->has_error());
    EXPECT_EQ(bad_again->text(), "");
    // Changing the setting affects new requests only; the transfer already running must go on.
    EXPECT_FALSE(hang->done()) << hang->error();
}

TEST_F(HttpRequestTest, AnUnreadableCaFileIsRefusedAndTrustsNothing)
{
    EXPECT_FALSE(set_extra_ca_file(s_server->dir() / "no-such.pem"));
    EXPECT_FALSE(set_extra_ca_file(s_server->dir() / "ext.cnf")); // a file without certificates
    // SetUp had installed a valid file, so an empty setting here shows that a refused call clears
    // the old trust and does not fall back to it.
    EXPECT_EQ(extra_ca_file(), "");
    EXPECT_TRUE(run(HttpRequest::create("GET", url("/echo")))->has_error());
}

TEST_F(HttpRequestTest, ResultBecomesVisibleOnlyWhenTheMainQueueRuns)
{
    auto req = HttpRequest::create("GET", url("/echo"));
    req->send();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    // Waits without running the main queue, so the transfer can finish on the network thread while
    // its completion stays queued. The deadline keeps a stuck transfer from hanging the test.
    while (network_transfers_in_flight() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(network_transfers_in_flight(), 0u);
    EXPECT_FALSE(req->done());
    EXPECT_EQ(req->text(), "");
    // One run has to be enough: the completion must already be queued by the time the in-flight
    // count reaches zero.
    run_main_queue();
    EXPECT_TRUE(req->done());
    EXPECT_EQ(req->status(), 200);
}

TEST_F(HttpRequestTest, MethodCookiesHeadersAndFormArriveAtTheServer)
{
    struct Case {
        char const* given;
        char const* sent;
        bool body;
    };
    // The form is set on every request, so the GET rows check that it is dropped there, and the
    // mixed-case names check that the method is sent in capitals.
    for (Case c : std::vector<Case>{{"post", "POST", true},
                                    {"Post", "POST", true},
                                    {"GET", "GET", false},
                                    {"get", "GET", false},
                                    {"put", "PUT", true}}) {
        auto req = HttpRequest::create(c.given, url("/echo"));
        req->set_cookie("a", "1");
        // The value holds an "=" of its own, which must arrive unescaped; only the first "=" of a
        // pair separates name and value.
        req->set_cookie("PHPSESSID", "s=x");
        req->set_header("X-Reef", "yes");
        // A header with an empty value must still be sent. If it were left out, the echo would
        // hold null under that name, which does not equal "".
        req->set_header("X-Empty", "");
        Form form;
        form.add_field("k", "v w");
        form.add_field("n", "2");
        req->set_form(form);
        req->set_timeout(10);
        run(req);
        ASSERT_EQ(req->error(), "") << c.given;
        auto echo = echo_of(*req);
        EXPECT_EQ(echo["method"], c.sent) << c.given;
        EXPECT_EQ(echo["cookie"], "a=1; PHPSESSID=s=x");
        EXPECT_EQ(echo["headers"]["x-reef"], "yes");
        EXPECT_EQ(echo["headers"]["x-empty"], "");
        if (c.body) {
            EXPECT_EQ(from_hex(echo["body_hex"]), "k=v+w&n=2") << c.given;
            EXPECT_EQ(echo["headers"]["content-type"], "application/x-www-form-urlencoded");
        } else {
            EXPECT_EQ(echo["body_hex"], "") << c.given;
        }
    }
}

TEST_F(HttpRequestTest, ReplyCookiesHeadersAndStatusComeBack)
{
    auto req = run(HttpRequest::create("GET", url("/cookies")));
    EXPECT_EQ(req->reply_cookies(), (Dict{{"PHPSESSID", "abc123"}, {"lang", "th"}}));
    // Looked up in capitals to show that letter case does not matter; 2 is the length of "ok".
    EXPECT_EQ(req->reply_header("CONTENT-LENGTH"), "2");
    EXPECT_EQ(req->text(), "ok");

    // Redirects are followed; a cookie set on the way is kept.
    auto hop = run(HttpRequest::create("GET", url("/redirect")));
    EXPECT_EQ(hop->status(), 200);
    EXPECT_EQ(hop->reply_cookies().get("hop"), "1");
    // The path reported is that of the redirect's target, so the reply is the final one and not
    // the redirect itself.
    EXPECT_EQ(echo_of(*hop)["path"], "/echo");

    // An error status is a reply like any other.
    auto missing = run(HttpRequest::create("GET", url("/status/404")));
    EXPECT_EQ(missing->error(), "");
    EXPECT_EQ(missing->status(), 404);
    EXPECT_EQ(missing->text(), "missing");
}

TEST_F(HttpRequestTest, TenSecondTimeOutEndsAHangingRequestWhileOthersGoOn)
{
    // Taken before the request is sent, so the measured time cannot come out shorter than the
    // time-out because of a late start.
    auto start = std::chrono::steady_clock::now();
    auto hang = HttpRequest::create("GET", url("/hang"));
    hang->set_timeout(10);
    hang->send();

    std::vector<std::shared_ptr<HttpRequest>> quick;
    for (int i = 0; i < 12; ++i) {
        quick.push_back(HttpRequest::create("GET", url("/echo?n=" + std::to_string(i))));
        quick.back()->send();
    }
    ASSERT_TRUE(drain_until([&] {
        for (auto& q : quick)
            if (!q->done())
                return false;
        return true;
    }));
    // If the hanging request blocked the others, they would finish only after its 10 seconds,
    // still within the 15 that drain_until allows. This check is what would notice.
    EXPECT_FALSE(hang->done());
    // Each request has its own number in the query, so replies delivered to the wrong object would
    // show.
    for (std::size_t i = 0; i < quick.size(); ++i)
        EXPECT_EQ(echo_of(*quick[i])["path"], "/echo?n=" + std::to_string(i));

    ASSERT_TRUE(drain_until([&] { return hang->done(); }, 20.0));
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The lower bound is a little under 10 to allow for clock differences, and the upper one
    // leaves room for a slow machine.
    EXPECT_GE(elapsed, 9.9);
    EXPECT_LT(elapsed, 13.0);
    EXPECT_NE(hang->error().find("timed out"), std::string::npos) << hang->error();
    EXPECT_EQ(hang->status(), 0);
    EXPECT_EQ(hang->text(), "");
}

TEST_F(HttpRequestTest, RefusedConnectionIsAnError)
{
    // The port was bound and closed again just before, so nothing should be listening and the
    // connection is refused at once.
    auto req = run(HttpRequest::create("GET", "https://127.0.0.1:" + std::to_string(test::closed_local_port()) + "/"));
    EXPECT_TRUE(req->has_error());
    EXPECT_EQ(req->status(), 0);
    EXPECT_EQ(req->text(), "");
}

TEST_F(HttpRequestTest, AbandonedRequestIsCancelled)
{
    auto req = HttpRequest::create("GET", url("/hang"));
    req->send();
    // The transfer counts as in flight as soon as send returns, so the later zero means that it
    // ended and not that it had yet to begin.
    ASSERT_EQ(network_transfers_in_flight(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // let it reach the server
    // This is the last shared_ptr. With no object left to ask for done(), the test watches the
    // in-flight count instead.
    req.reset();
    EXPECT_TRUE(drain_until([] { return network_transfers_in_flight() == 0; }, 5.0));
}

TEST_F(HttpRequestTest, UnsafeOrUnsupportedRequestsFailBeforeAnythingIsSent)
{
    auto bad_header = HttpRequest::create("GET", url("/echo"));
    // The line break would end this header and turn the rest of the value into a second one. The
    // cookie below tries the same with a lone line feed, and the method holds a space, which
    // separates the parts of a request line.
    bad_header->set_header("X-A", "1\r\nX-Injected: 1");
    auto bad_cookie = HttpRequest::create("GET", url("/echo"));
    bad_cookie->set_cookie("c", "1\nX-Injected: 1");
    auto bad_method = HttpRequest::create("GE T", url("/echo"));
    auto local = HttpRequest::create("GET", "file:///etc/hostname");
    // Unlike the others, this one starts with an acceptable URL and does reach the server; it is
    // the redirect to a local file that must be refused.
    auto to_local = HttpRequest::create("GET", url("/redirect?to=file:///etc/hostname"));
    for (auto const& req : {bad_header, bad_cookie, bad_method, local, to_local}) {
        run(req);
        EXPECT_TRUE(req->has_error()) << req->method() << " " << req->url();
        EXPECT_EQ(req->text(), "");
    }
}

// A body past the limit is refused as soon as it is announced or read past
// it, and nothing of it is kept.
TEST_F(HttpRequestTest, BodiesPastTheLimitEndWithAnErrorAndNoBody)
{
    // The first case is one byte over the default limit. The second passes its limit of 1 MiB with
    // 4 MiB, and the third sends exactly 1 MiB, which must be accepted whole because the limit is
    // inclusive.
    struct Case {
        std::string path;
        std::uint64_t limit; // 0: the default
        bool refused;
    } const cases[] = {
        {"/big?size=" + std::to_string(default_max_body_bytes + 1), 0, true},
        {"/big?unsized=1&size=" + std::to_string(4u << 20), 1u << 20, true},
        {"/big?unsized=1&size=" + std::to_string(1u << 20), 1u << 20, false},
    };
    for (auto const& c : cases) {
        auto req = HttpRequest::create("GET", url(c.path));
        if (c.limit)
            req->set_max_body_bytes(c.limit);
        run(req, 30.0);
        // A 0 in the table left the request's default in place, so the expected message must name
        // that default.
        std::uint64_t const limit = c.limit ? c.limit : default_max_body_bytes;
        if (c.refused) {
            EXPECT_EQ(req->error(), body_limit_error(limit)) << c.path;
            EXPECT_EQ(req->text(), "") << c.path;
        } else {
            EXPECT_EQ(req->error(), "") << c.path;
            EXPECT_EQ(req->text().size(), limit) << c.path;
        }
    }

    // A HEAD reply only announces its size.
    auto head = run(HttpRequest::create("HEAD", url("/big?size=" + std::to_string(default_max_body_bytes + 1))));
    EXPECT_EQ(head->error(), "");
    EXPECT_EQ(head->status(), 200);

    // Local files have the same bound.
    test::TempDir dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the transfer opens it.
    std::ofstream(dir.file("two_mib"), std::ios::binary) << std::string(2u << 20, 'x');
    // HttpRequest refuses file URLs, as tested above, so the plan is built by hand with
    // allow_local set.
    TransferPlan plan;
    plan.url = "file://" + dir.file("two_mib");
    plan.allow_local = true;
    plan.max_body_bytes = 1u << 20;
    // Empty until the callback has run, which tells a transfer still under way from one that ended
    // with an empty body.
    std::optional<TransferResult> got;
    auto t = start_transfer(plan, [&](TransferResult r) { got = std::move(r); });
    ASSERT_TRUE(drain_until([&] { return got.has_value(); }));
    // Searched for and not compared whole, because the local reader puts the file's path before
    // the limit text.
    EXPECT_NE(got->error.find(body_limit_error(plan.max_body_bytes)), std::string::npos) << got->error;
    EXPECT_TRUE(got->body.empty());
}

} // namespace
} // namespace reef

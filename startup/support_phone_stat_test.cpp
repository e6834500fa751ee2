// SupportPhoneStat through the engine's HTTP client against the statistics
// server stand-in (tools/devserver/stats_server.py) on loopback.
#include "startup/support_phone_stat.hpp"

#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/base/child_process_for_tests.hpp"
#include "engine/net/http_request.hpp"
#include "net/backend_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace reef;
using namespace support_phone_stat_detail;

namespace {

// Runs the statistics server as a child process for the life of the object. Port 0 lets the system
// choose a free port, which the child reports back, so the host text can only be built after
// construction. The mode selects how the server answers, for the report and the fetch alike.
class StatsServer {
public:
    explicit StatsServer(std::string mode = "ok")
        : m_child({"python3", std::string(REEF_SOURCE_DIR) + "/tools/devserver/stats_server.py", "--port", "0",
                   "--mode", mode, "--silent-seconds", "20", "--exit-on-stdin-close"})
    {
        // atoi gives 0 for text that is not a number, which ok() then treats as a failed start.
        m_port = std::atoi(m_child.field("port").c_str());
    }
    bool ok() const { return m_port > 0; }
    std::string host() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    test::ReadyChild m_child;
    int m_port = 0;
};

class StatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved_device = device();
        m_saved_host = SupportPhoneStat::HOST;
        set_log_to_stderr(false);
        m_log.clear();
    }
    void TearDown() override
    {
        // What a dropped fetch posted must not outlive the test.
        run_main_queue();
        set_log_to_stderr(true);
        device() = m_saved_device;
        SupportPhoneStat::HOST = m_saved_host;
    }

    SupportPhoneStat& start_component(double timeout = 10.0)
    {
        auto& c = m_engine.create_object("SupportPhoneStat").add_component<SupportPhoneStat>();
        // Written before the frame runs, so that the report started in that frame already uses
        // this limit.
        c.timeout_seconds = timeout;
        m_engine.run_frames(1);
        return c;
    }

    bool logged(LogLevel level, std::string const& text) const
    {
        for (auto const& t : m_log.lines(level))
            if (t.find(text) != std::string::npos)
                return true;
        return false;
    }
    int reports_answered() const
    {
        int n = 0;
        for (auto const& t : m_log.lines())
            n += t.rfind("SupportPhoneStat report: ", 0) == 0;
        return n;
    }

    // Every report the stand-in has received, as it arrived.
    nlohmann::json reports(StatsServer const& server)
    {
        auto request = HttpRequest::create("GET", server.host() + "/reports");
        request->set_timeout(10);
        request->send();
        EXPECT_TRUE(test::pump_until(m_engine, [&] { return request->done(); }));
        // A body that is not JSON comes back as a discarded value, which the caller's is_array
        // check turns into a test failure instead of an exception.
        return nlohmann::json::parse(request->text(), nullptr, false);
    }

    // One fetch to its end: the number of onRsp calls and the last record,
    // counted on for a little while after the first call.
    struct Fetched {
        int calls = 0;
        std::optional<StatRsp> rsp;
    };
    Fetched fetch(double reaper = 20)
    {
        // Shared with the callback, because an answer arriving after pump_until has given up would
        // otherwise write to a dead local.
        auto got = std::make_shared<Fetched>();
        SupportPhoneStat::GetSupportedStat([got](std::optional<StatRsp> rsp) {
            ++got->calls;
            got->rsp = std::move(rsp);
        });
        EXPECT_TRUE(test::pump_until(
            m_engine, [&] { return got->calls > 0; }, reaper));
        // The wait ends at the first call; these extra frames give a wrong second call the chance
        // to show up in the count.
        m_engine.run_frames(10);
        return *got;
    }

    Engine m_engine;
    test::LogCapture m_log{[](LogLevel, std::string_view text) { return text.rfind("SupportPhoneStat", 0) == 0; }};

private:
    DeviceProfile m_saved_device;
    std::string m_saved_host;
};

} // namespace

TEST_F(StatTest, ReportCarriesTheDeviceEncodedAndIntactAndReportsDifferOnlyInRand)
{
    StatsServer server;
    ASSERT_TRUE(server.ok());
    SupportPhoneStat::HOST = server.host();
    // The values hold characters that would break a query if sent raw: a space, "+", "&", "/",
    // brackets, and one character of three UTF-8 bytes, which becomes %E4%B8%AD.
    device().unique_identifier = "id 1+2";
    device().model = "Pixel 7 & Co";
    device().os = "Android OS 14 / API-34 (中)";

    start_component();
    start_component(); // a second start, a second report
    ASSERT_TRUE(test::pump_until(m_engine, [&] { return reports_answered() == 2; }));
    auto got = reports(server);
    ASSERT_TRUE(got.is_array() && got.size() == 2u) << got.dump();

    // The raw query is compared as well as the decoded parameters, which pins the order and the
    // exact escapes. The text ends at "rand=", so what follows it is the one varying part.
    std::string const fixed = "phone_id=id%201%2B2&phone_type=Pixel%207%20%26%20Co"
                              "&android_version=Android%20OS%2014%20%2F%20API-34%20%28%E4%B8%AD%29"
                              "&enter_scene=0&app_version=1&rand=";
    std::vector<long long> rands;
    for (auto const& r : got) {
        std::string query = r["query"];
        ASSERT_EQ(query.substr(0, fixed.size()), fixed);
        auto const& p = r["params"];
        ASSERT_EQ(p.size(), 6u);
        EXPECT_EQ(p[0][1], "id 1+2");
        EXPECT_EQ(p[1][1], "Pixel 7 & Co");
        EXPECT_EQ(p[2][1], "Android OS 14 / API-34 (中)");
        std::string rand = query.substr(fixed.size());
        // stoll stops quietly at the first character that is no digit; comparing used with the
        // length shows that the whole rest was a number. The wider type lets a value beyond 32
        // bits reach the range checks.
        std::size_t used = 0;
        rands.push_back(std::stoll(rand, &used));
        EXPECT_EQ(used, rand.size()) << rand;
        EXPECT_GE(rands.back(), -2147483648LL);
        EXPECT_LE(rands.back(), 2147483646LL);
    }
    // Two draws from 4294967295 possible values coincide about once in four billion runs.
    EXPECT_NE(rands[0], rands[1]);
    EXPECT_TRUE(logged(LogLevel::info, R"(SupportPhoneStat report: {"code": 0, "msg": "ok"})"));
}

TEST_F(StatTest, FetchBeforeAnyStartAnswersNoneAtOnce)
{
    ASSERT_EQ(SupportPhoneStat::instance, nullptr);
    int calls = 0;
    bool had_record = true;
    SupportPhoneStat::GetSupportedStat([&](std::optional<StatRsp> rsp) {
        ++calls;
        had_record = rsp.has_value();
    });
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(had_record);
    auto const lines = m_log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(m_log.lines(LogLevel::error), lines);
    EXPECT_EQ(lines[0], "SupportPhoneStat instance = null");
}

TEST_F(StatTest, FetchReadsTheCollectedRecords)
{
    StatsServer server;
    ASSERT_TRUE(server.ok());
    SupportPhoneStat::HOST = server.host();
    device().model = "Tab S9";
    device().os = "Android OS 13 / API-33";
    start_component();
    // The fetch expects the record this report creates, so the report has to be answered before
    // the fetch is sent.
    ASSERT_TRUE(test::pump_until(m_engine, [&] { return reports_answered() == 1; }));

    auto f = fetch();
    EXPECT_EQ(f.calls, 1);
    ASSERT_TRUE(f.rsp.has_value());
    EXPECT_EQ(f.rsp->code, 0);
    ASSERT_EQ(f.rsp->data.size(), 1u);
    EXPECT_EQ(f.rsp->data[0].phone_type, "Tab S9");
    EXPECT_EQ(f.rsp->data[0].android_version, "Android OS 13 / API-33");
    EXPECT_EQ(f.rsp->data[0].app_version, 1);
    EXPECT_EQ(f.rsp->data[0].enter_scene, 0);
    EXPECT_TRUE(logged(LogLevel::info, "SupportPhoneStat dump_stat: {\"code\": 0, \"data\": [{"));
}

TEST_F(StatTest, CodeZeroWithAnEmptyListGivesAnEmptyRecordList)
{
    StatsServer server("empty");
    ASSERT_TRUE(server.ok());
    SupportPhoneStat::HOST = server.host();
    start_component();
    auto f = fetch();
    EXPECT_EQ(f.calls, 1);
    ASSERT_TRUE(f.rsp.has_value());
    EXPECT_EQ(f.rsp->code, 0);
    // An empty list is still a record: callers must tell it apart from none, which stands for a
    // failed fetch.
    EXPECT_TRUE(f.rsp->data.empty());
}

// Runs one server per failure mode, each with a fresh component. The report fails in these modes
// as well, so the expected texts include "dump_stat:" to match the fetch's own line.
TEST_F(StatTest, EachFailureCallsBackOnceWithNoneAndLogsWhy)
{
    struct Case {
        char const* mode;
        char const* logged;
    } const cases[] = {
        {"error", "SupportPhoneStat dump_stat: HTTP status 500"},
        {"garbage", "SupportPhoneStat dump_stat: the reply is not a statistics record: \"data\" is not an array"},
        {"silent", "SupportPhoneStat dump_stat: Operation timed out"}, // the client's limit
        {"close", "SupportPhoneStat dump_stat: Empty reply from server"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.mode);
        StatsServer server(c.mode);
        ASSERT_TRUE(server.ok());
        SupportPhoneStat::HOST = server.host();
        // Lines of the previous case must not satisfy this case's check.
        m_log.clear();
        // One second ends the silent case long before the server's 20 seconds of silence are over.
        auto& component = start_component(1.0);
        auto f = fetch();
        EXPECT_EQ(f.calls, 1);
        EXPECT_FALSE(f.rsp.has_value());
        EXPECT_TRUE(logged(LogLevel::error, c.logged));
        // The component goes, and a frame is run, before the next case starts its own, so each
        // fetch runs on the component with that case's settings.
        m_engine.destroy(component.object());
        m_engine.run_frames(1);
    }
    // Nobody listening at all.
    SupportPhoneStat::HOST = "http://127.0.0.1:1";
    start_component(1.0);
    auto f = fetch();
    EXPECT_EQ(f.calls, 1);
    EXPECT_FALSE(f.rsp.has_value());
}

// Destroys the component while its request is still waiting, so the answer has to come from the
// dropped frame and not from the routine's body.
TEST_F(StatTest, AFetchWhoseComponentGoesAnswersNoneOnceAndLaterFetchesFindNoInstance)
{
    StatsServer server("silent");
    ASSERT_TRUE(server.ok());
    SupportPhoneStat::HOST = server.host();
    auto& component = start_component();
    int calls = 0;
    bool had_record = true;
    SupportPhoneStat::GetSupportedStat([&](std::optional<StatRsp> rsp) {
        ++calls;
        had_record = rsp.has_value();
    });
    m_engine.run_frames(2);
    // Shows that the fetch is still open; otherwise the later count of 1 could stem from an
    // ordinary answer.
    EXPECT_EQ(calls, 0);
    m_engine.destroy(component.object());
    // The dropped frame only posts its answer, so frames must run before the callback is reached.
    m_engine.run_frames(3);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(had_record);
    EXPECT_EQ(SupportPhoneStat::instance, nullptr);

    m_log.clear();
    auto f = fetch();
    EXPECT_EQ(f.calls, 1);
    EXPECT_TRUE(logged(LogLevel::error, "SupportPhoneStat instance = null"));
}

// Feeds bodies straight to read_stat_rsp, without server or engine. Absent members and unknown
// ones are accepted, while a wrong type, a number outside 32 bits, a top level that is no object,
// and empty or cut-off text are refused.
TEST(StatRecordReading, MembersOfTheWrongTypeMakeTheBodyUnreadable)
{
    struct Case {
        char const* body;
        bool readable;
        std::size_t records;
    } const cases[] = {
        {R"({"code":0,"data":[]})", true, 0},
        {R"({"code":3})", true, 0},
        {R"({"code":0,"data":[{"phone_type":"A"},{"app_version":7,"extra":[1]}],"more":{}})", true, 2},
        {R"({"code":"0","data":[]})", false, 0},
        {R"({"code":2147483648})", false, 0},
        {R"({"code":1.5})", false, 0},
        {R"({"code":0,"data":{}})", false, 0},
        {R"({"code":0,"data":[1]})", false, 0},
        {R"({"code":0,"data":[{"phone_type":5}]})", false, 0},
        {R"([])", false, 0},
        {"", false, 0},
        {R"({"code":0,"data":[)", false, 0},
    };
    for (auto const& c : cases) {
        std::string why;
        auto rsp = read_stat_rsp(c.body, why);
        EXPECT_EQ(rsp.has_value(), c.readable) << c.body;
        // The reason is filled exactly when the body is refused, since the fetch's log line relies
        // on it.
        EXPECT_EQ(why.empty(), c.readable) << c.body;
        if (rsp) {
            EXPECT_EQ(rsp->data.size(), c.records) << c.body;
        }
    }
    // Negative numbers take the signed branch of the range check, which the table above does not
    // reach.
    std::string why;
    auto rsp = read_stat_rsp(
        R"({"code":-7,"data":[{"phone_type":"P","android_version":"O","app_version":2,"enter_scene":-1}]})", why);
    ASSERT_TRUE(rsp);
    EXPECT_EQ(rsp->code, -7);
    EXPECT_EQ(rsp->data[0].phone_type, "P");
    EXPECT_EQ(rsp->data[0].android_version, "O");
    EXPECT_EQ(rsp->data[0].app_version, 2);
    EXPECT_EQ(rsp->data[0].enter_scene, -1);
}

// The table server's bounds, its kept state and the faults it injects on request.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include "tools/tableserver/table_client_for_tests.hpp"

using namespace reef::tableserver::test;

namespace {

class TableServerFaults : public ::testing::Test {
protected:
    // The alarm's signal ends the whole test process after 90 seconds. TearDown cancels it, so the
    // time does not run on into the next test.
    void SetUp() override { ::alarm(90); }
    void TearDown() override { ::alarm(0); }
};

// Waits in the order the server sends: 登陆成功 first, then the batch of fish. The 座位 between them is
// passed over and stays in seen().
bool seated(TableClient& c, std::string const& uid, int room, int desk, int th, std::string const& session = "s-1")
{
    return c.login(uid, room, desk, th, session) && c.wait_exe("登陆成功") && c.wait_kind(11);
}

// Works as a sign of life: the answer shows that the server still serves this connection.
bool answers_clock_test(TableClient& c)
{
    c.send(连接测试{});
    return c.wait_kind(测试成功::kind).has_value();
}

// The process id keeps parallel runs apart, and what an earlier run left under the name is
// removed. The directory itself is not created here.
std::string temp_dir(std::string const& name)
{
    auto const dir =
        std::filesystem::temp_directory_path() / ("reef-tableserver-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    return dir.string();
}

std::string frame(std::string payload) { return payload + "|end|"; }

} // namespace

// Each bad client sits at the bystander's table, so a fault that leaked past its own connection
// would show on the bystander.
TEST_F(TableServerFaults, GarbageFloodsAndOversizedFramesDisconnectThatClientOnly)
{
    ServerProcess server({"--seed", "3"});
    TableClient bystander(server.port());
    ASSERT_TRUE(seated(bystander, "801", 1, 1, 0));
    struct Case {
        char const* name;
        std::string bytes;
        char const* code;
    };
    // 200 one-byte frames sent in a single write, each well formed by itself, so it is their
    // number that gets refused.
    std::string flood;
    for (int i = 0; i < 200; ++i)
        flood += frame(std::string(1, '\x06'));
    // The two-byte payload is given its length because a plain literal would end at the zero byte.
    // The last too_big case carries no end marker: the server has to refuse it from the buffered
    // size alone, without waiting for a whole frame.
    Case const cases[] = {
        {"an unknown kind", frame("\xEE\x01\x02"), "garbage"},
        {"a kind sent by the server", frame(std::string("\x05") + std::string(40, '\0')), "garbage"},
        {"a payload too short for its kind", frame("\x02\x00\x00"), "garbage"},
        {"a payload longer than its kind", frame(std::string("\x06\x00", 2)), "garbage"},
        {"an empty payload", frame(""), "garbage"},
        {"a JSON frame that does not parse", frame(R"({"exe":"大厅",)"), "garbage"},
        {"a nested JSON frame", frame(R"({"exe":{"a":"b"}})"), "garbage"},
        {"a frame past 4096 bytes", frame(std::string(5000, 'x')), "too_big"},
        {"4097 bytes and no marker yet", std::string(4200, 'x'), "too_big"},
        {"200 frames at once", flood, "rate"},
    };
    for (auto const& c : cases) {
        // A new connection per case, since the server closes the one before. The same uid and
        // session may take their own seat again, so 802 can sit in seat 1 each time.
        TableClient bad(server.port());
        ASSERT_TRUE(seated(bad, "802", 1, 1, 1)) << c.name;
        bad.send_raw(c.bytes);
        auto const refusal = bad.wait_exe("错误");
        // With no refusal at all the comparison fails against "(none)" instead of dereferencing an
        // empty optional.
        EXPECT_EQ(refusal ? refusal->at("code") : "(none)", c.code) << c.name;
        EXPECT_TRUE(bad.closed_within(3000ms)) << c.name;
        EXPECT_TRUE(answers_clock_test(bystander)) << "after " << c.name;
    }
    // Kinds 14, 15 and 18 are logged and keep the connection.
    bystander.send(上传算法金额{});
    bystander.send(下发算法金额{});
    bystander.send(上传大循环杀放次数{});
    EXPECT_TRUE(answers_clock_test(bystander));
    EXPECT_FALSE(bystander.wait_exe("错误", 200ms));
    // The bystander's table goes on: robots still fire.
    EXPECT_TRUE(bystander.wait_kind(新子弹成功::kind, 4000ms));
}

// Follows one balance through two ways of ending the server: 100000 - 9 = 99991 is written on
// SIGTERM, and 99991 - 1 = 99990 has to be on disk before SIGKILL.
TEST_F(TableServerFaults, BalancesAndSessionsSurviveARestartAndACrash)
{
    std::string const state = temp_dir("state");
    {
        ServerProcess server({"--state", state, "--no-robots"});
        TableClient a(server.port());
        ASSERT_TRUE(seated(a, "901", 1, 3, 0, "first"));
        a.send(新建子弹{.rotation_z = 0, .zd_bs = 9});
        ASSERT_TRUE(a.wait_kind(新子弹成功::kind));
        // The answer to this comes after the bullet has been handled, so the server is stopped
        // with the cost already taken.
        a.send(上传停止发炮{});
        ASSERT_TRUE(a.wait_kind(下发停止发炮::kind));
    } // SIGTERM: the server writes what changed and exits
    {
        ServerProcess server({"--state", state, "--no-robots", "--flush-ms", "50"});
        TableClient a(server.port());
        // 大厅 is answered without a login, so the stored balance can be read before anyone is
        // seated.
        a.send_json({{"exe", "大厅"}, {"uid", "901"}});
        auto const hall = a.wait_exe("大厅");
        ASSERT_TRUE(hall);
        EXPECT_EQ(hall->at("money"), "99991");
        a.login("901", 1, 3, 0, "another");
        auto const refusal = a.wait_exe("错误");
        EXPECT_EQ(refusal ? refusal->at("code") : "", "no_session") << "the first session id is remembered";
        // Sent on the connection that was just refused: a wrong session does not close it.
        ASSERT_TRUE(a.login("901", 1, 3, 0, "first"));
        auto const ok = a.wait_exe("登陆成功");
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->at("money"), "99991");
        a.send(新建子弹{.rotation_z = 0, .zd_bs = 1});
        // The bullet is confirmed before the sleep starts, so the 300 ms cover several flush
        // intervals of 50 ms after the balance changed.
        ASSERT_TRUE(a.wait_kind(新子弹成功::kind));
        // Past a flush, a crash keeps the money.
        std::this_thread::sleep_for(300ms);
        ::kill(server.pid(), SIGKILL);
    }
    // SIGKILL leaves no chance to write on exit, so 99990 can only come from the periodic flush.
    ServerProcess server({"--state", state});
    TableClient a(server.port());
    a.send_json({{"exe", "大厅"}, {"uid", "901"}});
    auto const hall = a.wait_exe("大厅");
    ASSERT_TRUE(hall);
    EXPECT_EQ(hall->at("money"), "99990");
    // A temporary file still lying there would mean that a write of the state was left half done.
    EXPECT_FALSE(std::filesystem::exists(state + "/users.json.tmp"));
    std::filesystem::remove_all(state);
}

TEST_F(TableServerFaults, AStateFileThatCannotBeReadStopsTheServerInsteadOfStartingAfresh)
{
    std::string const state = temp_dir("torn");
    std::filesystem::create_directories(state);
    // The JSON breaks off inside the first user's record, as a torn write would leave it.
    std::ofstream(state + "/users.json") << R"({"version":1,"users":{"1":{"money")";
    // A server that started in spite of the file would keep running, so the limit bounds the wait
    // for its exit.
    auto const run = reef::test::run_process({REEF_TABLE_SERVER_EXE, "--port", "0", "--state", state},
                                             {.limit = std::chrono::seconds(10)});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("cannot be read"), std::string::npos) << run.out;
    std::filesystem::remove_all(state);
}

TEST_F(TableServerFaults, DropAfterAndGarbageFramesComeAsAsked)
{
    {
        // The login's three frames and the first clock answer make four; the connection then
        // closes with the second clock test unanswered.
        ServerProcess server({"--drop-after", "4", "--no-robots"});
        TableClient a(server.port());
        a.login("1001", 1, 1, 0);
        a.send(连接测试{});
        a.send(连接测试{});
        EXPECT_TRUE(a.closed_within(3000ms));
        EXPECT_EQ(a.seen().size(), 4u) << "登陆成功, 座位, the fish, one 测试成功";
    }
    {
        // The garbage frame comes after two real ones, 登陆成功 and 座位. The real frames after it still
        // arrive whole and in order.
        ServerProcess server({"--garbage-every", "2", "--no-robots"});
        TableClient a(server.port());
        a.login("1002", 1, 1, 0);
        a.send(连接测试{});
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(a.next());
        auto const& seen = a.seen();
        EXPECT_EQ(seen[0].exe(), "登陆成功");
        EXPECT_EQ(seen[1].exe(), "座位");
        EXPECT_EQ(seen[2].kind(), 0xEE) << "a kind no message has";
        EXPECT_EQ(seen[3].kind(), 11);
        EXPECT_EQ(seen[4].kind(), 测试成功::kind);
    }
}

// The waits follow the sending order and consume what they pass over, so a clock answer that
// overtook the batch would be lost and the last wait would fail.
TEST_F(TableServerFaults, LatencyDelaysEveryAnswerAndKeepsTheirOrder)
{
    ServerProcess server({"--latency-out", "300", "--jitter-out", "100", "--no-robots"});
    TableClient a(server.port());
    auto const sent = std::chrono::steady_clock::now();
    a.login("1101", 1, 1, 0);
    for (int i = 0; i < 5; ++i)
        a.send(连接测试{});
    ASSERT_TRUE(a.wait_exe("登陆成功"));
    // Jitter may only add to the fixed 300 ms, so that figure is the lower bound.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 300ms);
    auto const& seen = a.seen();
    ASSERT_TRUE(a.wait_kind(11));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(a.wait_kind(测试成功::kind)) << "answer " << i << " after the login's frames";
    // Three login frames and five answers; seen refers to the log itself, so it includes those
    // read after it was bound.
    EXPECT_EQ(seen.size(), 8u);
}

TEST_F(TableServerFaults, ASilentPeriodHoldsFramesBackAndAFloodSendsMoreFishThanATableKeeps)
{
    {
        ServerProcess server({"--silent-after", "0", "--silent-for", "1", "--no-robots"});
        TableClient a(server.port());
        a.login("1201", 1, 1, 0);
        // 600 ms ends well inside the silent second, and the 2000 ms after it reach past its end.
        EXPECT_FALSE(a.next(600ms)) << "nothing during the silent second";
        EXPECT_TRUE(a.wait_exe("登陆成功", 2000ms)) << "then what waited";
    }
    {
        // With this return rate any valid hit kills, so a missing 鱼爆炸 means the hit was ignored
        // and not that it was unlucky.
        ServerProcess server({"--fish-flood", "500", "--no-robots", "--return-rate", "1000"});
        TableClient a(server.port());
        a.login("1202", 1, 1, 0);
        auto const flood = a.wait_for([](Frame const& f) { return fish_of(f).size() == 500; });
        ASSERT_TRUE(flood);
        // Not kept: a hit on a flood fish is ignored.
        a.send(新建子弹{.rotation_z = 0, .zd_bs = 1});
        子弹击中 h;
        // A seat's bullets are numbered from 1, so this names the one just fired.
        h.client_zd_id = 1;
        h.zd_bs = 1;
        h.yu_id = fish_of(*flood)[0].id;
        a.send(h);
        a.send(上传停止发炮{});
        // The answer comes after the hit was handled, so a kill would already be in seen() when
        // the loop looks.
        ASSERT_TRUE(a.wait_kind(下发停止发炮::kind));
        for (auto const& f : a.seen())
            EXPECT_NE(f.kind(), 鱼爆炸::kind);
    }
}

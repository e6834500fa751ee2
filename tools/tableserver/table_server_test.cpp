// The table server as a process on loopback, driven by raw clients.
#include <gtest/gtest.h>

#include <signal.h>

#include <cmath>
#include <map>
#include <set>

#include "table/fish_catalog.hpp"
#include "util/pf_dates.hpp"
#include "tools/tableserver/table_client_for_tests.hpp"

using namespace reef::tableserver::test;
using reef::table::FishCatalog;

namespace {

// A test that waits on the network fails by this alarm instead of hanging.
class TableServer : public ::testing::Test {
protected:
    void SetUp() override { ::alarm(90); }
    void TearDown() override { ::alarm(0); }
};

// Loaded on first use and shared by later calls. A table that does not load throws, which fails
// the calling test with the loader's message.
FishCatalog const& catalog()
{
    static FishCatalog const c = [] {
        std::string error;
        auto loaded = FishCatalog::try_load(REEF_FISH_TABLE_SOURCE, error);
        if (!loaded)
            throw std::runtime_error(error);
        return *loaded;
    }();
    return c;
}

// Logs in and reads 登陆成功, 座位 and the batch of the fish in the water.
std::vector<产生新鱼> seat(TableClient& c, std::string const& uid, int room, int desk, int th)
{
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has one to
    // return. After a failure it goes on and may return an empty list.
    EXPECT_TRUE(c.login(uid, room, desk, th));
    auto ok = c.wait_exe("登陆成功");
    EXPECT_TRUE(ok) << uid;
    if (ok) {
        EXPECT_EQ(ok->at("th"), std::to_string(th));
    }
    auto batch = c.wait_kind(11);
    EXPECT_TRUE(batch);
    return batch ? fish_of(*batch) : std::vector<产生新鱼>{};
}

// 上传停止发炮 answers 下发停止发炮 with the seat's balance after everything
// sent before it: a barrier that also reads the money.
float money_after_barrier(TableClient& c, int th)
{
    c.send(上传停止发炮{});
    // The seat is checked as well as the kind, so an answer meant for another seat is passed over.
    auto f = c.wait_for([&](Frame const& frame) {
        return frame.kind() == 下发停止发炮::kind && decode<下发停止发炮>(frame)->th == th;
    });
    EXPECT_TRUE(f);
    // The tests compare these floats exactly: whole numbers up to 16777216 fit a float without
    // rounding, and the balances here stay far below that.
    return f ? decode<下发停止发炮>(*f)->money : -1;
}

// A multiple is a float on the wire, so tests can also send fractions and negative values.
新建子弹 bullet(float multiple, float rotation = 0)
{
    新建子弹 b;
    b.zd_bs = multiple;
    b.rotation_z = rotation;
    return b;
}

// The ordinal is the seat's own count of its bullets: the first one fired is 1. The multiple is
// just what the client claims.
子弹击中 hit(int ordinal, float multiple, std::int32_t fish)
{
    子弹击中 h;
    h.client_zd_id = ordinal;
    h.zd_bs = multiple;
    h.yu_id = fish;
    return h;
}

// The text for a missing frame matches no code, so a refusal that did not come fails with a
// readable message.
std::string error_code(std::optional<Frame> const& f) { return f ? f->at("code") : "(no 错误)"; }

} // namespace

TEST_F(TableServer, LoginSeatsThePlayerAndRefusesWithAReasonKeepingTheConnection)
{
    ServerProcess server({"--seed", "3", "--no-robots"});
    ASSERT_GT(server.port(), 0);
    TableClient a(server.port());
    auto const fish = seat(a, "101", 1, 2, 0);
    EXPECT_FALSE(fish.empty()) << "a new table's first fish come with the login";
    // Copied, because the log may move its elements when later frames are read. Index 1 is the
    // second frame, right after 登陆成功.
    auto seats = a.seen()[1];
    EXPECT_EQ(seats.exe(), "座位");
    EXPECT_EQ(seats.at("s0_kind"), "P");
    EXPECT_EQ(seats.at("s0_money"), "100000");
    EXPECT_EQ(seats.at("reporter"), "0");

    TableClient b(server.port());
    struct Case {
        reef::Dict login;
        char const* code;
    };
    auto login = [](std::string uid, std::string session, std::string room, std::string desk, std::string th) {
        return reef::Dict{{"exe", "登陆验证"}, {"uid", uid},     {"session_id", session},
                          {"scenes_i", room},  {"desk_i", desk}, {"th", th},
                          {"pt", "0"},         {"cb", "0"}};
    };
    // Most cases spoil one field of a login that would otherwise succeed. " 1" shows that a number
    // with a leading space is not accepted as a seat. The last two send uid 101, already seated at
    // desk 2, to desk 3: a wrong session is reported before the seat it holds.
    Case const cases[] = {
        {login("102", "s-1", "1", "2", "0"), "seat_taken"},     {login("", "s-1", "1", "2", "1"), "no_user"},
        {login("102", "", "1", "2", "1"), "no_session"},        {login("102", "s-1", "4", "2", "1"), "no_room"},
        {login("102", "s-1", "1", "0", "1"), "no_desk"},        {login("102", "s-1", "1", "2", "4"), "bad_seat"},
        {login("102", "s-1", "1", "2", " 1"), "bad_seat"},      {login("101", "another", "1", "3", "0"), "no_session"},
        {login("101", "s-1", "1", "3", "0"), "already_seated"},
    };
    for (auto const& c : cases) {
        ASSERT_TRUE(b.send_json(c.login));
        // Each answer is read before the next login goes out, so a code cannot be matched to the
        // wrong case.
        EXPECT_EQ(error_code(b.wait_exe("错误")), c.code) << reef::to_json_text(c.login);
    }
    // The connection has had nothing but refusals so far, so it holds no seat to fire from.
    b.send(bullet(1));
    EXPECT_EQ(error_code(b.wait_exe("错误")), "not_seated");

    // Still connected after every refusal: the next login seats it, and the
    // table hears of the new seat.
    seat(b, "102", 1, 2, 1);
    auto const table_view = a.wait_exe("座位");
    ASSERT_TRUE(table_view);
    EXPECT_EQ(table_view->at("s1_kind"), "P");

    TableClient lobby(server.port());
    lobby.send_json({{"exe", "大厅"}, {"uid", "101"}});
    auto const hall = lobby.wait_exe("大厅");
    ASSERT_TRUE(hall);
    // Hall keys count rooms and desks from zero, so room 1, desk 2 is r0_d1. Seats 0 and 1 are
    // players and the other two are free, as this server runs without robots.
    EXPECT_EQ(hall->at("r0_d1"), "PP--");
    EXPECT_EQ(hall->at("r2_max"), "1000");
}

TEST_F(TableServer, ASeatWaitsForItsPlayerThroughTheGracePeriodAndIsFreedAfter)
{
    // One second is long enough to come back in the same test and short enough to wait out. Robots
    // stay on, because a robot in the seat is the sign that it was freed.
    ServerProcess server({"--seed", "3", "--grace", "1"});
    TableClient watcher(server.port());
    seat(watcher, "200", 1, 1, 0);
    {
        TableClient a(server.port());
        // The client's destructor at the end of this block drops the connection without 离座, which
        // starts the grace period.
        seat(a, "201", 1, 1, 2);
    }
    TableClient b(server.port());
    b.login("202", 1, 1, 2);
    // The seat is still held for 201, so another uid is refused.
    EXPECT_EQ(error_code(b.wait_exe("错误")), "seat_taken");
    {
        TableClient again(server.port());
        // The same uid gets its seat back within the second. The end of this block drops it again,
        // and this time nobody returns.
        seat(again, "201", 1, 1, 2);
    }
    // Past the grace period a robot takes the seat, and anyone may.
    auto const freed = watcher.wait_for([](Frame const& f) { return f.exe() == "座位" && f.at("s2_kind") == "R"; });
    EXPECT_TRUE(freed);
    // b is still connected after its refusal and now takes the seat over from the robot.
    seat(b, "202", 1, 1, 2);
}

TEST_F(TableServer, ALateJoinerGetsTheFishInTheWaterWhereTheFirstPlayerSeesThem)
{
    ServerProcess server({"--seed", "5", "--no-robots"});
    TableClient a(server.port());
    // What the first player knows, keyed by fish id: the batch of its login and one fish that
    // spawned later.
    std::map<std::int32_t, 产生新鱼> known;
    for (auto const& f : seat(a, "301", 2, 4, 0))
        known[f.id] = f;
    // Spawns go on: single fish come on a whole second of the server clock.
    auto const single = a.wait_kind(产生新鱼::kind, 5000ms);
    ASSERT_TRUE(single);
    auto const one = fish_of(*single).at(0);
    // Start times are counted in ticks of which ten million make a second, so a whole second
    // leaves no remainder.
    EXPECT_EQ(pf::DateTimeToLong(one.start_time) % reef::DateTime::ticks_per_second, 0);
    known[one.id] = one;

    TableClient b(server.port());
    // The clock is read before b logs in, so server_now is no later than the join. A fish that
    // swims past it by the margin below should still be in b's batch.
    b.send(连接测试{});
    auto const clock = b.wait_kind(测试成功::kind);
    ASSERT_TRUE(clock);
    double const server_now = static_cast<double>(pf::DateTimeToLong(decode<测试成功>(*clock)->server_time)) / 1e7;
    auto const water = seat(b, "302", 2, 4, 3);
    std::set<std::int32_t> in_batch;
    for (auto const& f : water)
        in_batch.insert(f.id);
    int compared = 0;
    for (auto const& [id, f] : known) {
        auto const* s = catalog().species(f.bh);
        auto const* r = catalog().route(f.xl);
        ASSERT_TRUE(s && r);
        double const start = static_cast<double>(pf::DateTimeToLong(f.start_time)) / 1e7;
        double const end = start + FishCatalog::swim_seconds(*s, *r);
        // The half second covers the time between the clock reading and the join. With server_now
        // at 100.0, a fish ending at 100.3 is skipped and one ending at 101.0 must be in the
        // batch.
        if (end < server_now + 0.5)
            continue; // may have left the water before the join
        ASSERT_TRUE(in_batch.count(id)) << "fish " << id << " is still in the water";
        auto const theirs = *std::find_if(water.begin(), water.end(), [&](auto const& w) { return w.id == id; });
        // Compared as encoded bytes, which covers every field on the wire, the start time
        // included.
        EXPECT_EQ(act_send::f_obj_to_byte(theirs), act_send::f_obj_to_byte(f)) << "fish " << id;
        // The same fields give the same place at the same server time.
        auto const pa = FishCatalog::pose(*s, *r, server_now - start);
        auto const pb =
            FishCatalog::pose(*catalog().species(theirs.bh), *catalog().route(theirs.xl),
                              server_now - static_cast<double>(pf::DateTimeToLong(theirs.start_time)) / 1e7);
        // A fish may have no pose at this moment, for one view as for the other; positions are
        // compared when both have one.
        ASSERT_EQ(pa.has_value(), pb.has_value());
        if (pa) {
            EXPECT_EQ(pa->position, pb->position);
            ++compared;
        }
    }
    // Without this the test would pass even if each fish had been skipped.
    EXPECT_GT(compared, 0);
}

TEST_F(TableServer, ABulletCostsItsMultipleAndIsRefusedOutOfRangeOrWhenTheBalanceIsShort)
{
    // The small balance lets a few bullets exhaust it: 20 - 7 = 13, then 13 - 10 = 3, and the
    // second 10 is refused.
    ServerProcess server({"--seed", "3", "--no-robots", "--new-balance", "20"});
    TableClient a(server.port());
    TableClient b(server.port());
    seat(a, "401", 1, 5, 0);
    seat(b, "402", 1, 5, 1);
    a.send(bullet(7, 30));
    // Both players must see the shot, with the shooter's seat and angle.
    for (auto* c : {&a, &b}) {
        auto const fired = c->wait_kind(新子弹成功::kind);
        ASSERT_TRUE(fired);
        auto const m = decode<新子弹成功>(*fired);
        EXPECT_EQ(m->th, 0);
        EXPECT_EQ(m->rotation_z, 30);
        // is_kp_state carries the bullet's ordinal, which a later hit has to name.
        EXPECT_EQ(m->is_kp_state, 1) << "the seat's first ordinal";
    }
    EXPECT_EQ(money_after_barrier(a, 0), 13);
    // Zero, above the room's top multiple, not a whole number, and negative. None of them costs
    // anything: the balance is still 13 for the next bullet.
    for (float bad : {0.0f, 11.0f, 2.5f, -1.0f}) {
        a.send(bullet(bad));
        EXPECT_EQ(error_code(a.wait_exe("错误")), "bad_multiple") << bad;
    }
    a.send(bullet(10));
    a.send(bullet(10));
    EXPECT_EQ(error_code(a.wait_exe("错误")), "balance_short");
    EXPECT_EQ(money_after_barrier(a, 0), 3);
    // b did not fire and learns a's balance from the table's 余额 frame, where m0 is the money of
    // seat 0.
    auto const balances = b.wait_for([](Frame const& f) { return f.exe() == "余额" && f.at("m0") == "3"; });
    EXPECT_TRUE(balances) << "the table hears of the balance";

    // A lock goes to the table with the sender's own seat, whatever it wrote.
    玩家瞄准 aim;
    // Deliberately not a's seat, which is 0; the answer below has to show 0.
    aim.th = 3;
    aim.yu_id = 42;
    aim.is_mz = 1;
    a.send(aim);
    auto const lock = b.wait_kind(主机下发玩家瞄准::kind);
    ASSERT_TRUE(lock);
    auto const l = *decode<主机下发玩家瞄准>(*lock);
    EXPECT_EQ(l.th, 0);
    EXPECT_EQ(l.yu_id, 42);
    EXPECT_EQ(l.is_mz, 1);
    EXPECT_EQ(l.money, 3);
}

TEST_F(TableServer, TheClockTestAnswersUnixTimeMovedByTheOffset)
{
    // The second round puts the server two hours behind. No login is needed for the clock test.
    for (double offset : {0.0, -7200.0}) {
        ServerProcess server({"--clock-offset", std::to_string(offset)});
        TableClient a(server.port());
        auto const before = std::chrono::system_clock::now();
        a.send(连接测试{});
        auto const answer = a.wait_kind(测试成功::kind);
        ASSERT_TRUE(answer);
        double const server_s = static_cast<double>(pf::DateTimeToLong(decode<测试成功>(*answer)->server_time)) / 1e7;
        double const local_s = std::chrono::duration<double>(before.time_since_epoch()).count();
        // The local time is taken before the request, so the difference includes the way to the
        // server and back; one second allows for that.
        EXPECT_NEAR(server_s - local_s, offset, 1.0) << "offset " << offset;
    }
}

TEST_F(TableServer, AKillCreditsBulletTimesFishToTheShooterAndTheTableHearsTheSameAndRepeatsChangeNothing)
{
    // A return rate far above every multiple: every valid hit kills.
    ServerProcess server({"--seed", "3", "--no-robots", "--return-rate", "1000"});
    TableClient a(server.port());
    TableClient b(server.port());
    auto const fish = seat(a, "501", 1, 6, 0);
    seat(b, "502", 1, 6, 1);
    // The first fish is killed and the second takes the later hits.
    ASSERT_GE(fish.size(), 2u);
    auto const& target = fish[0];

    a.send(bullet(3));
    ASSERT_TRUE(a.wait_kind(新子弹成功::kind));
    // The claimed multiple is not the bullet's: the bullet's counts.
    a.send(hit(1, 10, target.id));
    std::optional<Frame> booms[2];
    for (int i = 0; auto* c : {&a, &b})
        booms[i++] = c->wait_kind(鱼爆炸::kind);
    ASSERT_TRUE(booms[0] && booms[1]);
    // The whole payload is compared, so shooter and onlooker get the same fish, payout and
    // balance.
    EXPECT_EQ(booms[0]->payload, booms[1]->payload);
    auto const boom = *decode<鱼爆炸>(*booms[0]);
    EXPECT_EQ(boom.id, target.id);
    EXPECT_EQ(boom.th, 0);
    EXPECT_EQ(boom.zd_bs, 3);
    EXPECT_EQ(boom.yu_bs, target.bs);
    EXPECT_EQ(boom.add_money, 3.0f * target.bs);
    // The bullet's cost goes off and its multiple times the fish's comes on: for a fish of
    // multiple 5, 100000 - 3 + 15 = 100012.
    float const after = 100000 - 3 + 3.0f * target.bs;
    EXPECT_EQ(boom.money, after);
    EXPECT_EQ(money_after_barrier(a, 0), after);

    // The same bullet again, on another fish; a new bullet on the dead fish;
    // unknown bullets; a bullet of another seat's number.
    a.send(bullet(2));
    ASSERT_TRUE(a.wait_kind(新子弹成功::kind));
    // Bullet 1 was spent on the kill, bullet 2 names a fish that is gone, 99 and 0 were not fired
    // by this seat, and seat 1 has fired no bullet 2 of its own.
    a.send(hit(1, 3, fish[1].id));
    a.send(hit(2, 2, target.id));
    a.send(hit(99, 2, fish[1].id));
    a.send(hit(0, 2, fish[1].id));
    b.send(hit(2, 2, fish[1].id));
    // The one change is the 2 that the new bullet cost.
    EXPECT_EQ(money_after_barrier(a, 0), after - 2);
    for (auto const& f : a.seen())
        EXPECT_TRUE(f.kind() != 鱼爆炸::kind || f.payload == booms[0]->payload) << "only one kill";
    // The live bullet 2 still counts on a fish that is there.
    a.send(hit(2, 2, fish[1].id));
    // This kill also shows that the hit on the dead fish did not use bullet 2 up.
    auto const second = a.wait_kind(鱼爆炸::kind);
    ASSERT_TRUE(second);
    EXPECT_EQ(decode<鱼爆炸>(*second)->add_money, 2.0f * fish[1].bs);
}

TEST_F(TableServer, ARobotsHitIsCreditedOnceWhenTwoClientsReportIt)
{
    ServerProcess server({"--seed", "9", "--return-rate", "1000"});
    TableClient a(server.port());
    TableClient b(server.port());
    auto const fish = seat(a, "601", 1, 7, 0);
    seat(b, "602", 1, 7, 1);
    // Waits for a view of the table that already includes b, so that seats 0 and 1 are players and
    // the robots sit from seat 2 on.
    auto const view = a.wait_for([](Frame const& f) { return f.exe() == "座位" && f.at("s1_kind") == "P"; });
    ASSERT_TRUE(view);
    EXPECT_EQ(view->at("s2_kind"), "R");
    EXPECT_EQ(view->at("reporter"), "0");
    // Players hold the lower seats and do not fire here, so a shot from seat 2 or 3 is a robot's.
    auto const shot = a.wait_for(
        [](Frame const& f) { return f.kind() == 新子弹成功::kind && decode<新子弹成功>(f)->th >= 2; }, 5000ms);
    ASSERT_TRUE(shot);
    auto const robot = *decode<新子弹成功>(*shot);

    子弹机器人击中 report;
    report.th = robot.th;
    // The robot's bullet is named by the ordinal its shot announced, and by the robot's seat
    // above.
    report.client_zd_id = robot.is_kp_state;
    report.zd_bs = 1;
    report.yu_id = fish.at(0).id;
    b.send(report); // not the reporter: ignored
    // Makes sure that b's report has been handled before a sends its own.
    money_after_barrier(b, 1);
    a.send(report);
    a.send(report);
    // Both barriers read each client up to a point after the reports, so its log is complete
    // enough to count the kills.
    money_after_barrier(a, 0);
    money_after_barrier(b, 1);
    for (auto* c : {&a, &b}) {
        int kills = 0;
        for (auto const& f : c->seen())
            if (auto m = decode<鱼爆炸>(f)) {
                EXPECT_EQ(m->th, robot.th);
                EXPECT_EQ(m->id, report.yu_id);
                ++kills;
            }
        // One kill on each client from three reports: b's is ignored, and a's second finds the
        // bullet spent.
        EXPECT_EQ(kills, 1);
    }
}

TEST_F(TableServer, TheSameSeedAndInputsGiveTheSameFishAndOutcomes)
{
    // Run the same session against a server: the fish (but their start
    // times, which follow the wall clock) and which hits kill.
    auto session = [](std::string seed) {
        ServerProcess server({"--seed", seed, "--no-robots"});
        TableClient a(server.port());
        auto const fish = seat(a, "701", 3, 8, 2);
        std::vector<std::string> seen;
        // Id, kind and route identify a fish without its start time, which would differ between
        // runs.
        for (auto const& f : fish)
            seen.push_back(std::to_string(f.id) + "/" + std::to_string(f.bh) + "/" + std::to_string(f.xl));
        // The bullets are numbered from 1 while the fish are indexed from 0. at() throws if the
        // batch holds fewer than eight.
        for (int i = 0; i < 8; ++i) {
            a.send(bullet(100));
            a.send(hit(i + 1, 100, fish.at(static_cast<std::size_t>(i)).id));
        }
        // The balance sums up the outcomes: eight bullets cost 800 and each kill adds 100 times
        // its fish. The return rate is left at its default here, so the seed decides which hits
        // kill.
        seen.push_back("money " + std::to_string(money_after_barrier(a, 2)));
        return seen;
    };
    auto const first = session("11");
    EXPECT_EQ(session("11"), first);
    // Without this a server that ignored its seed would pass.
    EXPECT_NE(session("12"), first);
}

TEST_F(TableServer, ThePhoenixPaysItsRoomsPoolAndEveryTableHearsOfTheCatch)
{
    ServerProcess server({"--seed", "3", "--no-robots", "--return-rate", "1000", "--first-phoenix", "0.5"});
    TableClient a(server.port());
    TableClient elsewhere(server.port());
    seat(a, "1301", 1, 1, 0);
    // A player in another room, to tell what goes to the whole process from what stays at one
    // table.
    seat(elsewhere, "1302", 2, 1, 0);
    auto const phoenix_frame =
        a.wait_for([](Frame const& f) { return f.kind() == 产生新鱼::kind && fish_of(f).at(0).bh == 10; }, 5000ms);
    ASSERT_TRUE(phoenix_frame);
    auto const phoenix = fish_of(*phoenix_frame).at(0);
    // It enters on the next whole second: fire and hit until the hit lands in its time.
    int bullets = 0;
    std::optional<Frame> boom;
    // Hits before the fish has entered are ignored but their bullets still cost 10 each, so the
    // count is kept for the sums below. 20 tries of 250 ms give it up to five seconds.
    while (!boom && bullets < 20) {
        a.send(bullet(10));
        ++bullets;
        a.send(hit(bullets, 10, phoenix.id));
        boom = a.wait_kind(鱼爆炸::kind, 250ms);
    }
    ASSERT_TRUE(boom);
    // The catch itself pays bullet times fish, 10 × 200; the pool comes in a frame of its own.
    EXPECT_EQ(decode<鱼爆炸>(*boom)->add_money, 2000);
    auto const jackpot = a.wait_kind(下发凤凰彩金::kind);
    ASSERT_TRUE(jackpot);
    auto const paid = *decode<下发凤凰彩金>(*jackpot);
    EXPECT_EQ(paid.fh_uid, 1301);
    // The room's pool: 50000 × its lowest multiple, and 2 % of each bullet.
    EXPECT_EQ(paid.money, std::floor(50000 + 0.02 * 10 * bullets));
    // With three bullets: 100000 - 30 + 2000 + 50000 = 151970.
    EXPECT_EQ(money_after_barrier(a, 0), 100000 - 10 * bullets + 2000 + paid.money);

    // Every table hears the call and the big catch; only the phoenix's table the pay.
    // (The shooter read them on its way to the barrier.)
    auto seen_or_next = [](TableClient& c, std::uint8_t kind) -> std::optional<Frame> {
        // The log is searched first because the barrier has consumed these frames from a's stream;
        // waiting alone would time out.
        for (auto const& f : c.seen())
            if (f.kind() == kind)
                return f;
        return c.wait_kind(kind);
    };
    for (auto* c : {&a, &elsewhere}) {
        auto const call = seen_or_next(*c, 凤凰死亡唱名::kind);
        ASSERT_TRUE(call);
        // The room where it was caught, also for the player sitting in room 2.
        EXPECT_EQ(decode<凤凰死亡唱名>(*call)->scenes, 1);
        auto const news = seen_or_next(*c, 捕获广播::kind);
        ASSERT_TRUE(news);
        auto const n = *decode<捕获广播>(*news);
        EXPECT_EQ(n.yu_bs, 200);
        EXPECT_EQ(n.ybh, 10);
        EXPECT_EQ(n.desk, 1);
    }
    // By now elsewhere has read as far as the two broadcasts, and neither the kill nor the pool's
    // pay may be among its frames.
    for (auto const& f : elsewhere.seen())
        EXPECT_TRUE(f.kind() != 鱼爆炸::kind && f.kind() != 下发凤凰彩金::kind);
}

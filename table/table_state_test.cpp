/*
 * Drives the table state, the server clock, the lobby parser and the text narrowing with hand-made
 * messages, and checks what they keep and send. A Table fixture wires a TableState to a fake clock
 * and to two vectors that record outgoing messages. Tests feed it through receive, directly or by
 * way of the wire codec, and advance moves clock and game step together. Results are read from the
 * state, from the recorded messages and from the event queue, which empties when it is read.
 */
#include "table/table_state.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <variant>

#include <glm/geometric.hpp>

#include "engine/base/log_capture_for_tests.hpp"
#include "net/act_send.hpp"
#include "table/lobby_model.hpp"
#include "table/wire_values.hpp"
#include "util/pf_dates.hpp"

using namespace reef;
using namespace reef::table;

namespace {

constexpr std::int64_t sec = ServerClock::second;

// Loaded once and shared by the tests: TableState keeps a reference to its catalog, so the catalog
// has to outlive every Table. One instance also lets tests compare species and routes by address.
FishCatalog const& catalog()
{
    static FishCatalog const c = [] {
        std::string error;
        auto loaded = FishCatalog::try_load(REEF_FISH_TABLE_SOURCE, error);
        EXPECT_TRUE(loaded) << error;
        return *loaded;
    }();
    return c;
}

// A table at seat 0 of room 1 on a fake clock that both sides read the same
// (the server clock estimate is 0 until a test is answered).
struct Table {
    // Rounded down to a whole second, because a single message's date has no fraction: a fish
    // spawned with ago 0 then starts exactly at now, not up to a second before it.
    std::int64_t now = pf::LongToDateTime(17'000'000'000'000'000).ticks / sec * sec;
    std::vector<wire::GameMessage> sent;
    std::vector<Dict> sent_json;
    // The three callbacks capture this, so a Table must stay where it was built; a copy would
    // still record into, and read the clock of, the first one. The clock and the vectors are
    // declared above, so they exist before the state that uses them.
    TableState state{catalog(), Outbox{[this](wire::GameMessage const& m) { sent.push_back(m); },
                                       [this](Dict const& d) { sent_json.push_back(d); }},
                     [this] { return now; }};

    // The constructor logs in straight away, since firing needs a seat and a valid multiple. Its
    // balance of 1000 is the value that the refused-balance case later expects unchanged.
    Table(int th = 0, char const* min_bs = "1", char const* max_bs = "100")
    {
        state.receive({{"exe", "登陆成功"},
                       {"uid", "7"},
                       {"name", "me"},
                       {"scenes_i", "1"},
                       {"desk_i", "2"},
                       {"th", std::to_string(th)},
                       {"money", "1000"},
                       {"min_bs", min_bs},
                       {"max_bs", max_bs}});
    }

    template <class M> std::vector<M> sent_of() const
    {
        std::vector<M> out;
        for (auto const& m : sent)
            if (auto const* x = std::get_if<M>(&m))
                out.push_back(*x);
        return out;
    }

    // The message as the session delivers it: encoded, then decoded.
    template <class M> void deliver(M const& m)
    {
        auto const bytes = act_send::f_obj_to_byte(m);
        auto const d = act_send::f_act_data(std::span<std::uint8_t const>(bytes));
        // A failed assertion here returns from deliver alone; the calling test goes on with the
        // message not received.
        ASSERT_TRUE(d);
        state.receive(*d);
    }

    // A fish whose start is `ago` seconds before now (whole seconds: a
    // single message's date has no fraction).
    void spawn(int id, int bh, int xl, long long ago)
    {
        产生新鱼 f;
        f.id = id;
        f.bh = static_cast<std::uint16_t>(bh);
        f.xl = static_cast<std::uint8_t>(xl);
        f.bs = 2;
        // A negative ago puts the start in the future: -31 gives now + 31 s.
        f.start_time = {now - ago * sec, DateTimeKind::local};
        deliver(f);
    }

    void bullet(int th, float rotation, int kp = 0)
    {
        新子弹成功 b;
        // The cast keeps seat 4 as 4, one past the last seat, but would turn -1 into 255. A
        // negative seat therefore has to be sent as a dictionary, as the unknown-seats case does.
        b.th = static_cast<std::uint8_t>(th);
        b.rotation_z = rotation;
        b.is_kp_state = static_cast<std::uint8_t>(kp);
        deliver(b);
    }

    // kinds needs one character for each of the four seats, such as "PPRR"; reporter is the seat
    // number that reports robots' hits.
    void seats(std::string kinds, int reporter)
    {
        Dict d{{"exe", "座位"}};
        for (int k = 0; k < 4; ++k) {
            d.set("s" + std::to_string(k) + "_kind", std::string(1, kinds[k]));
            d.set("s" + std::to_string(k) + "_name", "n" + std::to_string(k));
            d.set("s" + std::to_string(k) + "_money", "0");
        }
        d.set("reporter", std::to_string(reporter));
        state.receive(d);
    }

    void advance(double seconds, double frame = 1.0 / 60)
    {
        // The slack of 1e-9 keeps rounding in the sum from adding a frame: one second at 1/60 is
        // 60 steps, not 61.
        for (double t = 0; t < seconds - 1e-9; t += frame) {
            // The clock moves before the step, so fish are placed at the frame's end time. The
            // cast drops fractions: a frame of 1/60 s is 166,666 ticks, which loses about 40
            // ticks, or 4 microseconds, in a second.
            now += static_cast<std::int64_t>(frame * sec);
            state.step(frame);
        }
    }

    bool has_event(EventKind k)
    {
        // Reading takes the whole queue, also the events after a match, so a second question in
        // the same test sees just what happened since.
        for (auto const& e : state.take_events())
            if (e.kind == k)
                return true;
        return false;
    }
};

} // namespace

TEST(ServerClock, BisectionNarrowsTheOffsetToAboutTheRoundTripAndFollowsAJump)
{
    ServerClock c;
    std::int64_t client = 5'000 * sec + 1234567;
    std::int64_t offset = 3 * sec + 4'567'891; // server − client
    std::int64_t const half_trip = 20'000;     // 2 ms each way
    auto run = [&](int tests) {
        // The count rises only when a test is sent and answered; otherwise the client clock creeps
        // on by 1 ms. The loop ends only if test_due keeps coming true.
        for (int i = 0; i < tests;) {
            if (c.test_due(client)) {
                c.sent(client);
                std::int64_t const server_reads = client + half_trip + offset;
                client += 2 * half_trip;
                // The server's answer is cut to whole seconds. A test sent at the starting client
                // time would be read at 5003.5822458 s and answered as 5003 s, so one answer
                // places the offset no closer than about a second.
                c.answered(client, server_reads - server_reads % sec);
                ++i;
            }
            client += 10'000; // 1 ms
        }
    };
    run(ServerClock::quick_tests);
    // With half_trip at 20,000 ticks this allows 100,000 ticks, or 10 ms, of uncertainty; the next
    // line allows the estimate itself to be 5 ms off.
    EXPECT_LE(c.uncertainty(), 4 * half_trip + 20'000);
    EXPECT_LE(std::llabs(c.offset() - offset), 2 * half_trip + 10'000);
    // A second's answer without narrowing tells little; the quick phase ends.
    EXPECT_FALSE(c.test_due(client + ServerClock::quick_spacing));

    // After a jump the old bounds contradict the new answers. The estimate has to find the new
    // offset, though within a second is enough here.
    offset += 7 * sec;
    run(ServerClock::quick_tests);
    EXPECT_LE(std::llabs(c.offset() - offset), sec);
}

TEST(TableState, FishArePlacedByRouteStartTimeAndTheClockAndLeaveAtTheEnd)
{
    Table t;
    auto const& species = *catalog().species(3);
    auto const& route = *catalog().route(8);
    double const swim = FishCatalog::swim_seconds(species, route);
    // Fish 1 starts now and fish 2 started five seconds ago, so after one more second their
    // elapsed times are 1 and 6.
    t.spawn(1, 3, 8, 0);
    t.spawn(2, 3, 8, 5); // joined in the past: mid-route
    t.advance(1.0);
    for (auto [id, elapsed] : {std::pair{1, 1.0}, std::pair{2, 6.0}}) {
        auto const* f = t.state.find_fish(id);
        ASSERT_NE(f, nullptr);
        auto const want = FishCatalog::pose(species, route, elapsed);
        ASSERT_TRUE(want);
        EXPECT_LT(glm::distance(f->pose.position, want->position), 2.0f) << id;
        EXPECT_NEAR(f->pose.heading_degrees, want->heading_degrees, 1.0f) << id;
    }
    // Batches keep milliseconds.
    Dict batch{{"exe", "批量发送新鱼"}, {"count", "1"}};
    产生新鱼 f;
    f.id = 3;
    f.bh = 1;
    f.xl = 0;
    // 2500 ms at 10,000 ticks each. No step runs between the batch and the check below, so the
    // fish must be placed on its route as soon as it is received.
    f.start_time = {t.now - 2500 * 10'000, DateTimeKind::local};
    std::string text;
    wire::append_flat_json(f, text, wire::DateForm::ymd_millis);
    batch.set("yu0", text);
    t.state.receive(batch);
    ASSERT_NE(t.state.find_fish(3), nullptr);
    auto const want = FishCatalog::pose(*catalog().species(1), *catalog().route(0), 2.5);
    EXPECT_LT(glm::distance(t.state.find_fish(3)->pose.position, want->position), 1.0f);

    // Fish 2 was 6 s into its route, so this takes it 0.1 s past the end. Fish 1 is 5 s behind it
    // and still swims, until the next advance takes it 0.1 s past the end too.
    t.advance(swim - 6.0 + 0.1);
    EXPECT_EQ(t.state.find_fish(2), nullptr) << "its route is over";
    EXPECT_NE(t.state.find_fish(1), nullptr);
    t.advance(5.0);
    EXPECT_EQ(t.state.find_fish(1), nullptr);

    // A fish waits for its start, and a clock estimate that steps back just
    // after it does not take it out of the water for good.
    t.spawn(5, 3, 8, -1);
    t.advance(0.5);
    ASSERT_NE(t.state.find_fish(5), nullptr);
    EXPECT_FALSE(t.state.find_fish(5)->in_water);
    t.advance(0.55);
    ASSERT_TRUE(t.state.find_fish(5) && t.state.find_fish(5)->in_water);
    // Back to just before its start.
    t.now -= t.state.server_now() - t.state.find_fish(5)->start_ticks + sec / 20;
    // The clock now stands 0.05 s before the start, having been about 0.05 s after it. A step of
    // zero places the fish again without letting game time pass.
    t.state.step(0);
    ASSERT_NE(t.state.find_fish(5), nullptr) << "dropped when the clock stepped back";
    t.advance(0.2);
    EXPECT_TRUE(t.state.find_fish(5)->in_water);
}

TEST(TableState, BadInputIsRefusedWithOneLogLinePerKindAndNeverGrowsTheTable)
{
    struct Case {
        // A case feeds a fresh Table, then checks the fault counter, the state and the number of
        // log lines. Fault::count_ stands for no expected fault, and log_lines 0 skips the log
        // check.
        char const* name;
        std::function<void(Table&)> feed;
        Fault fault;
        std::function<void(Table&)> check;
        int log_lines; // lines naming the fault
        char const* log_text;
    };
    std::vector<Case> const cases{
        {"unknown species: default look, logged once per value",
         [](Table& t) {
             t.spawn(1, 77, 0, 0);
             // Three fish with two unknown values, 77 twice and 78 once, give two log lines, yet
             // all three fish are kept.
             t.spawn(2, 77, 0, 0);
             t.spawn(3, 78, 0, 0);
         },
         Fault::unknown_species,
         [](Table& t) {
             ASSERT_EQ(t.state.fish().size(), 3u);
             EXPECT_EQ(t.state.find_fish(1)->species, &catalog().default_species());
         },
         2, "unknown species"},
        {"unknown route: on the default route",
         [](Table& t) { t.spawn(1, 2, 250, 0); }, Fault::unknown_route,
         [](Table& t) { EXPECT_EQ(t.state.find_fish(1)->route, &catalog().default_route()); }, 1, "unknown route"},
        {"duplicate id replaces the old fish",
         [](Table& t) {
             t.spawn(5, 1, 0, 0);
             t.spawn(5, 4, 3, 0);
         },
         Fault::count_,
         [](Table& t) {
             ASSERT_EQ(t.state.fish().size(), 1u);
             EXPECT_EQ(t.state.find_fish(5)->bh, 4);
             EXPECT_EQ(t.state.find_fish(5)->xl, 3);
         },
         0, ""},
        {"more than 300 fish: the excess dropped",
         [](Table& t) {
             // 310 fish are offered and 300 fit; the ten refusals share one log line.
             for (int i = 1; i <= 310; ++i)
                 t.spawn(i, 1, 0, 0);
         },
         Fault::too_many_fish, [](Table& t) { EXPECT_EQ(t.state.fish().size(), max_fish); }, 1, "more fish"},
        {"start_time too far ahead or past its route's end",
         [](Table& t) {
             // 31 s ahead is over the limit of 30 and 10,000 s ago is past the route's end, so
             // both are refused. 29 s ahead is accepted, and that fish waits outside the water.
             t.spawn(1, 1, 0, -31);
             t.spawn(2, 1, 0, 10'000);
             t.spawn(3, 1, 0, -29);
         },
         Fault::start_out_of_bounds,
         [](Table& t) {
             ASSERT_EQ(t.state.fish().size(), 1u);
             EXPECT_FALSE(t.state.find_fish(3)->in_water) << "not yet in the water";
         },
         1, "start_time out of bounds"},
        {"explosion of an unknown fish: the balance only",
         [](Table& t) {
             t.state.receive({{"exe", "鱼爆炸"}, {"id", "999"}, {"th", "1"}, {"money", "555"}, {"add_money", "10"}});
         },
         Fault::unknown_fish_died, [](Table& t) { EXPECT_EQ(t.state.seats()[1].money, 555); }, 1, "unknown fish"},
        {"NaN, infinite and negative balances",
         [](Table& t) {
             // Each balance is judged alone: three bad ones do not stop the good m3 in the same
             // message.
             t.state.receive({{"exe", "余额"}, {"m0", "nan"}, {"m1", "inf"}, {"m2", "-5"}, {"m3", "12"}});
             t.state.receive({{"exe", "下发停止发炮"}, {"th", "0"}, {"money", "-1"}});
         },
         Fault::bad_amount,
         [](Table& t) {
             EXPECT_EQ(t.state.seats()[0].money, 1000);
             EXPECT_EQ(t.state.seats()[1].money, 0);
             EXPECT_EQ(t.state.seats()[2].money, 0);
             EXPECT_EQ(t.state.seats()[3].money, 12);
         },
         1, "NaN, infinite"},
        {"unknown seats",
         [](Table& t) {
             t.bullet(4, 0);
             t.state.receive({{"exe", "鱼爆炸"}, {"id", "1"}, {"th", "-1"}, {"money", "5"}});
         },
         Fault::bad_seat, [](Table& t) { EXPECT_TRUE(t.state.bullets().empty()); }, 1, "unknown seat"},
        {"more than 30 live bullets of a seat",
         [](Table& t) {
             // 35 bullets for a seat that may have 30: the last five are refused, and the first 30
             // stay.
             for (int i = 0; i < 35; ++i)
                 t.bullet(2, 180);
         },
         Fault::too_many_bullets, [](Table& t) { EXPECT_EQ(t.state.live_bullets(2), live_bullets_per_seat); }, 1,
         "more bullets"},
        {"a non-finite bullet heading",
         [](Table& t) { t.state.receive({{"exe", "新子弹成功"}, {"th", "1"}, {"rotation_z", "nan"}, {"is_kp_state", "0"}}); },
         Fault::bad_bullet, [](Table& t) { EXPECT_TRUE(t.state.bullets().empty()); }, 1, "malformed bullet"},
        {"a NaN jackpot",
         [](Table& t) { t.state.receive({{"exe", "下发凤凰彩金"}, {"fh_uid", "1"}, {"money", "nan"}, {"realname", "x"}}); },
         Fault::bad_amount, [](Table& t) { EXPECT_FALSE(t.has_event(EventKind::jackpot)); }, 1, "NaN, infinite"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        reef::test::LogCapture log;
        Table t;
        // Removes the login's events, so a check on events sees only what the case itself caused.
        t.state.take_events();
        c.feed(t);
        if (c.fault != Fault::count_) {
            EXPECT_GT(t.state.fault_count(c.fault), 0);
        }
        c.check(t);
        if (c.log_lines > 0) {
            EXPECT_EQ(log.count(c.log_text), c.log_lines);
        }
        t.advance(0.1); // and the frame after copes
    }
}

TEST(TableState, FiringSendsTheAimAndMultipleCapsLiveBulletsAndNumbersOwnBulletsByOrdinal)
{
    Table t;
    t.state.set_multiple(5);
    t.state.aim_at(cannon_position(0) + glm::vec2(100, 100));
    ASSERT_TRUE(t.state.fire());
    auto const fired = t.sent_of<新建子弹>();
    ASSERT_EQ(fired.size(), 1u);
    // The aim is equally far right and up. Rotation counts counter-clockwise from straight up, so
    // 45 degrees to the right is -45.
    EXPECT_NEAR(fired[0].rotation_z, -45, 1e-3);
    EXPECT_EQ(fired[0].zd_bs, 5);
    EXPECT_TRUE(t.state.bullets().empty()) << "a bullet appears on the server's answer";
    EXPECT_FALSE(t.state.fire()) << "faster than the fire rate";

    // The server refuses one (balance), accepts the next ones.
    t.state.receive({{"exe", "错误"}, {"code", "balance_short"}, {"reason", "余额不足"}});
    EXPECT_EQ(t.state.last_refusal(), "余额不足");
    // The refused shot's multiple must leave the pending queue, or the next accepted bullet would
    // take it as its own.
    EXPECT_EQ(t.state.pending_fires(), 0);
    int sent = 0;
    for (int i = 0; i < 40; ++i) {
        t.advance(min_fire_interval);
        // No answer comes during these 40 tries, so shots still waiting for one must count towards
        // the cap of 30. The refused shot above no longer takes a place.
        sent += t.state.fire();
    }
    EXPECT_EQ(sent, live_bullets_per_seat) << "no 31st bullet in flight";
    for (int i = 0; i < sent; ++i)
        t.bullet(0, -45);
    ASSERT_EQ(t.state.live_bullets(0), live_bullets_per_seat);
    EXPECT_FALSE(t.state.fire());

    t.spawn(9, 5, 0, 3);
    t.advance(0.02);
    // The map is ordered by bullet id and ids rise, so the second entry is the second accepted
    // bullet. Its expected ordinal of 2 shows that the refused shot used up no number.
    int const second_bullet = std::next(t.state.bullets().begin())->first;
    t.state.bullet_met_fish(second_bullet, 9);
    t.state.bullet_met_fish(second_bullet, 9);
    auto const hits = t.sent_of<子弹击中>();
    ASSERT_EQ(hits.size(), 1u) << "one hit per bullet";
    EXPECT_EQ(hits[0].client_zd_id, 2);
    EXPECT_EQ(hits[0].yu_id, 9);
    EXPECT_EQ(hits[0].zd_bs, 5);
    EXPECT_TRUE(t.has_event(EventKind::bullet_burst));
}

TEST(TableState, BulletsBounceOffTheEdgesAndEndWithTheirLife)
{
    Table t;
    t.bullet(0, -60); // up and to the right
    int const id = t.state.bullets().begin()->first;
    // The cannon stands at x = -180 and the wall at 360, so 540 units sideways. At 900 * sin 60,
    // about 779 units a second, that takes 0.69 s.
    double const to_wall = (360 + 180) / std::sin(60 * 3.14159265 / 180) / bullet_speed;
    t.advance(to_wall + 0.1, 0.01);
    auto const& b = t.state.bullets().at(id);
    EXPECT_LT(b.direction.x, 0) << "turned back at the right edge";
    EXPECT_GT(b.direction.y, 0);
    // In the 0.1 s after the wall the bullet comes back about 78 units, to x near 282. The
    // tolerance of 10 covers one step of 0.01 s, which is nearly 8 units.
    EXPECT_NEAR(b.position.x, 360 - 0.1 * bullet_speed * std::sin(60 * 3.14159265 / 180), 10);
    for (int i = 0; i < 500; ++i) {
        // Only the step runs here, not the clock, since bullets live on game time. These 5 s and
        // the 0.8 s before stay under the life of 6 s, so the lookup by id still finds the bullet.
        t.state.step(0.01);
        auto const& p = t.state.bullets().at(id).position;
        ASSERT_LE(std::fabs(p.x), field_size.x / 2);
        ASSERT_LE(std::fabs(p.y), field_size.y / 2);
    }
    t.advance(bullet_life_seconds);
    EXPECT_TRUE(t.state.bullets().empty());
}

TEST(TableState, RobotsHitsAreReportedOnlyByTheReporter)
{
    // The own seat is 0, so the first round makes this client the reporter and the second does
    // not.
    for (int reporter : {0, 1}) {
        SCOPED_TRACE(reporter);
        Table t;
        t.seats("PPRR", reporter);
        t.spawn(4, 1, 0, 3);
        t.bullet(2, 180, 77); // a robot's, ordinal byte 77
        t.bullet(1, 0);       // the other player's
        t.advance(0.02);
        // Loops over a copy, because a hit removes the bullet from the map being walked.
        for (auto const& [id, b] : std::map<int, Bullet>(t.state.bullets()))
            t.state.bullet_met_fish(id, 4);
        auto const robot = t.sent_of<子弹机器人击中>();
        EXPECT_TRUE(t.sent_of<子弹击中>().empty());
        if (reporter == 0) {
            ASSERT_EQ(robot.size(), 1u);
            EXPECT_EQ(robot[0].th, 2);
            EXPECT_EQ(robot[0].client_zd_id, 77);
            EXPECT_EQ(robot[0].yu_id, 4);
        } else {
            EXPECT_TRUE(robot.empty());
        }
        EXPECT_TRUE(t.state.bullets().empty()) << "every bullet bursts into a net";
    }
}

TEST(TableState, LockFollowsTheFishUntilItDiesAndCatchesCreditTheServersBalance)
{
    Table t;
    t.spawn(6, 5, 12, 2);
    t.advance(0.02);
    t.state.lock(6);
    auto const locks = t.sent_of<玩家瞄准>();
    ASSERT_EQ(locks.size(), 1u);
    EXPECT_EQ(locks[0].is_mz, 1);
    EXPECT_EQ(locks[0].yu_id, 6);

    t.state.receive({{"exe", "主机下发玩家瞄准"}, {"th", "2"}, {"yu_id", "6"}, {"is_mz", "1"}, {"money", "300"}});
    for (int i = 0; i < 3; ++i) {
        t.advance(1.0);
        auto const& f = *t.state.find_fish(6);
        float const want = rotation_towards(cannon_position(2), f.pose.position);
        // The cannon must point at the fish's place in the same frame, so locks have to follow
        // after the fish have moved.
        EXPECT_NEAR(t.state.seats()[2].cannon_rotation, want, 0.01f);
    }
    EXPECT_EQ(t.state.seats()[2].money, 300);
    t.state.take_events();
    // A bullet multiple of 10 on a fish of 12 pays 120, and 300 becomes 420. The seat takes the
    // server's balance as it stands; add_money only sets the amount on the coins event.
    t.state.receive({{"exe", "鱼爆炸"}, {"id", "6"}, {"zd_bs", "10"}, {"yu_bs", "12"}, {"th", "2"}, {"money", "420"},
                     {"dec_money", "0"}, {"add_money", "120"}});
    EXPECT_EQ(t.state.seats()[2].money, 420);
    bool coins = false;
    for (auto const& e : t.state.take_events())
        coins |= e.kind == EventKind::coins && e.th == 2 && e.amount == 120;
    EXPECT_TRUE(coins);
    // The lock goes at once, while the dying fish stays findable for dying_seconds so its end can
    // be drawn.
    t.advance(0.1);
    EXPECT_EQ(t.state.seats()[2].locked_fish, 0);
    EXPECT_TRUE(t.state.find_fish(6)->dying);
    t.advance(dying_seconds);
    EXPECT_EQ(t.state.find_fish(6), nullptr);
}

TEST(TableState, HoldFiresAtTheAutoRateReleaseStopsAndLeavingSaysSo)
{
    Table t;
    t.state.aim_at({0, 0});
    t.state.hold(true);
    t.advance(1.0);
    t.state.hold(false);
    EXPECT_EQ(t.sent_of<新建子弹>().size(), 6u); // at once, then every 0.2 s
    EXPECT_EQ(t.sent_of<上传停止发炮>().size(), 1u);

    t.state.hold(true); // a tap
    t.advance(0.05);
    t.state.hold(false);
    // A hold of 0.05 s adds no stop message, so the count is still the one from the long hold
    // above.
    EXPECT_EQ(t.sent_of<上传停止发炮>().size(), 1u);

    t.state.hold(true);
    t.advance(0.5);
    // Leaving during a hold has to stop the fire itself: the second stop message comes from here,
    // without a release.
    t.state.leave();
    EXPECT_EQ(t.sent_of<上传停止发炮>().size(), 2u);
    ASSERT_EQ(t.sent_json.size(), 1u);
    EXPECT_EQ(t.sent_json[0].value_or_empty("exe"), "离座");
    EXPECT_FALSE(t.state.seated());
}

TEST(TableState, BannersNameThePlayerInUtf8AndTheClockTestGoesOnATimer)
{
    Table t;
    下发凤凰彩金 j;
    j.money = 50000;
    j.realname = "张三"; // sent as UTF-8 bytes, read a byte per character
    t.state.take_events();
    t.deliver(j);
    捕获广播 b;
    b.realname = "李四";
    b.scenes = 2;
    b.desk = 5;
    b.yu_bs = 100;
    b.zd_bs = 10;
    b.ybh = 9;
    t.deliver(b);
    std::vector<std::string> texts;
    for (auto const& e : t.state.take_events())
        texts.push_back(e.text);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "凤凰彩金  张三  获得 50000");
    EXPECT_EQ(texts[1], "恭喜 李四 在2号房间第5桌 捕获金龙 100倍 × 子弹10倍");

    t.advance(1.0);
    EXPECT_EQ(t.sent_of<连接测试>().size(), 1u) << "one test outstanding at a time";
    测试成功 answer;
    answer.server_time = {t.now + 3 * sec, DateTimeKind::local};
    t.deliver(answer);
    EXPECT_TRUE(t.state.clock().has_estimate());
    // The answer is a date in whole seconds, so one test fixes the offset of 3 s only to about a
    // second, hence the tolerance of 1.1.
    EXPECT_NEAR(static_cast<double>(t.state.server_now() - t.now) / sec, 3.0, 1.1);
    t.advance(0.5);
    EXPECT_GE(t.sent_of<连接测试>().size(), 2u);
}

TEST(LobbyModel, ReadsRoomsAndTablesAndRefusesAFrameOutOfBounds)
{
    Dict d{{"exe", "大厅"}, {"money", "100000"}, {"rooms", "1"}, {"r0_name", "新手"}, {"r0_min", "1"},
           {"r0_max", "10"}, {"r0_desks", "2"}, {"r0_d0", "-RP-"}, {"r0_d1", "PPPP"}};
    LobbyModel m;
    std::string why;
    ASSERT_TRUE(m.parse(d, why)) << why;
    ASSERT_EQ(m.rooms.size(), 1u);
    EXPECT_EQ(m.rooms[0].max_multiple, 10);
    // "-RP-" counts three free seats: a robot's seat can be taken, a player's cannot.
    EXPECT_EQ(m.rooms[0].desks[0].free_seats(), 3);
    EXPECT_EQ(m.rooms[0].desks[1].free_seats(), 0);
    for (auto [key, value] : {std::pair{"rooms", "9"}, std::pair{"r0_d1", "PPP"}, std::pair{"r0_min", "nan"},
                              std::pair{"money", "-1"}, std::pair{"r0_desks", "100000"}}) {
        Dict bad = d;
        bad.set(key, value);
        // Starts from the good frame, so one room left after the failure shows that a refused
        // frame does not wipe what was read before.
        LobbyModel kept = m;
        EXPECT_FALSE(kept.parse(bad, why)) << key;
        EXPECT_EQ(kept.rooms.size(), 1u);
    }
}

// Narrowing turns each code point back into a byte and keeps the result only if it is UTF-8. In
// the last case the text is the single code point E9; that byte alone is not UTF-8, so the input
// comes back unchanged.
TEST(WireValues, NarrowsTextsTheCodecWidened)
{
    EXPECT_EQ(narrow_wire_text("abc"), "abc");
    // "é" as UTF-8 is C3 A9; widened, each byte became a code point.
    EXPECT_EQ(narrow_wire_text("\xC3\x83\xC2\xA9"), "\xC3\xA9");
    // Widened bytes that are not UTF-8 (Latin-1 "é") stay as they came.
    EXPECT_EQ(narrow_wire_text("\xC3\xA9"), "\xC3\xA9");
}

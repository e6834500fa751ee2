// The fish table end to end: the client's lobby and table scenes in this
// process against the real table server (build/reef-table-server) on a seed,
// and a second client as a child process where two players share a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "core/build_settings.hpp"
#include "scenes/scene_text_for_tests.hpp"
#include "scenes/scenes.hpp"
#include "scenes/settings_handoff.hpp"
#include "core/json_text.hpp"
#include "core/temp_data_dir_for_tests.hpp"
#include "net/act_send.hpp"
#include "net/loopback_peer_for_tests.hpp"
#include "engine/base/child_process_for_tests.hpp"
#include "engine/base/temp_dir_for_tests.hpp"
#include "engine/physics/physics_systems.hpp"
#include "table/table_view.hpp"

namespace {

using namespace std::chrono_literals;
using namespace reef;
using reef::test::text_of;
using table::TableSession;

constexpr double clock_offset = 7.25; // the server's clock runs ahead by this
// Table times are tick counts; dividing a difference by this gives seconds, and multiplying
// clock_offset by it gives 7.25 seconds in ticks.
constexpr std::int64_t sec = table::ServerClock::second;

// Game events the table sends to the engine's observer (the host's trace).
struct Events : EngineObserver {
    std::vector<nlohmann::json> seen;
    // Malformed fields make parse throw, so a bad event fails the test instead of being skipped.
    // The event's name is stored beside its fields as "ev", which gives these records the shape
    // that the tests also read from a child's trace file.
    void on_game_event(std::string const& ev, std::string const& fields) override
    {
        auto j = nlohmann::json::parse(fields);
        j["ev"] = ev;
        seen.push_back(std::move(j));
    }
    // Returns copies in the order the events came, so back() is the latest one and the result
    // stays valid while further frames add to seen.
    std::vector<nlohmann::json> of(std::string const& ev) const
    {
        std::vector<nlohmann::json> out;
        for (auto const& j : seen)
            if (j["ev"] == ev)
                out.push_back(j);
        return out;
    }
};

// The shipped species and routes, with the clownfish worth 60: a catch of
// one is a big catch the server announces, and with the return rate below
// every hit on one kills it.
std::string big_clown_catalog(reef::test::TempDir& dir)
{
    std::ifstream in(REEF_FISH_TABLE_SOURCE);
    auto j = nlohmann::json::parse(in);
    for (auto& s : j["species"])
        if (s["bh"] == 1)
            s["multiple"] = 60;
    auto const path = dir.file("fish_table.json");
    // The temporary stream closes here, so the catalog is complete before its path reaches the
    // server's command line.
    std::ofstream(path) << j.dump();
    return path;
}

// Runs the real table server as a child process for the length of one test, with a fixed seed and
// its catalog and state in a directory of its own. Tests read port only after construction, and
// print ready when the port is not usable.
class Server {
public:
    explicit Server(std::vector<std::string> extra, std::string return_rate = "60")
    {
        // Port 0 lets the system pick a free port, so servers from tests running at once do not
        // collide; the port really taken is read back from the child below.
        std::vector<std::string> argv{std::string(REEF_BINARY_DIR) + "/reef-table-server",
                                      "--port",
                                      "0",
                                      "--seed",
                                      "11",
                                      "--catalog",
                                      big_clown_catalog(m_dir),
                                      "--clock-offset",
                                      std::to_string(clock_offset),
                                      "--return-rate",
                                      return_rate,
                                      "--idle",
                                      "90",
                                      "--state",
                                      m_dir.file("state")};
        argv.insert(argv.end(), extra.begin(), extra.end());
        // Built before port is read, since the port is known only from what the child reports; the
        // child gets 20 seconds to do so.
        m_child = std::make_unique<reef::test::ReadyChild>(argv, std::chrono::seconds(20),
                                                           reef::test::ReadyChild::Output::kept);
        // atoi gives 0 for an empty or non-numeric field, which the tests catch by asserting that
        // port is above 0.
        port = std::atoi(m_child->field("port").c_str());
        ready = m_child->ready_line();
    }
    int port = 0;
    std::string ready;

private:
    // Declared before m_child, so it is destroyed after it: the directory with the catalog and
    // state outlives the process using it.
    reef::test::TempDir m_dir{"reef-table-e2e"};
    std::unique_ptr<reef::test::ReadyChild> m_child;
};

// The client in this process: the engine with physics, started in the lobby.
class Client {
public:
    // Order matters here. The settings name the server and user before the lobby loads, physics
    // and the observer are attached before the first scene so that its events are recorded, and
    // the scenes are registered before one is loaded by name.
    Client(int port, std::string const& uid)
    {
        BuildSettings s;
        s.server_ip = "127.0.0.1";
        s.server_port = port;
        s.user_id = uid;
        s.session_id = "session-" + uid;
        apply_build_settings(s);
        physics.attach(e);
        e.set_screen_size({720, 1280});
        e.set_observer(&events);
        register_scenes(e);
        e.load_scene_now(table::lobby_scene);
    }
    // The session is shared by the whole process and outlives this client, so the seat is given up
    // and a last frame runs while the engine still exists. The trace is then cleared so that the
    // session keeps nothing set for this client when the next test begins.
    ~Client()
    {
        session().leave();
        e.step_frame(1.0 / 60);
        session().set_trace(nullptr);
    }

    // One session per process: two Clients alive together would share it, which is why a second
    // player runs as a child process.
    static TableSession& session() { return TableSession::shared(); }
    table::TableState* state() { return session().table(); }
    // Null when there is no Canvas or when its Canvas has no TableView, so seat() can use it to
    // tell that the table scene is really up.
    table::TableView* view()
    {
        auto* canvas = e.find("Canvas");
        return canvas ? canvas->get_component<table::TableView>() : nullptr;
    }

    // Real-time frames until done() holds or the wall seconds pass.
    bool run_until(std::function<bool()> const& done, double seconds)
    {
        // The limit is wall time, cut to whole milliseconds. done() runs once before each frame,
        // and several tests fire or read from the network inside it, so it may have side effects.
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        auto last = std::chrono::steady_clock::now();
        while (!done()) {
            // Past the deadline done() gets a last chance, so a condition met by the final frame
            // still counts as success.
            if (std::chrono::steady_clock::now() > deadline)
                return done();
            // Keeps the loop to at most about 125 frames a second instead of spinning on the
            // processor.
            std::this_thread::sleep_for(8ms);
            auto const now = std::chrono::steady_clock::now();
            // The measured time is passed, not a fixed step, so the client's time keeps pace with
            // the server process even when frames are slow.
            e.step_frame(std::chrono::duration<double>(now - last).count());
            last = now;
        }
        return true;
    }
    void run_for(double seconds)
    {
        auto const until = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        // The limit lies a second past the wanted time, so the condition normally ends the wait,
        // not the deadline.
        run_until([&] { return std::chrono::steady_clock::now() >= until; }, seconds + 1);
    }

    // The words are room, desk and seat: "1 2 1" is room 1, desk 2, seat 1. False means that the
    // lobby did not arrive, or the table did not open, within ten seconds each.
    bool seat(char const* words)
    {
        if (!run_until([] { return session().has_lobby(); }, 10))
            return false;
        e.find("Canvas")->get_component<table::LobbyView>()->f_take_seat(words);
        if (!run_until([&] { return e.scene_name() == table::table_scene && view(); }, 10))
            return false;
        // One more frame runs with the view in place before a test looks at the table.
        e.step_frame(1.0 / 60);
        return true;
    }

    // The fish in the water nearest a point, or none.
    table::Fish const* nearest_fish(glm::vec2 to)
    {
        // Fish outside |x| < 330 and |y| < 560, out of the water or dying are passed over. The
        // pointer leads into the table's own fish, so use it before the next frame, which may
        // remove the fish.
        table::Fish const* best = nullptr;
        for (auto const& [id, f] : state()->fish())
            if (f.in_water && !f.dying && std::fabs(f.pose.position.x) < 330 && std::fabs(f.pose.position.y) < 560 &&
                (!best || glm::distance(f.pose.position, to) < glm::distance(best->pose.position, to)))
                best = &f;
        return best;
    }

    // Aims where the fish will be when a bullet gets there, and fires.
    void fire_at_fish(table::Fish const& f, int th)
    {
        // Takes the flight time from the distance to the fish's present place, then asks the route
        // for its place that much later. A fish that started 3 seconds ago with a bullet needing
        // 0.5 is aimed at where it will be at 3.5. This is an estimate, as the distance to the new
        // place differs a little.
        glm::vec2 const from = table::cannon_position(th);
        double const flight = glm::distance(from, f.pose.position) / table::bullet_speed;
        double const elapsed = static_cast<double>(state()->server_now() - f.start_ticks) / sec;
        auto const ahead = table::FishCatalog::pose(*f.species, *f.route, elapsed + flight);
        // The route gives no pose for some times, for which the shot goes to where the fish is
        // now.
        view()->fire_at(ahead ? ahead->position : f.pose.position);
    }

    // Declared before the engine it is attached to, so it is destroyed after it.
    PhysicsSystems physics;
    Engine e;
    Events events;
    reef::test::TempDataDir dir;
};

// The server's clock as it truly is: the same machine's, plus the offset.
std::int64_t true_server_now()
{
    // Built from the machine's clock and the known offset, without the client's own estimate, so
    // the drawn fish can be checked against something independent of the clock under test.
    return table::TableState::system_client_ticks() + static_cast<std::int64_t>(clock_offset * sec);
}

// Goes through one stay at a table: the clock estimate settles, fish are compared with their
// routes, shots are fired until a catch, and the balance is compared with the server's. The clock
// comes first because the fish positions depend on it.
TEST(TableEndToEnd, SeatFishOnTheirRoutesAndFiringUntilACatchCreditsTheServersAmount)
{
    Server server({});
    ASSERT_GT(server.port, 0) << server.ready;
    Client c(server.port, "501");
    ASSERT_TRUE(c.seat("1 1 0")) << table::phase_name(c.session().phase()) << " " << c.session().reason();
    EXPECT_EQ(c.state()->own_seat(), 0);
    // The offset is judged only after eight answers, so that it does not rest on a single early
    // sample.
    ASSERT_TRUE(c.run_until([&] { return c.state()->clock().answers() >= 8; }, 10));
    EXPECT_NEAR(static_cast<double>(c.state()->clock().offset()) / sec, clock_offset, 0.05);

    // Every fish drawn where its route puts it by the server's true clock,
    // at two moments.
    for (int moment = 0; moment < 2; ++moment) {
        c.run_for(1.5);
        // Read once after the frames have run, so each fish at this moment is compared against the
        // same time.
        std::int64_t const now = true_server_now();
        int checked = 0;
        for (auto const& [id, f] : c.state()->fish()) {
            if (f.dying)
                continue;
            auto* o = c.e.find("Table/Water/Fish" + std::to_string(id));
            auto const want = table::FishCatalog::pose(*f.species, *f.route, double(now - f.start_ticks) / sec);
            // A fish whose route has no pose at this time, or that has no object in the scene,
            // cannot be compared and is left out.
            if (!want || !o)
                continue;
            glm::vec3 const p = o->world_position();
            // A frame behind at most, at the fastest fish's speed.
            EXPECT_LT(glm::distance(glm::vec2(p.x, p.y), want->position), 30.0f) << "fish " << id;
            ++checked;
        }
        // Without this the loop could pass having compared nothing.
        EXPECT_GE(checked, 2) << "moment " << moment;
    }

    // Fire at the nearest fish until this seat catches one.
    bool caught = c.run_until(
        [&] {
            if (c.view()->own_catches() > 0)
                return true;
            // Runs again before each frame, so the aim is renewed from the fish's latest place,
            // and a miss simply leads to another try until the 30 seconds are over.
            if (auto const* f = c.nearest_fish(table::cannon_position(0)))
                c.fire_at_fish(*f, 0);
            return false;
        },
        30);
    ASSERT_TRUE(caught);
    auto const catches = c.events.of("table-catch");
    // Stays null unless a catch by seat 0 was recorded; with several, the last one is kept.
    nlohmann::json mine;
    for (auto const& j : catches)
        if (j["th"] == 0)
            mine = j;
    ASSERT_FALSE(mine.is_null());
    EXPECT_GT(mine["add_money"].get<double>(), 0);

    // Once this seat's bullets are spent and the balances frame has followed,
    // the seat shows the balance the server keeps for this user.
    ASSERT_TRUE(c.run_until([&] { return c.state()->live_bullets(0) == 0 && c.state()->pending_fires() == 0; }, 10));
    c.run_for(0.8);
    c.session().open_lobby();
    // lobby() still holds the figures from before the seat was taken, so the test waits for the
    // count to rise past this value before it trusts the balance.
    int const generation = c.session().lobby_generation();
    ASSERT_TRUE(c.run_until([&] { return c.session().lobby_generation() > generation; }, 5))
        << table::phase_name(c.session().phase()) << " " << c.session().reason();
    EXPECT_EQ(c.state()->seats()[0].money, c.session().lobby().money);
    // Gives the view a few frames to write the balance into its label.
    c.run_for(0.1);
    EXPECT_EQ(text_of(c.e, "Canvas/Seat0/Money"),
              std::to_string(static_cast<long long>(c.session().lobby().money)));
    // A clownfish worth 60 is a big catch: the marquee names it.
    bool const announced = c.run_until(
        [&] { return text_of(c.e, "Canvas/Marquee/Text").find("小丑鱼 60倍") != std::string::npos; }, 1);
    // The nearest fish may be of any species, so the marquee is required only when the catch paid
    // exactly 60.
    if (mine["add_money"].get<double>() == 60) {
        EXPECT_TRUE(announced) << text_of(c.e, "Canvas/Marquee/Text");
    }
}

// The server's phoenix early: whoever catches it (a robot, whose hits this
// client reports, or this seat), the jackpot and the roll-call show.
TEST(TableEndToEnd, ThePhoenixsJackpotAndRollCallShowTheirBanners)
{
    // The return rate is raised from the default "60" to "1000", and robots are off.
    Server server({"--first-phoenix", "2", "--no-robots"}, "1000");
    ASSERT_GT(server.port, 0) << server.ready;
    Client c(server.port, "901");
    ASSERT_TRUE(c.seat("1 7 0"));
    // Every fish dies at its first hit here, so a shot is taken only when no
    // other fish lies on its way: under load the phoenix's whole crossing
    // could otherwise go by behind a stream of small fish.
    auto const clear_shot = [&](table::Fish const& target) {
        glm::vec2 const from = table::cannon_position(0);
        glm::vec2 const to = target.pose.position;
        glm::vec2 const d = to - from;
        float const len2 = glm::dot(d, d);
        for (auto const& [id, f] : c.state()->fish()) {
            // A zero length would divide by zero in the projection below, so such a shot skips the
            // test.
            if (&f == &target || !f.in_water || f.dying || len2 <= 0)
                continue;
            // Finds the point of the line from cannon to target closest to this fish; the clamp
            // keeps it between the two ends. With the cannon at (0,0), the target at (0,400) and a
            // fish at (50,100), t is 40000 / 160000 = 0.25, the point is (0,100) and the distance
            // is 50. A radius of 20 blocks the shot, since 50 < 20 + 40.
            float const t = std::clamp(glm::dot(f.pose.position - from, d) / len2, 0.0f, 1.0f);
            if (glm::distance(from + d * t, f.pose.position) < f.species->radius + 40)
                return false;
        }
        return true;
    };
    bool const shown = c.run_until(
        [&] {
            for (auto const& [id, f] : c.state()->fish())
                if (f.bh == 10 && f.in_water && !f.dying && std::fabs(f.pose.position.x) < 330 && clear_shot(f))
                    c.fire_at_fish(f, 0);
            // Tested after firing, so the wait ends once the banner is up, whoever made the catch.
            return c.e.find("Canvas/Jackpot")->active_in_hierarchy();
        },
        60);
    ASSERT_TRUE(shown);
    // rfind from position 0 is a test for a prefix; the rest depends on who caught the phoenix.
    EXPECT_EQ(text_of(c.e, "Canvas/Jackpot/Text").rfind("凤凰彩金  ", 0), 0u) << text_of(c.e, "Canvas/Jackpot/Text");
    EXPECT_TRUE(c.run_until(
        [&] { return text_of(c.e, "Canvas/Rollcall/Text").find("号房间第7桌 捕获了凤凰!") != std::string::npos; }, 5))
        << text_of(c.e, "Canvas/Rollcall/Text");
    auto const jackpots = c.events.of("table-jackpot");
    ASSERT_FALSE(jackpots.empty());
    EXPECT_GT(jackpots.back()["money"].get<double>(), 0);
}

std::vector<nlohmann::json> read_trace(std::string const& path)
{
    std::vector<nlohmann::json> out;
    std::ifstream in(path);
    // Parsing runs with exceptions off: a broken line, such as one cut short when the process
    // ended, yields a value that is not an object and is dropped.
    for (std::string line; std::getline(in, line);)
        if (auto j = nlohmann::json::parse(line, nullptr, false); j.is_object())
            out.push_back(std::move(j));
    return out;
}

// Client A runs in this process and B as a child driven by a script. A's own scene and events show
// B's bullets, while B's trace file, read after it has ended, shows A's bullets and the fish B was
// told of. The fish are then matched by id.
TEST(TableEndToEnd, TwoClientsAtOneTableSeeEachOthersBulletsAndTheSameFish)
{
    Server server({});
    ASSERT_GT(server.port, 0) << server.ready;
    reef::test::TempDir tmp("reef-table-two");
    auto const script = tmp.file("b.scenario");
    // B takes seat 1 at the desk where A has seat 0, fires three shots, and stays four more
    // seconds to record what A does.
    std::ofstream(script) << "wait-text Canvas/Status 请选择座位 --timeout 10\n"
                             "table-seat 1 2 1\n"
                             "wait-real 1.5\n"
                             "table-fire 0 0\n"
                             "wait-real 0.3\n"
                             "table-fire 200 300\n"
                             "wait-real 0.3\n"
                             "table-fire -200 300\n"
                             "wait-real 4\n"
                             "quit\n";
    auto const trace = tmp.file("b.jsonl");
    Client a(server.port, "601");
    ASSERT_TRUE(a.seat("1 2 0"));
    std::string const cmd = std::string(REEF_BINARY_DIR) + "/reef --headless --data-dir " + tmp.file("data") +
                            " --scene table_lobby --set server_port=" + std::to_string(server.port) +
                            " --set user_id=602 --set session_id=s602 --script " + script + " --trace " + trace +
                            " --max-seconds 40 >" + tmp.file("b.out") + " 2>&1";
    // system() blocks until B ends, so it gets its own thread and A's frames can go on meanwhile.
    std::thread other([&] { std::system(cmd.c_str()); });
    // A fires while B is at the table; B's bullets reach A, drawn in another
    // colour than A's own.
    std::optional<Color> own_tint, other_tint;
    // A has seat 0, so th 0 marks its own bullets. The colours are read while bullets are in the
    // water, because their objects may be gone by the time of the checks.
    auto see_tints = [&] {
        for (auto const& [id, b] : a.state()->bullets())
            if (auto* art = a.e.find("Table/Water/Bullet" + std::to_string(id) + "/Art"))
                (b.th == 0 ? own_tint : other_tint) = art->get_component<SpriteRenderer>()->color;
    };
    // Kept in a variable and checked after the join: an ASSERT that returned earlier would destroy
    // a joinable thread, which ends the whole test program.
    bool const saw_b = a.run_until(
        [&] {
            // A holds its fire until seat 1 shows kind 'P', so that its bullets fly while B is
            // there to record them.
            if (auto const* f = a.nearest_fish({0, 0}); f && a.state()->seats()[1].kind == 'P')
                a.fire_at_fish(*f, 0);
            see_tints();
            if (!own_tint || !other_tint)
                return false;
            for (auto const& j : a.events.of("table-bullet"))
                if (j["th"] == 1)
                    return true;
            return false;
        },
        20);
    a.run_for(2);
    // The trace is complete only once B has exited. A runs no frames during this wait, which B's
    // --max-seconds bounds.
    other.join();
    EXPECT_TRUE(saw_b);
    ASSERT_TRUE(own_tint && other_tint);
    EXPECT_GT(own_tint->r, own_tint->b) << "the own bullets in the own plate's gold";
    EXPECT_GT(other_tint->b, other_tint->r) << "the other seat's bullets in its plate's blue";

    auto const b_events = read_trace(trace);
    int a_bullets_at_b = 0;
    // Keyed by fish id; if an id is reported twice the later event replaces the earlier.
    std::map<int, nlohmann::json> b_fish;
    for (auto const& j : b_events) {
        // value() accepts a line without "ev", and the name is tested first because "th" is read
        // with [], which needs the key to exist in a const object.
        if (j.value("ev", "") == "table-bullet" && j["th"] == 0)
            ++a_bullets_at_b;
        if (j.value("ev", "") == "table-fish")
            b_fish[j["id"].get<int>()] = j;
    }
    EXPECT_GT(a_bullets_at_b, 0);
    // The same fish: the same species, route and start, so the same place.
    int same = 0;
    for (auto const& j : a.events.of("table-fish")) {
        auto it = b_fish.find(j["id"].get<int>());
        // A fish reported to one client alone, say one that left before B sat down, has no
        // counterpart to compare.
        if (it == b_fish.end())
            continue;
        EXPECT_EQ(it->second["bh"], j["bh"]);
        EXPECT_EQ(it->second["xl"], j["xl"]);
        EXPECT_EQ(it->second["start"], j["start"]);
        ++same;
    }
    // Requires some overlap, otherwise the comparisons above could pass without having run.
    EXPECT_GE(same, 3);
}

// The music waits for the table's bundle: started before it, it would play
// the folder's copy of the loop for the whole stay, not the bundle's.
TEST(TableEndToEnd, TheTablesMusicStartsOnceItsBundleHasLoaded)
{
    Server server({});
    ASSERT_GT(server.port, 0) << server.ready;
    reef::test::TempDir tmp("reef-table-music");
    auto const script = tmp.file("m.scenario");
    std::ofstream(script) << "wait-text Canvas/Status 请选择座位 --timeout 10\n"
                             "table-seat 1 3 0\n"
                             "wait-real 1.5\n"
                             "quit\n";
    auto const trace = tmp.file("m.jsonl");
    std::string const cmd = std::string(REEF_BINARY_DIR) + "/reef --headless --data-dir " + tmp.file("data") +
                            " --scene table_lobby --set server_port=" + std::to_string(server.port) +
                            " --set user_id=604 --set session_id=s604 --script " + script + " --trace " + trace +
                            " --max-seconds 30 >" + tmp.file("m.out") + " 2>&1";
    // No client runs in this process here, so the call may simply block. A nonzero exit ends the
    // test before an incomplete trace is read.
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::optional<std::size_t> bundle_at, music_at;
    auto const events = read_trace(trace);
    // Remembers the position of the first match for each event, not its frame number, so the order
    // is known even when both fall in one frame.
    for (std::size_t i = 0; i < events.size(); ++i) {
        auto const& j = events[i];
        if (!bundle_at && j.value("ev", "") == "log" &&
            j.value("text", "").find("scene table: ") != std::string::npos &&
            j.value("text", "").find("from table/fish.ab") != std::string::npos)
            bundle_at = i;
        if (!music_at && j.value("ev", "") == "sound" && j.value("action", "") == "play" &&
            j.value("clip", "").rfind("table_music_", 0) == 0)
            music_at = i;
    }
    // Both positions must exist before they are dereferenced below.
    ASSERT_TRUE(bundle_at) << "the table's bundle never loaded";
    ASSERT_TRUE(music_at) << "the table's music never started";
    EXPECT_LT(*bundle_at, *music_at) << "the music started at frame " << events[*music_at]["frame"]
                                     << ", before the bundle at frame " << events[*bundle_at]["frame"];
}

// Checks first that the cannon turns with a moving locked fish, then waits for the server's drop
// and takes the seat again. The lock part comes first because it needs the connection.
TEST(TableEndToEnd, LockOnFollowsAFishAndAReconnectResumesTheSeat)
{
    Server server({"--no-robots", "--drop-after", "40"});
    ASSERT_GT(server.port, 0) << server.ready;
    Client c(server.port, "701");
    ASSERT_TRUE(c.seat("2 3 2"));
    table::Fish const* target = nullptr;
    ASSERT_TRUE(c.run_until(
        [&] {
            target = c.nearest_fish({0, 0});
            return target != nullptr;
        },
        10));
    // run_until returns without another frame once its condition holds, so target is still valid
    // here. From now on the fish is found by its id, as later frames may remove it.
    int const id = target->id;
    c.view()->lock_at(target->pose.position);
    ASSERT_TRUE(c.run_until([&] { return c.state()->seats()[2].locked_fish == id; }, 5))
        << c.events.of("table-lock").size() << " locks, fish " << id << " seat " << c.state()->own_seat() << " " << table::phase_name(c.session().phase());
    std::vector<glm::vec2> places;
    // Takes two samples 0.7 seconds apart. If the fish leaves or the lock changes, the loop ends
    // early and the size check below reports it.
    for (int i = 0; i < 2 && c.state()->find_fish(id); ++i) {
        c.run_for(0.7);
        auto const* f = c.state()->find_fish(id);
        if (!f || c.state()->seats()[2].locked_fish != id)
            break;
        // The expected angle is worked out from the fish's present place, so a cannon that kept
        // its first angle would miss it as the fish moves.
        float const want = table::rotation_towards(table::cannon_position(2), f->pose.position);
        EXPECT_NEAR(c.state()->seats()[2].cannon_rotation, want, 0.5f);
        places.push_back(f->pose.position);
    }
    ASSERT_EQ(places.size(), 2u);
    EXPECT_GT(glm::distance(places[0], places[1]), 10.0f) << "the fish the cannon followed moved";

    // The server drops the connection: the panel says why; reconnecting
    // takes the same seat and the fish in the water again.
    ASSERT_TRUE(c.run_until([&] { return c.session().phase() == TableSession::Phase::lost; }, 40));
    c.run_for(0.1);
    EXPECT_TRUE(c.e.find("Canvas/Lost")->active_in_hierarchy());
    EXPECT_NE(text_of(c.e, "Canvas/Lost/Reason"), "");
    c.e.find("Canvas")->get_component<table::TableView>()->f_reconnect();
    ASSERT_TRUE(c.run_until([&] { return c.session().phase() == TableSession::Phase::seated; }, 10));
    // f_reconnect is given no seat, so this shows that the old one was remembered.
    EXPECT_EQ(c.state()->own_seat(), 2);
    EXPECT_TRUE(c.run_until([&] { return !c.state()->fish().empty(); }, 5));
    c.run_for(0.1);
    EXPECT_FALSE(c.e.find("Canvas/Lost")->active_in_hierarchy());
}

// A frame is its content followed by "|end|". Both helpers add that ending, so their results can
// be joined into one write holding several frames.
std::string json_frame(Dict const& d) { return to_json_text(d) + "|end|"; }

template <class M> std::string binary_frame(M const& m)
{
    auto const bytes = act_send::f_obj_to_byte(m);
    // Built from the byte range, not a C string, so zero bytes inside the message are kept.
    return std::string(bytes.begin(), bytes.end()) + "|end|";
}

// A scripted server: the lobby's refusal shows the server's reason; the
// banners show their texts; bad values leave the table as it was.
TEST(TableScripted, RefusalBannersAndBadValuesAsTheTableShowsThem)
{
    reef::test::Listener listener;
    Client c(listener.port(), "801");
    std::unique_ptr<reef::test::Peer> peer;
    ASSERT_TRUE(c.run_until(
        [&] {
            // Waits a millisecond at a time because the client connects from this same thread's
            // frames; a long blocking accept would hold them up. Once a peer is there, no further
            // one is accepted.
            if (!peer)
                peer = listener.accept(1ms);
            return peer != nullptr;
        },
        5));
    // The client's next frame, with its frames running meanwhile.
    auto read = [&]() -> std::optional<std::string> {
        std::optional<std::string> f;
        c.run_until(
            [&] {
                // A short wait per turn lets the client's frames run in between. After five
                // seconds without a frame the result stays empty, which the callers assert on.
                f = peer->read_frame(3ms);
                return f.has_value();
            },
            5);
        return f;
    };
    auto const hello = read();
    ASSERT_TRUE(hello);
    EXPECT_NE(hello->find("大厅"), std::string::npos);
    // Describes one room with a single desk; the r0_ keys belong to room 0 of the list and all
    // numbers travel as strings.
    peer->write(json_frame({{"exe", "大厅"}, {"money", "5000"}, {"rooms", "1"}, {"r0_name", "新手场"}, {"r0_min", "1"},
                            {"r0_max", "10"}, {"r0_desks", "1"}, {"r0_d0", "-R--"}}));
    ASSERT_TRUE(c.run_until([] { return TableSession::shared().has_lobby(); }, 5));
    c.run_for(0.1);
    EXPECT_EQ(text_of(c.e, "Canvas/Money"), "余额 5000");

    auto* lobby = c.e.find("Canvas")->get_component<table::LobbyView>();
    lobby->f_take_seat("1 1 0");
    auto login = read();
    ASSERT_TRUE(login);
    EXPECT_NE(login->find("登陆验证"), std::string::npos);
    // A refusal at login leaves the client in the lobby, so the same LobbyView can ask for another
    // seat afterwards.
    peer->write(json_frame({{"exe", "错误"}, {"code", "seat_taken"}, {"reason", "座位已被占用"}}));
    EXPECT_TRUE(c.run_until([&] { return text_of(c.e, "Canvas/Error") == "座位已被占用"; }, 5))
        << text_of(c.e, "Canvas/Error");

    lobby->f_take_seat("1 1 1");
    // Other frames may come before the login, so up to three are read until one holds it; a read
    // that times out ends the loop as well.
    for (int i = 0; i < 3 && login; ++i) {
        login = read();
        if (login && login->find("登陆验证") != std::string::npos)
            break;
    }
    ASSERT_TRUE(login);
    // Puts the client in seat 1 with 5000, the values that the checks on Seat1 compare against
    // below.
    peer->write(json_frame({{"exe", "登陆成功"}, {"uid", "801"}, {"name", "测试"}, {"scenes_i", "1"}, {"desk_i", "1"},
                            {"th", "1"}, {"money", "5000"}, {"min_bs", "1"}, {"max_bs", "10"}}));
    ASSERT_TRUE(c.run_until([&] { return c.e.scene_name() == table::table_scene && c.view(); }, 5));

    下发凤凰彩金 jackpot;
    jackpot.money = 88000;
    jackpot.realname = "王五";
    凤凰死亡唱名 roll;
    roll.realname = "王五";
    roll.scenes = 3;
    roll.desk = 7;
    捕获广播 news;
    news.realname = "赵六";
    news.scenes = 2;
    news.desk = 4;
    news.yu_bs = 50;
    news.zd_bs = 100;
    news.ybh = 8;
    产生新鱼 odd;
    odd.id = 41;
    odd.bh = 999; // no such species
    odd.xl = 3;
    odd.bs = 7;
    // Integer division drops the part below a second, so the start is a whole second at or just
    // before now: 12.7 seconds becomes 12.
    odd.start_time = {table::TableState::system_client_ticks() / sec * sec, DateTimeKind::local};
    // Five frames go out in one write, so the client has to split them at "|end|". The balance
    // frame comes last and gives seat 1 the value "nan".
    peer->write(binary_frame(jackpot) + binary_frame(roll) + binary_frame(news) + binary_frame(odd) +
                json_frame({{"exe", "余额"}, {"m0", "0"}, {"m1", "nan"}, {"m2", "-3"}, {"m3", "inf"}}));
    ASSERT_TRUE(c.run_until([&] { return c.e.find("Canvas/Jackpot")->active_in_hierarchy(); }, 5));
    // The jackpot is the first frame of the batch; the extra half second lets the others reach the
    // screen too.
    c.run_for(0.5);
    EXPECT_EQ(text_of(c.e, "Canvas/Jackpot/Text"), "凤凰彩金  王五  获得 88000");
    EXPECT_EQ(text_of(c.e, "Canvas/Rollcall/Text"), "王五 在3号房间第7桌 捕获了凤凰!");
    // The fish's name comes from ybh 8, its multiple from yu_bs 50 and the bullet's from zd_bs
    // 100.
    EXPECT_EQ(text_of(c.e, "Canvas/Marquee/Text"), "恭喜 赵六 在2号房间第4桌 捕获鲨鱼 50倍 × 子弹100倍");
    EXPECT_EQ(text_of(c.e, "Canvas/Seat1/Money"), "5000") << "a NaN balance is refused";
    EXPECT_EQ(text_of(c.e, "Canvas/Seat1/Name"), "测试");
    auto* fish = c.e.find("Table/Water/Fish41/Art");
    ASSERT_NE(fish, nullptr) << "an unknown species swims as the default fish";
    // Compares the prefix only, since the rest of the sprite's name may vary.
    EXPECT_EQ(fish->get_component<SpriteRenderer>()->sprite.rfind("fish_clown_", 0), 0u);

    // The server refuses and closes: the panel gives its reason and the way back.
    peer->write(json_frame({{"exe", "错误"}, {"code", "rate"}, {"reason", "发送过快"}}));
    // Destroying the peer closes the connection, after the error frame was written, so the panel
    // can join the reason to its own text about the lost connection.
    peer.reset();
    EXPECT_TRUE(c.run_until([&] { return c.e.find("Canvas/Lost")->active_in_hierarchy(); }, 5));
    EXPECT_EQ(text_of(c.e, "Canvas/Lost/Reason"), "连接已断开: 发送过快");
    c.e.find("Canvas")->get_component<table::TableView>()->f_back();
    EXPECT_TRUE(c.run_until([&] { return c.e.scene_name() == table::lobby_scene; }, 5));
}

} // namespace

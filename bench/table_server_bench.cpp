// The table server under load: N tables of four simulated players on
// loopback, each firing, hitting and aiming at the rates of real play, against
// the real server process. Prints the frames handled per second, the latency
// from 新建子弹 to its 新子弹成功 (p50, p99), and the server's CPU (share of one
// core) and memory. Rates per client (bench/README.md): 5 bullets a second
// (auto-fire), a hit for 4 of 5 bullets 0.3 s after its 新子弹成功, a lock
// (玩家瞄准) every 5 s and a clock test every 5 s.
//   table_server_bench [--tables N] [--seconds S]   (defaults 100 and 10)
#include <asio.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/base/child_process_for_tests.hpp"
#include "net/act_send.hpp"
#include "net/frame_cutter.hpp"
#include "core/json_text.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double fire_interval = 0.2;
constexpr double hit_share = 0.8;
constexpr double hit_delay = 0.3;
constexpr double aim_interval = 5;
constexpr double test_interval = 5;
// Also passed to the server as --desks, so the room and desk worked out in Player's constructor
// exist on its side. Three rooms of 34 desks give the cap of 102 tables in main.
constexpr int desks_per_room = 34;

// One instance shared by all players. It needs no lock because every handler and every tick runs
// on the thread that calls io.run().
struct Totals {
    std::uint64_t sent = 0;
    std::uint64_t received = 0;
    // Counted from the first login on, unlike the other counts, which wait for `measuring`.
    std::uint64_t errors = 0;
    std::uint64_t kills = 0;
    std::vector<double> latency_ms;
    // Set once by main's tick when the warm-up ends; until then frames, kills and latencies are
    // left out of the figures.
    bool measuring = false;
};

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Encodes a message to its binary form and appends the marker that FrameCutter splits the stream
// on.
template <class M> std::string frame_of(M const& m)
{
    auto const b = act_send::f_obj_to_byte(m);
    return std::string(reinterpret_cast<char const*>(b.data()), b.size()) + std::string(reef::FrameCutter::marker);
}

// One simulated client. start() connects and begins the read chain, act() sends whatever is due at
// each tick, and on_frame() turns the server's answers into the hits and targets that later ticks
// use. It must be owned by a shared_ptr, since pending reads and writes keep it alive through
// shared_from_this().
class Player : public std::enable_shared_from_this<Player> {
public:
    // The seed depends only on the index, so each player draws its own sequence and draws the same
    // one in every run.
    Player(asio::io_context& io, Totals& totals, int index)
        : m_socket(io), m_totals(totals), m_index(index), m_random(static_cast<unsigned>(index) * 7919u + 1)
    {
        // Four consecutive indices share a table. Index 150 is table 37, which becomes room 2,
        // desk 4, seat 2; rooms and desks count from 1, seats from 0.
        int const table = index / 4;
        m_room = table / desks_per_room + 1;
        m_desk = table % desks_per_room + 1;
        m_th = index % 4;
    }

    void start(asio::ip::tcp::endpoint at, Clock::time_point t0)
    {
        // Connects synchronously and throws on failure, so a refused connection ends the run
        // before anything is measured.
        m_socket.connect(at);
        // Without this, small frames could be held back to be merged with later ones, and the
        // delay would show up as server latency.
        m_socket.set_option(asio::ip::tcp::no_delay(true));
        reef::Dict login{{"exe", "登陆验证"},
                         {"uid", std::to_string(10000 + m_index)},
                         {"session_id", "bench"},
                         {"scenes_i", std::to_string(m_room)},
                         {"desk_i", std::to_string(m_desk)},
                         {"th", std::to_string(m_th)},
                         {"pt", "0"},
                         {"cb", "0"}};
        // The login goes out as JSON text, while everything act() sends is binary; both end with
        // the same marker.
        send(reef::to_json_text(login) + std::string(reef::FrameCutter::marker));
        // Spread the players' firing over the interval, as real players are.
        std::uniform_real_distribution<double> phase(0, fire_interval);
        m_next_fire = seconds_since(t0) + 0.5 + phase(m_random);
        // Rescales a phase in [0, 0.2) to the longer interval: 0.1 becomes 0.1 * 5 / 0.2 = 2.5 s
        // after the first shot.
        m_next_aim = m_next_fire + phase(m_random) * aim_interval / fire_interval;
        m_next_test = m_next_fire + phase(m_random) * test_interval / fire_interval;
        read();
    }

    // Called by main on every tick with seconds since t0, which must not go backwards. Each timer
    // sends at most one frame a call.
    void act(double now)
    {
        if (now >= m_next_fire) {
            // Steps from the due time, not from `now`, so late ticks don't lower the rate: a shot
            // due at 4.000 and sent at 4.004 is followed by one due at 4.200.
            m_next_fire += fire_interval;
            新建子弹 b;
            // The cast comes before the subtraction because the random value is unsigned and would
            // wrap below zero. The angles are whole degrees from -60 to 59.
            b.rotation_z = static_cast<float>(m_random() % 120) - 60;
            // One to ten times the room's base, so room 2 fires 10, 20 and so on up to 100.
            b.zd_bs = static_cast<float>(1 + m_random() % 10) * static_cast<float>(m_room == 1   ? 1
                                                                                   : m_room == 2 ? 10
                                                                                                 : 100);
            // Stamped before the frame is queued, so the latency includes any wait behind a write
            // still in progress.
            m_fired.push_back(Clock::now());
            send(frame_of(b));
        }
        // The delay is the same for every hit and m_now never falls, so the queue is in order of
        // time and looking at the front is enough.
        while (!m_hits.empty() && m_hits.front().first <= now) {
            子弹击中 h;
            h.client_zd_id = static_cast<std::int32_t>(m_hits.front().second);
            m_hits.pop_front();
            // With no fish known (the table shot them all) the hit names the
            // last one seen: the server still reads and refuses it, as it
            // would a hit that arrives after another seat's kill.
            h.yu_id = m_fish.empty() ? m_last_fish : m_fish[m_random() % m_fish.size()];
            send(frame_of(h));
        }
        if (now >= m_next_aim) {
            m_next_aim += aim_interval;
            玩家瞄准 a;
            a.yu_id = m_fish.empty() ? 0 : m_fish[m_random() % m_fish.size()];
            a.is_mz = 1;
            send(frame_of(a));
        }
        if (now >= m_next_test) {
            m_next_test += test_interval;
            send(frame_of(连接测试{}));
        }
        // Kept for on_frame(), which runs between ticks and dates new hits from the last tick.
        m_now = now;
    }

private:
    // Queues the bytes and starts a write if none is running. Frames are counted here, when
    // queued, not when they reach the socket.
    void send(std::string bytes)
    {
        if (m_totals.measuring)
            ++m_totals.sent;
        m_out += bytes;
        if (!m_writing)
            write();
    }

    // Keeps a single async_write in flight, as overlapping ones could mix their bytes. Frames
    // queued meanwhile collect in m_out and leave together in the next write.
    void write()
    {
        if (m_out.empty())
            return;
        // asio reads from m_writing_buf until the handler runs, so new frames must go to the other
        // string; appending to this one could move its memory.
        m_writing_buf.swap(m_out);
        m_out.clear();
        m_writing = true;
        asio::async_write(m_socket, asio::buffer(m_writing_buf),
                          [self = shared_from_this()](asio::error_code ec, std::size_t) {
                              self->m_writing = false;
                              self->m_writing_buf.clear();
                              if (!ec)
                                  self->write();
                          });
    }

    // Starts the next read only after the last one's frames are handled, so m_buf is never
    // overwritten while in use. An error ends the chain.
    void read()
    {
        m_socket.async_read_some(asio::buffer(m_buf), [self = shared_from_this()](asio::error_code ec, std::size_t n) {
            if (ec)
                return;
            self->m_cutter.append(self->m_buf, n);
            // One read can bring several frames, and a frame can be spread over several reads, so
            // take out all that are complete.
            while (auto p = self->m_cutter.next())
                self->on_frame(*p);
            self->read();
        });
    }

    // Removes the fish by moving the last one into its place, which loses the order but shifts
    // nothing. The id is remembered even if it was not in the list, for hits sent when no fish is
    // known.
    void forget_fish(std::int32_t id)
    {
        m_last_fish = id;
        auto it = std::find(m_fish.begin(), m_fish.end(), id);
        if (it != m_fish.end()) {
            *it = m_fish.back();
            m_fish.pop_back();
        }
    }

    void on_frame(std::string_view p)
    {
        if (m_totals.measuring)
            ++m_totals.received;
        if (p.empty())
            return;
        // Frames that start with a brace are JSON text; only refusals among them matter here. In
        // the others the first byte is the kind.
        if (p[0] == '{') {
            if (p.find("错误") != std::string_view::npos)
                ++m_totals.errors;
            return;
        }
        auto const kind = static_cast<std::uint8_t>(p[0]);
        std::span const data{reinterpret_cast<std::uint8_t const*>(p.data()), p.size()};
        // Byte 5 holds the seat that fired, so other seats' bullets are passed over.
        if (kind == 新子弹成功::kind && p.size() >= 7 && static_cast<std::uint8_t>(p[5]) == m_th) {
            // Numbers this player's accepted bullets 1, 2, 3 and so on; a hit names its bullet by
            // this number.
            ++m_own;
            // Answers are paired with shots by order alone: the oldest unanswered shot is taken as
            // the one confirmed.
            if (!m_fired.empty()) {
                if (m_totals.measuring)
                    m_totals.latency_ms.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - m_fired.front()).count());
                m_fired.pop_front();
            }
            if (std::uniform_real_distribution<double>(0, 1)(m_random) < hit_share)
                m_hits.emplace_back(m_now + hit_delay, m_own);
        } else if (kind == 产生新鱼::kind || kind == 11) {
            std::size_t at = 1;
            unsigned count = 1;
            if (kind == 11) {
                std::uint16_t n = 0;
                std::memcpy(&n, p.data() + 1, 2);
                count = n;
                at = 3;
            }
            for (unsigned i = 0; i < count; ++i) {
                产生新鱼 f;
                std::size_t q = at + 1;
                if (!reef::wire::decode_fields(f, data, q))
                    break;
                at = q;
                if (m_fish.size() < 300)
                    m_fish.push_back(f.id);
            }
            // Drops the 50 entries at the front so that targets are mostly recent fish: 151 known
            // become 101.
            if (m_fish.size() > 150)
                m_fish.erase(m_fish.begin(), m_fish.begin() + 50);
        } else if (kind == 鱼爆炸::kind) {
            鱼爆炸 b;
            std::size_t q = 1;
            if (reef::wire::decode_fields(b, data, q)) {
                forget_fish(b.id);
                if (m_totals.measuring && b.th == m_th)
                    ++m_totals.kills;
            }
        }
    }

    asio::ip::tcp::socket m_socket;
    Totals& m_totals;
    int m_index;
    std::mt19937 m_random;
    int m_room = 1, m_desk = 1, m_th = 0;
    reef::FrameCutter m_cutter;
    char m_buf[65536];
    std::string m_out, m_writing_buf;
    bool m_writing = false;
    std::deque<Clock::time_point> m_fired;
    std::deque<std::pair<double, std::uint32_t>> m_hits;
    std::vector<std::int32_t> m_fish;
    std::uint32_t m_own = 0;
    std::int32_t m_last_fish = 0;
    double m_next_fire = 0, m_next_aim = 0, m_next_test = 0, m_now = 0;
};

// utime + stime of the process, in seconds.
double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The process name stands in parentheses and may itself hold spaces or brackets, so fields are
    // counted from the last closing one.
    auto const close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    // The first field after the name is number 3 in proc's numbering; 14 and 15 are user and
    // system time in clock ticks.
    for (int i = 3; rest >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15) {
            stime = std::stod(field);
            break;
        }
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Returns the rest of the line with its unit, or "?" if the file or the key is not there.
std::string status_field(pid_t pid, std::string const& key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0) {
            auto v = line.substr(key.size() + 1);
            v.erase(0, v.find_first_not_of(" \t"));
            return v;
        }
    return "?";
}

// Reorders v but keeps its values, so repeated calls on one vector agree. The rank is rounded
// down: with 200 values, q = 0.99 gives index 197.
double percentile(std::vector<double>& v, double q)
{
    if (v.empty())
        return 0;
    auto const k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

} // namespace

int main(int argc, char** argv)
{
    int tables = 100;
    double seconds = 10;
    // Stops one short of the end so that argv[i + 1] exists; a flag without a value is ignored.
    // Text that is not a number reads as 0 and is raised to the minimum.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--tables") == 0)
            tables = std::clamp(std::atoi(argv[i + 1]), 1, 3 * desks_per_room);
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::clamp(std::atof(argv[i + 1]), 1.0, 600.0);
    }
    std::string state_template = (std::filesystem::temp_directory_path() / "reef-table-bench-XXXXXX").string();
    // mkdtemp fills in the name in place, so `state` points into state_template, which must stay
    // unchanged until the directory is removed.
    char* state = state_template.data();
    if (!::mkdtemp(state)) {
        std::perror("mkdtemp");
        return 1;
    }
    // Port 0 lets the system choose a free port; the ready line tells which one.
    reef::test::ReadyChild server({REEF_TABLE_SERVER_EXE, "--port", "0", "--state", state, "--seed", "1", "--desks",
                                   std::to_string(desks_per_room), "--no-robots", "--idle", "30"});
    if (server.ready_line().empty()) {
        std::fprintf(stderr, "table_server_bench: the server did not start\n");
        return 1;
    }
    int const port = std::stoi(server.ready_line().substr(11));
    asio::io_context io(1);
    Totals totals;
    auto const t0 = Clock::now();
    std::vector<std::shared_ptr<Player>> players;
    asio::ip::tcp::endpoint const at(asio::ip::make_address("127.0.0.1"), static_cast<std::uint16_t>(port));
    for (int i = 0; i < tables * 4; ++i) {
        players.push_back(std::make_shared<Player>(io, totals, i));
        players.back()->start(at, t0);
    }
    double const warm_up = 3;
    double cpu_at_start = 0;
    Clock::time_point measured_from;
    asio::steady_timer timer(io);
    // A std::function because the timer's handler has to call it again by name. Ticks and socket
    // handlers share this thread, so time spent in a tick also delays reads and counts towards the
    // latency.
    std::function<void()> step = [&] {
        double const now = seconds_since(t0);
        if (!totals.measuring && now >= warm_up) {
            totals.measuring = true;
            cpu_at_start = cpu_seconds(server.pid());
            measured_from = Clock::now();
        }
        if (now >= warm_up + seconds) {
            // Makes io.run() return although every player still has a read pending.
            io.stop();
            return;
        }
        for (auto& p : players)
            p->act(now);
        timer.expires_after(5ms);
        timer.async_wait([&](asio::error_code ec) {
            if (!ec)
                step();
        });
    };
    step();
    io.run();
    // Uses the time really elapsed, not the requested seconds, as the last tick can come late.
    double const wall = seconds_since(measured_from);
    double const cpu = cpu_seconds(server.pid()) - cpu_at_start;
    std::printf("tables %d, clients %d, measured %.1f s after %.0f s of warm-up\n", tables, tables * 4, wall, warm_up);
    std::printf("frames/s handled: %.0f in (from clients), %.0f out (to clients), %.0f in all\n",
                static_cast<double>(totals.sent) / wall, static_cast<double>(totals.received) / wall,
                static_cast<double>(totals.sent + totals.received) / wall);
    std::printf("新建子弹 -> 新子弹成功: %zu bullets, p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
                totals.latency_ms.size(), percentile(totals.latency_ms, 0.5), percentile(totals.latency_ms, 0.99),
                percentile(totals.latency_ms, 1.0));
    std::printf("server CPU: %.1f %% of one core (goal: under 100 %%)\n", 100 * cpu / wall);
    std::printf("server memory: RSS %s, peak %s\n", status_field(server.pid(), "VmRSS").c_str(),
                status_field(server.pid(), "VmHWM").c_str());
    std::printf("kills: %.0f/s; refusals received: %llu\n", static_cast<double>(totals.kills) / wall,
                static_cast<unsigned long long>(totals.errors));
    std::filesystem::remove_all(state);
    return 0;
}

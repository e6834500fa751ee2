/*
 * Takes a client's payload and either answers it or hands it to the client's table. JSON goes to
 * on_json for the lobby, logins and leaving a seat; the rest goes to on_binary, which picks a
 * decoder by the first byte. A login records the uid's seat in m_seated, and the play messages
 * then act through client.table and client.seat. Closing a connection clears those two, but the
 * m_seated entry stays until a table calls on_player_gone. Refusals pass through refuse, which
 * logs, counts and may close the connection.
 */
#include "tools/tableserver/hall.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <span>

#include "net/json_frame.hpp"
#include "util/digest.hpp"

namespace reef::tableserver {
namespace {

// A decimal in [lo, hi], written plainly ("1", not "01" or " 1"); else nothing.
std::optional<int> small_number(std::optional<std::string> const& text, int lo, int hi)
{
    // Four characters at most keeps the value far inside an int. "0" passes because the
    // leading-zero rule applies only to longer texts.
    if (!text || text->empty() || text->size() > 4 || (text->size() > 1 && (*text)[0] == '0'))
        return std::nullopt;
    int v = 0;
    auto const [end, ec] = std::from_chars(text->data(), text->data() + text->size(), v);
    // from_chars stops at the first character that is no digit, so "3x" parses as 3; comparing end
    // with the text's end turns it away.
    if (ec != std::errc() || end != text->data() + text->size() || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// The message when the payload is exactly its kind's length, else nothing.
template <class M> std::optional<M> decode_exact(std::string_view payload)
{
    M m;
    // Decoding starts after the kind byte, which on_binary has already read, so the payload must
    // not be empty.
    std::size_t p = 1;
    std::span const data{reinterpret_cast<std::uint8_t const*>(payload.data()), payload.size()};
    // p ends just past the last field, so a payload with bytes left over fails here even though
    // its fields decoded.
    if (!reef::wire::decode_fields(m, data, p) || p != payload.size())
        return std::nullopt;
    return m;
}

} // namespace

// The context handed to the tables points at this object's own members, and its callbacks capture
// this, so a Hall must stay at one address while its tables live.
Hall::Hall(table::FishCatalog const& catalog, StateStore& store, Options const& options, Counters& counters,
           ServerClock const& clock)
    : m_catalog(catalog), m_store(store), m_counters(counters), m_clock(clock), m_new_balance(options.new_balance),
      m_desks(options.desks)
{
    // One jackpot per room, in the order of rooms: minimum multiples of 1, 10 and 100 start them
    // at 50000, 500000 and 5000000.
    for (auto const& r : rooms)
        m_jackpots.push_back(static_cast<double>(jackpot_start_per_min_multiple * r.min_multiple));
    m_context.catalog = &m_catalog;
    m_context.store = &m_store;
    m_context.counters = &m_counters;
    m_context.seed = options.seed;
    m_context.return_rate = options.return_rate;
    m_context.robots = options.robots;
    m_context.fish_flood = options.faults.fish_flood;
    m_context.grace_seconds = options.grace_seconds;
    m_context.first_phoenix = options.first_phoenix;
    m_context.jackpots = &m_jackpots;
    m_context.to_every_table = [this](std::string const& frame) {
        for (auto& t : m_tables)
            t->send_to_table(frame);
    };
    // The only place a uid leaves m_seated. A table may call it from inside leave, so code that
    // calls leave must not keep an iterator into the map across the call.
    m_context.on_player_gone = [this](std::string const& uid) { m_seated.erase(uid); };
    // table_at depends on this order, room by room and desk by desk. With 8 desks, room 1 desk 2
    // is table 1 * 8 + 2 = 10.
    for (int room = 0; room < static_cast<int>(rooms.size()); ++room)
        for (int desk = 0; desk < m_desks; ++desk)
            m_tables.push_back(std::make_unique<Table>(m_context, room, desk));
}

std::size_t Hall::active_tables() const
{
    std::size_t n = 0;
    for (auto const& t : m_tables)
        n += t->reporter() >= 0;
    return n;
}

void Hall::refuse(Client& client, Refusal r)
{
    // Each refusal says why in the log, up to a bound a flood cannot pass.
    if (m_counters.refusals < 200)
        std::printf("refused %s: %s\n", client.uid.empty() ? "a client" : client.uid.c_str(),
                    std::string(code_of(r)).c_str());
    ++m_counters.refusals;
    // The kind of refusal decides whether the connection survives; a client refused without
    // closing can try again on the same connection.
    if (closes(r)) {
        ++m_counters.disconnects_for_faults;
        client.send_and_close(error_frame(r));
    } else {
        client.send(error_frame(r));
    }
}

void Hall::on_frame(Client& client, std::string_view payload)
{
    if (is_json_frame(payload)) {
        Dict frame;
        std::string error;
        // A payload that looks like JSON but does not parse is refused at once and never tried as
        // a binary message.
        if (!try_parse_json_frame(payload, frame, error)) {
            std::printf("refused a JSON frame: %s\n", error.c_str());
            refuse(client, Refusal::garbage);
            return;
        }
        on_json(client, frame);
        return;
    }
    on_binary(client, payload);
}

void Hall::on_json(Client& client, Dict const& frame)
{
    // A frame without exe is handled like one with an unknown exe: counted, with no answer.
    auto const exe = frame.get("exe").value_or("");
    if (exe == "大厅") {
        lobby(client, frame);
    } else if (exe == "登陆验证") {
        login(client, frame);
    } else if (exe == "离座") {
        // Leaving without a seat is silently ignored rather than refused.
        if (client.table)
            client.table->leave(client.seat, m_clock.unix_seconds());
    } else {
        ++m_counters.logged_only;
    }
}

void Hall::lobby(Client& client, Dict const& frame)
{
    auto const uid = frame.get("uid").value_or("");
    // Looking up with find keeps a lobby request from creating a user. An unknown or missing uid
    // is shown the balance a new user would start with.
    User const* user = uid.empty() ? nullptr : m_store.find(uid);
    Dict out{{"exe", "大厅"},
             {"money", std::to_string(user ? user->money : m_new_balance)},
             {"rooms", std::to_string(rooms.size())}};
    for (std::size_t i = 0; i < rooms.size(); ++i) {
        // Keys carry zero-based indexes, as in r0_name or r2_d5, while login counts rooms and
        // desks from 1: the table under r2_d5 is scenes_i 3, desk_i 6.
        std::string const r = "r" + std::to_string(i) + "_";
        out.append_new(r + "name", std::string(rooms[i].name));
        out.append_new(r + "min", std::to_string(rooms[i].min_multiple));
        out.append_new(r + "max", std::to_string(rooms[i].max_multiple));
        out.append_new(r + "desks", std::to_string(m_desks));
        for (int j = 0; j < m_desks; ++j)
            out.append_new(r + "d" + std::to_string(j), table_at(static_cast<int>(i), j).lobby_code());
    }
    client.send(json_frame(out));
}

// Checks come first and changes after, so a refused login leaves the client in the seat it had.
// The old seat is given up only once the user record is known to exist.
void Hall::login(Client& client, Dict const& frame)
{
    auto const uid = frame.get("uid").value_or("");
    auto const session = frame.get("session_id").value_or("");
    if (uid.empty() || uid.size() > max_uid_bytes)
        return refuse(client, Refusal::no_user);
    if (session.empty() || session.size() > max_session_bytes)
        return refuse(client, Refusal::no_session);
    // Rooms and desks arrive counted from 1 and are lowered by one for table_at below; the seat th
    // arrives counted from 0.
    auto const room = small_number(frame.get("scenes_i"), 1, static_cast<int>(rooms.size()));
    if (!room)
        return refuse(client, Refusal::no_room);
    auto const desk = small_number(frame.get("desk_i"), 1, m_desks);
    if (!desk)
        return refuse(client, Refusal::no_desk);
    auto const th = small_number(frame.get("th"), 0, seats_per_table - 1);
    if (!th)
        return refuse(client, Refusal::bad_seat);
    // The session itself is not stored here; its SHA-256 digest is what gets compared and passed
    // to the store.
    std::string const digest = digest_hex(
        DigestKind::sha256, std::span{reinterpret_cast<std::uint8_t const*>(session.data()), session.size()});
    // A uid with no digest yet accepts this session and is bound to it further down. After that,
    // only the same session can log in as that uid.
    if (User const* known = m_store.find(uid);
        known && !known->session_digest.empty() && known->session_digest != digest)
        return refuse(client, Refusal::no_session);

    Table& table = table_at(*room - 1, *desk - 1);
    bool const own_seat = client.table == &table && client.seat == *th;
    auto const held = m_seated.find(uid);
    if (held != m_seated.end()) {
        Place const p = held->second;
        // A uid may be in play through one connection at a time. The same client may log in again,
        // and a seat whose connection has dropped may be taken up by a new one.
        bool const by_this_client = client.table == p.table && client.seat == p.seat;
        if (!by_this_client && p.table->connected(p.seat))
            return refuse(client, Refusal::already_seated);
    }
    // Only another player blocks the seat. A seat that is not a player's can be taken, and so can
    // one still held under this same uid.
    if (!own_seat && table.kind(*th) == Table::SeatKind::player && table.uid_at(*th) != uid)
        return refuse(client, Refusal::seat_taken);

    User* user = m_store.find_or_create(uid);
    if (!user)
        return refuse(client, Refusal::full);
    // Binding waits until the checks above have passed, so a refused login cannot tie a uid to a
    // session.
    if (user->session_digest.empty())
        m_store.set_session(*user, digest);
    double const now = m_clock.unix_seconds();
    // A login while seated leaves the old seat first; so does the uid's seat
    // waiting in its grace period elsewhere.
    if (client.table && (!own_seat || client.uid != uid))
        client.table->leave(client.seat, now);
    // Searched afresh because the leave above may have erased the entry through on_player_gone,
    // which would make held invalid.
    if (auto again = m_seated.find(uid); again != m_seated.end()) {
        // Copied out of the map because the leave below may erase the entry while its values are
        // still in use.
        Place const p = again->second;
        if (p.table != &table || p.seat != *th)
            p.table->leave(p.seat, now);
    }
    client.uid = uid;
    table.seat_player(*th, client, *user, now);
    // Written after the leaves, so an erase of this uid that they trigger cannot remove the new
    // place.
    m_seated[uid] = {&table, *th};
}

void Hall::on_binary(Client& client, std::string_view payload)
{
    if (payload.empty())
        return refuse(client, Refusal::garbage);
    auto const kind = static_cast<std::uint8_t>(payload[0]);
    double const now = m_clock.unix_seconds();
    // The kinds a client sends; the rest (and a payload of a wrong length) is garbage.
    auto seated = [&]() {
        // A false result means the refusal has already been sent, so callers just return without
        // answering again.
        if (client.table)
            return true;
        refuse(client, Refusal::not_seated);
        return false;
    };
    switch (kind) {
    case 新建子弹::kind:
        // The cases share one pattern: a payload that decodes returns from inside the if, seated
        // or not, and one of the wrong length breaks out to the garbage refusal at the end.
        if (auto m = decode_exact<新建子弹>(payload)) {
            // A NaN or infinite angle is turned away before it can reach the table or the other
            // players' frames.
            if (!std::isfinite(m->rotation_z))
                return refuse(client, Refusal::garbage);
            if (seated())
                if (auto r = client.table->fire(client.seat, *m, now))
                    refuse(client, *r);
            return;
        }
        break;
    case 子弹击中::kind:
        if (auto m = decode_exact<子弹击中>(payload)) {
            if (seated())
                client.table->hit(client.seat, *m, now);
            return;
        }
        break;
    case 子弹机器人击中::kind:
        if (auto m = decode_exact<子弹机器人击中>(payload)) {
            if (seated())
                client.table->robot_hit(client.seat, *m, now);
            return;
        }
        break;
    case 连接测试::kind:
        // Answered without a seat, so a client can measure the clock before it logs in. The
        // message is decoded only to check its length.
        if (decode_exact<连接测试>(payload)) {
            测试成功 answer;
            answer.server_time = ServerClock::wire(m_clock.unix_ticks());
            client.send(binary_frame(answer));
            return;
        }
        break;
    case 玩家瞄准::kind:
        if (auto m = decode_exact<玩家瞄准>(payload)) {
            if (seated())
                client.table->aim(client.seat, *m);
            return;
        }
        break;
    case 上传停止发炮::kind:
        if (decode_exact<上传停止发炮>(payload)) {
            if (seated())
                client.table->stop_fire(client.seat);
            return;
        }
        break;
    case 上传算法金额::kind:
        if (auto m = decode_exact<上传算法金额>(payload)) {
            // One counter serves the three logged kinds and the unknown JSON requests, so the 20
            // lines are a shared allowance: 20 unknown requests beforehand leave none to print.
            if (m_counters.logged_only++ < 20)
                std::printf("上传算法金额 from %s: money %g\n", client.uid.c_str(), static_cast<double>(m->money));
            return;
        }
        break;
    case 下发算法金额::kind:
        if (auto m = decode_exact<下发算法金额>(payload)) {
            if (m_counters.logged_only++ < 20)
                std::printf("下发算法金额 from %s: money %g\n", client.uid.c_str(), static_cast<double>(m->money));
            return;
        }
        break;
    case 上传大循环杀放次数::kind:
        if (auto m = decode_exact<上传大循环杀放次数>(payload)) {
            if (m_counters.logged_only++ < 20)
                std::printf("上传大循环杀放次数 from %s: kill %d\n", client.uid.c_str(), m->kill);
            return;
        }
        break;
    default:
        break;
    }
    // Reached by an unknown kind and by a known kind whose payload did not decode to its exact
    // length.
    refuse(client, Refusal::garbage);
}

void Hall::on_closed(Client& client)
{
    // drop_connection rather than leave, so the seat can wait for its player, and login can find
    // it through m_seated.
    if (client.table)
        client.table->drop_connection(client.seat, m_clock.unix_seconds());
    // With the link cleared, a second call does nothing and the table is not reached through this
    // client again.
    client.table = nullptr;
    client.seat = -1;
}

void Hall::tick()
{
    // Read once, so the tables all move to the same moment.
    double const now = m_clock.unix_seconds();
    for (auto& t : m_tables)
        t->tick(now);
}

} // namespace reef::tableserver

#include "net/relay_route.hpp"

#include <asio/post.hpp>

#include <system_error>
#include <thread>
#include <vector>

#include "core/av.hpp"
#include "core/json_text.hpp"
#include "engine/net/io.hpp"
#include "engine/base/log.hpp"
#include "net/fun.hpp"
#include "net/json_frame.hpp"
#include "net/qrt_tcp_client.hpp"
#include "net/zz_client.hpp"
#include "util/pf_numbers.hpp"

namespace relay_detail {
namespace {

std::atomic<int> g_workers{0};

// Takes the mutex within `wait` on the steady clock. Built from try_lock
// rather than try_lock_for, which waits in pthread_mutex_clocklock: the
// ThreadSanitizer of our toolchain does not see that call, so it would report
// every slot access as a race. The lock is held only for a map access, so a
// few yields almost always get it; only then come the naps of 50 µs, which
// made a poll beside busy fillers cost twice an uncontended one. The clock is
// read only for the naps: it costs more than the lock itself, and the main
// thread polls often.
std::unique_lock<std::timed_mutex> lock_within(std::timed_mutex& mutex, std::chrono::milliseconds wait)
{
    std::unique_lock lock(mutex, std::try_to_lock);
    if (lock.owns_lock())
        return lock;
    for (int i = 0; i < 16 && !lock.owns_lock(); ++i) {
        std::this_thread::yield();
        lock.try_lock();
    }
    if (lock.owns_lock())
        return lock;
    auto const deadline = std::chrono::steady_clock::now() + wait;
    while (!lock.owns_lock() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(50));
        lock.try_lock();
    }
    return lock;
}

std::string lock_failure(char const* where)
{
    return std::string("fun.") + where + ": Mutex_rdata not taken within the wait, the relay request ends";
}

} // namespace

double steady_seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

int relay_port(std::optional<std::string_view> udp_port)
{
    // Wraps like the 32-bit sum it is; an out-of-range port then fails the connect.
    return static_cast<int>(static_cast<std::int64_t>(pf::f_strtoint_ex(udp_port)) + 100);
}

std::string request_text(std::string_view url, std::string_view method, std::string_view post_data,
                         reef::Dict const& cookie, reef::Dict const& head)
{
    std::string text;
    text.append(url).append("~").append(method).append("~").append(post_data).append("~");
    text.append(reef::to_json_text(cookie)).append("~").append(reef::to_json_text(head));
    return text;
}

std::string logged_form(std::string_view request_text)
{
    std::size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        at = request_text.find('~', at);
        if (at == std::string_view::npos)
            return std::string(QRTTcpClient::mask);
        ++at;
    }
    std::string out(request_text.substr(0, at));
    out.append(QRTTcpClient::mask).append("~").append(QRTTcpClient::mask);
    return out;
}

reef::Dict reply_dictionary(std::string const& reply_text, bool is_return_dic, Link& link)
{
    reef::Dict d{{"data", ""}};
    std::string_view const text = reply_text;
    auto const first_tilde = text.find('~');
    if (first_tilde == std::string_view::npos)
        return d;
    std::string_view const cookie_part = text.substr(0, first_tilde);
    // Text after a second "~" is not used.
    std::string_view body_part = text.substr(first_tilde + 1);
    body_part = body_part.substr(0, body_part.find('~'));

    std::string error;
    if (!cookie_part.empty()) {
        reef::Dict cookies;
        if (!reef::try_parse_json_frame(cookie_part, cookies, error)) {
            d.set("ret", "data json error");
            return d;
        }
        for (auto const& [name, value] : cookies)
            link.cookie.set(name, value);
    }
    std::string body(body_part);
    d.set("data", body);
    if (!is_return_dic || body.empty())
        return d;
    std::erase_if(body, [](char c) { return c == '\r' || c == '\n'; });
    reef::Dict parsed;
    if (!reef::try_parse_json_frame(body, parsed, error)) {
        d.set("ret", "data json error");
        return d;
    }
    return parsed;
}

std::optional<int> open_slot(RelaySlots& slots)
{
    auto const lock = lock_within(slots.Mutex_rdata, slots.lock_wait);
    if (!lock.owns_lock())
        return std::nullopt;
    int const slot = slots.rdata_i++;
    slots.rdata[slot] = "";
    return slot;
}

std::optional<bool> awaits(RelaySlots& slots, int slot)
{
    auto const lock = lock_within(slots.Mutex_rdata, slots.lock_wait);
    if (!lock.owns_lock())
        return std::nullopt;
    auto const it = slots.rdata.find(slot);
    return it != slots.rdata.end() && it->second.empty();
}

namespace {

// Read completions run on the socket thread; closing there keeps the socket
// to one thread.
void stop_on_socket_thread(std::weak_ptr<ZZclient> client)
{
    asio::post(reef::io_context(), [client = std::move(client)] {
        if (auto c = client.lock())
            c->f_stop();
    });
}

} // namespace

std::optional<std::string> close_slot(RelaySlots& slots, int slot)
{
    std::weak_ptr<ZZclient> client;
    std::string text;
    {
        auto const lock = lock_within(slots.Mutex_rdata, slots.lock_wait);
        if (!lock.owns_lock())
            return std::nullopt;
        if (auto const c = slots.clients.find(slot); c != slots.clients.end()) {
            client = std::move(c->second);
            slots.clients.erase(c);
        }
        if (auto const it = slots.rdata.find(slot); it != slots.rdata.end()) {
            text = std::move(it->second);
            slots.rdata.erase(it);
        }
    }
    if (!client.expired())
        stop_on_socket_thread(std::move(client));
    return text;
}

void attach_client(RelaySlots& slots, int slot, std::shared_ptr<ZZclient> const& client)
{
    {
        auto const lock = lock_within(slots.Mutex_rdata, slots.lock_wait);
        if (!lock.owns_lock()) {
            reef::log_error(lock_failure("f_udp_to_qserver"));
            return;
        }
        if (slots.rdata.count(slot) != 0) {
            slots.clients[slot] = client;
            return;
        }
    }
    stop_on_socket_thread(client);
}

void fill_slot(RelaySlots& slots, int slot, std::string text)
{
    auto const lock = lock_within(slots.Mutex_rdata, slots.lock_wait);
    if (!lock.owns_lock()) {
        reef::log_error(lock_failure("f_udp_to_qserver"));
        return;
    }
    if (auto const it = slots.rdata.find(slot); it != slots.rdata.end())
        it->second = std::move(text);
}

int workers_running() { return g_workers.load(); }

} // namespace relay_detail

reef::Routine fun::f_http_udp(bool is_return_dic, Link& link, std::string url, d_callback f_callback,
                              std::string method, std::string post_data)
{
    using namespace relay_detail;
    auto const clock = relay_clock ? relay_clock : steady_seconds;
    auto const poll = [clock] {
        double const due = clock() + poll_seconds;
        return reef::until([clock, due] { return clock() >= due; });
    };
    auto const finish = [&](std::string const& reply_text) {
        auto d = reply_dictionary(reply_text, is_return_dic, link);
        if (f_callback)
            f_callback(std::move(d));
    };

    while (av::udp_ip.empty())
        co_await poll();

    reef::Dict const cookie = link.cookie;
    reef::Dict const head = link.head;
    std::string text = request_text(url, method, post_data, cookie, head);
    std::shared_ptr<RelaySlots> const slots = relay_slots;
    auto const slot = open_slot(*slots);
    if (!slot) {
        reef::log_error(lock_failure("f_http_udp"));
        finish("");
        co_return;
    }
    double const start = clock();
    g_workers.fetch_add(1);
    try {
        std::thread(&fun::f_udp_to_qserver, std::move(text), *slot, slots, av::udp_ip, av::udp_port).detach();
    } catch (std::system_error const&) {
        // No thread to be had: the request fails like an unreachable relay.
        g_workers.fetch_sub(1);
        fill_slot(*slots, *slot, std::string(connect_error));
    }

    for (;;) {
        auto const waiting = awaits(*slots, *slot);
        if (!waiting) {
            reef::log_error(lock_failure("f_http_udp"));
            finish("");
            co_return;
        }
        if (!*waiting || clock() - start >= limit_seconds)
            break;
        co_await poll();
    }
    auto const reply = close_slot(*slots, *slot);
    if (!reply)
        reef::log_error(lock_failure("f_http_udp"));
    finish(reply.value_or(""));
}

void fun::f_udp_to_qserver(std::string send_data, int ri, std::shared_ptr<RelaySlots> slots, std::string udp_ip,
                           std::string udp_port)
{
    using namespace relay_detail;
    {
        auto client = std::make_shared<ZZclient>();
        client->on_closed = [slots, ri] { fill_slot(*slots, ri, std::string(closed_without_frame)); };
        s_callback reply = [slots, ri](std::string s1) { fill_slot(*slots, ri, std::move(s1)); };
        if (client->f_start(udp_ip, relay_port(udp_port), std::move(reply))) {
            attach_client(*slots, ri, client);
            client->tcpClient->SendData(send_data, logged_form(send_data));
        } else
            fill_slot(*slots, ri, std::string(connect_error));
    }
    // Counted out only once this thread's hold on the client (and its socket)
    // is gone, so whoever waits for no workers may then stop the socket thread.
    relay_detail::g_workers.fetch_sub(1);
}

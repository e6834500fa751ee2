#include "engine/net/http_transfer.hpp"

#include "engine/net/download_local.hpp"
#include "engine/net/http_tls.hpp"
#include "engine/base/first_frame_gate.hpp"
#include "engine/base/main_queue.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <thread>

namespace reef {
namespace {

// The system's hashed certificate directory when it has hash links, else "".
std::string const& system_ca_directory()
{
    static std::string const dir = [] {
        std::error_code ec;
        for (char const* candidate : {"/etc/ssl/certs"}) {
            for (auto const& entry : std::filesystem::directory_iterator(candidate, ec)) {
                auto name = entry.path().filename().string();
                // OpenSSL's lookup names: eight hex digits, a dot, a number.
                if (name.size() >= 10 && name[8] == '.' && name.find_first_not_of("0123456789abcdef") == 8)
                    return std::string(candidate);
            }
        }
        return std::string();
    }();
    return dir;
}

} // namespace

namespace {

bool iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

bool is_token(std::string_view s)
{
    static constexpr std::string_view extra = "!#$%&'*+-.^_`|~";
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               extra.find(c) != std::string_view::npos;
    });
}

// A line break in anything that becomes a request line or header would let
// outside text add headers of its own.
bool has_line_break(std::string_view s)
{
    return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string check_plan(TransferPlan const& plan)
{
    if (!is_token(plan.method))
        return "invalid request method \"" + plan.method + "\"";
    if (plan.url.empty() || has_line_break(plan.url))
        return "invalid URL";
    for (auto const& [name, value] : plan.headers)
        if (!is_token(name) || has_line_break(value))
            return "invalid request header \"" + name + "\"";
    for (auto const& [name, value] : plan.cookies)
        if (name.empty() || has_line_break(name) || has_line_break(value))
            return "invalid cookie \"" + name + "\"";
    if (has_line_break(plan.content_type))
        return "invalid content type";
    return {};
}

// "name=value; Path=/; HttpOnly" → name, value. Attributes are dropped.
void parse_set_cookie(std::string_view text, Dict& into)
{
    std::string_view pair = text.substr(0, text.find(';'));
    auto eq = pair.find('=');
    if (eq == std::string_view::npos)
        return;
    std::string_view name = trim(pair.substr(0, eq));
    if (name.empty())
        return;
    into.set(name, std::string(trim(pair.substr(eq + 1))));
}

// The easy handle is lent by the network's pool and given back by it; the
// header list lives until curl is done with the handle.
struct Active {
    std::shared_ptr<Transfer> transfer;
    CURL* easy = nullptr;
    bool reusable = false; // under the pool's trust set
    curl_slist* headers = nullptr;
    std::shared_ptr<detail::CaCerts const> ca;
    char errbuf[CURL_ERROR_SIZE] = {};
    TransferResult result;
    bool too_large = false; // the body passed the plan's limit

    ~Active() { curl_slist_free_all(headers); }
};

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user)
{
    auto* a = static_cast<Active*>(user);
    std::size_t len = size * n;
    if (a->result.body.size() + len > a->transfer->plan().max_body_bytes) {
        a->too_large = true;
        return CURL_WRITEFUNC_ERROR;
    }
    a->result.body.insert(a->result.body.end(), data, data + len);
    a->transfer->set_received(a->result.body.size());
    return len;
}

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user)
{
    auto* a = static_cast<Active*>(user);
    std::size_t len = size * n;
    std::string_view line = trim(std::string_view(data, len));
    TransferResult& r = a->result;
    if (line.starts_with("HTTP/")) {
        // A new response (after a redirect or a 100 Continue): its own headers.
        r.headers.clear();
        r.body.clear();
        r.reason.clear();
        a->transfer->set_received(0);
        a->transfer->set_expected(-1);
        auto sp = line.find(' ');
        auto sp2 = sp == std::string_view::npos ? sp : line.find(' ', sp + 1);
        if (sp2 != std::string_view::npos)
            r.reason = std::string(trim(line.substr(sp2 + 1)));
        return len;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return len; // the blank line ending the block, or a folded line
    std::string_view name = trim(line.substr(0, colon));
    std::string_view value = trim(line.substr(colon + 1));
    r.headers.emplace_back(std::string(name), std::string(value));
    if (iequals(name, "set-cookie")) {
        parse_set_cookie(value, r.cookies);
    } else if (iequals(name, "content-length")) {
        std::int64_t v = -1;
        try {
            v = std::stoll(std::string(value));
        } catch (...) {
        }
        a->transfer->set_expected(v >= 0 ? v : -1);
        // A HEAD reply announces a body it does not send.
        if (v >= 0 && static_cast<std::uint64_t>(v) > a->transfer->plan().max_body_bytes &&
            a->transfer->plan().method != "HEAD") {
            a->too_large = true;
            return 0;
        }
    }
    return len;
}

CURLcode on_ssl_ctx(CURL*, void* ssl_ctx, void* user)
{
    static_cast<detail::CaCerts const*>(user)->add_to(ssl_ctx);
    return CURLE_OK;
}

void post_result(std::shared_ptr<Transfer> t, TransferResult r)
{
    auto result = std::make_shared<TransferResult>(std::move(r));
    post_to_main([t = std::move(t), result] {
        if (t->cancelled())
            return;
        if (auto cb = t->take_done_callback())
            cb(std::move(*result));
    });
}

class Network {
public:
    static Network& instance()
    {
        static Network n;
        return n;
    }

    ~Network()
    {
        shutdown();
        if (m_wake_fd >= 0)
            ::close(m_wake_fd);
        stop_for_exit();
    }

    std::shared_ptr<Transfer> start(TransferPlan plan, Transfer::DoneCallback on_done)
    {
        auto t = std::make_shared<Transfer>(std::move(plan), std::move(on_done));
        if (auto err = check_plan(t->plan()); !err.empty()) {
            TransferResult r;
            r.error = std::move(err);
            post_result(t, std::move(r));
            return t;
        }
        t->set_with_network(true);
        std::lock_guard lock(m_mutex);
        if (!m_thread.joinable()) {
            // The TLS library is set up here, not by libcurl on the network
            // thread: OpenSSL's first set-up racing the main thread's own use of
            // it crashed. Its clean-up at exit is registered with it; ours,
            // registered after, runs first and stops the network thread.
            std::call_once(m_exit_hook, [] {
                OPENSSL_init_ssl(OPENSSL_INIT_LOAD_CONFIG, nullptr);
                std::atexit([] { instance().stop_for_exit(); });
            });
            m_stop = false;
            m_thread = std::thread([this] {
                // Named for profilers and debuggers.
                ::pthread_setname_np(::pthread_self(), "reef-http");
                // libcurl is loaded and set up here, off the main thread,
                // once the first frame is shown: loading it and its TLS
                // stack took the CPU from that frame. The first request
                // waits that long (at most a quarter second).
                wait_for_first_frame(std::chrono::milliseconds(250));
                std::call_once(m_curl_ready,
                               [] { instance().m_curl_initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == 0; });
                {
                    std::lock_guard multi_lock(m_mutex);
                    m_multi = curl_multi_init();
                }
                run();
            });
        }
        // Transfers already waiting have woken the thread, which takes them
        // all at once.
        bool const wake = m_incoming.empty();
        // The trust setting in force now, not when the network thread gets to it.
        m_incoming.push_back({t, detail::current_extra_ca()});
        m_in_flight.fetch_add(1);
        if (wake)
            signal_wake();
        return t;
    }

    void wake()
    {
        std::lock_guard lock(m_mutex);
        signal_wake();
    }

    void shutdown()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_thread.joinable())
                return;
            m_stop = true;
            signal_wake();
        }
        m_thread.join();
        std::lock_guard lock(m_mutex);
        curl_multi_cleanup(m_multi);
        m_multi = nullptr;
        m_incoming.clear();
        drop_idle();
        m_pool_ca_known = false;
        m_pool_ca.reset();
        m_in_flight.store(0);
    }

    std::size_t in_flight() const { return m_in_flight.load(); }

    void stop_for_exit()
    {
        shutdown();
        if (m_curl_initialised.exchange(false))
            curl_global_cleanup();
    }

private:
    Network() { m_wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

    // An eventfd rather than curl's own wake-up (a socket pair in this curl):
    // a counter write costs the waking thread less than a socket send, and
    // the wake is what every request pays. Without one (the process is out of
    // descriptors) curl's own serves. Under m_mutex.
    void signal_wake()
    {
        std::uint64_t const one = 1;
        if (m_wake_fd >= 0) {
            [[maybe_unused]] auto n = ::write(m_wake_fd, &one, sizeof one);
        } else if (m_multi) {
            curl_multi_wakeup(m_multi);
        }
    }

    void run()
    {
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    break;
                // Swapped with the emptied batch of the last turn, so neither
                // side allocates once both have room.
                m_taken.swap(m_incoming);
            }
            for (auto& in : m_taken)
                add(std::move(in.transfer), std::move(in.ca));
            m_taken.clear();
            drop_cancelled();
            int running = 0;
            curl_multi_perform(m_multi, &running);
            collect_finished();
            // curl shortens the wait to its own next time-out; new transfers,
            // cancellations and the stop wake it.
            curl_waitfd wake{m_wake_fd, CURL_WAIT_POLLIN, 0};
            curl_multi_poll(m_multi, &wake, m_wake_fd >= 0 ? 1 : 0, idle_wait_ms, nullptr);
            if (wake.revents) {
                std::uint64_t n = 0;
                [[maybe_unused]] auto r = ::read(m_wake_fd, &n, sizeof n);
            }
        }
        for (auto& a : m_active)
            release(*a);
        m_active.clear();
    }

    static constexpr int idle_wait_ms = 60'000;
    // Idle easy handles kept for reuse: each keeps its TLS session cache, so
    // a new request skips the allocation, and a resumed handshake the full one.
    static constexpr std::size_t max_idle = 8;

    void leave(Transfer& t)
    {
        t.set_with_network(false);
        m_in_flight.fetch_sub(1);
    }

    CURL* take_easy()
    {
        if (m_idle.empty())
            return curl_easy_init();
        CURL* e = m_idle.back();
        m_idle.pop_back();
        return e;
    }

    // Takes the handle out of the multi and back into the pool. A handle of
    // another trust set is not kept: its TLS sessions were verified under it.
    void release(Active& a)
    {
        if (!a.easy)
            return;
        curl_multi_remove_handle(m_multi, a.easy);
        if (a.reusable && m_idle.size() < max_idle) {
            curl_easy_reset(a.easy);
            m_idle.push_back(a.easy);
        } else {
            curl_easy_cleanup(a.easy);
        }
        a.easy = nullptr;
    }

    void drop_idle()
    {
        for (CURL* e : m_idle)
            curl_easy_cleanup(e);
        m_idle.clear();
    }

    void add(std::shared_ptr<Transfer> t, std::shared_ptr<detail::CaCerts const> ca)
    {
        if (t->cancelled()) {
            leave(*t);
            return;
        }
        TransferPlan& plan = t->plan();
        if (plan.allow_local && detail::is_local_url(plan.url)) {
            TransferResult r = detail::read_local_url(plan.url, *t);
            if (r.error.empty())
                t->set_complete();
            deliver(std::move(t), std::move(r));
            return;
        }

        auto a = std::make_unique<Active>();
        a->transfer = std::move(t);
        a->ca = std::move(ca);
        // Pooled connections were verified under the trust set of their time;
        // a transfer under another set must not ride on them.
        bool isolate = false;
        if (!m_pool_ca_known || a->ca != m_pool_ca) {
            if (m_active.empty()) {
                if (m_pool_ca_known) {
                    drop_idle();
                    std::lock_guard lock(m_mutex);
                    curl_multi_cleanup(m_multi);
                    m_multi = curl_multi_init();
                }
                m_pool_ca = a->ca;
                m_pool_ca_known = true;
            } else {
                isolate = true;
            }
        }
        a->reusable = !isolate;
        if (!configure(*a, isolate)) {
            release(*a);
            TransferResult r;
            r.error = "cannot set up the request";
            deliver(std::move(a->transfer), std::move(r));
            return;
        }
        curl_multi_add_handle(m_multi, a->easy);
        m_active.push_back(std::move(a));
    }

    bool configure(Active& a, bool isolate)
    {
        TransferPlan const& plan = a.transfer->plan();
        // A pooled handle carries TLS sessions verified under the pool's trust
        // set; a transfer under another set starts from a new one.
        a.easy = a.reusable ? take_easy() : curl_easy_init();
        if (!a.easy)
            return false;
        CURL* e = a.easy;
        curl_easy_setopt(e, CURLOPT_URL, plan.url.c_str());
        curl_easy_setopt(e, CURLOPT_PRIVATE, &a);
        curl_easy_setopt(e, CURLOPT_ERRORBUFFER, a.errbuf);
        curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
        // The shared CA store cache would carry the extra certificates added
        // below into transfers that must not trust them.
        curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
        // Parsing the whole system bundle costs 30-50 ms per new connection;
        // the hashed directory of the same roots is looked up lazily, only
        // for the issuer a server actually presents.
        if (auto const& dir = system_ca_directory(); !dir.empty()) {
            curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(e, CURLOPT_CAPATH, dir.c_str());
        }
        if (a.ca) {
            curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &on_ssl_ctx);
            curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, const_cast<detail::CaCerts*>(a.ca.get()));
        }
        if (isolate) {
            curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
        }
        if (plan.timeout_seconds > 0) {
            long ms = std::max(1L, static_cast<long>(std::lround(plan.timeout_seconds * 1000.0)));
            curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, ms);
        }
        if (plan.stall_seconds > 0) {
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME,
                             std::max(1L, static_cast<long>(std::lround(plan.stall_seconds))));
        }
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &a);
        curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &on_header);
        curl_easy_setopt(e, CURLOPT_HEADERDATA, &a);
        // No progress callback: a cancel wakes the thread, which drops the
        // transfer before curl reads on.

        if (!plan.cookies.empty()) {
            std::string cookie;
            for (auto const& [name, value] : plan.cookies) {
                if (!cookie.empty())
                    cookie += "; ";
                cookie += name + "=" + value;
            }
            curl_easy_setopt(e, CURLOPT_COOKIE, cookie.c_str()); // curl copies the string
        }

        bool body = false;
        if (plan.method == "GET") {
            curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
        } else if (plan.method == "HEAD") {
            curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
        } else {
            if (plan.method != "POST")
                curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, plan.method.c_str());
            if (plan.method == "POST" || plan.has_body) {
                body = true;
                curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(plan.body.size()));
                curl_easy_setopt(e, CURLOPT_POSTFIELDS, plan.body.data());
            }
        }

        bool own_type = false;
        for (auto const& [name, value] : plan.headers) {
            own_type = own_type || iequals(name, "content-type");
            // "Name;" is curl's way of sending a header with an empty value.
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            a.headers = curl_slist_append(a.headers, line.c_str());
        }
        if (body) {
            if (!own_type && !plan.content_type.empty())
                a.headers = curl_slist_append(a.headers, ("Content-Type: " + plan.content_type).c_str());
            // Without this curl pauses up to a second for a "100 Continue".
            a.headers = curl_slist_append(a.headers, "Expect:");
        }
        if (a.headers)
            curl_easy_setopt(e, CURLOPT_HTTPHEADER, a.headers);
        return true;
    }

    void collect_finished()
    {
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            Active* a = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &a);
            CURLcode code = msg->data.result;
            TransferResult r;
            if (code == CURLE_OK) {
                r = std::move(a->result);
                curl_easy_getinfo(a->easy, CURLINFO_RESPONSE_CODE, &r.status);
                a->transfer->set_complete();
            } else if (a->too_large) {
                r.error = body_limit_error(a->transfer->plan().max_body_bytes);
            } else {
                r.error = a->errbuf[0] ? std::string(a->errbuf) : std::string(curl_easy_strerror(code));
                curl_easy_getinfo(a->easy, CURLINFO_RESPONSE_CODE, &r.partial_status);
                r.partial_body = std::move(a->result.body);
            }
            release(*a);
            auto t = a->transfer;
            erase(a);
            deliver(std::move(t), std::move(r));
        }
    }

    void drop_cancelled()
    {
        for (std::size_t i = 0; i < m_active.size();) {
            if (m_active[i]->transfer->cancelled()) {
                auto t = m_active[i]->transfer;
                release(*m_active[i]);
                m_active.erase(m_active.begin() + static_cast<std::ptrdiff_t>(i));
                leave(*t);
            } else {
                ++i;
            }
        }
    }

    void erase(Active* a)
    {
        auto it = std::find_if(m_active.begin(), m_active.end(), [a](auto const& p) { return p.get() == a; });
        if (it != m_active.end())
            m_active.erase(it);
    }

    // Leaves first, so that dropping the transfer after its callback does
    // not wake the thread for nothing.
    void deliver(std::shared_ptr<Transfer> t, TransferResult r)
    {
        leave(*t);
        if (!t->cancelled())
            post_result(std::move(t), std::move(r));
    }

    std::mutex m_mutex; // m_multi (for wake-ups and swaps), m_incoming, m_stop, m_thread
    std::thread m_thread;
    std::once_flag m_curl_ready;
    std::once_flag m_exit_hook;
    std::atomic<bool> m_curl_initialised{false};
    CURLM* m_multi = nullptr;
    bool m_stop = false;
    struct Incoming {
        std::shared_ptr<Transfer> transfer;
        std::shared_ptr<detail::CaCerts const> ca;
    };
    std::vector<Incoming> m_incoming;
    std::atomic<std::size_t> m_in_flight{0};
    int m_wake_fd = -1; // the thread's wake-up, any thread writes

    // Network thread only.
    std::vector<Incoming> m_taken;
    std::vector<std::unique_ptr<Active>> m_active;
    std::vector<CURL*> m_idle; // reset, under m_pool_ca
    std::shared_ptr<detail::CaCerts const> m_pool_ca;
    bool m_pool_ca_known = false;
};

} // namespace

std::string body_limit_error(std::uint64_t max_body_bytes)
{
    return "the reply is larger than the limit of " + std::to_string(max_body_bytes) + " bytes";
}

Transfer::Transfer(TransferPlan plan, DoneCallback on_done) : m_plan(std::move(plan)), m_on_done(std::move(on_done)) {}

float Transfer::progress() const
{
    if (m_complete.load(std::memory_order_relaxed))
        return 1.0f;
    std::int64_t expected = bytes_expected();
    if (expected <= 0)
        return 0.0f;
    double p = static_cast<double>(bytes_received()) / static_cast<double>(expected);
    return static_cast<float>(std::min(p, 1.0));
}

void Transfer::cancel()
{
    if (m_cancelled.exchange(true, std::memory_order_acq_rel))
        return;
    // A transfer that has left the network thread needs no wake-up to drop it.
    if (m_with_network.load(std::memory_order_acquire))
        Network::instance().wake();
}

std::shared_ptr<Transfer> start_transfer(TransferPlan plan, Transfer::DoneCallback on_done)
{
    return Network::instance().start(std::move(plan), std::move(on_done));
}

void shutdown_network() { Network::instance().shutdown(); }

std::size_t network_transfers_in_flight() { return Network::instance().in_flight(); }

} // namespace reef

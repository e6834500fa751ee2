// CPU per HTTP request on a reused loopback connection: the client's
// requests (HttpRequest through the network thread, the reply handed back
// through the main-thread queue) against a bare libcurl loop on one reused
// easy handle and against that loop on a worker woken per request (the
// hand-off floor), in the same run and against the same server, the three
// taking turns in rounds. The server is a child process, so the process CPU
// clock counts the client alone.
// Goal: ratio_to_hand_off <= 1.2 (printed as goal), for http and https.
#include <benchmark/benchmark.h>

#include "engine/base/main_queue.hpp"
#include "engine/net/http_request.hpp"
#include "engine/net/http_transfer.hpp"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A keep-alive HTTP/1.1 server answering every GET with a short body, one
// forked process per connection, over TLS when given a context. Ends with
// its parent.
constexpr std::string_view reply =
    "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 17\r\n\r\n{\"code\":0,\"ok\":1}";

void serve_connection(int c, SSL_CTX* tls)
{
    int one = 1;
    ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL* ssl = nullptr;
    if (tls) {
        ssl = SSL_new(tls);
        SSL_set_fd(ssl, c);
        if (SSL_accept(ssl) != 1)
            return;
    }
    std::string pending;
    char buf[16384];
    for (;;) {
        int n = ssl ? SSL_read(ssl, buf, sizeof buf) : static_cast<int>(::read(c, buf, sizeof buf));
        if (n <= 0)
            return;
        pending.append(buf, static_cast<std::size_t>(n));
        for (auto end = pending.find("\r\n\r\n"); end != std::string::npos; end = pending.find("\r\n\r\n")) {
            pending.erase(0, end + 4);
            int w = ssl ? SSL_write(ssl, reply.data(), static_cast<int>(reply.size()))
                        : static_cast<int>(::write(c, reply.data(), reply.size()));
            if (w <= 0)
                return;
        }
    }
}

[[noreturn]] void serve(int listener, SSL_CTX* tls)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::signal(SIGCHLD, SIG_IGN);
    for (;;) {
        int c = ::accept(listener, nullptr, nullptr);
        if (c < 0)
            continue;
        if (::fork() == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            serve_connection(c, tls);
            ::_exit(0);
        }
        ::close(c);
    }
}

// A throwaway CA and a certificate for 127.0.0.1 signed by it, made with the
// openssl command.
bool make_certificates(std::filesystem::path const& dir)
{
    std::string const d = dir.string();
    std::string const ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    std::string const quiet = " >/dev/null 2>&1";
    std::ofstream(dir / "ext.cnf") << "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n";
    return std::system(("cd " + d + " && openssl req -x509" + ec +
                        " -keyout ca.key -out ca.pem -days 2"
                        " -subj /CN=bench-ca -addext basicConstraints=critical,CA:TRUE"
                        " -addext keyUsage=critical,keyCertSign,cRLSign" +
                        quiet)
                           .c_str()) == 0 &&
           std::system(("cd " + d + " && openssl req" + ec +
                        " -keyout server.key -out server.csr"
                        " -subj /CN=127.0.0.1" +
                        quiet)
                           .c_str()) == 0 &&
           std::system(("cd " + d +
                        " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key"
                        " -set_serial 1 -days 2 -out server.pem -extfile ext.cnf" +
                        quiet)
                           .c_str()) == 0;
}

struct Server {
    int port = 0;
    pid_t child = -1;
    std::filesystem::path dir;
    explicit Server(bool tls)
    {
        SSL_CTX* ctx = nullptr;
        if (tls) {
            std::string templ = (std::filesystem::temp_directory_path() / "reef-http-bench-XXXXXX").string();
            if (!::mkdtemp(templ.data()))
                return;
            dir = templ;
            if (!make_certificates(dir))
                return;
            ctx = SSL_CTX_new(TLS_server_method());
            if (SSL_CTX_use_certificate_file(ctx, (dir / "server.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
                SSL_CTX_use_PrivateKey_file(ctx, (dir / "server.key").c_str(), SSL_FILETYPE_PEM) != 1)
                return;
        }
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        child = ::fork();
        if (child == 0)
            serve(fd, ctx);
        port = ntohs(addr.sin_port);
        ::close(fd);
        SSL_CTX_free(ctx);
    }
    ~Server()
    {
        reef::shutdown_network();
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
    std::string url() const
    {
        return (dir.empty() ? "http" : "https") + std::string("://127.0.0.1:") + std::to_string(port) + "/api/ping";
    }
    std::string ca() const { return (dir / "ca.pem").string(); }
};

Server& server(bool tls)
{
    static Server plain(false);
    static Server secure(true);
    return tls ? secure : plain;
}

double cpu_seconds(clockid_t clock)
{
    timespec ts{};
    ::clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// One request the way the client's HTTP access makes it (an HttpRequest,
// sent, awaited, dropped), through the network thread. The main thread waits
// by sleeping in short steps (a frame loop would sleep longer); that wait is
// measured on the main thread's own clock and taken out of the figure.
long one_transfer(std::string const& url, double& wait_cpu)
{
    auto request = reef::HttpRequest::create("GET", url);
    request->send();
    while (!request->done()) {
        double const w0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        while (reef::main_queue_size() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        wait_cpu += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - w0;
        reef::run_main_queue();
    }
    return request->status();
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user)
{
    static_cast<std::string*>(user)->append(data, size * n);
    return size * n;
}

CURL* bare_handle(Server const& peer, std::string& body)
{
    CURL* e = curl_easy_init();
    if (!peer.dir.empty())
        curl_easy_setopt(e, CURLOPT_CAINFO, peer.ca().c_str());
    curl_easy_setopt(e, CURLOPT_URL, peer.url().c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);
    return e;
}

// The floor of any design that does its network work on another thread: the
// bare loop on a worker woken through an eventfd for each request (the
// cheapest wake-up found here), its answer awaited the way one_transfer
// awaits the main-thread queue.
class HandOff {
public:
    explicit HandOff(Server const& peer) : m_wake(::eventfd(0, EFD_CLOEXEC))
    {
        m_worker = std::thread([this, &peer] {
            // Named so that a profile tells it from the client's own thread.
            ::pthread_setname_np(::pthread_self(), "bench-hand-off");
            std::string body;
            CURL* e = bare_handle(peer, body);
            for (;;) {
                pollfd p{m_wake, POLLIN, 0};
                ::poll(&p, 1, -1);
                std::uint64_t n = 0;
                if (::read(m_wake, &n, sizeof n) != sizeof n || m_stop.load(std::memory_order_acquire))
                    break;
                body.clear();
                m_ok.store(curl_easy_perform(e) == CURLE_OK, std::memory_order_relaxed);
                m_done.fetch_add(1, std::memory_order_release);
            }
            curl_easy_cleanup(e);
        });
    }
    ~HandOff()
    {
        m_stop.store(true, std::memory_order_release);
        signal();
        m_worker.join();
        ::close(m_wake);
    }
    bool request(double& wait_cpu)
    {
        auto const before = m_done.load(std::memory_order_acquire);
        if (!signal())
            return false;
        double const w0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
        while (m_done.load(std::memory_order_acquire) == before)
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        wait_cpu += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - w0;
        return m_ok.load(std::memory_order_relaxed);
    }

private:
    bool signal()
    {
        std::uint64_t const one = 1;
        return ::write(m_wake, &one, sizeof one) == sizeof one;
    }

    int m_wake;
    std::atomic<bool> m_stop{false};
    std::atomic<unsigned> m_done{0};
    std::atomic<bool> m_ok{false};
    std::thread m_worker;
};

// requests per timed round of each side
constexpr int round_size = 200;

void BM_HttpRequestCpu(benchmark::State& state)
{
    bool const tls = state.range(0) == 1;
    Server const& peer = server(tls);
    if (peer.port == 0) {
        state.SkipWithError("the server did not start");
        return;
    }
    auto const url = peer.url();
    if (tls)
        reef::set_extra_ca_file(peer.ca());
    std::string body;
    CURL* bare = bare_handle(peer, body);
    HandOff hand_off(peer);
    // Every side opens its connection before the first timed round.
    double wait = 0;
    curl_easy_perform(bare);
    one_transfer(url, wait);
    hand_off.request(wait);

    enum Side { ours, limit, floor, sides };
    double cpu[sides] = {};
    double main_thread = 0;
    int first = 0;
    for (auto _ : state) {
        for (int k = 0; k < sides; ++k) {
            auto const side = static_cast<Side>((first + k) % sides);
            wait = 0;
            double const c0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
            double const m0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
            bool ok = true;
            for (int i = 0; i < round_size; ++i) {
                if (side == ours) {
                    ok = one_transfer(url, wait) == 200 && ok;
                } else if (side == limit) {
                    body.clear();
                    ok = curl_easy_perform(bare) == CURLE_OK && ok;
                } else {
                    ok = hand_off.request(wait) && ok;
                }
            }
            if (!ok)
                state.SkipWithError("a request failed");
            cpu[side] += cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - c0 - wait;
            if (side == ours)
                main_thread += cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - m0 - wait;
        }
        first = (first + 1) % sides;
    }
    curl_easy_cleanup(bare);
    reef::set_extra_ca_file({});
    double const n = static_cast<double>(state.iterations()) * round_size / 1e6;
    state.counters["cpu_us"] = cpu[ours] / n;
    state.counters["main_thread_us"] = main_thread / n;
    state.counters["limit_cpu_us"] = cpu[limit] / n;
    state.counters["ratio"] = cpu[limit] > 0 ? cpu[ours] / cpu[limit] : 0;
    state.counters["hand_off_cpu_us"] = cpu[floor] / n;
    state.counters["ratio_to_hand_off"] = cpu[floor] > 0 ? cpu[ours] / cpu[floor] : 0;
    state.counters["goal"] = 1.2;
}
// 0: http, 1: https
BENCHMARK(BM_HttpRequestCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();

#pragma once
// The network thread behind the download object and the HTTP client.
//
// One curl multi handle, driven by one background thread (started by the
// first transfer), carries every transfer at once; the main thread only hands
// over a TransferPlan and never blocks. The finished TransferResult comes back
// through the main-thread queue: the done callback runs there, so whatever it
// sets becomes visible on the main thread only when the queue runs. Progress
// counters are atomics, readable from any thread while the transfer runs.
//
// Ownership: the caller holds the shared_ptr<Transfer>; the network thread
// holds another until the transfer leaves it. cancel() (the owning objects
// call it when they are dropped) removes the transfer at the thread's next
// wake-up, and no done callback runs after it. The thread is woken only by
// news: a first waiting transfer, a cancel of one it still carries, the stop.
//
// HTTPS always verifies the peer and its host name against the system store
// plus the certificates of set_extra_ca_file(); there is no way to turn that
// off. Only http and https are spoken (redirects included); file:// and
// jar:file:// are read from disk when a request allows local reads.
#include "engine/base/dict.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace reef {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// What a reply body read into memory may hold unless the request says more.
inline constexpr std::uint64_t default_max_body_bytes = 16u << 20;

struct TransferPlan {
    std::string method = "GET"; // an upper-case HTTP token
    std::string url;
    Dict headers;
    Dict cookies; // sent as one Cookie header, in order
    bool has_body = false;
    std::string body;
    std::string content_type;   // of the body; a Content-Type header wins
    double timeout_seconds = 0; // the whole transfer; 0 = no limit
    double stall_seconds = 0;   // no byte received for this long ends it; 0 = no limit
    bool allow_local = false;   // file:// and jar:file://
    // A body past this ends the transfer with an error as soon as it is
    // announced or received (redirect bodies included).
    std::uint64_t max_body_bytes = default_max_body_bytes;
};

// The error of a transfer whose body passed plan.max_body_bytes.
std::string body_limit_error(std::uint64_t max_body_bytes);

struct TransferResult {
    // Non-empty when no reply arrived (refused, time-out, TLS, bad request);
    // everything below is empty then.
    std::string error;
    long status = 0;
    std::string reason; // of the status line, e.g. "Not Found"
    HeaderList headers; // of the final response, in order
    Dict cookies;       // Set-Cookie of every response in the redirect chain
    std::vector<std::uint8_t> body;
    // With an error after a reply had begun (a stall, a broken connection):
    // its status and the body received until then, so a download can resume.
    long partial_status = 0;
    std::vector<std::uint8_t> partial_body;
};

class Transfer {
public:
    using DoneCallback = std::function<void(TransferResult)>;

    // 0..1: received / expected while the size is known, 1 once a reply has
    // been read completely; a failed transfer stays where it stopped.
    float progress() const;
    std::uint64_t bytes_received() const { return m_received.load(std::memory_order_relaxed); }
    // -1 while unknown.
    std::int64_t bytes_expected() const { return m_expected.load(std::memory_order_relaxed); }

    void cancel();
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // Internal to the network thread.
    struct Private;
    Transfer(TransferPlan plan, DoneCallback on_done);
    TransferPlan& plan() { return m_plan; }
    void set_received(std::uint64_t n) { m_received.store(n, std::memory_order_relaxed); }
    void set_expected(std::int64_t n) { m_expected.store(n, std::memory_order_relaxed); }
    void set_complete() { m_complete.store(true, std::memory_order_relaxed); }
    void set_with_network(bool on) { m_with_network.store(on, std::memory_order_release); }
    DoneCallback take_done_callback() { return std::move(m_on_done); }

private:
    TransferPlan m_plan;
    DoneCallback m_on_done;
    std::atomic<std::uint64_t> m_received{0};
    std::atomic<std::int64_t> m_expected{-1};
    std::atomic<bool> m_complete{false};
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_with_network{false}; // handed over and not yet left
};

// Starts at once; on_done runs once on the main thread unless cancelled.
// A request that cannot be sent (bad method, a line break in a header) ends
// with an error, also through the main-thread queue.
std::shared_ptr<Transfer> start_transfer(TransferPlan plan, Transfer::DoneCallback on_done);

// Extra CA certificates (PEM) trusted besides the system store, for every
// transfer started afterwards. An empty path removes them. Returns false (and
// writes an error line to the engine log) when the file holds no certificate;
// the previous setting is then removed as well.
bool set_extra_ca_file(std::filesystem::path const& path);
std::filesystem::path extra_ca_file();

// Stops the network thread and joins it (tests, quit). Transfers still running
// are dropped without a done callback. A later transfer starts the thread anew.
void shutdown_network();

// Transfers the network thread is carrying or about to take (tests).
std::size_t network_transfers_in_flight();

} // namespace reef

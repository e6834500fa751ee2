#pragma once
// The relay route of fun::f_http: a request travels as one text frame
// "url~method~post_data~cookies~headers" over a short-lived TCP connection to
// the relay, which answers one frame "cookies~body".
//
// Threads: the routine (fun::f_http_udp) runs on the main thread, one worker
// thread per request connects and sends, and the read completion on the
// engine's socket thread stores the reply. They meet only in RelaySlots,
// every access to which holds Mutex_rdata. The slot table is shared-owned:
// a worker or a late reply may outlive the fun component that opened its
// slot, and then finds the slot gone instead of freed memory.
//
// Time: the 100-second limit and the 0.1-second poll read fun::relay_clock,
// which tests replace to run the time-outs in milliseconds.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/link.hpp"
#include "engine/base/dict.hpp"

class ZZclient;

// Slot number -> reply text; "" while the reply is awaited.
struct RelaySlots {
    std::map<int, std::string> rdata;
    int rdata_i = 0;
    // The connection of each slot once its worker has connected, so that
    // closing the slot also closes a connection nobody waits on any more.
    std::map<int, std::weak_ptr<ZZclient>> clients;
    std::timed_mutex Mutex_rdata;
    // Set on the main thread before the first request.
    std::chrono::milliseconds lock_wait{50000};
};

namespace relay_detail {

inline constexpr double limit_seconds = 100;
inline constexpr double poll_seconds = 0.1;
// Slot texts that end the wait at once and, holding no "~", give "data" = "".
inline constexpr std::string_view connect_error = "connect error";
inline constexpr std::string_view closed_without_frame = "closed";

// Seconds since an arbitrary start, on the steady clock.
double steady_seconds();

// av::udp_port + 100; a text that is absent or not an integer counts as -1.
int relay_port(std::optional<std::string_view> udp_port);

std::string request_text(std::string_view url, std::string_view method, std::string_view post_data,
                         reef::Dict const& cookie, reef::Dict const& head);

// The request text as the transport logs it: everything after its third "~"
// masked. A "~" inside the url shifts the fields, never uncovering cookies or
// headers, which always follow at least three.
std::string logged_form(std::string_view request_text);

// The reply dictionary of a relay reply text ("" when none came); cookies of
// a well-formed cookie part go into link first. Main thread (link).
reef::Dict reply_dictionary(std::string const& reply_text, bool is_return_dic, Link& link);

// Each under Mutex_rdata, waiting at most slots.lock_wait; nothing when the
// lock was not taken.
std::optional<int> open_slot(RelaySlots& slots);
// true while the slot exists and holds "".
std::optional<bool> awaits(RelaySlots& slots, int slot);
// The slot's text, removing the slot; "" without one. A connection still
// open for the slot (a silent relay) is closed.
std::optional<std::string> close_slot(RelaySlots& slots, int slot);
// Worker thread, once connected: ties the connection to its slot, or closes
// it at once when the slot is already gone (the routine gave up).
void attach_client(RelaySlots& slots, int slot, std::shared_ptr<ZZclient> const& client);
// Stores text into the slot if it still exists; an error line when the lock
// was not taken (any thread).
void fill_slot(RelaySlots& slots, int slot, std::string text);

// Worker threads of relay requests that have not returned yet.
int workers_running();

} // namespace relay_detail

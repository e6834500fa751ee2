#pragma once
// av: the client's global state, one static record read and written directly
// by every subsystem, alive for the whole process. Fields keep their
// declaration order and initial values; the ones no code of this build reads
// are kept for the game code that runs after the start-up gate.
//
// Threads: fields are main-thread state, except
//  - link_id and exe_id, taken by atomic fetch-and-increment on any thread,
//    and scenes_is_run, cleared by a connection's stop on any thread;
//  - system_log, appended only through f_system_add_log (any thread);
//  - tmessage and tmessage_id, changed only through f_send_message (any
//    thread) and f_run_posted_messages (main thread).
// Those two operations serialise against each other with locks of their own.
// Do not touch av from static initialisers of other files: its dynamic
// initial values (strings, tables, the start time) may not be set yet.
#include <any>
#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/callbacks.hpp"
#include "core/link.hpp"
#include "core/table_records.hpp"
#include "engine/base/dict.hpp"
#include "engine/scene/component.hpp"
#include "util/date_time.hpp"

class OneClient;
class fun;

namespace av {

// The current game session; null once its last owner lets go of it, even
// where no code cleared it.
inline reef::WeakRef<OneClient> test;
inline Link link;
inline bool is_udp = false;
// Set by every fun component when it is created; null before the first and
// once that component is gone.
inline reef::WeakRef<::fun> fun;
inline bool is_boss = false;
inline reef::DateTime dh_start_time{};
inline std::optional<std::vector<Tdh>> list_dh;
inline int u_mode = 0;
inline int pack_up_id = 0;
inline std::string t7get_diamond;
inline std::string scenes_i = "1";
inline std::string desk_i = "1";
inline int th = 0;
inline std::array<bool, 5> is_jqr{};
inline int pt = 0;
inline int cb = 0;
inline float bs = 0;
inline std::string my_image = "0";
inline int net_speek = 0;
inline bool money_is_update = false;
inline bool is_show_wzc = false;
inline reef::Dict pay_info;
inline std::optional<std::string> 支付金额;
inline std::string path;
inline std::string ini_file;
// Cleared by the transport's Stop, which may run on a socket thread.
inline std::atomic<bool> scenes_is_run{false};
inline std::atomic<int> link_id{0};
inline std::string server_ip;
inline int server_port = 3000;
inline int not_link_to_die = 0;
inline bool is_timeout_to_room = false;
inline std::string url_base;
inline std::string url;
inline std::string udp_ip;
inline std::string udp_port;
inline std::string mac;
inline int top_order_i = 1000;
inline std::atomic<int> exe_id{0};
inline std::map<int, std::any> exe_act_dic;
inline std::map<int, d_callback> dic_callback;
inline bool is_write_debug_file = false;
inline std::deque<std::string> system_log;
inline reef::DateTime my_system_time = reef::now_local();
inline int jqr_id = 0;
inline std::optional<reef::Dict> user;
inline std::optional<std::vector<reef::Dict>> cb_set;
inline int show_ewm = 0;
inline int tc = 0;
inline double money = 0;
inline double dec_money = 0;
inline double add_money = 0;
inline double diamond = 0;
inline double dec_diamond = 0;
inline double add_diamond = 0;
inline std::array<double, 5> other_money{};
inline std::array<double, 5> other_diamond{};
inline bool is_reload = false;
inline std::string fh_realname;
inline float fh_money = 0;
inline int fh_uid = 0;
inline int is_get_first_diamond_day = 0;
inline int tmessage_id = 0;
inline std::map<int, Thread_message> tmessage;
inline std::optional<std::map<int, std::string>> prefab;
inline std::optional<std::map<int, std::string>> one_time;
inline std::optional<std::map<int, std::string>> yname;

// The log keeps this many lines in memory and writes one fewer to the file.
inline constexpr std::size_t system_log_capacity = 1000;
inline constexpr std::size_t system_log_file_lines = 999;

// Appends one line to the client log and rewrites "system_log.txt" in path
// (newest first, CR LF). Does nothing while is_write_debug_file is false.
// Any thread; never throws.
void f_system_add_log(std::string const& log);

// A copy of system_log taken under the log's lock, for readers on threads
// that may run beside an append.
std::vector<std::string> system_log_lines();

// Posts fb with act into tmessage under the next tmessage_id. Any thread.
void f_send_message(d_callback fb, reef::Dict act);

// Main thread, once per frame: runs the entries posted so far in key order
// and removes them. Entries posted while they run wait for the next call.
// Returns how many ran.
std::size_t f_run_posted_messages();

} // namespace av

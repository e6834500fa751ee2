#pragma once
// fun: the component through which the client talks to its web back end.
// Its first creation in a process completes the global state (data directory,
// settings-file path, device id, back-end base URL, log and relay switches);
// every creation makes it av::fun. Requests are step routines on the main
// thread; each ends in exactly one call of its callback (when given) with the
// reply dictionary. The HTTP client does the network work off the main
// thread. The relay route (net/relay_route.hpp) shares the slots rdata /
// rdata_i with its worker threads, guarded by Mutex_rdata.
#include "core/av.hpp"
#include "engine/scene/engine.hpp"
#include "net/relay_route.hpp"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class login;

class fun : public reef::Component {
public:
    login* log = nullptr;
    reef::SceneObject* canvas = nullptr;
    // Relay workers and late replies hold the table, not the component.
    std::shared_ptr<RelaySlots> relay_slots = std::make_shared<RelaySlots>();
    std::map<int, std::string>& rdata = relay_slots->rdata;
    int& rdata_i = relay_slots->rdata_i;
    std::timed_mutex& Mutex_rdata = relay_slots->Mutex_rdata;
    // Seconds on a steady clock, read by the relay route's limit and poll.
    std::function<double()> relay_clock = relay_detail::steady_seconds;
    // The back end's base URL, a setting of the build: the host sets it before
    // the first scene, and the first creation copies it into av::url_base.
    static inline std::string backend_url;
    // The relay switch as the first creation sets it: off, unless the build's
    // setting turns it on (set like backend_url).
    static inline bool relay_at_start = false;

    fun();
    void on_created() override;
    // A destroyed component stops being av::fun.
    void on_destroyed() override;

    // Chooses the route at its first step, starts it on this component, ends.
    reef::Routine f_http(bool is_return_dic, Link& link, std::string url, d_callback f_callback, std::string method,
                         std::string post_data);
    reef::Routine f_http_tcp(bool is_return_dic, Link& link, std::string url, d_callback f_callback, std::string method,
                             std::string post_data);
    // The relay route; ends in the callback after the reply, a failed
    // connection, or 100 seconds.
    reef::Routine f_http_udp(bool is_return_dic, Link& link, std::string url, d_callback f_callback, std::string method,
                             std::string post_data);
    // A relay worker's body: connects, sends send_data, and lets the reply
    // fill slot ri. The routine hands over the slot table and the relay
    // address, so the worker reads neither the component nor av.
    static void f_udp_to_qserver(std::string send_data, int ri, std::shared_ptr<RelaySlots> slots, std::string udp_ip,
                                 std::string udp_port);
    reef::Routine f_up_image(Link& link, std::string path, d_callback f_callback);

    void f_reload_room(reef::Dict d);
    void f_goto_scenes(std::string const& name);
    void f_close_panel_info(reef::SceneObject* panel_info);
    void 延迟启动();
};

namespace fun_detail {

// "post" in any letter case is POST; everything else is GET.
bool is_post(std::string const& method);

// Form fields of post_data: pieces between "&" that hold exactly one "=".
std::vector<std::pair<std::string, std::string>> split_post_data(std::string const& post_data);

// Turns a reply into the reply dictionary; reply cookies go into link.
struct Reply {
    bool arrived = false;
    reef::Dict cookies;
    std::string body;
};
reef::Dict reply_dictionary(Reply const& reply, bool is_return_dic, Link* link);

} // namespace fun_detail

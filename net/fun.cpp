#include "net/fun.hpp"

#include "core/pf_files.hpp"

#include "engine/platform/device.hpp"
#include "engine/net/download.hpp"
#include "engine/net/form.hpp"
#include "engine/net/http_request.hpp"
#include "engine/base/log.hpp"
#include "net/json_frame.hpp"

#include <algorithm>
#include <cctype>

namespace fun_detail {

// Ignores case, and f_http_tcp sends whatever is not POST, an empty method included, as GET. The
// character is taken as unsigned because toupper is undefined for negative values.
bool is_post(std::string const& method)
{
    std::string up = method;
    std::transform(up.begin(), up.end(), up.begin(), [](unsigned char c) { return std::toupper(c); });
    return up == "POST";
}

// Keeps only pieces with exactly one equals sign and decodes nothing: "a=1&b&c=2=3&d=" gives a
// with 1 and d with an empty value.
std::vector<std::pair<std::string, std::string>> split_post_data(std::string const& post_data)
{
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    // start may equal the size, after a trailing ampersand or for an empty text. The piece is then
    // empty and is dropped.
    while (start <= post_data.size()) {
        auto amp = post_data.find('&', start);
        std::string piece = post_data.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        auto eq = piece.find('=');
        if (eq != std::string::npos && piece.find('=', eq + 1) == std::string::npos)
            out.emplace_back(piece.substr(0, eq), piece.substr(eq + 1));
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
    return out;
}

// The outcome is read from the entries: no reply gives only ret, a body that does not parse gives
// data and ret, and a parsed body replaces the whole dictionary, so data is then present only if
// the reply itself has it.
reef::Dict reply_dictionary(Reply const& reply, bool is_return_dic, Link* link)
{
    reef::Dict d;
    bool ok = [&] {
        if (!reply.arrived)
            return false;
        // Done before parsing, so cookies are kept even when the body turns out not to be JSON.
        if (link)
            for (auto const& [name, value] : reply.cookies)
                link->cookie.set(name, value);
        d.set("data", reply.body);
        if (!is_return_dic)
            return true;
        std::string text;
        // JSON does not allow raw line breaks inside strings, so they are taken out before
        // parsing, wherever they stand.
        text.reserve(reply.body.size());
        for (char c : reply.body)
            if (c != '\r' && c != '\n')
                text += c;
        reef::Dict parsed;
        std::string error;
        if (!reef::try_parse_json_frame(text, parsed, error))
            return false;
        d = std::move(parsed);
        return true;
    }();
    if (!ok)
        d.set("ret", "data json error");
    return d;
}

// Queries may carry session values; logs get the address only.
std::string without_query(std::string const& url) { return url.substr(0, url.find('?')); }

} // namespace fun_detail

fun::fun()
{
    add_operation("延迟启动", &fun::延迟启动);
    add_operation("f_goto_scenes", &fun::f_goto_scenes);
}

void fun::on_created()
{
    if (av::url_base.empty()) {
        av::path = reef::persistent_data_path();
        while (av::path.size() > 1 && av::path.back() == '/')
            av::path.pop_back();
        av::ini_file = av::path + "/login_set.ini";
        reef::log_info(av::path);
        pf::remove_stale_temporaries(av::path);
        av::mac = reef::device().unique_identifier;
        av::is_write_debug_file = false;
        av::is_udp = relay_at_start;
        av::url_base = backend_url;
    }
    if (log)
        invoke("延迟启动", 2);
    av::fun = this;
}

void fun::on_destroyed()
{
    if (av::fun.get() == this)
        av::fun = nullptr;
}

// Finishes as soon as the transport routine is started, so waiting for it does not wait for the
// reply: only the callback tells that. UDP needs both the flag and an address. The link is passed
// by reference and must outlive the request.
reef::Routine fun::f_http(bool is_return_dic, Link& link, std::string url, d_callback f_callback, std::string method,
                          std::string post_data)
{
    if (av::is_udp && !av::udp_ip.empty())
        start_routine(f_http_udp(is_return_dic, link, std::move(url), std::move(f_callback), std::move(method),
                                 std::move(post_data)));
    else
        start_routine(f_http_tcp(is_return_dic, link, std::move(url), std::move(f_callback), std::move(method),
                                 std::move(post_data)));
    co_return;
}

// Strings and callback are taken by value because the routine goes on after its caller has
// returned. The link is used again when the reply arrives.
reef::Routine fun::f_http_tcp(bool is_return_dic, Link& link, std::string url, d_callback f_callback,
                              std::string method, std::string post_data)
{
    // Held by this routine: a routine that dies early cancels its request.
    auto request = reef::HttpRequest::create(fun_detail::is_post(method) ? "POST" : "GET", std::move(url));
    request->set_timeout(10);
    for (auto const& [name, value] : link.cookie)
        request->set_cookie(name, value);
    for (auto const& [name, value] : link.head)
        request->set_header(name, value);
    reef::Form form;
    for (auto& [k, v] : fun_detail::split_post_data(post_data))
        form.add_field(std::move(k), std::move(v));
    request->set_form(form);
    request->send();
    co_await request;
    fun_detail::Reply reply{!request->has_error(), request->reply_cookies(), request->text()};
    // Built the same way for an error status, so the callback receives that reply's content too.
    auto d = fun_detail::reply_dictionary(reply, is_return_dic, &link);
    // The dictionary only says "data json error": the log says why.
    std::string const what = request->method() + " " + fun_detail::without_query(request->url());
    if (request->has_error())
        reef::log_error("fun: " + what + ": no reply (" + request->error() + ")");
    else if (request->status() >= 400)
        reef::log_error("fun: " + what + ": HTTP status " + std::to_string(request->status()));
    else if (is_return_dic && d.value_or_empty("ret") == "data json error")
        reef::log_error("fun: " + what + ": the reply is not one JSON object (" +
                        std::to_string(request->text().size()) + " bytes: \"" + request->text().substr(0, 60) +
                        (request->text().size() > 60 ? "…" : "") + "\")");
    // Last, because the dictionary is moved away and the log lines above still read it.
    if (f_callback)
        f_callback(std::move(d));
}

// Without a PHPSESSID cookie in the link the routine ends early, with neither an upload nor a
// callback. Without a user the uid field is sent empty.
reef::Routine fun::f_up_image(Link& link, std::string path, d_callback f_callback)
{
    reef::Form form;
    std::string uid;
    if (av::user)
        uid = av::user->value_or_empty("id");
    form.add_field("uid", uid);
    auto session = link.cookie.get("PHPSESSID");
    if (!session)
        co_return;
    form.add_field("session", *session);
    std::string ext;
    // The extension goes without its dot: "photo.png" gives "png".
    if (auto dot = path.rfind('.'); dot != std::string::npos)
        ext = path.substr(dot + 1);
    form.add_field("fn_ext", ext);

    // The file is read through the same download class as a web address, so the routine waits
    // without blocking the frame.
    auto file = reef::Download::get("file://" + path);
    co_await file;
    form.add_binary("post", file->bytes());

    auto upload = reef::Download::post(av::url + "/admin/apiclient/up_image", form);
    co_await upload;
    // An error status is a reply like any other; only no reply at all fails.
    fun_detail::Reply reply{upload->status() != 0, {}, upload->text()};
    // No link is passed, so an upload leaves the session's cookies unchanged.
    auto d = fun_detail::reply_dictionary(reply, true, nullptr);
    if (f_callback)
        f_callback(std::move(d));
}

// The dictionary is ignored; the parameter has the type that request callbacks are given.
void fun::f_reload_room(reef::Dict) { engine().load_scene("Scene01_JieMian"); }

void fun::f_goto_scenes(std::string const& name) { engine().load_scene(name); }

// A null or inactive panel is left alone, so one that is already hidden gets no second f_close.
void fun::f_close_panel_info(reef::SceneObject* panel_info)
{
    if (panel_info && panel_info->active_in_hierarchy())
        panel_info->send_message("f_close");
}

void fun::延迟启动() {}

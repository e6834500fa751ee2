/*
 * Sends two GETs to the statistics server at HOST: a report of this device when a component
 * starts, and a fetch that reads the collected records back for a caller. Both run as routines
 * that set a time limit, send, suspend on the request and then sort the outcome through
 * failure_of. A fetch keeps its callback in the routine's frame, so the answer comes either from
 * the routine's body or from the frame's destruction. The static instance links the two: on_start
 * sets it, and fetches are started on it.
 */
#include "startup/support_phone_stat.hpp"

#include "engine/base/log.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/net/form.hpp"
#include "engine/net/http_request.hpp"

#include <nlohmann/json.hpp>

#include <limits>
#include <random>
#include <utility>

namespace support_phone_stat_detail {

// std::exchange leaves the source empty for certain, while a moved-from std::function is in an
// unspecified state. The temporary built in GetSupportedStat is moved into the routine's frame,
// and its destructor must then find nothing to post.
OnceResponse::OnceResponse(OnceResponse&& other) noexcept : m_f(std::exchange(other.m_f, nullptr)) {}

OnceResponse::~OnceResponse()
{
    // Posting instead of calling keeps the caller's code out of the frame's teardown. After a
    // normal answer m_f is already empty, so nothing is posted.
    if (m_f)
        reef::post_to_main([f = std::move(m_f)] { f(std::nullopt); });
}

void OnceResponse::operator()(std::optional<StatRsp> rsp)
{
    // m_f is emptied before the call, so a second call, or a destructor run from inside the
    // callback, finds nothing left to answer.
    if (auto f = std::exchange(m_f, nullptr))
        f(std::move(rsp));
}

std::string report_url(std::string const& host, reef::DeviceProfile const& device, std::int32_t rand)
{
    return host + "/index.php/PatchRecord/login?phone_id=" + reef::url_escape_data(device.unique_identifier) +
           "&phone_type=" + reef::url_escape_data(device.model) +
           "&android_version=" + reef::url_escape_data(device.os) +
           "&enter_scene=0&app_version=1&rand=" + std::to_string(rand);
}

std::int32_t draw_rand()
{
    // Seeded once, at the first call; the shared generator has no lock, so calls must stay on one
    // thread.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<std::int32_t> range(std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max() - 1);
    return range(generator);
}

namespace {

bool read_int32(nlohmann::json const& object, char const* name, std::int32_t& out, std::string& why)
{
    auto it = object.find(name);
    if (it == object.end())
        return true;
    if (!it->is_number_integer()) {
        why = std::string("\"") + name + "\" is not an integer";
        return false;
    }
    // The parser stores non-negative integers as unsigned, and they are compared as such:
    // 18446744073709551615 read as a signed 64-bit value would become -1 and pass. 2147483647
    // fits, 2147483648 does not.
    bool fits = it->is_number_unsigned()
                    ? it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                    : it->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                          it->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
    if (!fits) {
        why = std::string("\"") + name + "\" does not fit 32 bits";
        return false;
    }
    out = static_cast<std::int32_t>(it->get<std::int64_t>());
    return true;
}

bool read_string(nlohmann::json const& object, char const* name, std::string& out, std::string& why)
{
    auto it = object.find(name);
    if (it == object.end())
        return true;
    if (!it->is_string()) {
        why = std::string("\"") + name + "\" is not a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

} // namespace

std::optional<StatRsp> read_stat_rsp(std::string const& body, std::string& why)
{
    // With exceptions turned off, malformed or empty text gives a discarded value instead of a
    // throw, so the caller gets a reason to log.
    auto json = nlohmann::json::parse(body, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    StatRsp rsp;
    if (!read_int32(json, "code", rsp.code, why))
        return std::nullopt;
    if (auto data = json.find("data"); data != json.end()) {
        if (!data->is_array()) {
            why = "\"data\" is not an array";
            return std::nullopt;
        }
        for (auto const& entry : *data) {
            if (!entry.is_object()) {
                why = "an entry of \"data\" is not an object";
                return std::nullopt;
            }
            StatRecord r;
            // The chain stops at the first bad member, so why names that one. One bad entry
            // rejects the whole reply, including entries already read.
            if (!read_string(entry, "phone_type", r.phone_type, why) ||
                !read_string(entry, "android_version", r.android_version, why) ||
                !read_int32(entry, "app_version", r.app_version, why) ||
                !read_int32(entry, "enter_scene", r.enter_scene, why))
                return std::nullopt;
            rsp.data.push_back(std::move(r));
        }
    }
    return rsp;
}

} // namespace support_phone_stat_detail

namespace {

// What the engine log shows: the request's error, or "" when a reply came
// with a status below 400.
std::string failure_of(reef::HttpRequest const& request)
{
    if (request.has_error())
        return request.error();
    if (request.status() >= 400)
        return "HTTP status " + std::to_string(request.status());
    return {};
}

} // namespace

SupportPhoneStat::~SupportPhoneStat()
{
    // An engine torn down without destroy hooks must not leave a dangling instance.
    if (instance == this)
        instance = nullptr;
}

void SupportPhoneStat::on_start()
{
    instance = this;
    start_routine(ReportEnterScene());
}

void SupportPhoneStat::on_destroyed()
{
    // Only the current instance clears itself: when a second component has started since,
    // destroying the first must leave the second in place.
    if (instance == this)
        instance = nullptr;
}

reef::Routine SupportPhoneStat::ReportEnterScene()
{
    auto url = support_phone_stat_detail::report_url(HOST, reef::device(), support_phone_stat_detail::draw_rand());
    // Held by this routine: a routine that dies early cancels its request.
    auto request = reef::HttpRequest::create("GET", std::move(url));
    request->set_timeout(timeout_seconds);
    request->send();
    co_await request;
    if (auto failure = failure_of(*request); !failure.empty())
        reef::log_error("SupportPhoneStat report: " + failure);
    else
        reef::log_info("SupportPhoneStat report: " + request->text());
}

void SupportPhoneStat::GetSupportedStat(OnResponse onRsp)
{
    if (!instance) {
        reef::log_error("SupportPhoneStat instance = null");
        if (onRsp)
            onRsp(std::nullopt);
        return;
    }
    // An instance on an inactive object refuses the routine; the dropped
    // frame then answers none.
    instance->start_routine(FetchSupportedStat(std::move(onRsp)));
}

reef::Routine SupportPhoneStat::FetchSupportedStat(support_phone_stat_detail::OnceResponse onRsp)
{
    auto request = reef::HttpRequest::create("GET", HOST + "/index.php/PatchRecord/dump_stat");
    // This routine is static, so the limit comes from whichever component is current; 10.0 repeats
    // the member's default for when there is none.
    request->set_timeout(instance ? instance->timeout_seconds : 10.0);
    request->send();
    co_await request;
    if (auto failure = failure_of(*request); !failure.empty()) {
        reef::log_error("SupportPhoneStat dump_stat: " + failure);
        onRsp(std::nullopt);
        co_return;
    }
    reef::log_info("SupportPhoneStat dump_stat: " + request->text());
    std::string why;
    auto rsp = support_phone_stat_detail::read_stat_rsp(request->text(), why);
    if (!rsp)
        reef::log_error("SupportPhoneStat dump_stat: the reply is not a statistics record: " + why);
    // An unreadable reply leaves rsp empty, so this one call delivers both outcomes.
    onRsp(std::move(rsp));
}

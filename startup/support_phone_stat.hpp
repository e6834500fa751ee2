#pragma once
// SupportPhoneStat: reports the device (identifier, model, OS text) to the
// statistics server when the component starts, and fetches the collected
// statistics back for whoever asks. Main thread only: both requests are plain
// GETs through the engine's HTTP client, awaited by step routines on the most
// recently started component (`instance`).
//
// Every fetch ends in exactly one onRsp call on the main thread: with the
// record, or with none when there is no instance, on a network failure or
// time-out, an HTTP error status, a body that is not a StatRsp, and when the
// routine dies before the answer (its component destroyed or deactivated;
// that call comes at the start of the next frame). A destroyed component
// stops being the instance, so later fetches answer none at once.
#include "engine/platform/device.hpp"
#include "engine/scene/engine.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct StatRecord {
    std::string phone_type;
    std::string android_version;
    std::int32_t app_version = 0;
    std::int32_t enter_scene = 0;
};

struct StatRsp {
    std::int32_t code = 0;
    std::vector<StatRecord> data;
};

using OnResponse = std::function<void(std::optional<StatRsp> rsp)>;

namespace support_phone_stat_detail {

// Holds a fetch's onRsp inside the routine's frame: called at most once, and
// if the frame goes without calling it, "none" is posted to the main thread.
class OnceResponse {
public:
    OnceResponse(OnResponse f) : m_f(std::move(f)) {}
    OnceResponse(OnceResponse&& other) noexcept;
    OnceResponse& operator=(OnceResponse&&) = delete;
    ~OnceResponse();

    void operator()(std::optional<StatRsp> rsp);

private:
    OnResponse m_f;
};

// HOST + "/index.php/PatchRecord/login?" and the report's parameters in order.
std::string report_url(std::string const& host, reef::DeviceProfile const& device, std::int32_t rand);
// Uniform over [-2147483648, 2147483646].
std::int32_t draw_rand();
// Members absent keep their defaults; a member of the wrong type, or a body
// that is not a JSON object, gives none with the reason in why.
std::optional<StatRsp> read_stat_rsp(std::string const& body, std::string& why);

} // namespace support_phone_stat_detail

class SupportPhoneStat : public reef::Component {
public:
    // The statistics server's base URL (plain HTTP, no trailing "/"); the
    // scene that places the component sets it from the settings of the build.
    static inline std::string HOST;
    static inline SupportPhoneStat* instance = nullptr;

    // Limit of each whole GET, so a server that never answers ends the wait.
    double timeout_seconds = 10.0;

    ~SupportPhoneStat() override;
    void on_start() override;
    void on_destroyed() override;

    reef::Routine ReportEnterScene();
    static void GetSupportedStat(OnResponse onRsp);
    static reef::Routine FetchSupportedStat(support_phone_stat_detail::OnceResponse onRsp);
};

/*
 * Writes engine events and log lines to one file, one JSON object per line. The observer methods
 * pack their arguments into a small JSON object; write() puts frame, time and event name in front,
 * masks credentials and appends the line under a mutex. Slider and alpha changes are thinned
 * before that. The constructor also hooks the trace into the log, and the destructor unhooks it
 * before closing the file.
 */
#include "app/trace.hpp"

#include <cmath>
#include <cstdlib>

#include "engine/base/log.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <regex>

namespace reef {

std::string mask_credentials(std::string text)
{
    // Group 1 keeps the key and colon; the value is a quoted string, escapes included, or a braced
    // object up to its first closing brace. So "cookie":{"PHPSESSID":"x"} becomes "cookie":"***".
    static std::regex const json_field(
        R"re(("(?:session_id|PHPSESSID|password|pass|token|cookie|head)"\s*:\s*)("(?:[^"\\]|\\.)*"|\{[^}]*\}))re",
        std::regex::icase);
    // The value ends before a quote, so a pair inside a JSON string leaves that string closed.
    static std::regex const cookie_pair(R"re(\b(PHPSESSID|session_id|password|token)=([^;&\s"]+))re",
                                        std::regex::icase);
    text = std::regex_replace(text, json_field, "$1\"***\"");
    text = std::regex_replace(text, cookie_pair, "$1=***");
    return text;
}

Trace::Trace(std::string const& path, bool append)
{
    char const* every = std::getenv("REEF_TRACE_EVERY_FRAME");
    m_every_frame = every && std::string_view(every) == "1";
    if (!path.empty()) {
        m_file = std::fopen(path.c_str(), append ? "a" : "w");
        if (!m_file)
            log_error("trace: cannot open " + path);
    }
    if (m_file) {
        m_sink = add_log_sink([this](LogLevel level, std::string_view text) {
            nlohmann::ordered_json j{{"level", level == LogLevel::error ? "error" : "info"},
                                     {"text", std::string(text)}};
            write("log", j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        });
    }
}

Trace::~Trace()
{
    // The sink captures this, so it goes first: a log line arriving later would write to a closed
    // file.
    if (m_sink)
        remove_log_sink(m_sink);
    if (m_file)
        std::fclose(m_file);
}

void Trace::set_frame(unsigned long long frame, double t)
{
    // Both are atomic because write() reads them on logging threads before it takes the mutex.
    m_frame = frame;
    m_t = t;
}

void Trace::write(std::string const& ev, std::string const& fields_json)
{
    if (!m_file)
        return;
    auto wall =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    nlohmann::ordered_json head{{"frame", m_frame.load()}, {"t", m_t.load()}, {"wall", wall}, {"ev", ev}};
    std::string line = head.dump();
    // Splices the two objects as text: {"ev":"quit"} and {"code":0} become {"ev":"quit","code":0}.
    // An empty {} has two characters and adds nothing. The caller must pass a JSON object on a
    // single line.
    if (fields_json.size() > 2) {
        line.back() = ',';
        line.append(fields_json, 1, std::string::npos);
    }
    // Masks the joined line, so log texts and free-form events are covered too, and does the regex
    // work outside the lock.
    line = mask_credentials(std::move(line));
    std::lock_guard lock(m_mutex);
    std::fputs(line.c_str(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
}

namespace {
std::string fields(nlohmann::ordered_json const& j)
{
    // Invalid UTF-8 is replaced, since a strict dump would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
} // namespace

void Trace::on_scene_loaded(std::string const& name) { write("scene", fields({{"name", name}})); }

void Trace::on_ui_changed(SceneObject const& o, char const* kind, std::string const& value)
{
    std::string const path = o.path();
    // A slider or a fade changes every frame: the trace keeps its steps of a
    // tenth and its ends, so that what happened stays readable.
    if (!m_every_frame && (std::string_view(kind) == "slider" || std::string_view(kind) == "alpha")) {
        char* end = nullptr;
        double const v = std::strtod(value.c_str(), &end);
        // A value that does not start with a number is not thinned.
        if (end != value.c_str()) {
            std::string const key = std::string(kind) + " " + path;
            auto const last = m_continuous.find(key);
            bool const at_end = v <= 0 || v >= 1;
            // Compares with the last written value, so slow changes add up. After 0.5, 0.55 is
            // dropped and 0.61 written; after 0.95, 1 is written, but a second 1 is not.
            if (last != m_continuous.end() && std::abs(v - last->second) < 0.1 && !(at_end && v != last->second))
                return;
            m_continuous[key] = v;
        }
    }
    write(kind, fields({{"path", path}, {"value", value}}));
}

void Trace::on_active_changed(SceneObject const& o, bool active)
{
    write("active", fields({{"path", o.path()}, {"value", active}}));
}

void Trace::on_routine_error(std::string const& text) { write("routine-error", fields({{"text", text}})); }

void Trace::on_sound(std::string const& path, std::string const& clip, char const* action)
{
    write("sound", fields({{"path", path}, {"clip", clip}, {"action", action}}));
}

void Trace::on_contact(ContactKind kind, ContactPhase phase, SceneObject const& a, SceneObject const& b)
{
    write("contact", fields({{"kind", contact_kind_name(kind)},
                             {"phase", contact_phase_name(phase)},
                             {"a", a.path()},
                             {"b", b.path()}}));
}

void Trace::frame(double seconds) { write("frame", fields({{"seconds", seconds}})); }

void Trace::quit(int code) { write("quit", fields({{"code", code}})); }

void Trace::start(std::string const& version, bool patch_on_trial)
{
    write("start", fields({{"version", version}, {"patch_on_trial", patch_on_trial}}));
}

} // namespace reef

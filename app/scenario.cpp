#include "app/scenario.hpp"

#include "engine/base/random.hpp"

#include "scenes/scene_names.hpp"
#include "app/trace.hpp"
#include "engine/platform/device.hpp"
#include "engine/base/dict.hpp"
#include "engine/base/log.hpp"
#include "engine/scene/ui_elements.hpp"
#include "table/table_view.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace reef {
namespace {

template <class T> T* find_component(Engine const& e)
{
    T* found = nullptr;
    e.for_each_object([&](SceneObject& o) {
        if (!found)
            found = o.get_component<T>();
    });
    return found;
}

void dump_object(SceneObject const& o, int depth, std::string& out)
{
    if (o.destroyed())
        return;
    out.append(depth * 2, ' ');
    out += o.name();
    out += o.active_self() ? " [active]" : " [inactive]";
    for (auto const& c : o.components()) {
        if (c->removed())
            continue;
        Dict d;
        c->describe(d);
        out += " (" + c->type_name();
        for (auto const& [k, v] : d)
            out += " " + k + "=" + nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out += ")";
    }
    out += "\n";
    for (auto const& ch : o.children())
        dump_object(*ch, depth + 1, out);
}

std::string join(std::vector<std::string> const& w, std::size_t from, std::size_t to)
{
    std::string s;
    for (std::size_t i = from; i < to && i < w.size(); ++i) {
        if (i > from)
            s += " ";
        s += w[i];
    }
    return s;
}

Text const* text_of(SceneObject const* o)
{
    if (!o)
        return nullptr;
    if (auto* t = o->get_component<Text>())
        return t;
    return o->get_component_in_children<Text>();
}

// A finite number; durations also want it not negative.
bool parse_number(std::string const& s, double& out)
{
    try {
        std::size_t used = 0;
        out = std::stod(s, &used);
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        return false;
    }
}

bool parse_double(std::string const& s, double& out) { return parse_number(s, out) && out >= 0; }

// Splits "a b --timeout 5" into words and a timeout.
bool take_timeout(std::vector<std::string>& words, double& timeout)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--timeout") {
            if (i + 1 >= words.size() || !parse_double(words[i + 1], timeout))
                return false;
            words.erase(words.begin() + static_cast<long>(i), words.begin() + static_cast<long>(i) + 2);
            return true;
        }
    }
    return true;
}

} // namespace

std::string dump_tree(Engine const& engine)
{
    std::string out = "scene " + engine.scene_name() + "\n";
    for (auto const& r : engine.roots())
        dump_object(*r, 1, out);
    return out;
}

SceneObject* find_by_path(Engine const& engine, std::string const& path)
{
    if (path.find('/') != std::string::npos)
        return engine.find(path);
    for (auto const& r : engine.roots())
        if (!r->destroyed() && r->name() == path)
            return r.get();
    return engine.find(path);
}

namespace {

bool is_number(std::string const& s)
{
    try {
        std::size_t used = 0;
        (void)std::stod(s, &used);
        return used == s.size();
    } catch (...) {
        return false;
    }
}

bool is_whole(std::string const& s, long long low, long long high)
{
    try {
        std::size_t used = 0;
        long long const v = std::stoll(s, &used);
        return used == s.size() && v >= low && v <= high;
    } catch (...) {
        return false;
    }
}

// What is wrong with a line's arguments, or "" (the checks the runner would
// otherwise make only when it reaches the line).
std::string check_arguments(std::vector<std::string> words)
{
    std::string const verb = words[0];
    words.erase(words.begin());
    double seconds = 0;
    if (verb == "wait-text" || verb == "wait-active") {
        if (!take_timeout(words, seconds))
            return "--timeout needs a number of seconds";
    }
    auto const n = words.size();
    auto const known_scene = [](std::string const& name) {
        return std::find(scene_names.begin(), scene_names.end(), name) != scene_names.end();
    };
    auto const scenes = [] {
        std::string all;
        for (auto const& s : scene_names)
            all += (all.empty() ? "" : ", ") + std::string(s);
        return all;
    };
    if (verb == "wait" || verb == "wait-real")
        return n == 1 && parse_double(words[0], seconds) ? "" : verb + " takes one number of seconds (0 or more)";
    if (verb == "wait-scene" || verb == "expect-scene") {
        if (n > (verb == "wait-scene" ? 2u : 1u))
            return verb + " takes a scene name" + (verb == "wait-scene" ? " and a time-out" : "");
        if (!known_scene(words[0]))
            return "there is no scene named \"" + words[0] + "\" (the scenes are " + scenes() + ")";
        if (n == 2 && !parse_double(words[1], seconds))
            return "bad time-out \"" + words[1] + "\"";
        return "";
    }
    if (verb == "wait-active" || verb == "expect-active")
        return n == 2 && (words[1] == "true" || words[1] == "false") ? "" : verb + " takes a path and true or false";
    if (verb == "wait-text")
        return n >= 2 ? "" : "wait-text takes a path and a text";
    if (verb == "click" || verb == "key" || verb == "expect-scene")
        return n == 1 ? "" : verb + " takes one argument";
    if (verb == "pointer-down" || verb == "pointer-move" || verb == "pointer-up")
        return n == 2 && is_number(words[0]) && is_number(words[1]) ? "" : verb + " takes two numbers (x y)";
    if (verb == "dump")
        return n == 0 ? "" : "dump takes no argument";
    if (verb == "screenshot")
        return n == 1 || (n == 2 && is_whole(words[1], 1, 8)) ? "" : "screenshot takes a file and a factor from 1 to 8";
    if (verb == "quit")
        return n == 0 || (n == 1 && is_whole(words[0], 0, 255)) ? "" : "quit takes an exit code from 0 to 255";
    if (verb == "focus")
        return n == 1 && (words[0] == "true" || words[0] == "false") ? "" : "focus takes true or false";
    if (verb == "seed")
        return n == 1 && is_whole(words[0], 0, 0xffffffffLL) ? "" : "the seed is a whole number from 0 to 4294967295";
    if (verb == "expect-position")
        return n == 4 && is_number(words[1]) && is_number(words[2]) && is_number(words[3])
                   ? ""
                   : "expect-position takes a path and three numbers";
    return "";
}

} // namespace

bool Scenario::load(std::string const& path, std::string& error)
{
    m_path = path;
    std::ifstream in(path);
    if (!in) {
        error = "cannot read script " + path;
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    if (parse(ss.str(), error))
        return true;
    error = "script " + path + ", " + error;
    return false;
}

bool Scenario::parse(std::string const& text, std::string& error)
{
    static std::vector<std::pair<std::string, int>> const verbs{
        // verb, minimum number of arguments
        {"wait", 1},
        {"wait-real", 1},
        {"wait-scene", 1},
        {"wait-text", 2},
        {"wait-text-contains", 2},
        {"wait-active", 2},
        {"click", 1},
        {"key", 1},
        {"pointer-down", 2},
        {"pointer-move", 2},
        {"pointer-up", 2},
        {"expect-scene", 1},
        {"expect-text", 2},
        {"expect-text-contains", 2},
        {"expect-active", 2},
        {"dump", 0},
        {"screenshot", 1},
        {"quit", 0},
        {"log", 1},
        {"focus", 1},
        {"seed", 1},
        {"expect-position", 4},
        {"table-seat", 3},
        {"table-fire", 2},
        {"table-lock", 2},
        {"table-wait-catch", 0},
    };
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        auto hash = raw.find('#');
        std::string body = hash == std::string::npos ? raw : raw.substr(0, hash);
        std::istringstream words_in(body);
        std::vector<std::string> words;
        for (std::string w; words_in >> w;)
            words.push_back(w);
        if (words.empty())
            continue;
        auto it = std::find_if(verbs.begin(), verbs.end(), [&](auto const& v) { return v.first == words[0]; });
        if (it == verbs.end()) {
            error = "line " + std::to_string(number) + ": unknown command \"" + words[0] + "\" (see reef --help)";
            return false;
        }
        if (static_cast<int>(words.size()) - 1 < it->second) {
            error = "line " + std::to_string(number) + ": " + words[0] + " needs " + std::to_string(it->second) +
                    " argument(s)";
            return false;
        }
        if (auto why = check_arguments(words); !why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        m_lines.push_back({number, std::move(words), raw});
    }
    return true;
}

void Scenario::fail(Line const& line, std::string const& why)
{
    m_failed = true;
    m_waiting = false;
    m_failure = "scenario " + (m_path.empty() ? std::string() : m_path + " ") + "line " + std::to_string(line.number) +
                " (" + line.text + "): " + why;
    log_error(m_failure);
    request_quit(1);
}

void Scenario::tick(Engine& e)
{
    if (m_failed || quit_requested())
        return;
    if (m_waiting) {
        if (!poll(e))
            return;
        m_waiting = false;
    }
    while (m_next < m_lines.size() && !m_failed && !quit_requested()) {
        Line const& line = m_lines[m_next++];
        if (m_trace)
            m_trace->write("step", nlohmann::json{{"line", line.number}, {"command", line.text}}.dump(
                                       -1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (!start(e, line)) {
            m_waiting = true;
            m_current = line;
            return;
        }
    }
}

bool Scenario::poll(Engine& e)
{
    if (m_condition(e))
        return true;
    if (m_has_deadline && Clock::now() >= m_deadline) {
        fail(m_current, "timed out" + (m_describe ? "; " + m_describe(e) : std::string()));
        return false;
    }
    return false;
}

bool Scenario::start(Engine& e, Line const& line)
{
    auto const& verb = line.words[0];
    std::vector<std::string> w(line.words.begin() + 1, line.words.end());
    m_has_deadline = false;
    m_describe = nullptr;
    auto wait_with = [&](double timeout, std::function<bool(Engine&)> cond, std::function<std::string(Engine&)> desc) {
        if (cond(e))
            return true;
        m_condition = std::move(cond);
        m_describe = std::move(desc);
        m_has_deadline = true;
        m_deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
        return false;
    };
    auto text_now = [](Engine& e, std::string const& path) -> std::string {
        auto const* t = text_of(find_by_path(e, path));
        if (!t)
            return find_by_path(e, path) ? "(no text)" : "(no object)";
        return "\"" + t->text() + "\"";
    };
    auto active_now = [](Engine& e, std::string const& path) -> std::string {
        auto* o = find_by_path(e, path);
        if (!o)
            return "(no object)";
        return o->active_in_hierarchy() ? "true" : "false";
    };
    auto parse_bool = [&](std::string const& s, bool& out) {
        if (s == "true" || s == "false") {
            out = s == "true";
            return true;
        }
        fail(line, "expected true or false, got \"" + s + "\"");
        return false;
    };

    if (verb == "wait") {
        double s = 0;
        if (!parse_double(w[0], s)) {
            fail(line, "bad number of seconds");
            return true;
        }
        double target = e.time().time + s;
        m_condition = [target](Engine& e) { return e.time().time >= target; };
        return false;
    }
    if (verb == "wait-real") {
        double s = 0;
        if (!parse_double(w[0], s)) {
            fail(line, "bad number of seconds");
            return true;
        }
        auto target = Clock::now() + std::chrono::milliseconds(static_cast<long long>(s * 1000));
        m_condition = [target](Engine&) { return Clock::now() >= target; };
        return false;
    }
    if (verb == "wait-scene") {
        double timeout = 30;
        if (w.size() > 1 && !parse_double(w[1], timeout)) {
            fail(line, "bad time-out");
            return true;
        }
        std::string name = w[0];
        return wait_with(
            timeout, [name](Engine& e) { return e.scene_name() == name; },
            [](Engine& e) { return "scene is \"" + e.scene_name() + "\""; });
    }
    if (verb == "wait-text" || verb == "wait-text-contains" || verb == "wait-active") {
        double timeout = 30;
        if (!take_timeout(w, timeout) || w.size() < 2) {
            fail(line, "bad arguments");
            return true;
        }
        std::string path = w[0];
        if (verb != "wait-active") {
            std::string want = join(w, 1, w.size());
            bool whole = verb == "wait-text";
            return wait_with(
                timeout,
                [path, want, whole](Engine& e) {
                    auto const* t = text_of(find_by_path(e, path));
                    return t && (whole ? t->text() == want : t->text().find(want) != std::string::npos);
                },
                [path, text_now](Engine& e) { return "text is " + text_now(e, path); });
        }
        bool want = false;
        if (!parse_bool(w[1], want))
            return true;
        return wait_with(
            timeout,
            [path, want](Engine& e) {
                auto* o = find_by_path(e, path);
                return o && o->active_in_hierarchy() == want;
            },
            [path, active_now](Engine& e) { return "active is " + active_now(e, path); });
    }
    if (verb == "click") {
        auto* o = find_by_path(e, w[0]);
        if (!o) {
            fail(line, "no object at " + w[0]);
            return true;
        }
        if (!o->active_in_hierarchy()) {
            fail(line, w[0] + " is not active");
            return true;
        }
        if (!o->rect.is_ui) {
            fail(line, w[0] + " has no UI rectangle");
            return true;
        }
        auto s = e.ui_to_screen(o->ui_center());
        e.input().feed_pointer_down(s.x, s.y);
        e.input().feed_pointer_up(s.x, s.y);
        // Let the click land before the next command.
        m_condition = [](Engine& e) { return !e.input().has_pending(); };
        return false;
    }
    if (verb == "key") {
        e.input().feed_key_tap(w[0]);
        m_condition = [](Engine& e) { return !e.input().has_pending(); };
        return false;
    }
    if (verb == "pointer-down" || verb == "pointer-move" || verb == "pointer-up") {
        double x = 0, y = 0;
        try {
            x = std::stod(w[0]);
            y = std::stod(w[1]);
        } catch (...) {
            fail(line, "bad coordinates");
            return true;
        }
        if (verb == "pointer-down")
            e.input().feed_pointer_down(static_cast<float>(x), static_cast<float>(y));
        else if (verb == "pointer-move")
            e.input().feed_pointer_move(static_cast<float>(x), static_cast<float>(y));
        else
            e.input().feed_pointer_up(static_cast<float>(x), static_cast<float>(y));
        m_condition = [](Engine& e) { return !e.input().has_pending(); };
        return false;
    }
    if (verb == "expect-scene") {
        if (e.scene_name() != w[0])
            fail(line, "scene is \"" + e.scene_name() + "\"");
        return true;
    }
    if (verb == "expect-text" || verb == "expect-text-contains") {
        auto const* t = text_of(find_by_path(e, w[0]));
        std::string want = join(w, 1, w.size());
        bool ok = t && (verb == "expect-text" ? t->text() == want : t->text().find(want) != std::string::npos);
        if (!ok)
            fail(line, "text is " + text_now(e, w[0]));
        return true;
    }
    if (verb == "expect-active") {
        bool want = false;
        if (!parse_bool(w[1], want))
            return true;
        auto* o = find_by_path(e, w[0]);
        if (!o || o->active_in_hierarchy() != want)
            fail(line, "active is " + active_now(e, w[0]));
        return true;
    }
    if (verb == "dump") {
        std::string d = dump_tree(e);
        std::fputs(d.c_str(), stdout);
        std::fflush(stdout);
        if (m_trace)
            m_trace->write("dump",
                           nlohmann::json{{"tree", d}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return true;
    }
    if (verb == "screenshot") {
        int super_size = 1;
        if (w.size() > 1) {
            try {
                super_size = std::stoi(w[1]);
            } catch (...) {
                super_size = 0;
            }
            if (super_size < 1 || super_size > 8) {
                fail(line, "the super-size factor is a whole number from 1 to 8");
                return true;
            }
        }
        std::string error = "this host draws no frames to capture";
        if (!m_screenshot || !m_screenshot(w[0], super_size, error))
            fail(line, error);
        return true;
    }
    if (verb == "focus") {
        bool focused = false;
        if (parse_bool(w[0], focused))
            e.set_focus(focused);
        return true;
    }
    if (verb == "log") {
        log_info("scenario: " + join(w, 0, w.size()));
        return true;
    }
    if (verb == "seed") {
        unsigned long seed = 0;
        try {
            std::size_t used = 0;
            seed = std::stoul(w[0], &used);
            if (used != w[0].size() || seed > 0xffffffffUL)
                throw 0;
        } catch (...) {
            fail(line, "the seed is a whole number from 0 to 4294967295");
            return true;
        }
        game_random::set_seed(static_cast<std::uint32_t>(seed));
        return true;
    }
    if (verb == "expect-position") {
        float want[3] = {};
        try {
            for (int i = 0; i < 3; ++i)
                want[i] = std::stof(w[static_cast<std::size_t>(i) + 1]);
        } catch (...) {
            fail(line, "bad coordinates");
            return true;
        }
        auto* o = find_by_path(e, w[0]);
        if (!o) {
            fail(line, "no object " + w[0]);
            return true;
        }
        glm::vec3 p = o->world_position();
        // World units; a thousandth is well below a pixel.
        if (std::abs(p.x - want[0]) > 1e-3f || std::abs(p.y - want[1]) > 1e-3f || std::abs(p.z - want[2]) > 1e-3f)
            fail(line, "position is " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z));
        return true;
    }
    if (verb == "table-seat") {
        // ROOM TABLE SEAT [--timeout S]: from the lobby, until the table shows.
        double timeout = 30;
        if (!take_timeout(w, timeout) || w.size() < 3) {
            fail(line, "bad arguments");
            return true;
        }
        auto* lobby = find_component<table::LobbyView>(e);
        if (!lobby) {
            fail(line, "not in the lobby (scene " + e.scene_name() + ")");
            return true;
        }
        lobby->f_take_seat(w[0] + " " + w[1] + " " + w[2]);
        return wait_with(
            timeout, [](Engine& e) { return e.scene_name() == table::table_scene; },
            [](Engine& e) {
                auto const& s = table::TableSession::shared();
                return "scene is \"" + e.scene_name() + "\", session " + table::phase_name(s.phase()) +
                       (s.reason().empty() ? "" : ", " + s.reason());
            });
    }
    if (verb == "table-fire" || verb == "table-lock") {
        // X Y in table units (origin at the centre, y up).
        double x = 0, y = 0;
        if (!parse_number(w[0], x) || !parse_number(w[1], y)) {
            fail(line, "bad point");
            return true;
        }
        auto* view = find_component<table::TableView>(e);
        if (!view) {
            fail(line, "not at the table (scene " + e.scene_name() + ")");
            return true;
        }
        if (verb == "table-fire")
            view->fire_at({static_cast<float>(x), static_cast<float>(y)});
        else
            view->lock_at({static_cast<float>(x), static_cast<float>(y)});
        return true;
    }
    if (verb == "table-wait-catch") {
        // [--timeout S]: until a fish more is caught by this seat.
        double timeout = 30;
        if (!take_timeout(w, timeout)) {
            fail(line, "bad arguments");
            return true;
        }
        auto* view = find_component<table::TableView>(e);
        if (!view) {
            fail(line, "not at the table (scene " + e.scene_name() + ")");
            return true;
        }
        int const before = view->own_catches();
        return wait_with(
            timeout,
            [before](Engine& e) {
                auto* v = find_component<table::TableView>(e);
                return v && v->own_catches() > before;
            },
            [](Engine&) { return std::string("no catch"); });
    }
    if (verb == "quit") {
        int code = 0;
        if (!w.empty()) {
            try {
                code = std::stoi(w[0]);
            } catch (...) {
                fail(line, "bad exit code");
                return true;
            }
        }
        request_quit(code);
        return true;
    }
    fail(line, "unknown command");
    return true;
}

} // namespace reef

/*
 * Reads a script into checked lines and then works through them a tick at a time against the
 * engine. Each line's first word picks a row in a table of verbs, whose check runs while the
 * script is read and whose run gets a Step when the line's turn comes. A run either ends at once
 * or leaves a condition in the Scenario, which later ticks poll before going on to the next line.
 * Waits with a deadline also leave a description, so that a time-out can say what was seen
 * instead. A failure is kept, logged and asks for exit code 1.
 */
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

// The visit goes on after a match, so the test on found is what keeps the first one. Null when no
// object has a T.
template <class T> T* find_component(Engine const& e)
{
    T* found = nullptr;
    e.for_each_object([&](SceneObject& o) {
        if (!found)
            found = o.get_component<T>();
    });
    return found;
}

// Writes one line per object, parents before children, indented two spaces per level. A destroyed
// object is left out together with everything below it.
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
        // Values are written as JSON on one line, so a line break inside a text shows as \n and
        // does not split the row. The replace handler matters: with the default one, dump throws
        // on a string that is not valid UTF-8.
        for (auto const& [k, v] : d)
            out += " " + k + "=" + nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out += ")";
    }
    out += "\n";
    for (auto const& ch : o.children())
        dump_object(*ch, depth + 1, out);
}

// Joins the words from index from up to, not including, index to; a to past the end is cut to the
// size.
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

// The object's own Text wins over one in its children, so a script can name a parent and still
// read the label below it. Null in gives null out.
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
        // stod stops at the first character it can't use, so "5s" leaves used at 1 against a size
        // of 2 and is refused. It also accepts "inf" and "nan", which isfinite turns away.
        return used == s.size() && std::isfinite(out);
    } catch (...) {
        // stod throws both for text that is no number and for one out of range.
        return false;
    }
}

bool parse_double(std::string const& s, double& out) { return parse_number(s, out) && out >= 0; }

// Splits "a b --timeout 5" into words and a timeout.
bool take_timeout(std::vector<std::string>& words, double& timeout)
{
    // The option may stand anywhere among the words. Without it the result is true and timeout
    // keeps the caller's default; with a missing or bad number the words stay as they were.
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "--timeout") {
            if (i + 1 >= words.size() || !parse_double(words[i + 1], timeout))
                return false;
            // Removes the option and its number, so that the remaining words are the plain
            // arguments: "a b --timeout 5" leaves "a b".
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

// A bare name is tried against the living roots first, and only then handed to the engine's own
// search. Null handling is left to the callers, which test the result.
SceneObject* find_by_path(Engine const& engine, std::string const& path)
{
    if (path.find('/') != std::string::npos)
        return engine.find(path);
    for (auto const& r : engine.roots())
        if (!r->destroyed() && r->name() == path)
            return r.get();
    return engine.find(path);
}

// A command as it starts: its line, its arguments (without the verb) and the
// ways it ends: done, failed, or one of the runner's waits.
class Scenario::Step {
public:
    // The arguments are copied because some verbs strip --timeout from them, while the line is
    // only referred to. There must be at least the verb in words, which holds as parse skips empty
    // lines.
    Step(Scenario& runner, Engine& on, Line const& of)
        : engine(on), line(of), args(of.words.begin() + 1, of.words.end()), m_runner(runner)
    {
    }

    Engine& engine;
    Line const& line;
    std::vector<std::string> args;

    bool done() const { return true; }
    // Returns true like done, since the command is over either way; tick sees the failure through
    // m_failed and starts nothing more.
    bool fail(std::string const& why)
    {
        m_runner.fail(line, why);
        return true;
    }
    // Until the condition holds, with no deadline: the wait bounds itself.
    bool wait_for(Condition condition)
    {
        // The condition is not tried here, so even "wait 0" ends on the next tick at the earliest.
        // start has already cleared the deadline.
        m_runner.m_condition = std::move(condition);
        return false;
    }
    // Done at once when the condition holds; else waits for it and fails
    // after timeout seconds, saying what describe sees then.
    bool wait_until(double timeout, Condition condition, Describe describe)
    {
        if (condition(engine))
            return true;
        // The Step is gone by the time these are called, so they must capture what they need by
        // value and take the engine from their parameter.
        m_runner.m_condition = std::move(condition);
        m_runner.m_describe = std::move(describe);
        m_runner.m_has_deadline = true;
        // Real time, not game time, cut to whole milliseconds: 1.5 gives 1500.
        m_runner.m_deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
        return false;
    }
    Trace* trace() const { return m_runner.m_trace; }
    Screenshot const& screenshot() const { return m_runner.m_screenshot; }

private:
    Scenario& m_runner;
};

namespace {

using Args = std::vector<std::string>;
using Step = Scenario::Step;

std::string json_text(nlohmann::json const& j)
{
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// True only when stod uses up the whole word, so "3px" is no number here.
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

// Both bounds are included. "2.5" fails because stoll stops at the point with 1 of 3 characters
// used, and a value too big for long long throws and gives false.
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

bool is_bool(std::string const& s) { return s == "true" || s == "false"; }

std::string not_bool(std::string const& s) { return "expected true or false, got \"" + s + "\""; }

bool is_scene(std::string const& name)
{
    return std::find(scene_names.begin(), scene_names.end(), name) != scene_names.end();
}

std::string all_scenes()
{
    std::string all;
    for (auto const& s : scene_names)
        all += (all.empty() ? "" : ", ") + std::string(s);
    return all;
}

// Checks made when the script is read, so a bad line fails before anything
// runs: what is wrong with the arguments, or "". min_args is already met.
using Check = std::string (*)(std::string const& verb, Args const& args);

std::string check_seconds(std::string const& verb, Args const& a)
{
    double seconds = 0;
    return a.size() == 1 && parse_double(a[0], seconds) ? "" : verb + " takes one number of seconds (0 or more)";
}

// Shared by wait-scene and expect-scene; only the first may have a second argument. Reading a[0]
// relies on min_args being 1 for both.
std::string check_scene(std::string const& verb, Args const& a)
{
    bool const wait = verb == "wait-scene";
    if (a.size() > (wait ? 2u : 1u))
        return verb + " takes a scene name" + (wait ? " and a time-out" : "");
    if (!is_scene(a[0]))
        return "there is no scene named \"" + a[0] + "\" (the scenes are " + all_scenes() + ")";
    double timeout = 0;
    if (a.size() == 2 && !parse_double(a[1], timeout))
        return "bad time-out \"" + a[1] + "\"";
    return "";
}

std::string check_wait_text(std::string const&, Args const& args)
{
    // Works on a copy, as take_timeout erases words. The count is taken again afterwards because
    // min_args also counts the option: "wait-text a --timeout 5" has three arguments but only one
    // is left.
    Args a = args;
    double timeout = 0;
    if (!take_timeout(a, timeout))
        return "--timeout needs a number of seconds";
    return a.size() >= 2 ? "" : "wait-text takes a path and a text";
}

std::string check_active(std::string const& verb, Args const& a)
{
    return a.size() == 2 && is_bool(a[1]) ? "" : verb + " takes a path and true or false";
}

// Once the option is taken out, the rest must have the same form as for expect-active.
std::string check_wait_active(std::string const& verb, Args const& args)
{
    Args a = args;
    double timeout = 0;
    if (!take_timeout(a, timeout))
        return "--timeout needs a number of seconds";
    return check_active(verb, a);
}

std::string check_one(std::string const& verb, Args const& a)
{
    return a.size() == 1 ? "" : verb + " takes one argument";
}

std::string check_none(std::string const& verb, Args const& a) { return a.empty() ? "" : verb + " takes no argument"; }

std::string check_point(std::string const& verb, Args const& a)
{
    return a.size() == 2 && is_number(a[0]) && is_number(a[1]) ? "" : verb + " takes two numbers (x y)";
}

// The factor may be left out; run_screenshot then uses 1.
std::string check_screenshot(std::string const&, Args const& a)
{
    return a.size() == 1 || (a.size() == 2 && is_whole(a[1], 1, 8))
               ? ""
               : "screenshot takes a file and a factor from 1 to 8";
}

std::string check_quit(std::string const&, Args const& a)
{
    return a.empty() || (a.size() == 1 && is_whole(a[0], 0, 255)) ? "" : "quit takes an exit code from 0 to 255";
}

std::string check_focus(std::string const&, Args const& a)
{
    return a.size() == 1 && is_bool(a[0]) ? "" : "focus takes true or false";
}

// The upper end is the largest 32-bit unsigned value, which run_seed casts to.
std::string check_seed(std::string const&, Args const& a)
{
    return a.size() == 1 && is_whole(a[0], 0, 0xffffffffLL) ? "" : "the seed is a whole number from 0 to 4294967295";
}

std::string check_position(std::string const&, Args const& a)
{
    return a.size() == 4 && is_number(a[1]) && is_number(a[2]) && is_number(a[3])
               ? ""
               : "expect-position takes a path and three numbers";
}

// What the waits and expectations look at.

std::string text_now(Engine& e, std::string const& path)
{
    // Tells a missing object from one without a Text. Real text is put in quotes, so an empty one
    // shows as "" in the message.
    auto const* t = text_of(find_by_path(e, path));
    if (!t)
        return find_by_path(e, path) ? "(no text)" : "(no object)";
    return "\"" + t->text() + "\"";
}

std::string active_now(Engine& e, std::string const& path)
{
    auto* o = find_by_path(e, path);
    if (!o)
        return "(no object)";
    return o->active_in_hierarchy() ? "true" : "false";
}

// Used as a template argument, so that each verb's row in the table can hold a plain function
// pointer.
enum class Match { whole, part };

bool text_matches(Engine& e, std::string const& path, std::string const& want, Match match)
{
    auto const* t = text_of(find_by_path(e, path));
    // A missing object or Text is simply no match: a wait goes on until it turns up, an
    // expectation fails.
    return t && (match == Match::whole ? t->text() == want : t->text().find(want) != std::string::npos);
}

bool input_delivered(Engine& e) { return !e.input().has_pending(); }

std::string not_at_table(Engine& e) { return "not at the table (scene " + e.scene_name() + ")"; }

// The verbs' runs: true when the command is over (done or failed), false
// while it waits. The arguments have passed their check.

bool run_wait(Step& s)
{
    double seconds = 0;
    if (!parse_double(s.args[0], seconds))
        return s.fail("bad number of seconds");
    // Measured on the engine's clock: at time 12.5, "wait 2" ends on the first tick that sees 14.5
    // or more.
    double const target = s.engine.time().time + seconds;
    return s.wait_for([target](Engine& e) { return e.time().time >= target; });
}

bool run_wait_real(Step& s)
{
    double seconds = 0;
    if (!parse_double(s.args[0], seconds))
        return s.fail("bad number of seconds");
    using clock = std::chrono::steady_clock;
    // Measured on the steady clock instead, so the engine's own time has no part in when this
    // ends.
    auto const target = clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    return s.wait_for([target](Engine&) { return clock::now() >= target; });
}

bool run_wait_scene(Step& s)
{
    // Seconds allowed when the script gives none. Here the time-out is a plain second argument,
    // not --timeout.
    double timeout = 30;
    if (s.args.size() > 1 && !parse_double(s.args[1], timeout))
        return s.fail("bad time-out");
    return s.wait_until(
        timeout, [name = s.args[0]](Engine& e) { return e.scene_name() == name; },
        [](Engine& e) { return "scene is \"" + e.scene_name() + "\""; });
}

template <Match match> bool run_wait_text(Step& s)
{
    double timeout = 30;
    if (!take_timeout(s.args, timeout) || s.args.size() < 2)
        return s.fail("bad arguments");
    return s.wait_until(
        timeout,
        [path = s.args[0], want = join(s.args, 1, s.args.size())](Engine& e) {
            return text_matches(e, path, want, match);
        },
        [path = s.args[0]](Engine& e) { return "text is " + text_now(e, path); });
}

bool run_wait_active(Step& s)
{
    double timeout = 30;
    if (!take_timeout(s.args, timeout) || s.args.size() < 2)
        return s.fail("bad arguments");
    if (!is_bool(s.args[1]))
        return s.fail(not_bool(s.args[1]));
    return s.wait_until(
        timeout,
        [path = s.args[0], want = s.args[1] == "true"](Engine& e) {
            auto* o = find_by_path(e, path);
            // The object has to exist even when false is wanted; a missing one keeps the wait
            // going until the time-out.
            return o && o->active_in_hierarchy() == want;
        },
        [path = s.args[0]](Engine& e) { return "active is " + active_now(e, path); });
}

// The object must exist, be active together with its parents and have a UI rectangle, since the
// click goes to the screen point of its centre. It is sent as pointer input, not as a call on the
// object.
bool run_click(Step& s)
{
    auto const& path = s.args[0];
    auto* o = find_by_path(s.engine, path);
    if (!o)
        return s.fail("no object at " + path);
    if (!o->active_in_hierarchy())
        return s.fail(path + " is not active");
    if (!o->rect.is_ui)
        return s.fail(path + " has no UI rectangle");
    auto const at = s.engine.ui_to_screen(o->ui_center());
    s.engine.input().feed_pointer_down(at.x, at.y);
    s.engine.input().feed_pointer_up(at.x, at.y);
    // Let the click land before the next command.
    return s.wait_for(input_delivered);
}

bool run_key(Step& s)
{
    s.engine.input().feed_key_tap(s.args[0]);
    return s.wait_for(input_delivered);
}

// Takes the Input method as a template argument, so one body serves down, move and up and still
// fits the table's function pointer.
template <void (Input::*feed)(float, float)> bool run_pointer(Step& s)
{
    double x = 0, y = 0;
    try {
        x = std::stod(s.args[0]);
        y = std::stod(s.args[1]);
    } catch (...) {
        return s.fail("bad coordinates");
    }
    (s.engine.input().*feed)(static_cast<float>(x), static_cast<float>(y));
    return s.wait_for(input_delivered);
}

// Looks once, now: unlike wait-scene, it fails at once on any other scene.
bool run_expect_scene(Step& s)
{
    if (s.engine.scene_name() != s.args[0])
        return s.fail("scene is \"" + s.engine.scene_name() + "\"");
    return s.done();
}

template <Match match> bool run_expect_text(Step& s)
{
    if (!text_matches(s.engine, s.args[0], join(s.args, 1, s.args.size()), match))
        return s.fail("text is " + text_now(s.engine, s.args[0]));
    return s.done();
}

bool run_expect_active(Step& s)
{
    if (!is_bool(s.args[1]))
        return s.fail(not_bool(s.args[1]));
    auto* o = find_by_path(s.engine, s.args[0]);
    // A missing object fails whichever value was asked for, and active_now then reports "(no
    // object)".
    if (!o || o->active_in_hierarchy() != (s.args[1] == "true"))
        return s.fail("active is " + active_now(s.engine, s.args[0]));
    return s.done();
}

bool run_dump(Step& s)
{
    std::string const tree = dump_tree(s.engine);
    // The tree goes to standard output and is flushed at once; with a trace set, the same text is
    // also written there as a "dump" record.
    std::fputs(tree.c_str(), stdout);
    std::fflush(stdout);
    if (auto* trace = s.trace())
        trace->write("dump", json_text(nlohmann::json{{"tree", tree}}));
    return s.done();
}

bool run_screenshot(Step& s)
{
    int super_size = 1;
    if (s.args.size() > 1) {
        try {
            super_size = std::stoi(s.args[1]);
        } catch (...) {
            // A factor that can't be read becomes 0, which the range test below refuses with the
            // same message as 0 or 9.
            super_size = 0;
        }
        if (super_size < 1 || super_size > 8)
            return s.fail("the super-size factor is a whole number from 1 to 8");
    }
    // Stands unless the host's function replaces it. The empty function is tested first because
    // calling it would throw.
    std::string error = "this host draws no frames to capture";
    if (!s.screenshot() || !s.screenshot()(s.args[0], super_size, error))
        return s.fail(error);
    return s.done();
}

bool run_focus(Step& s)
{
    if (!is_bool(s.args[0]))
        return s.fail(not_bool(s.args[0]));
    s.engine.set_focus(s.args[0] == "true");
    return s.done();
}

bool run_log(Step& s)
{
    log_info("scenario: " + join(s.args, 0, s.args.size()));
    return s.done();
}

bool run_seed(Step& s)
{
    // Tested before stoull, which would accept "-1" and wrap it to a huge value.
    if (!is_whole(s.args[0], 0, 0xffffffffLL))
        return s.fail("the seed is a whole number from 0 to 4294967295");
    game_random::set_seed(static_cast<std::uint32_t>(std::stoull(s.args[0])));
    return s.done();
}

bool run_expect_position(Step& s)
{
    float want[3] = {};
    try {
        // The path is args[0], so the three coordinates are args[1] to args[3].
        for (int i = 0; i < 3; ++i)
            want[i] = std::stof(s.args[static_cast<std::size_t>(i) + 1]);
    } catch (...) {
        return s.fail("bad coordinates");
    }
    auto* o = find_by_path(s.engine, s.args[0]);
    if (!o)
        return s.fail("no object " + s.args[0]);
    glm::vec3 const p = o->world_position();
    // World units; a thousandth is well below a pixel.
    if (std::abs(p.x - want[0]) > 1e-3f || std::abs(p.y - want[1]) > 1e-3f || std::abs(p.z - want[2]) > 1e-3f)
        return s.fail("position is " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z));
    return s.done();
}

// ROOM TABLE SEAT [--timeout S]: from the lobby, until the table shows.
bool run_table_seat(Step& s)
{
    double timeout = 30;
    if (!take_timeout(s.args, timeout) || s.args.size() < 3)
        return s.fail("bad arguments");
    // The lobby must be there when the command starts; this does not wait for it.
    auto* lobby = find_component<table::LobbyView>(s.engine);
    if (!lobby)
        return s.fail("not in the lobby (scene " + s.engine.scene_name() + ")");
    // Only asks for the seat, passing the three words joined by spaces. Success is judged by the
    // scene changing to the table within the time-out.
    lobby->f_take_seat(s.args[0] + " " + s.args[1] + " " + s.args[2]);
    return s.wait_until(
        timeout, [](Engine& e) { return e.scene_name() == table::table_scene; },
        [](Engine& e) {
            // On a time-out the session's phase and, if there is one, its reason show how far the
            // seating got.
            auto const& session = table::TableSession::shared();
            return "scene is \"" + e.scene_name() + "\", session " + table::phase_name(session.phase()) +
                   (session.reason().empty() ? "" : ", " + session.reason());
        });
}

// X Y in table units (origin at the centre, y up).
template <void (table::TableView::*shoot)(glm::vec2)> bool run_table_shot(Step& s)
{
    double x = 0, y = 0;
    // These verbs have no check in the table, so a bad number is found when the line runs, not
    // when the script is read.
    if (!parse_number(s.args[0], x) || !parse_number(s.args[1], y))
        return s.fail("bad point");
    auto* view = find_component<table::TableView>(s.engine);
    if (!view)
        return s.fail(not_at_table(s.engine));
    (view->*shoot)({static_cast<float>(x), static_cast<float>(y)});
    return s.done();
}

// [--timeout S]: until a fish more is caught by this seat.
bool run_table_wait_catch(Step& s)
{
    double timeout = 30;
    if (!take_timeout(s.args, timeout))
        return s.fail("bad arguments");
    auto* view = find_component<table::TableView>(s.engine);
    if (!view)
        return s.fail(not_at_table(s.engine));
    // Counted as this command starts, so catches made during earlier lines don't end the wait.
    // With before at 3, it ends when the count reaches 4.
    int const before = view->own_catches();
    return s.wait_until(
        timeout,
        [before](Engine& e) {
            // Looked up afresh on each poll instead of keeping the pointer, as the view may have
            // gone in between; no view counts as no catch.
            auto* v = find_component<table::TableView>(e);
            return v && v->own_catches() > before;
        },
        [](Engine&) { return std::string("no catch"); });
}

bool run_quit(Step& s)
{
    // Without an argument the exit code is 0.
    int code = 0;
    if (!s.args.empty()) {
        try {
            code = std::stoi(s.args[0]);
        } catch (...) {
            return s.fail("bad exit code");
        }
    }
    request_quit(code);
    return s.done();
}

// One row per verb: a new verb is a row, its check and its run.
struct Verb {
    std::string_view name;
    std::size_t min_args; // fewer is refused before the check
    Check check;          // nullptr: any arguments past min_args
    bool (*run)(Step&);
};

// Rows are found by name, so their order has no meaning. A run may read args up to its min_args
// without testing the size, which makes that number part of the contract between a row and its
// functions.
constexpr Verb verbs[] = {
    {"wait", 1, check_seconds, run_wait},
    {"wait-real", 1, check_seconds, run_wait_real},
    {"wait-scene", 1, check_scene, run_wait_scene},
    {"wait-text", 2, check_wait_text, run_wait_text<Match::whole>},
    {"wait-text-contains", 2, nullptr, run_wait_text<Match::part>},
    {"wait-active", 2, check_wait_active, run_wait_active},
    {"click", 1, check_one, run_click},
    {"key", 1, check_one, run_key},
    {"pointer-down", 2, check_point, run_pointer<&Input::feed_pointer_down>},
    {"pointer-move", 2, check_point, run_pointer<&Input::feed_pointer_move>},
    {"pointer-up", 2, check_point, run_pointer<&Input::feed_pointer_up>},
    {"expect-scene", 1, check_scene, run_expect_scene},
    {"expect-text", 2, nullptr, run_expect_text<Match::whole>},
    {"expect-text-contains", 2, nullptr, run_expect_text<Match::part>},
    {"expect-active", 2, check_active, run_expect_active},
    {"dump", 0, check_none, run_dump},
    {"screenshot", 1, check_screenshot, run_screenshot},
    {"quit", 0, check_quit, run_quit},
    {"log", 1, nullptr, run_log},
    {"focus", 1, check_focus, run_focus},
    {"seed", 1, check_seed, run_seed},
    {"expect-position", 4, check_position, run_expect_position},
    {"table-seat", 3, nullptr, run_table_seat},
    {"table-fire", 2, nullptr, run_table_shot<&table::TableView::fire_at>},
    {"table-lock", 2, nullptr, run_table_shot<&table::TableView::lock_at>},
    {"table-wait-catch", 0, nullptr, run_table_wait_catch},
};

// Points into the static table, so the result stays valid; null for an unknown name.
Verb const* find_verb(std::string const& name)
{
    auto const it = std::find_if(std::begin(verbs), std::end(verbs), [&](Verb const& v) { return v.name == name; });
    return it == std::end(verbs) ? nullptr : it;
}

// What is wrong with a line's words, or "".
std::string check_line(std::vector<std::string> const& words)
{
    auto const* verb = find_verb(words[0]);
    if (!verb)
        return "unknown command \"" + words[0] + "\" (see reef --help)";
    Args const args(words.begin() + 1, words.end());
    // Has to come before the check, since checks such as check_scene read a[0] without looking at
    // the size.
    if (args.size() < verb->min_args)
        return words[0] + " needs " + std::to_string(verb->min_args) + " argument(s)";
    return verb->check ? verb->check(words[0], args) : "";
}

// Splits at white space with no quoting, so an object name with a blank in it becomes two words.
std::vector<std::string> words_of(std::string const& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

} // namespace

bool Scenario::load(std::string const& path, std::string& error)
{
    // Set before parsing and kept, as failures while the script runs name the file too.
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
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines are counted too, so the number is the one an editor shows.
        ++number;
        // getline leaves the carriage return of a Windows line ending in place.
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        // A "#" anywhere starts the comment, even inside a text argument. Without one, find gives
        // npos and substr keeps the whole line.
        auto words = words_of(raw.substr(0, raw.find('#')));
        if (words.empty())
            continue;
        if (auto why = check_line(words); !why.empty()) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        // Keeps the raw line, comment included, for messages and the trace. Lines are appended, so
        // those before a bad line remain after a false return.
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
        // False means either still waiting or just timed out; in both cases nothing more may start
        // in this tick.
        if (!poll(e))
            return;
        m_waiting = false;
    }
    while (m_next < m_lines.size() && !m_failed && !quit_requested()) {
        // Moves on before the command runs, so that after a wait the loop carries on with the
        // following line. That is why finished also has to look at m_waiting.
        Line const& line = m_lines[m_next++];
        // Written before the command starts, so a step that fails is in the trace as well.
        if (m_trace)
            m_trace->write("step", json_text(nlohmann::json{{"line", line.number}, {"command", line.text}}));
        if (!start(e, line)) {
            m_waiting = true;
            // Kept for poll, which names this line if the wait times out.
            m_current = line;
            return;
        }
    }
}

bool Scenario::poll(Engine& e)
{
    // Tried before the deadline, so a condition that holds after a long frame still counts even if
    // the time has run out.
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
    // Clears what the last wait left behind; otherwise a "wait" after a "wait-scene" would take
    // over its old deadline. m_condition can stay, as it is read only while waiting and each wait
    // sets it.
    m_has_deadline = false;
    m_describe = nullptr;
    Step step(*this, e, line);
    auto const* verb = find_verb(line.words[0]);
    return verb ? verb->run(step) : step.fail("unknown command");
}

} // namespace reef

#pragma once
// Scenario scripts: one command per line, "#" starts a comment. The runner is
// ticked once per frame by the host after the frame; a command may span many
// frames (waits). A failed expectation or time-out ends the run with exit
// code 1 and a message naming the script line. Main thread only.
#include "engine/scene/engine.hpp"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace reef {

class Trace;

// The object tree with components and their readable state.
std::string dump_tree(Engine const& engine);

// Resolves a scenario PATH: names from a scene root joined by "/".
SceneObject* find_by_path(Engine const& engine, std::string const& path);

class Scenario {
public:
    struct Line {
        int number;
        std::vector<std::string> words;
        std::string text;
    };

    // false with error set when the file cannot be read or a line is malformed.
    bool load(std::string const& path, std::string& error);
    bool parse(std::string const& text, std::string& error);

    // Runs commands until one has to wait. Returns false when the script asks
    // the host to stop (quit, failure, end of script stays true: the host
    // runs on until something quits).
    void tick(Engine& engine);
    bool finished() const { return m_next >= m_lines.size() && !m_waiting; }
    bool failed() const { return m_failed; }
    std::string const& failure() const { return m_failure; }
    void set_trace(Trace* t) { m_trace = t; }
    // Writes the shown frame as a PNG file, each pixel super_size times;
    // false with a reason. The host sets it.
    using Screenshot = std::function<bool(std::string const& file, int super_size, std::string& error)>;
    void set_screenshot(Screenshot f) { m_screenshot = std::move(f); }

    // A command as its verb runs it; defined beside the table of verbs.
    class Step;

private:
    using Clock = std::chrono::steady_clock;
    using Condition = std::function<bool(Engine&)>;
    using Describe = std::function<std::string(Engine&)>; // for the time-out message
    bool start(Engine& e, Line const& line);              // true: done; false: waiting
    bool poll(Engine& e);                                 // true: the wait is over
    void fail(Line const& line, std::string const& why);

    std::string m_path; // the script file, named in failures
    std::vector<Line> m_lines;
    std::size_t m_next = 0;
    bool m_waiting = false;
    bool m_failed = false;
    std::string m_failure;
    Trace* m_trace = nullptr;
    Screenshot m_screenshot;

    // Current wait.
    Line m_current;
    Condition m_condition;
    Describe m_describe;
    Clock::time_point m_deadline;
    bool m_has_deadline = false;
};

} // namespace reef

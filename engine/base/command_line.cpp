/*
 * Turns the arguments of a start into a ParsedCommandLine with the CLI11 library, and works out
 * the help text and the data directory. Each parse or help request builds a fresh Definition,
 * whose options write into that object's own members. parse_command_line then makes the check that
 * spans two options, splits the --set texts into pairs and moves the finished options out. Help,
 * version and bad usage come back as an outcome for the caller to act on.
 */
#include "engine/base/command_line.hpp"

// The parser's own code stays inside each binary: the shipped core exports
// its entry points only. The standard headers come first, with their own
// visibility.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <limits>
#include <locale>
#include <map>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>
#pragma GCC visibility push(hidden)
#include <CLI/CLI.hpp>
#pragma GCC visibility pop

#include <cstdlib>

namespace reef {
namespace {

// Everything but the parse: the same app for the parser and for --help.
struct Definition {
    CLI::App app{"The simulated Android device and the Reef client it runs.", "reef"};
    // The options keep references to o and to the members after it, so a Definition has to stay in
    // place until its parse is done.
    CommandLine o;
    std::vector<std::string> sets;
    bool headless = false;
    bool window = false;
    bool version = false;

    Definition()
    {
        app.set_help_flag("-h,--help", "this text");
        // As with most tools, the last of a repeated option wins.
        app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        // An option copies the defaults when it is added, so the policy above has to be set before
        // this first one. With it, --scene a --scene b leaves b.
        app.add_option("--data-dir", o.data_dir,
                       "persistent data directory (default: a phone's layout, "
                       "$XDG_DATA_HOME/reef/Android/data/com.reef.client/files)")
            ->type_name("DIR");
        app.add_option("--config", o.config, "settings of the build, one flat JSON object")->type_name("FILE");
        // TakeAll overrides the take-last default; without it, --set a=1 --set b=2 would keep only
        // b=2.
        app.add_option("--set", sets, "one setting (repeatable; applied after --config)")
            ->type_name("KEY=VALUE")
            ->expected(1)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->check(CLI::Validator(
                [](std::string& v) {
                    // An empty result means valid. At least one character has to precede the '=':
                    // a= passes with an empty value, =1 does not. An empty text has no '=' and
                    // fails before front() is called on it.
                    return v.find('=') == std::string::npos || v.front() == '=' ? "needs KEY=VALUE, got " + v
                                                                                : std::string();
                },
                ""));
        app.add_option("--scene", o.scene, "start scene")->type_name("NAME");
        app.add_flag("--headless", headless, "no window (the default)");
        app.add_flag("--window", window, "show the screen in a window (mouse, keyboard)");
        app.add_option("--script", o.script, "run a scenario script")->type_name("FILE");
        app.add_option("--trace", o.trace, "write the trace (JSON lines; one file for the whole run)")
            ->type_name("FILE");
        app.add_flag("--fast", o.fast, "advance game time by a fixed step per frame, no sleeping");
        app.add_option("--max-seconds", o.max_seconds, "wall-clock limit of each start, then exit 3")
            ->type_name("N")
            ->check(CLI::Validator(
                [](std::string& v) {
                    // The number has to use up the whole text: 12s stops at the s and fails, and
                    // an empty text leaves end at the start. Zero is refused because max_seconds
                    // uses it for no limit.
                    char* end = nullptr;
                    double n = std::strtod(v.c_str(), &end);
                    return end != v.c_str() && *end == '\0' && n > 0 ? std::string()
                                                                     : "needs a positive number of seconds, got " + v;
                },
                ""));
        // An ordinary flag: unlike --help it raises no exception, so a wrong option beside it is
        // still a usage error.
        app.add_flag("--version", version, "the installed core's version and the registered hot patch");
        app.footer("Exit codes: 0 quit, 1 a scenario expectation failed, 2 usage, 3 time limit,\n"
                   "4 restarts stopped (too many within a minute), 5 the client stopped answering,\n"
                   "126 no core can run, 128+N the client ended by signal N (130 for Ctrl-C).\n"
                   "\n"
                   "Scenario commands (--script, one a line, # a comment; see the README):\n"
                   "  wait S, wait-real S, wait-scene NAME [TIMEOUT], wait-text PATH TEXT... [--timeout S],\n"
                   "  wait-text-contains PATH TEXT... [--timeout S], wait-active PATH true|false [--timeout S],\n"
                   "  click PATH, key NAME, pointer-down X Y, pointer-move X Y, pointer-up X Y, expect-scene NAME,\n"
                   "  expect-text PATH TEXT..., expect-text-contains PATH TEXT..., expect-active PATH true|false,\n"
                   "  expect-position PATH X Y Z, dump, screenshot FILE [1-8], focus true|false, log TEXT...,\n"
                   "  seed N, quit [0-255], table-seat ROOM TABLE SEAT [--timeout S], table-fire X Y,\n"
                   "  table-lock X Y, table-wait-catch [--timeout S]");
    }
};

} // namespace

ParsedCommandLine parse_command_line(int argc, char const* const* argv)
{
    Definition d;
    ParsedCommandLine out;
    try {
        d.app.parse(argc, argv);
    } catch (CLI::CallForHelp const&) {
        // CallForHelp derives from ParseError, so its handler has to come first; otherwise --help
        // would end as a usage error.
        out.outcome = ParsedCommandLine::Outcome::help;
        return out;
    } catch (CLI::ParseError const& e) {
        out.outcome = ParsedCommandLine::Outcome::usage_error;
        out.error = e.what();
        return out;
    }
    if (d.window && d.headless) {
        out.outcome = ParsedCommandLine::Outcome::usage_error;
        out.error = "--headless and --window exclude each other";
        return out;
    }
    // The check on --set has made sure that a '=' is found. Splitting at the first one lets a
    // value hold more: a=b=c becomes a and b=c. Order and repeated keys are kept.
    for (auto const& s : d.sets) {
        auto eq = s.find('=');
        d.o.sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
    }
    if (d.window)
        d.o.display = CommandLine::Display::window;
    // Moved only after the last write to d.o; the version flag lives outside it and can still be
    // read.
    out.options = std::move(d.o);
    if (d.version)
        out.outcome = ParsedCommandLine::Outcome::version;
    return out;
}

int report_usage_error(std::string const& what)
{
    std::fprintf(stderr, "reef: %s\nRun with --help for the options.\n", what.c_str());
    return 2;
}

std::string command_line_usage()
{
    Definition d;
    return d.app.help();
}

std::string data_dir_of(CommandLine const& options)
{
    namespace fs = std::filesystem;
    // A relative path is taken from the current directory. Normalising works on the text alone,
    // without following links: data/../x started in /work gives /work/x.
    if (!options.data_dir.empty())
        return fs::absolute(options.data_dir).lexically_normal().string();
    // A phone's layout under the device's storage root; the package is the
    // device profile's (engine/platform/device.hpp, default_data_dir()).
    fs::path const app_files = "Android/data/com.reef.client/files";
    // A variable that is set but empty counts as unset, here and for HOME.
    if (char const* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return (fs::path(xdg) / "reef" / app_files).string();
    if (char const* home = std::getenv("HOME"); home && *home)
        return (fs::path(home) / ".local/share/reef" / app_files).string();
    return (fs::temp_directory_path() / "reef" / app_files).string();
}

} // namespace reef

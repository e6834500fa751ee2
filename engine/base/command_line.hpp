#pragma once
// The command line of the device and the client core: one definition, read
// by build/reef before it starts anything and again by the core it runs, so
// both see the same options. Parsing touches no file and has no side effect;
// --help and --version are results for the caller to act on.
#include <string>
#include <utility>
#include <vector>

// Internal to each binary that links it: no shipped library exports it.
#pragma GCC visibility push(hidden)

namespace reef {

struct CommandLine {
    std::string data_dir; // empty: the default
    std::string config;
    std::vector<std::pair<std::string, std::string>> sets; // in order
    std::string scene;
    std::string script;
    std::string trace;
    bool fast = false;
    double max_seconds = 0; // 0: no limit
    enum class Display { headless, window } display = Display::headless;
};

struct ParsedCommandLine {
    enum class Outcome { run, help, version, usage_error } outcome = Outcome::run;
    CommandLine options;
    std::string error; // for usage_error: what was wrong
};

ParsedCommandLine parse_command_line(int argc, char const* const* argv);

// The text of --help.
std::string command_line_usage();

// Writes a usage error to stderr as every entry point words it; returns the
// exit code for it, 2.
int report_usage_error(std::string const& what);

// The data directory these options name: --data-dir made absolute, else
// $XDG_DATA_HOME/reef, ~/.local/share/reef, or reef under the temporary
// directory. Nothing is created.
std::string data_dir_of(CommandLine const& options);

} // namespace reef

#pragma GCC visibility pop

#pragma once
// The launcher's steps, kept apart from main() so tests can drive them.
// libbootstrap picks the core of this start (a registered patch directory or
// the installed one next to the executable); the launcher copies it into
// "<data>/nucore" and runs it from there, so a hot patch can replace the
// patch directory while the copy is mapped. One thread; the process's own.
#include <filesystem>
#include <functional>
#include <string>

namespace reef {
struct CommandLine;
}

namespace reef::launcher {

// The client's own arguments checked as the client will: the settings of
// --config and --set, a --scene among the client's scenes. False with the
// reason, before anything is made.
bool check_client_arguments(CommandLine const& options, std::string& error);

// The data directory the host will use for these arguments (the shared
// command line, engine/base/command_line.hpp).
std::filesystem::path data_dir_from_args(int argc, char** argv);

// Copies `core` to "<data_dir>/nucore/libnucore.so" unless the copy there
// already came from the same file (path, size and modification time) and
// is still as it was made (inode, size and times as recorded); returns the
// copy. Temporary copies that killed launchers left behind go first.
// between_chunks runs after each MiB copied (tests stop the copy there).
// meanwhile runs once with the copy's path as soon as it is in place, so
// loading it need not wait for the record. Throws
// std::filesystem::filesystem_error.
// while_copying runs while a new copy is being made (by a process of its
// own, unless between_chunks is given).
std::filesystem::path stage_core(std::filesystem::path const& core, std::filesystem::path const& data_dir,
                                 std::function<void()> const& between_chunks = {},
                                 std::function<void(std::filesystem::path const&)> const& meanwhile = {},
                                 std::function<void()> const& while_copying = {});

// Removes "<data_dir>/nucore/libnucore.so.tmp<pid>" files whose launcher is
// gone; nothing else, and nothing through a link.
void remove_staging_litter(std::filesystem::path const& data_dir);

// An error line on stderr and in the engine log file of the data directory.
void log_error(std::filesystem::path const& data_dir, std::string const& text);

// The device: --help, --version and usage errors answered without touching
// anything, else the supervised run (launcher/device.hpp); returns the
// process's exit code.
int run(int argc, char** argv);

// One start of the core, in the device's child process.
int run_core(int argc, char** argv);

} // namespace reef::launcher

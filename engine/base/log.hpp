#pragma once
// The engine log: information and error lines, written to stderr and to the
// log file of the data directory. Callable from any thread; lines are written
// whole, in call order. Sinks (the trace) see every line on the calling thread.
#include <filesystem>
#include <cstdint>
#include <functional>
#include <string_view>

namespace reef {

enum class LogLevel { info, error };

void log_info(std::string_view text);
void log_error(std::string_view text);
void log_line(LogLevel level, std::string_view text);

// A longer line is cut there (at a character's start) and ends with
// "… (N bytes)", N its whole length: a reply body or a text from a peer
// never floods the log.
inline constexpr std::size_t max_log_line_bytes = 16u << 10;

// Opens (appending) the engine log file; lines before this go to stderr only.
// File lines start with the local time and the level ("I " or "E "). A line
// that would take the file past max_bytes first moves it to "<path>.1"
// (replacing the older one), so the log keeps at most about twice that.
inline constexpr std::uintmax_t default_log_file_bytes = 4u << 20;
void set_log_file(std::filesystem::path const& path, std::uintmax_t max_bytes = default_log_file_bytes);
// stderr output can be silenced for tests; the file and sinks still get lines.
void set_log_to_stderr(bool on);

using LogSink = std::function<void(LogLevel, std::string_view)>;
// Returns an id for remove_log_sink.
int add_log_sink(LogSink sink);
void remove_log_sink(int id);

} // namespace reef

/*
 * Sends each log line to stderr, a size-limited file and the registered sinks. One LogState holds
 * all settings, and its mutex is held for the whole delivery, so lines from several threads do not
 * mix and reach every target in the same order.
 */
#include "engine/base/log.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace reef {
namespace {

struct LogState {
    std::mutex mutex;
    std::ofstream file;
    std::filesystem::path path;
    std::uintmax_t size = 0;
    std::uintmax_t max_bytes = default_log_file_bytes;
    bool to_stderr = true;
    int next_sink = 1;
    std::map<int, LogSink> sinks;
};

LogState& state()
{
    static LogState s;
    return s;
}

// Local time to the millisecond, as a reader of the file wants it.
std::string time_stamp()
{
    auto now = std::chrono::system_clock::now();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[40];
    std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    std::snprintf(buf + n, sizeof buf - n, ".%03d", static_cast<int>(ms));
    return buf;
}

// The full file becomes the one older file; the next line starts a new one.
void rotate(LogState& s)
{
    s.file.close();
    std::error_code ec;
    auto older = s.path;
    older += ".1";
    std::filesystem::rename(s.path, older, ec);
    s.file.open(s.path, std::ios::app);
    s.size = 0;
}

} // namespace

void log_line(LogLevel level, std::string_view text)
{
    // Declared out here because text may come to view it until the end of the function.
    std::string cut;
    if (text.size() > max_log_line_bytes) {
        std::size_t n = max_log_line_bytes;
        // Steps back while the first byte to be dropped is a UTF-8 continuation byte, so no
        // character is split.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xc0) == 0x80)
            --n;
        cut.assign(text.substr(0, n));
        cut += "\u2026 (" + std::to_string(text.size()) + " bytes)";
        text = cut;
    }
    auto& s = state();
    std::lock_guard lock(s.mutex);
    char const* tag = level == LogLevel::error ? "E " : "I ";
    if (s.to_stderr) {
        std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(text.size()), text.data());
    }
    if (s.file.is_open()) {
        std::string line = time_stamp();
        line += ' ';
        line += tag;
        line += text;
        line += '\n';
        // Rotates before the write: with a limit of 100, 90 bytes and a line of 20 start a new
        // file. An empty file is not rotated, so a line longer than the limit still gets written.
        if (s.size > 0 && s.size + line.size() > s.max_bytes)
            rotate(s);
        s.file << line;
        s.file.flush();
        s.size += line.size();
    }
    // Sinks run with the mutex held, so a sink must not log or add or remove sinks: it would lock
    // the mutex again.
    for (auto& [id, sink] : s.sinks)
        sink(level, text);
}

void log_info(std::string_view text) { log_line(LogLevel::info, text); }
void log_error(std::string_view text) { log_line(LogLevel::error, text); }

void set_log_file(std::filesystem::path const& path, std::uintmax_t max_bytes)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file.is_open())
        s.file.close();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    s.path = path;
    s.max_bytes = max_bytes;
    // The file is opened for appending, so what it already holds counts towards the limit; a
    // missing file gives an error and starts at 0.
    s.size = std::filesystem::file_size(path, ec);
    if (ec)
        s.size = 0;
    s.file.open(path, std::ios::app);
}

void set_log_to_stderr(bool on)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.to_stderr = on;
}

int add_log_sink(LogSink sink)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Ids count up and are not given out again after a removal, so an old id cannot remove a newer
    // sink.
    int id = s.next_sink++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

// Waits for a line in delivery on another thread; once it returns, the sink is no longer called.
// An unknown id does nothing.
void remove_log_sink(int id)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sinks.erase(id);
}

} // namespace reef

#include "engine/base/log.hpp"

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

namespace reef {
namespace {

struct LogState {
    std::mutex mutex;
    std::ofstream file;
    bool to_stderr = true;
    int next_sink = 1;
    std::map<int, LogSink> sinks;
};

LogState& state()
{
    static LogState s;
    return s;
}

} // namespace

void log_line(LogLevel level, std::string_view text)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    char const* tag = level == LogLevel::error ? "E " : "I ";
    if (s.to_stderr) {
        std::fprintf(stderr, "%s%.*s\n", tag, static_cast<int>(text.size()), text.data());
    }
    if (s.file.is_open()) {
        s.file << tag << text << '\n';
        s.file.flush();
    }
    for (auto& [id, sink] : s.sinks)
        sink(level, text);
}

void log_info(std::string_view text) { log_line(LogLevel::info, text); }
void log_error(std::string_view text) { log_line(LogLevel::error, text); }

void set_log_file(std::filesystem::path const& path)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.file.is_open())
        s.file.close();
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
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
    int id = s.next_sink++;
    s.sinks.emplace(id, std::move(sink));
    return id;
}

void remove_log_sink(int id)
{
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.sinks.erase(id);
}

} // namespace reef

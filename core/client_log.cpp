#include <algorithm>
#include <exception>
#include <mutex>
#include <string>

#include "core/av.hpp"
#include "core/pf_files.hpp"
#include "core/stack_trace.hpp"
#include "engine/base/error_text.hpp"
#include "util/date_time.hpp"
#include "util/text_format.hpp"

namespace av {
namespace {

// One lock for the line list and its file, so the file always mirrors the
// list and lines of two threads never interleave.
std::mutex& log_mutex()
{
    static std::mutex m;
    return m;
}

void write_error_file(std::string const& message)
{
    try {
        pf::f_write_file(path + "/system_log_err.txt", "写文件时出错：" + message + " /// " + reef::stack_trace_text());
    } catch (...) {
        // The log must never fail its caller.
    }
}

} // namespace

void f_system_add_log(std::string const& log)
{
    if (!is_write_debug_file)
        return;
    try {
        std::lock_guard lock(log_mutex());
        system_log.push_front(reef::format_date_time_ymd(reef::now_local(), 3) + "   " + log);
        if (system_log.size() > system_log_capacity)
            system_log.pop_back();

        std::size_t const lines = std::min(system_log.size(), system_log_file_lines);
        std::size_t size = 0;
        for (std::size_t i = 0; i < lines; ++i)
            size += system_log[i].size() + 2;
        std::string text;
        text.reserve(size);
        for (std::size_t i = 0; i < lines; ++i) {
            text += system_log[i];
            text += "\r\n";
        }
        pf::f_write_file(path + "/system_log.txt", text);
    } catch (...) {
        write_error_file(reef::error_text(std::current_exception()));
    }
}

std::vector<std::string> system_log_lines()
{
    std::lock_guard lock(log_mutex());
    return {system_log.begin(), system_log.end()};
}

} // namespace av

#pragma once
// Test support (not part of the library): keeps the log lines written while
// it lives (those `keep` accepts, all without one), for a test to look at.
// Lines may come from any thread; the accessors copy under a lock.
#include "engine/base/log.hpp"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reef::test {

class LogCapture {
public:
    using Keep = std::function<bool(LogLevel, std::string_view)>;

    explicit LogCapture(Keep keep = {})
        : m_keep(std::move(keep))
    {
        m_sink = add_log_sink([this](LogLevel level, std::string_view text) {
            if (m_keep && !m_keep(level, text))
                return;
            std::lock_guard lock(m_mutex);
            m_lines.emplace_back(level, std::string(text));
        });
    }
    ~LogCapture() { remove_log_sink(m_sink); }
    LogCapture(LogCapture const&) = delete;
    LogCapture& operator=(LogCapture const&) = delete;

    // The kept lines, in order.
    std::vector<std::string> lines() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (auto const& [level, text] : m_lines)
            out.push_back(text);
        return out;
    }
    // The kept lines of one level, in order.
    std::vector<std::string> lines(LogLevel only) const
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (auto const& [level, text] : m_lines)
            if (level == only)
                out.push_back(text);
        return out;
    }
    // How many kept lines contain needle.
    int count(std::string_view needle) const
    {
        std::lock_guard lock(m_mutex);
        int n = 0;
        for (auto const& line : m_lines)
            n += line.second.find(needle) != std::string::npos;
        return n;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }

private:
    Keep m_keep;
    mutable std::mutex m_mutex;
    std::vector<std::pair<LogLevel, std::string>> m_lines;
    int m_sink = 0;
};

} // namespace reef::test

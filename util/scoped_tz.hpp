#pragma once
// Test aid: sets TZ for one scope and puts the previous value back. Changes
// the process environment, so only for single-threaded tests.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace reef {

class ScopedTz {
public:
    explicit ScopedTz(char const* tz)
    {
        if (char const* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTz()
    {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    ScopedTz(ScopedTz const&) = delete;
    ScopedTz& operator=(ScopedTz const&) = delete;

private:
    std::optional<std::string> m_old;
};

} // namespace reef

#include "engine/platform/device_channel.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace reef {
namespace {

std::atomic<bool> g_relaunch{false};

int channel_fd()
{
    // Parsed on the first call and then kept, so later changes to the variable are not seen.
    static int const fd = [] {
        char const* v = std::getenv(device_fd_variable);
        if (!v || !*v)
            return -1;
        char* end = nullptr;
        long n = std::strtol(v, &end, 10);
        // The whole value must be a number: "7x" is refused, and so are 0 to 2, the standard
        // streams.
        if (*end != '\0' || n < 3 || n > 65535)
            return -1;
        return static_cast<int>(n);
    }();
    return fd;
}

bool send_line(std::string const& line)
{
    int fd = channel_fd();
    if (fd < 0)
        return false;
    for (;;) {
        ssize_t n = ::write(fd, line.data(), line.size());
        // A partial write counts as failure: the rest is not sent on its own.
        if (n == static_cast<ssize_t>(line.size()))
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

} // namespace

bool device_supervised() { return channel_fd() >= 0; }

bool device_request_relaunch(std::chrono::milliseconds delay)
{
    auto ms = delay.count() < 0 ? 0 : delay.count();
    if (!send_line("relaunch " + std::to_string(ms) + "\n"))
        return false;
    // Set only once the whole line is written.
    g_relaunch = true;
    return true;
}

bool device_relaunch_requested() { return g_relaunch; }

void device_heartbeat()
{
    using clock = std::chrono::steady_clock;
    static clock::time_point last{};
    auto const now = clock::now();
    if (channel_fd() < 0 || (last != clock::time_point{} && now - last < std::chrono::seconds(1)))
        return;
    last = now;
    send_line("alive\n");
}

void device_announce_kill() { send_line("kill\n"); }

} // namespace reef

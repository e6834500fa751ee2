#pragma once
// Test support (not part of the library): runs a command (the real host, or a
// stand-in wrapper around it) as a process and captures what it prints.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace reef::test {

struct Run {
    int code = -1;
    std::string out; // stdout and stderr together
};

inline Run capture(std::string const& cmd)
{
    Run r;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        r.out.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline Run run_host(std::string const& args) { return capture(std::string(REEF_BINARY_DIR) + "/reef " + args); }

// A fresh data directory path (not created) unique to this test process.
inline std::string fresh_data_dir(std::string const& prefix, std::string const& name)
{
    auto d = std::filesystem::temp_directory_path() / ("reef-" + prefix + "-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    return d.string();
}

inline std::string read_text(std::string const& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

} // namespace reef::test

#pragma once
// Tests only: runs a shell command line and collects its output and exit code.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace reef::testing {

struct Run {
    int code = -1;
    std::string out;
};

inline Run run_command(std::string const& cmd)
{
    Run r;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        r.out.append(buf, n);
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// One read: the cores are tens of MiB, too many for a character loop in a
// sanitizer build.
inline std::string slurp(std::filesystem::path const& p)
{
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in)
        return "";
    std::string out(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
}

inline std::string fresh_dir(std::string const& name)
{
    auto d = std::filesystem::temp_directory_path() / ("reef-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return std::filesystem::canonical(d).string();
}

} // namespace reef::testing

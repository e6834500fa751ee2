#pragma once
// Test support (not part of the library): a fresh directory of its own under
// the system's temporary directory, made by mkdtemp so parallel test
// processes never share one, and removed with everything in it when the
// object goes. The path is canonical, so it compares equal to the paths the
// code under test resolves.
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace reef::test {

class TempDir {
public:
    explicit TempDir(std::string const& prefix = "reef")
    {
        std::string templ = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(templ.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + templ);
        m_path = std::filesystem::canonical(templ);
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    std::string str() const { return m_path.string(); }
    // A path inside; nothing is created.
    std::string file(std::string const& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

// The whole file in one read (cores are tens of MiB, too many for a character
// loop in a sanitizer build); empty when it cannot be read.
inline std::string read_file(std::filesystem::path const& p)
{
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in)
        return "";
    std::string out(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(out.data(), static_cast<std::streamsize>(out.size()));
    return out;
}

// How often needle stands in text (overlaps counted), for log and trace checks.
inline int count_in(std::string const& text, std::string const& needle)
{
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

} // namespace reef::test

#pragma once
// Tests only: a fresh directory under the system's temporary directory,
// removed with everything in it when the object goes. Points av::path and
// av::ini_file at it; restores them, the log switch and an empty log after.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "core/av.hpp"

namespace reef::testing {

class TempDataDir {
public:
    TempDataDir()
    {
        std::random_device rd;
        m_dir = std::filesystem::temp_directory_path() /
                ("reef-core-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(m_dir);
        m_old_path = av::path;
        m_old_ini = av::ini_file;
        m_old_switch = av::is_write_debug_file;
        av::path = m_dir.string();
        av::ini_file = av::path + "/login_set.ini";
    }
    ~TempDataDir()
    {
        av::path = m_old_path;
        av::ini_file = m_old_ini;
        av::is_write_debug_file = m_old_switch;
        av::system_log.clear();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    TempDataDir(TempDataDir const&) = delete;
    TempDataDir& operator=(TempDataDir const&) = delete;

    std::filesystem::path const& dir() const { return m_dir; }
    std::string file(std::string const& name) const { return (m_dir / name).string(); }

private:
    std::filesystem::path m_dir;
    std::string m_old_path;
    std::string m_old_ini;
    bool m_old_switch = false;
};

} // namespace reef::testing

#pragma once
// Tests only: a fresh temporary directory (engine/base/temp_dir_for_tests.hpp)
// as the client's data directory: points av::path and av::ini_file at it, and
// restores them, the log switch and an empty log when the object goes.
#include "core/av.hpp"
#include "engine/base/temp_dir_for_tests.hpp"

#include <filesystem>
#include <string>

namespace reef::test {

class TempDataDir {
public:
    TempDataDir() : m_old_path(av::path), m_old_ini(av::ini_file), m_old_switch(av::is_write_debug_file)
    {
        av::path = m_dir.str();
        av::ini_file = av::path + "/login_set.ini";
    }
    ~TempDataDir()
    {
        av::path = m_old_path;
        av::ini_file = m_old_ini;
        av::is_write_debug_file = m_old_switch;
        av::system_log.clear();
    }
    TempDataDir(TempDataDir const&) = delete;
    TempDataDir& operator=(TempDataDir const&) = delete;

    std::filesystem::path const& dir() const { return m_dir.path(); }
    std::string file(std::string const& name) const { return m_dir.file(name); }

private:
    TempDir m_dir{"reef-core"};
    std::string m_old_path;
    std::string m_old_ini;
    bool m_old_switch = false;
};

} // namespace reef::test

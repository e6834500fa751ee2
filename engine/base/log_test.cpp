#include "engine/base/log.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

using namespace reef;
namespace fs = std::filesystem;

namespace {

std::string read(fs::path const& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

TEST(EngineLog, FileLinesCarryTimeAndLevelAndTheFileRotatesOnce)
{
    fs::path dir = fs::temp_directory_path() / ("reef-log-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    set_log_to_stderr(false);
    set_log_file(dir / "engine.log", 200);
    log_info("first line");
    log_error("second line");
    std::string text = read(dir / "engine.log");
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} I first line\n)")))
        << text;
    EXPECT_NE(text.find(" E second line\n"), std::string::npos) << text;

    for (int i = 0; i < 20; ++i)
        log_info("filler " + std::to_string(i));
    EXPECT_LE(fs::file_size(dir / "engine.log"), 200u);
    EXPECT_LE(fs::file_size(dir / "engine.log.1"), 200u);
    EXPECT_NE(read(dir / "engine.log").find("filler 19"), std::string::npos) << "the newest line is in the file";
    EXPECT_EQ(read(dir / "engine.log.1").find("first line"), std::string::npos) << "one older file, not more";
    EXPECT_FALSE(fs::exists(dir / "engine.log.2"));

    set_log_file(dir / "other.log"); // lets go of the folder
    set_log_to_stderr(true);
    fs::remove_all(dir);
}

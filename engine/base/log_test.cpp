/*
 * Checks the engine log from outside, through the file it writes and through a sink that collects
 * lines. The logger's settings belong to the whole process, so each test turns stderr output back
 * on and lets go of its file or sink before it ends.
 */
#include "engine/base/log.hpp"

#include "engine/base/temp_dir_for_tests.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace reef;
namespace fs = std::filesystem;
using test::read_file;

TEST(EngineLog, FileLinesCarryTimeAndLevelAndTheFileRotatesOnce)
{
    test::TempDir tmp("reef-log");
    fs::path const dir = tmp.path();
    set_log_to_stderr(false);
    set_log_file(dir / "engine.log", 200);
    log_info("first line");
    log_error("second line");
    std::string text = read_file(dir / "engine.log");
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} I first line\n)")))
        << text;
    EXPECT_NE(text.find(" E second line\n"), std::string::npos) << text;

    // With the 23-character time and the level, a filler line takes 35 or 36 bytes, so about five
    // fit in 200. Twenty lines therefore rotate the file several times, and the file holding
    // "first line" is itself replaced.
    for (int i = 0; i < 20; ++i)
        log_info("filler " + std::to_string(i));
    EXPECT_LE(fs::file_size(dir / "engine.log"), 200u);
    EXPECT_LE(fs::file_size(dir / "engine.log.1"), 200u);
    EXPECT_NE(read_file(dir / "engine.log").find("filler 19"), std::string::npos) << "the newest line is in the file";
    EXPECT_EQ(read_file(dir / "engine.log.1").find("first line"), std::string::npos) << "one older file, not more";
    EXPECT_FALSE(fs::exists(dir / "engine.log.2"));

    set_log_file(dir / "other.log"); // lets go of the rotated files
    set_log_to_stderr(true);
}

TEST(EngineLog, LongLinesAreCutAtACharacterWithTheirLength)
{
    std::vector<std::string> seen;
    int const sink = add_log_sink([&](LogLevel, std::string_view text) { seen.emplace_back(text); });
    set_log_to_stderr(false);
    std::string const body(5u << 20, 'b');
    log_info("reply: " + body);
    // A three-byte character across the cut is dropped whole.
    log_info(std::string(max_log_line_bytes - 1, 'a') + "名");
    log_info("short");
    set_log_to_stderr(true);
    // The sink refers to the local vector, so it goes before the ASSERT below can return early.
    remove_log_sink(sink);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_LE(seen[0].size(), max_log_line_bytes + 40);
    EXPECT_TRUE(seen[0].ends_with("b… (" + std::to_string(body.size() + 7) + " bytes)")) << seen[0].substr(seen[0].size() - 40);
    EXPECT_EQ(seen[1], std::string(max_log_line_bytes - 1, 'a') + "… (" + std::to_string(max_log_line_bytes + 2) + " bytes)");
    EXPECT_EQ(seen[2], "short");
}

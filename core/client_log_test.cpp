/*
 * Checks the log that is kept as a list with the newest line in front and mirrored into
 * system_log.txt. The tests set the write switch themselves and count on TempDataDir for an empty
 * directory and an empty list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "core/av.hpp"
#include "core/temp_data_dir_for_tests.hpp"

namespace {

using reef::test::read_file;
using reef::test::TempDataDir;

TEST(ClientLogTest, SwitchedOffRecordsNothing)
{
    TempDataDir dir;
    av::is_write_debug_file = false;
    av::f_system_add_log("hidden");
    EXPECT_TRUE(av::system_log.empty());
    // An empty directory shows that neither the log nor its error file was written.
    EXPECT_TRUE(std::filesystem::is_empty(dir.dir()));
}

TEST(ClientLogTest, LineFormat)
{
    TempDataDir dir;
    av::is_write_debug_file = true;
    av::f_system_add_log("连接成功!");
    ASSERT_EQ(av::system_log.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(av::system_log.front(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}   连接成功!)")))
        << av::system_log.front();
    EXPECT_EQ(read_file(dir.file("system_log.txt")), av::system_log.front() + "\r\n");
}

TEST(ClientLogTest, KeepsThousandLinesAndWritesNewest999)
{
    TempDataDir dir;
    av::is_write_debug_file = true;
    for (int i = 1; i <= 1001; ++i)
        av::f_system_add_log("line " + std::to_string(i));

    ASSERT_EQ(av::system_log.size(), 1000u);
    EXPECT_TRUE(av::system_log.front().ends_with("   line 1001"));
    EXPECT_TRUE(av::system_log.back().ends_with("   line 2"));

    std::string expected;
    for (std::size_t i = 0; i < 999; ++i)
        expected += av::system_log[i] + "\r\n";
    std::string const text = read_file(dir.file("system_log.txt"));
    EXPECT_EQ(text, expected);
    EXPECT_NE(text.find("   line 3\r\n"), std::string::npos);
    EXPECT_EQ(text.find("   line 2\r\n"), std::string::npos);
}

} // namespace

#include "core/pf_files.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/av.hpp"
#include "core/temp_data_dir_for_tests.hpp"

namespace {

using reef::test::read_file;
using reef::test::TempDataDir;

void put_bytes(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(PfFilesTest, ReadFileFailuresGiveEmptyText)
{
    TempDataDir dir;
    EXPECT_EQ(pf::f_read_file(dir.file("missing.txt")), "");
    EXPECT_EQ(pf::f_read_file(dir.dir().string()), "");
    if (::geteuid() != 0) {
        put_bytes(dir.file("ro.txt"), "x");
        std::filesystem::permissions(dir.file("ro.txt"), std::filesystem::perms::owner_read);
        EXPECT_EQ(pf::f_read_file(dir.file("ro.txt")), "") << "a file that cannot be written is not read";
    }
}

TEST(PfFilesTest, ReadFileDecodesUtf8KeepingTheBomAndReplacingBadBytes)
{
    TempDataDir dir;
    put_bytes(dir.file("a.txt"), "\xEF\xBB\xBF登陆\xFFz");
    EXPECT_EQ(pf::f_read_file(dir.file("a.txt")), "\xEF\xBB\xBF登陆\xEF\xBF\xBDz");
}

TEST(PfFilesTest, WriteFileReplacesContentAndLeavesNoTemporaryFile)
{
    TempDataDir dir;
    std::string const path = dir.file("a.txt");
    pf::f_write_file(path, "a longer first content");
    pf::f_write_file(path, "短");
    EXPECT_EQ(read_file(path), "短");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.dir()), {}), 1);

    // Failures are swallowed.
    EXPECT_NO_THROW(pf::f_write_file(dir.file("no/such/dir/a.txt"), "x"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

TEST(PfFilesTest, ReadSettingsFile)
{
    struct Case {
        char const* name;
        std::optional<std::string> content; // nullopt: no file at all
        std::optional<reef::Dict> expected;
    };
    Case const cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt},
        {"null literal", "null", std::nullopt},
        {"malformed", "{\"pack_up_id\":", std::nullopt},
        {"not an object", "[\"64\"]", std::nullopt},
        {"nested object", "{\"pack_up_id\":\"64\",\"m\":{\"a\":\"b\"}}", std::nullopt},
        {"nested array", "{\"m\":[]}", std::nullopt},
        {"one member", "{\"pack_up_id\":\"64\"}", reef::Dict{{"pack_up_id", "64"}}},
        {"order kept, scalars as text", "{ \"z\" : 64 , \"a\":\"登陆\",\"b\":true}",
         reef::Dict{{"z", "64"}, {"a", "登陆"}, {"b", "true"}}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        TempDataDir dir;
        if (c.content)
            put_bytes(av::ini_file, *c.content);
        EXPECT_EQ(pf::f_read_ini_to_dic(), c.expected);
    }
}

TEST(PfFilesTest, WriteSettingsFileIsCompactJsonInInsertionOrder)
{
    TempDataDir dir;
    EXPECT_TRUE(pf::f_write_dic_to_ini({{"pack_up_id", "64"}, {"名", "a\"b\\\n"}}));
    EXPECT_EQ(read_file(av::ini_file), "{\"pack_up_id\":\"64\",\"名\":\"a\\\"b\\\\\\n\"}");
    EXPECT_EQ(pf::f_read_ini_to_dic(), (reef::Dict{{"pack_up_id", "64"}, {"名", "a\"b\\\n"}}));

    // A text that is not UTF-8 cannot be serialised; the old file stays.
    EXPECT_FALSE(pf::f_write_dic_to_ini({{"pack_up_id", "\xFF"}}));
    EXPECT_EQ(pf::f_read_ini_to_dic(), (reef::Dict{{"pack_up_id", "64"}, {"名", "a\"b\\\n"}}));
}

TEST(PfFilesTest, BackgroundTextWriteLands)
{
    TempDataDir dir;
    std::string const path = dir.file("bg.txt");
    pf::f_write_txt_file(path, "背景");
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_file(path) != "背景" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(read_file(path), "背景");
}

} // namespace

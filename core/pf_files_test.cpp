#include "core/pf_files.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "core/av.hpp"
#include "core/temp_data_dir_for_tests.hpp"

namespace {

using reef::test::read_file;
using reef::test::TempDataDir;

// Bypasses pf, so that bytes which are not valid UTF-8 can be planted and a read test does not
// depend on f_write_file.
void put_bytes(std::string const& path, std::string const& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(PfFilesTest, ReadFileFailuresGiveEmptyText)
{
    TempDataDir dir;
    EXPECT_EQ(pf::f_read_file(dir.file("missing.txt")), "");
    // A directory cannot be opened for writing, so it fails at the same open as a missing file.
    EXPECT_EQ(pf::f_read_file(dir.dir().string()), "");
    // Root is not held back by permission bits and would read the file, so the case is skipped
    // there.
    if (::geteuid() != 0) {
        put_bytes(dir.file("ro.txt"), "x");
        std::filesystem::permissions(dir.file("ro.txt"), std::filesystem::perms::owner_read);
        EXPECT_EQ(pf::f_read_file(dir.file("ro.txt")), "") << "a file that cannot be written is not read";
    }
}

TEST(PfFilesTest, ReadFileDecodesUtf8KeepingTheBomAndReplacingBadBytes)
{
    TempDataDir dir;
    // The byte-order mark passes through, and the single byte 0xFF becomes the three bytes of
    // U+FFFD. The z also ends the hex escape, as it is no hex digit.
    put_bytes(dir.file("a.txt"), "\xEF\xBB\xBF登陆\xFFz");
    EXPECT_EQ(pf::f_read_file(dir.file("a.txt")), "\xEF\xBB\xBF登陆\xEF\xBF\xBDz");
}

TEST(PfFilesTest, WriteFileReplacesContentAndLeavesNoTemporaryFile)
{
    TempDataDir dir;
    std::string const path = dir.file("a.txt");
    pf::f_write_file(path, "a longer first content");
    // Shorter than the first content, so a write in place without truncation would leave a visible
    // rest.
    pf::f_write_file(path, "短");
    EXPECT_EQ(read_file(path), "短");
    // A single directory entry means that neither write left its temporary file behind.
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
        // A new directory for each case, so none sees the settings file of the one before.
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
    // The value holds a quote, a backslash and a line feed. Each becomes a two-character escape,
    // while 名 stays raw UTF-8.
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
    // The detached thread cannot be joined, so the test polls and gives up after 10 seconds.
    // Waiting also keeps the directory in place until the write has landed.
    while (read_file(path) != "背景" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(read_file(path), "背景");
}

} // namespace

namespace {

// Sorted, because directory iteration has no fixed order and the results are compared as lists.
std::vector<std::string> names_in(std::filesystem::path const& dir)
{
    std::vector<std::string> out;
    for (auto const& item : std::filesystem::directory_iterator(dir))
        out.push_back(item.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// A writer killed mid-write (for real, until one kill lands between the
// temporary file's creation and its rename) leaves litter; the next start's
// clean-up takes it and the file holds one whole content.
TEST(PfFilesTest, TemporaryOfAKilledWriterIsRemovedAtTheNextStart)
{
    TempDataDir dir;
    std::string const target = (dir.dir() / "login_set.ini").string();
    // 4 << 20 is 4194304 bytes, large enough that a write takes a while and a kill has a fair
    // chance to land inside it.
    std::string const a(4 << 20, 'a');
    std::string const b(4 << 20, 'b');
    pf::f_write_file(target, a);
    bool littered = false;
    // The wait before the kill grows from 20 to 153 milliseconds over the 20 attempts, so it
    // strikes at different points of the write cycle.
    for (int attempt = 0; attempt < 20 && !littered; ++attempt) {
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child must not leave this loop, or it would run the rest of the test as a second
            // process; the signal ends it.
            for (int i = 0;; ++i)
                pf::f_write_file(target, i % 2 ? b : a);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * attempt));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        // More than the target alone means that a temporary file was left.
        littered = names_in(dir.dir()).size() > 1;
    }
    ASSERT_TRUE(littered) << "no kill landed mid-write";

    // The child has been reaped by now. As a zombie it would still answer signal 0, and its file
    // would be kept.
    pf::remove_stale_temporaries(dir.dir().string());
    EXPECT_EQ(names_in(dir.dir()), std::vector<std::string>{"login_set.ini"});
    std::string const content = read_file(target);
    EXPECT_TRUE(content == a || content == b) << content.size() << " bytes";
}

// Without a new start: the next process to write the same file takes what a
// killed writer of it left, and a temporary of a pid in use again is taken
// once it is older than any write.
TEST(PfFilesTest, TheNextWriterOfAFileTakesItsLitter)
{
    TempDataDir dir;
    auto const d = dir.dir();
    std::string const target = (d / "system_log.txt").string();
    std::string const big(4 << 20, 'a');
    bool littered = false;
    for (int attempt = 0; attempt < 20 && !littered; ++attempt) {
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            for (;;)
                pf::f_write_file(target, big);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 7 * attempt));
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        littered = names_in(d).size() > 1;
    }
    ASSERT_TRUE(littered) << "no kill landed mid-write";
    // A temporary of pid 1 (alive) from long ago, and one of another file.
    std::string const reused = "system_log.txt.tmp.1.5";
    put_bytes((d / reused).string(), "t");
    std::filesystem::last_write_time(d / reused, std::filesystem::file_time_type::clock::now() -
                                                     pf::max_temporary_age - std::chrono::minutes(1));
    std::string const other = "other.txt.tmp.1.6";
    put_bytes((d / other).string(), "t");

    pid_t const next = ::fork();
    ASSERT_GE(next, 0);
    if (next == 0) {
        pf::f_write_file(target, "next");
        ::_exit(0);
    }
    ::waitpid(next, nullptr, 0);
    EXPECT_EQ(names_in(d), (std::vector<std::string>{other, "system_log.txt"}));
    EXPECT_EQ(read_file(target), "next");
}

TEST(PfFilesTest, OnlyTemporariesOfGoneWritersAreRemoved)
{
    TempDataDir dir;
    auto const d = dir.dir();
    // A child that exits at once and is reaped yields a pid that was real and no longer names a
    // process. The test needs it to stay unused until the clean-up has run.
    pid_t const gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    std::string const g = std::to_string(gone);
    std::string const self = std::to_string(::getpid());
    pf::f_write_file((d / "x.txt").string(), "x"); // this process has used a number or more
    // Two names carry the gone pid. The third has this process's own pid with a number far above
    // its counter, so it counts as the file of an earlier process.
    std::vector<std::string> const removed = {"a.ini.tmp." + g + ".1", "system_log.txt.tmp." + g + ".77",
                                              "b.tmp." + self + ".999999999"};
    // After the first two, the names fail to parse: nothing before .tmp, no number part, a pid
    // that is not digits, an empty number, and .temp instead of .tmp.
    std::vector<std::string> const kept = {"c.tmp.1.2",            // pid 1 is alive
                                           "d.tmp." + self + ".1", // may be this process's own write
                                           ".tmp." + g + ".1",
                                           "e.tmp." + g,
                                           "f.tmp.x.1",
                                           "g.tmp." + g + ".",
                                           "h.temp." + g + ".1"};
    for (auto const& name : removed)
        put_bytes((d / name).string(), "t");
    for (auto const& name : kept)
        put_bytes((d / name).string(), "t");
    std::filesystem::create_directories(d / "sub");
    put_bytes((d / "sub" / ("deep.tmp." + g + ".1")).string(), "t");
    // The link's name matches and its pid is gone, but it is not a regular file itself, so both it
    // and x.txt must stay.
    std::filesystem::create_symlink(d / "x.txt", d / ("link.tmp." + g + ".1"));

    pf::remove_stale_temporaries(d.string());
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {"link.tmp." + g + ".1", "sub", "x.txt"});
    // names_in returns sorted names, so the expected list needs the same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(d), expected);
    // Its name would qualify, but the clean-up does not descend into subdirectories.
    EXPECT_TRUE(std::filesystem::exists(d / "sub" / ("deep.tmp." + g + ".1")));
    EXPECT_EQ(read_file((d / "x.txt").string()), "x");
}

} // namespace

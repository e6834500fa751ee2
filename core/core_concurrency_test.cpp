/*
 * Puts the shared parts of the core under load from several threads: log appends, posted callbacks
 * and file replacement. The outcome is compared with what an orderly run would leave, so a lost
 * line, a repeated key or a half-written file shows up as a wrong count or text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/av.hpp"
#include "core/pf_files.hpp"
#include "core/temp_data_dir_for_tests.hpp"

namespace {

using reef::test::read_file;
using reef::test::TempDataDir;

TEST(CoreConcurrencyTest, LogAppendsFromThreadsAreSerialised)
{
    TempDataDir dir;
    av::is_write_debug_file = true;
    // 4 threads of 60 appends give 240 lines, fewer than the list and the file can hold, so none
    // is dropped for space.
    constexpr int threads = 4;
    constexpr int per_thread = 60;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < per_thread; ++i)
                av::f_system_add_log("t" + std::to_string(t) + " n" + std::to_string(i));
        });
    for (auto& th : pool)
        th.join();

    ASSERT_EQ(av::system_log.size(), std::size_t{threads * per_thread});
    std::set<std::string> texts;
    std::string expected_file;
    for (auto const& line : av::system_log) {
        // Cuts off the time stamp and the three blanks after it. The rest, such as "t2 n17", is
        // unique, so a doubled line makes the set smaller.
        texts.insert(line.substr(line.find("   ") + 3));
        expected_file += line + "\r\n";
    }
    EXPECT_EQ(texts.size(), std::size_t{threads * per_thread}) << "a line was lost or doubled";
    // The file mirrors the list of the last append, so it holds every line.
    EXPECT_EQ(read_file(dir.file("system_log.txt")), expected_file);
}

TEST(CoreConcurrencyTest, PostsFromThreadsGetDistinctKeys)
{
    constexpr int threads = 4;
    constexpr int per_thread = 250;
    std::atomic<int> ran{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&ran] {
            for (int i = 0; i < per_thread; ++i)
                av::f_send_message([&ran](reef::Dict) { ++ran; }, {});
        });
    // The consumer runs while the producers post.
    std::size_t consumed = 0;
    // Ends only when 4 * 250 = 1000 callbacks have been counted; a post that replaced another
    // under the same key would keep it running.
    while (consumed < std::size_t{threads * per_thread})
        consumed += av::f_run_posted_messages();
    for (auto& th : pool)
        th.join();

    EXPECT_EQ(ran.load(), threads * per_thread);
    EXPECT_EQ(av::tmessage_id, threads * per_thread);
    av::tmessage_id = 0;
}

TEST(CoreConcurrencyTest, ReaderNeverSeesATornFile)
{
    TempDataDir dir;
    std::string const path = dir.file("login_set.ini");
    // The two contents differ in letter and length, so a mixture or a cut-off file equals neither.
    std::string const a(64 * 1024, 'a');
    std::string const b(96 * 1024, 'b');
    pf::f_write_file(path, a);

    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 100; ++i)
            pf::f_write_file(path, i % 2 ? a : b);
        done = true;
    });
    int torn = 0;
    int reads = 0;
    while (!done) {
        std::string const seen = read_file(path);
        ++reads;
        if (seen != a && seen != b)
            ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
}

} // namespace

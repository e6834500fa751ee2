#include "core/av.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <vector>

#include "core/server_time.hpp"
#include "util/date_time.hpp"

namespace {

TEST(AvTest, InitialValues)
{
    EXPECT_EQ(av::test.get(), nullptr);
    EXPECT_EQ(av::fun.get(), nullptr);
    EXPECT_TRUE(av::link.cookie.empty());
    EXPECT_TRUE(av::link.head.empty());
    EXPECT_EQ(av::server_port, 3000);
    EXPECT_EQ(av::top_order_i, 1000);
    EXPECT_EQ(av::scenes_i, "1");
    EXPECT_EQ(av::desk_i, "1");
    EXPECT_EQ(av::my_image, "0");
    EXPECT_EQ(av::is_jqr, (std::array<bool, 5>{}));
    EXPECT_EQ(av::other_money, (std::array<double, 5>{}));
    EXPECT_EQ(av::other_diamond, (std::array<double, 5>{}));
    EXPECT_EQ(av::link_id.load(), 0);
    EXPECT_EQ(av::exe_id.load(), 0);
    EXPECT_EQ(av::dh_start_time.ticks, 0);
    EXPECT_FALSE(av::list_dh.has_value());
    EXPECT_FALSE(av::user.has_value());
    EXPECT_FALSE(av::支付金额.has_value());
    EXPECT_FALSE(av::prefab.has_value());
    EXPECT_FALSE(av::is_write_debug_file);
    EXPECT_EQ(av::tmessage_id, 0);
    EXPECT_TRUE(av::tmessage.empty());

    // Taken from the local clock when av was set up, i.e. at process start.
    EXPECT_EQ(av::my_system_time.kind, reef::DateTimeKind::local);
    auto const age = reef::now_local().ticks - av::my_system_time.ticks;
    EXPECT_GE(age, 0);
    EXPECT_LT(age, 600 * reef::DateTime::ticks_per_second);
}

TEST(AvTest, ServerTimeIsLocalTimeMovedByTheOffset)
{
    // The offset is in milliseconds and both signs are tried: 90'000 moves the clock 90 seconds
    // ahead, -90'000 moves it 90 seconds back.
    for (int const tc : {90'000, -90'000}) {
        av::tc = tc;
        // The exact instant of the call is unknown, so two local readings bracket it and the
        // result must lie between them once both are shifted.
        auto const before = reef::now_local();
        auto const server = pf::f_server_time();
        auto const after = reef::now_local();
        // Reset before the expectations, so the offset does not leak into other tests.
        av::tc = 0;
        EXPECT_EQ(server.kind, reef::DateTimeKind::local);
        auto const shift = std::int64_t{tc} * reef::DateTime::ticks_per_millisecond;
        EXPECT_GE(server.ticks, before.ticks + shift);
        EXPECT_LE(server.ticks, after.ticks + shift);
    }
}

class PostedMessagesTest : public ::testing::Test {
protected:
    ~PostedMessagesTest() override
    {
        // The queue is emptied before the numbering restarts, so the next test's first post gets
        // key 1 again.
        av::f_run_posted_messages();
        av::tmessage_id = 0;
    }
};

TEST_F(PostedMessagesTest, KeysCountFromOneAndRunInKeyOrderOnTheConsumer)
{
    std::vector<std::string> ran;
    auto record = [&ran](reef::Dict act) { ran.push_back(act.value_or_empty("n")); };

    av::f_send_message(record, {{"n", "first"}});
    av::f_send_message(record, {{"n", "second"}});
    ASSERT_EQ(av::tmessage.size(), 2u);
    EXPECT_EQ(av::tmessage.begin()->first, 1);
    EXPECT_EQ(av::tmessage.rbegin()->first, 2);
    EXPECT_TRUE(ran.empty()) << "posting must not run anything";

    EXPECT_EQ(av::f_run_posted_messages(), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(av::tmessage.empty());
    EXPECT_EQ(av::f_run_posted_messages(), 0u);
}

TEST_F(PostedMessagesTest, PostFromACallbackWaitsForTheNextRun)
{
    int inner_runs = 0;
    av::f_send_message([&](reef::Dict) { av::f_send_message([&](reef::Dict) { ++inner_runs; }, {}); }, {});

    // The count covers only the outer callback. Its inner post took key 2 and stays queued until
    // the second run.
    EXPECT_EQ(av::f_run_posted_messages(), 1u);
    EXPECT_EQ(inner_runs, 0);
    EXPECT_EQ(av::tmessage.begin()->first, 2);
    EXPECT_EQ(av::f_run_posted_messages(), 1u);
    EXPECT_EQ(inner_runs, 1);
}

TEST_F(PostedMessagesTest, FailingCallbackDoesNotLoseTheOthers)
{
    bool later_ran = false;
    av::f_send_message([](reef::Dict) { throw std::runtime_error("boom"); }, {});
    av::f_send_message([&](reef::Dict) { later_ran = true; }, {});

    // A callback that throws still counts as run, and its exception does not leave
    // f_run_posted_messages.
    EXPECT_EQ(av::f_run_posted_messages(), 2u);
    EXPECT_TRUE(later_ran);
}

} // namespace

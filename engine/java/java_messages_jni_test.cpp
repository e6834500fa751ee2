/*
 * Sends messages from Java code through a real VM and checks both ends of their path: the
 * main-thread queue hands them to the installed handler, or an error line is logged when there is
 * none. The test thread plays the main thread by running the queue itself.
 */
#include "engine/java/java_bridge.hpp"
#include "engine/java/java_test_support.hpp"
#include "engine/java/java_messages.hpp"
#include "engine/base/log.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/base/log_capture_for_tests.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace reef {
namespace {

class JavaMessages : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        use_test_class_path();
        set_log_to_stderr(false);
    }
    // Empties the queue of earlier leftovers, which would upset the exact count of tasks run.
    void SetUp() override { run_main_queue(); }
    void TearDown() override
    {
        // A test's handler captures its locals by reference, so it must not stay installed after
        // the test.
        set_java_message_handler({});
        set_java_focus_handler({});
    }
    // Built anew for each test, after the suite setup has set the class path the VM starts with.
    JavaClass probe{"reef.probe.BridgeProbe"};
};

TEST_F(JavaMessages, MessageFromAJavaThreadArrivesOnTheMainThreadAtTheNextFrame)
{
    struct Received {
        std::string object, operation, arg;
        std::thread::id thread;
    };
    std::vector<Received> got;
    set_java_message_handler([&](std::string const& o, std::string const& op, std::string const& a) {
        got.push_back({o, op, a, std::this_thread::get_id()});
    });

    // The emoji lies outside the BMP, where JNI's modified UTF-8 differs from UTF-8, so an exact
    // match proves the conversion.
    probe.call_static("sendFromThread", {"huawei_callback", "f_callback", "登陆返回=ok|😀"});
    EXPECT_TRUE(got.empty()); // posted, not yet delivered
    EXPECT_EQ(run_main_queue(), 1u);

    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].object, "huawei_callback");
    EXPECT_EQ(got[0].operation, "f_callback");
    EXPECT_EQ(got[0].arg, "登陆返回=ok|😀");
    EXPECT_EQ(got[0].thread, std::this_thread::get_id());
}

TEST_F(JavaMessages, WithoutAReceiverTheMessageIsAnErrorLine)
{
    reef::test::LogCapture captured;
    JavaClass(java_player_class).call_static("sendMessage", {"Nobody", "f_missing", "x"});
    run_main_queue();
    auto const errors = captured.lines(LogLevel::error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Nobody.f_missing"), std::string::npos) << errors[0];
}

} // namespace
} // namespace reef

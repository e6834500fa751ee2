/*
 * Runs the bridge against a real VM, with the Java class reef.probe.BridgeProbe as the other end.
 * The tests follow a call from argument kinds through results, objects and static fields to
 * failures and use from a second thread, and end with the player class. The test class path has to
 * be set before the first bridge call, because the VM reads it only when it starts.
 */
#include "engine/java/java_bridge.hpp"
#include "engine/java/java_test_support.hpp"

#include "engine/platform/device.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace reef {
namespace {

class JavaBridge : public ::testing::Test {
protected:
    // Runs before the first fixture object exists, and so before its probe member makes the first
    // lookup.
    static void SetUpTestSuite() { use_test_class_path(); }
    JavaClass probe{"reef.probe.BridgeProbe"};
};

TEST_F(JavaBridge, ArgumentKindsReachTheMatchingOverload)
{
    // Has to outlive the table below, whose JavaArg only borrows the reference.
    JavaObject shared = probe.get_static<JavaObject>("shared");
    struct Case {
        JavaArg arg;
        std::string picked;
    };
    // The expected text names the overload Java picked and the value it saw. 1 << 40 is
    // 1099511627776, too big for an int, so a truncated long would show; "a||c" shows that the
    // empty middle text is kept.
    Case const cases[] = {
        {7, "int 7"},
        {7L, "long 7"},
        {std::int64_t{1} << 40, "long 1099511627776"},
        {1.5f, "float 1.5"},
        {2.25, "double 2.25"},
        {true, "boolean true"},
        {"hé 漢 ไทย 😀", "String hé 漢 ไทย 😀"},
        {std::string("plain"), "String plain"},
        {std::vector<std::string>{"a", "", "c"}, "String[] a||c"},
        {shared, "BridgeProbe shared"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(probe.call_static<std::string>("pick", {c.arg}), c.picked);
}

TEST_F(JavaBridge, ResultKindsAndWidening)
{
    // int → long and float → double parameters widen as in Java.
    EXPECT_EQ(probe.call_static<std::int64_t>("widen", {40, 2.0f}), 42);
    // Three spellings of null must all arrive as Java's null, while the empty text after them must
    // not.
    EXPECT_TRUE(probe.call_static<bool>("isNull", {nullptr}));
    EXPECT_TRUE(probe.call_static<bool>("isNull", {JavaObject()}));
    EXPECT_TRUE(probe.call_static<bool>("isNull", {std::optional<std::string>()}));
    EXPECT_FALSE(probe.call_static<bool>("isNull", {""}));

    // Real UTF-8 both ways: a character outside the BMP is two UTF-16 units,
    // and NUL survives.
    EXPECT_EQ(probe.call_static<std::int32_t>("utf16Length", {"😀"}), 2);
    // The length is given because a plain literal would end at the NUL: 1 + 1 + 1 bytes and 4 for
    // the emoji make 7.
    std::string odd("a\0b😀", 7);
    EXPECT_EQ(probe.call_static<std::string>("echo", {odd}), odd);

    EXPECT_EQ(probe.call_static<std::optional<std::string>>("nothing"), std::nullopt);
    EXPECT_TRUE(probe.call_static<JavaObject>("noProbe").is_null());

    // With no result type the returned handle is simply dropped; the next call shows that the
    // class kept its state.
    probe.call_static("remember", {"kept"});
    EXPECT_EQ(probe.call_static<std::string>("remembered"), "kept");
}

TEST_F(JavaBridge, ObjectsAndStaticFields)
{
    JavaObject box = probe.new_object({"box", 3});
    // 3 + 4 is 7, then 7 + 1 is 8, so both calls reach the same Java object and its running total.
    EXPECT_EQ(box.call<std::int32_t>("add", {4}), 7);
    EXPECT_EQ(box.call<std::int32_t>("add", {1}), 8);
    JavaObject copy = box.call<JavaObject>("copyNamed", {"copy"});
    EXPECT_EQ(copy.call<std::string>("getName"), "copy");
    // Adding 0 reads the total: the copy took over the 8.
    EXPECT_EQ(copy.call<std::int32_t>("add", {0}), 8);
    EXPECT_EQ(probe.new_object().call<std::string>("getName"), "default");
    // A static method through an object handle, as the scan of a screenshot calls it.
    EXPECT_EQ(box.call_static<std::string>("pick", {1}), "int 1");

    EXPECT_EQ(probe.get_static<std::string>("label"), "probe");
    EXPECT_EQ(probe.get_static<JavaObject>("shared").call<std::string>("getName"), "shared");
    EXPECT_TRUE(probe.get_static<JavaObject>("none").is_null());
    // A primitive static field comes back boxed and is unboxed like a method result.
    EXPECT_EQ(probe.get_static<std::int32_t>("notAnObject"), 3);

    copy.release();
    EXPECT_TRUE(copy.is_null());
}

TEST_F(JavaBridge, FailuresBecomeJavaErrors)
{
    // Starts at 0 so that the last check, 0 + 2 = 2, also proves that the failed add calls changed
    // nothing.
    JavaObject box = probe.new_object({"box", 0});
    struct Case {
        char const* what;
        std::function<void()> call;
        std::string java_class;
        std::string message_part;
    };
    Case const cases[] = {
        {"missing class", [] { JavaClass("no.such.Thing"); }, "java.lang.ClassNotFoundException", "no.such.Thing"},
        {"missing method", [&] { probe.call_static("noSuchMethod", {1}); }, "java.lang.NoSuchMethodException",
         "noSuchMethod(Integer)"},
        {"wrong argument kind", [&] { box.call<std::int32_t>("add", {"x"}); }, "java.lang.NoSuchMethodException",
         "add(String)"},
        {"instance method called static", [&] { probe.call_static<std::int32_t>("add", {1}); },
         "java.lang.NoSuchMethodException", "add"},
        {"no such constructor", [&] { probe.new_object({true}); }, "java.lang.NoSuchMethodException", "<init>"},
        {"missing field", [&] { probe.get_static<JavaObject>("nope"); }, "java.lang.NoSuchFieldException", "nope"},
        {"exception thrown in Java", [&] { probe.call_static("fail", {"boom 爆"}); }, "java.lang.IllegalStateException",
         "boom 爆"},
        {"result of another kind", [&] { box.call<std::int32_t>("getName"); }, "java.lang.ClassCastException", ""},
        {"null where a value is needed", [&] { probe.call_static<std::int32_t>("nothing"); },
         "java.lang.NullPointerException", ""},
        {"null text result", [&] { probe.call_static<std::string>("nothing"); }, "java.lang.NullPointerException", ""},
        {"call on a null handle", [] { JavaObject().call("toString"); }, "java.lang.NullPointerException", ""},
    };
    // An empty message_part is found at position 0 of any text, so those rows check the exception
    // class alone.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Reached only when the call returned normally; the row then fails but the loop goes
            // on.
            ADD_FAILURE() << "no error";
        } catch (JavaError const& e) {
            EXPECT_EQ(e.java_class(), c.java_class);
            EXPECT_NE(e.message().find(c.message_part), std::string::npos) << e.message();
        }
    }
    // The bridge is still usable after all of them.
    EXPECT_EQ(box.call<std::int32_t>("add", {2}), 2);
}

TEST_F(JavaBridge, CallsFromAnotherThread)
{
    JavaObject box = probe.new_object({"box", 1});
    std::string picked;
    std::int32_t sum = 0;
    // The worker uses a class handle of its own and also the box made by the main thread, so both
    // lookup and shared handles are covered.
    std::thread worker([&] {
        JavaClass mine("reef.probe.BridgeProbe");
        picked = mine.call_static<std::string>("pick", {5L});
        sum = box.call<std::int32_t>("add", {1});
        JavaObject made = mine.new_object({"made", 0}); // released on this thread
    });
    // picked and sum are plain variables; the join is what makes reading them here well defined.
    // The box had 1 and got 1 more, hence 2.
    worker.join();
    EXPECT_EQ(picked, "long 5");
    EXPECT_EQ(sum, 2);
    box.release(); // made on this thread, released here after the other used it
}

TEST_F(JavaBridge, PlayerClassHoldsTheActivity)
{
    // Set before the activity is asked, as its getPackageName is expected to report this value.
    device().package_identifier = "com.reef.client";
    JavaClass player(java_player_class);
    JavaObject activity = player.get_static<JavaObject>("currentActivity");
    // Stops the test here, since a call on a null handle would throw instead of failing an
    // expectation.
    ASSERT_FALSE(activity.is_null());
    EXPECT_EQ(activity.call<std::string>("getPackageName"), "com.reef.client");
    EXPECT_FALSE(activity.call<JavaObject>("getPackageManager").is_null());
}

} // namespace
} // namespace reef

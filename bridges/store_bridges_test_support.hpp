#pragma once
// For the bridge tests that run the plugin stand-ins in the Java VM: an engine
// whose objects receive the plugins' messages (as the host delivers them), a
// data directory for the stand-ins' script, the calls the stand-ins recorded,
// and a bounded wait until every scheduled answer has been delivered.
#include "engine/base/log.hpp"
#include "engine/base/log_capture_for_tests.hpp"
#include "engine/base/main_queue.hpp"
#include "engine/base/temp_dir_for_tests.hpp"
#include "engine/java/java_bridge.hpp"
#include "engine/java/java_messages.hpp"
#include "engine/java/java_to_scene.hpp"
#include "engine/java/java_test_support.hpp"
#include "engine/platform/device.hpp"
#include "engine/scene/engine.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace reef::test {

class StoreBridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        use_test_class_path();
        set_log_to_stderr(false);
    }

    void SetUp() override
    {
        device().data_dir = m_dir.string();
        deliver_java_to(m_engine);
        m_errors.clear();
        calls(); // what earlier tests left
    }

    void TearDown() override
    {
        settle();
        stop_java_delivery();
    }

    // The stand-ins' script for this test (see ScriptedPlugin.java).
    void script(std::string const& rules) { std::ofstream(m_dir / "store_plugins.txt") << rules; }

    // Calls recorded since the last look, instance numbers dropped ("hwpay f_ini()").
    std::vector<std::string> calls()
    {
        std::string all = JavaClass("reef.plugins.PluginCalls").call_static<std::string>("take");
        std::vector<std::string> out;
        m_raw_calls.clear();
        static std::regex const instance("#[0-9]+");
        for (std::size_t start = 0; start < all.size();) {
            auto end = all.find('\n', start);
            std::string line = all.substr(start, end - start);
            m_raw_calls.push_back(line);
            out.push_back(std::regex_replace(line, instance, ""));
            start = end == std::string::npos ? all.size() : end + 1;
        }
        return out;
    }
    // The lines of the last calls(), instance numbers kept.
    std::vector<std::string> const& raw_calls() const { return m_raw_calls; }

    // Frames until no answer is on its way, at most 5 s.
    void settle()
    {
        JavaClass plugin("reef.plugins.ScriptedPlugin");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (plugin.call_static<std::int32_t>("pendingAnswers") > 0 || main_queue_size() > 0) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "plugin answers still pending";
            m_engine.step_frame(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::vector<std::string> errors() const { return m_errors.lines(); }
    bool logged(std::string const& part)
    {
        for (auto const& e : errors())
            if (e.find(part) != std::string::npos)
                return true;
        return false;
    }

    Engine m_engine;
    TempDir m_tmp{"reef-bridges"};
    std::filesystem::path const m_dir = m_tmp.path();

private:
    LogCapture m_errors{[](LogLevel level, std::string_view) { return level == LogLevel::error; }};
    std::vector<std::string> m_raw_calls;
};

} // namespace reef::test

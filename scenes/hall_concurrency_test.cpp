// Leaving the hall while the game server floods the table panel's session:
// the panel clears the session's callback on the main thread while the socket
// thread decodes frames (run under ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "scenes/scene_text_for_tests.hpp"
#include "scenes/scenes.hpp"
#include "core/av.hpp"
#include "core/temp_data_dir_for_tests.hpp"
#include "core/build_settings.hpp"
#include "scenes/settings_handoff.hpp"
#include "engine/scene/ui_elements.hpp"
#include "net/loopback_peer_for_tests.hpp"
#include "net/one_client.hpp"

namespace {

using namespace std::chrono_literals;
using reef::test::Listener;
using reef::test::Peer;

using reef::test::text_of;

TEST(HallConcurrency, LeavingTheHallDuringAFrameFlood)
{
    reef::test::TempDataDir dir;
    Listener listener;
    reef::BuildSettings settings;
    settings.server_ip = "127.0.0.1";
    settings.server_port = listener.port();
    reef::apply_build_settings(settings);

    reef::Engine e;
    e.register_scene("init", reef::build_init_scene);
    e.register_scene("Empty", [](reef::Engine&) {});

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        e.load_scene_now("init");
        e.find("Canvas/Table")->send_message("f_connect");
        auto peer = listener.accept();
        ASSERT_TRUE(peer);

        std::atomic<bool> stop{false};
        std::atomic<int> sent{0};
        std::thread flood([&] {
            std::string burst;
            for (int i = 0; i < 64; ++i)
                burst += "{\"exe\":\"flood\",\"n\":\"" + std::to_string(i) + "\"}|end|";
            // Bounded: ends when the client has gone, or after enough bursts.
            try {
                for (int i = 0; i < 20000 && !stop; ++i) {
                    peer->write(burst);
                    sent.fetch_add(64);
                }
            } catch (std::runtime_error const&) {
            }
        });
        // Frames reach the panel through the main thread queue.
        for (int i = 0; i < 2000 && text_of(e, "Canvas/Table/LastKind") != "last flood"; ++i) {
            e.step_frame(1.0 / 60);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(text_of(e, "Canvas/Table/LastKind"), "last flood");
        ASSERT_NE(av::test.get(), nullptr);
        EXPECT_GT(av::test->act_count.load(), 0);

        // Left mid-flood; posted closures of the old panel run afterwards.
        e.load_scene("Empty");
        for (int i = 0; i < 5; ++i)
            e.step_frame(1.0 / 60);
        EXPECT_EQ(av::test.get(), nullptr);
        stop = true;
        flood.join();
        EXPECT_GT(sent.load(), 0);
    }
}

} // namespace

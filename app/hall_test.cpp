// The hall's table panel in the process's own engine.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "app/scenes.hpp"
#include "core/temp_data_dir_for_tests.hpp"
#include "app/build_settings.hpp"
#include "engine/scene/ui_elements.hpp"
#include "net/loopback_peer_for_tests.hpp"
#include "net/qrt_tcp_client.hpp"

namespace {

using namespace std::chrono_literals;

std::string text_of(reef::Engine& e, char const* path)
{
    auto* object = e.find(path);
    auto* text = object ? object->get_component<reef::Text>() : nullptr;
    return text ? text->text() : "";
}

// Against a server that never answers, the frames go on while the panel
// says it is connecting, and it shows the failure once the time-out passes.
TEST(HallPanel, ConnectToASilentServerKeepsTheFramesComing)
{
    reef::test::TempDataDir dir;
    reef::test::SilentListener silent;
    reef::BuildSettings settings;
    settings.server_ip = "127.0.0.1";
    settings.server_port = silent.port();
    reef::install_build_settings(settings);
    reef::Engine e;
    e.register_scene("init", reef::build_init_scene);
    e.load_scene_now("init");

    e.find("Canvas/Table")->send_message("f_connect");
    int frames_while_connecting = 0;
    auto const limit = std::chrono::steady_clock::now() + QRTTcpClient::default_connect_timeout + 10s;
    for (;;) {
        e.step_frame(1.0 / 60);
        if (text_of(e, "Canvas/Table/Status") != "连接中" || std::chrono::steady_clock::now() > limit)
            break;
        ++frames_while_connecting;
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(text_of(e, "Canvas/Table/Status"), "连接失败");
    EXPECT_EQ(text_of(e, "Canvas/Table/Error"), "Connection timed out");
    // About 500 at 10 ms a frame; a connect on the main thread would allow one.
    EXPECT_GT(frames_while_connecting, 100);
}

} // namespace

// The hall's table panel in the process's own engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>

#include "scenes/scene_text_for_tests.hpp"
#include "scenes/scenes.hpp"
#include "core/temp_data_dir_for_tests.hpp"
#include "core/build_settings.hpp"
#include "scenes/scene_bundles.hpp"
#include "scenes/ui_builder.hpp"
#include "scenes/settings_handoff.hpp"
#include "engine/scene/ui_elements.hpp"
#include "engine/scene/ui_layer.hpp"
#include "net/loopback_peer_for_tests.hpp"
#include "net/qrt_tcp_client.hpp"

namespace {

using namespace std::chrono_literals;

using reef::test::text_of;

// Against a server that never answers, the frames go on while the panel
// says it is connecting, and it shows the failure once the time-out passes.
TEST(HallPanel, ConnectToASilentServerKeepsTheFramesComing)
{
    reef::test::TempDataDir dir;
    reef::test::SilentListener silent;
    reef::BuildSettings settings;
    settings.server_ip = "127.0.0.1";
    settings.server_port = silent.port();
    reef::apply_build_settings(settings);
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
    // The player reads it in Chinese; the system's "Connection timed out" is in the log.
    EXPECT_EQ(text_of(e, "Canvas/Table/Error"), "连接超时");
    // About 500 at 10 ms a frame; a connect on the main thread would allow one.
    EXPECT_GT(frames_while_connecting, 100);
}

// What the hall's bundles place (the banner) arrives after the scene is
// built; the panels opened over the hall must still cover it.
TEST(HallPanel, PanelsDrawAboveWhatTheBundlesPlace)
{
    reef::test::TempDataDir dir;
    reef::apply_build_settings(reef::BuildSettings{});
    reef::Engine e;
    e.register_scene("init", reef::build_init_scene);
    e.load_scene_now("init");
    auto* bundles = e.find("Canvas")->get_component_in_children<reef::SceneBundles>();
    ASSERT_NE(bundles, nullptr);
    auto& placed = reef::ui::label(e, "Placed", &bundles->object(), {0, 425}, {600, 50}, "placed").object();

    for (char const* panel : {"Canvas/Stats", "Canvas/Store"}) {
        SCOPED_TRACE(panel);
        auto* object = e.find(panel);
        ASSERT_NE(object, nullptr);
        object->set_active(true);
        auto const order = reef::ui_draw_order(e);
        auto const at = [&](reef::SceneObject* o) { return std::find(order.begin(), order.end(), o) - order.begin(); };
        ASSERT_LT(at(&placed), static_cast<std::ptrdiff_t>(order.size()));
        EXPECT_LT(at(&placed), at(object));
        object->set_active(false);
    }
}

} // namespace

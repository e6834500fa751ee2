// The snippets scene reached from the hall, its buttons driving BiJi.
#include <gtest/gtest.h>

#include "core/build_settings.hpp"
#include "scenes/scenes.hpp"
#include "core/temp_data_dir_for_tests.hpp"
#include "engine/platform/device.hpp"
#include "engine/scene/ui_elements.hpp"
#include "snippets/biji.hpp"

#include <string>
#include <vector>

namespace {

using namespace reef;

void click(Engine& e, std::string const& path)
{
    auto* o = e.find(path);
    ASSERT_NE(o, nullptr) << path;
    auto* b = o->get_component<Button>();
    ASSERT_NE(b, nullptr) << path;
    b->click();
    e.step_frame(1.0 / 30);
}

TEST(SnippetsScene, FromTheHallTheButtonsDriveTheNotes)
{
    test::TempDataDir dir;
    BuildSettings settings;
    settings.snippet_url = "https://snippets.example.test/page";
    install_build_settings(settings);
    std::vector<std::string> opened;
    set_open_url_handler([&](std::string const& u) { opened.push_back(u); });
    Engine e;
    register_scenes(e);
    e.load_scene_now("init");
    e.step_frame(1.0 / 30);
    click(e, "Canvas/SnippetsButton");
    ASSERT_EQ(e.scene_name(), "snippets");
    EXPECT_EQ(device().target_frame_rate, 30) << "the notes set the rate as they are created";

    SceneObject* notes = e.find("Notes");
    ASSERT_NE(notes, nullptr);
    auto* n = notes->get_component<BiJi>();
    ASSERT_NE(n, nullptr);

    click(e, "Canvas/Op_Find");
    EXPECT_EQ(n->objs.size(), 2u);
    ASSERT_NE(n->trans, nullptr);
    EXPECT_EQ(n->trans->name(), "父");

    std::size_t const children = notes->children().size();
    click(e, "Canvas/Op_Instantiate");
    EXPECT_EQ(notes->children().size(), children + 1);

    click(e, "Canvas/Op_MeshCombine");
    EXPECT_EQ(notes->get_component<MeshFilter>()->shared_mesh->vertices.size(), 3 * 24u);

    click(e, "Canvas/Op_Zoomff");
    EXPECT_EQ(e.find("Canvas/Card")->rect.size_delta, glm::vec2(92, 39));

    click(e, "Canvas/Op_Timeff");
    EXPECT_EQ(e.time().time_scale, 0);
    click(e, "Canvas/Op_f_resume_time");
    EXPECT_EQ(e.time().time_scale, 1);

    click(e, "Canvas/Op_Loadlevel");
    EXPECT_EQ(e.scene_name(), "Scene01");
    EXPECT_EQ(opened, std::vector<std::string>{settings.snippet_url});
    click(e, "Canvas/BackButton");
    EXPECT_EQ(e.scene_name(), "snippets");
    click(e, "Canvas/Op_f_back");
    EXPECT_EQ(e.scene_name(), "init");

    set_open_url_handler({});
    device() = DeviceProfile{};
    install_build_settings(BuildSettings{});
}

} // namespace

// The scene "init": the hall the start-up gate leads to.
#include "app/scenes.hpp"
#include "app/ui_builder.hpp"
#include "startup/bootstrap.hpp"

namespace reef {
namespace {

class Hall : public Component {
public:
    Hall()
    {
        add_operation("f_back", &Hall::f_back);
        add_operation("f_quit", &Hall::f_quit);
    }
    void f_back() { engine().load_scene("Login"); }
    void f_quit() { Bootstrap::kill_me(); }
};

} // namespace

void build_init_scene(Engine& e)
{
    auto& canvas = ui::canvas(e);
    ui::label(e, "Title", &canvas, {0, 520}, {600, 90}, "大厅");
    auto& hall = e.create_object("Hall").add_component<Hall>();
    ui::button(e, "BackButton", &canvas, {-170, -560}, {300, 90}, "返回", &hall, "f_back");
    ui::button(e, "QuitButton", &canvas, {170, -560}, {300, 90}, "退出", &hall, "f_quit");
}

} // namespace reef

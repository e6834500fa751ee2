/*
 * Moves the plane by the pointer's displacement, fires on a timer and turns an enemy's touch into
 * game over. Input and firing both sit behind the controller's running flag, so 游戏结束 stops them by
 * lowering it. 标位置 carries the last pointer position from frame to frame.
 */
#include "minigame/plane_control.hpp"

#include "minigame/background_loop.hpp"
#include "minigame/scene_control.hpp"

#include "engine/scene/camera.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/object_template.hpp"

#include <algorithm>

using namespace reef;

飞机控制::飞机控制()
{
    add_operation("防出界", &飞机控制::防出界);
    add_operation("发射子弹", &飞机控制::发射子弹);
}

void 飞机控制::on_frame()
{
    // Counts down while the game waits too, so the first running frame fires.
    间隔时间 -= static_cast<float>(engine().time().delta_time);
    auto* control = 场景控制脚本::_instance.get();
    if (!control || !control->开始)
        return;
    auto& input = engine().input();
    if (input.pointer_down())
        动开关 = true;
    if (input.pointer_up()) {
        动开关 = false;
        标位置 = {0, 0, 0};
    }
    if (动开关 && 潜艇控制) {
        if (Camera* camera = main_camera(engine())) {
            glm::vec3 pointer = camera->screen_to_world(input.pointer_position());
            pointer.z = 0;
            // Zero stands for no reference yet, so the first frame of a press only stores the
            // pointer. Later a pointer going from x 1 to 1.5 moves the plane by 0.5, wherever it
            // was touched.
            if (标位置 != glm::vec3(0, 0, 0)) {
                坐标位置 = pointer - 标位置;
                潜艇控制->set_world_position(潜艇控制->world_position() + 坐标位置);
            }
            标位置 = pointer;
            防出界();
        }
    }
    if (间隔时间 <= 0) {
        发射子弹();
        // Set afresh, not added to: the deficit of the countdown, near -2.9 s, gives one volley
        // and not a burst.
        间隔时间 = volley_interval;
    }
}

void 飞机控制::防出界()
{
    if (!潜艇控制)
        return;
    glm::vec3 p = 潜艇控制->world_position();
    x = std::clamp(p.x, -plane_max_x, plane_max_x);
    y = std::clamp(p.y, plane_min_y, plane_max_y);
    潜艇控制->set_world_position({x, y, 0});
}

void 飞机控制::发射子弹()
{
    if (auto* control = 场景控制脚本::_instance.get())
        control->声音(0);
    if (!导弹)
        return;
    // Fires from the first two muzzles at most, and from fewer when the list is shorter.
    for (std::size_t i = 0; i < std::min<std::size_t>(射位.size(), 2); ++i)
        导弹->instantiate_at(射位[i]->world_position(), glm::quat(1, 0, 0, 0));
}

void 飞机控制::on_contact(ContactEvent const& e)
{
    if (e.kind != ContactKind::trigger_2d || e.phase != ContactPhase::begin || !e.other || e.other->tag() != enemy_tag)
        return;
    // A second enemy touching in the same step must not end the game again.
    if (object().destroyed())
        return;
    if (爆炸效果)
        爆炸效果->instantiate_at(object().world_position(), object().world_rotation());
    if (auto* loop = 背景循环脚本::_instance.get())
        loop->游戏结束();
    engine().destroy(object());
}

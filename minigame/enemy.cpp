/*
 * Moves an enemy down each frame and ends it in one of two ways. Leaving the field destroys it
 * silently, while 销毁 adds the explosion, the sound and the points. Enemies are cloned from
 * templates, so the copy constructor decides what a clone moves.
 */
#include "minigame/enemy.hpp"

#include "minigame/background_loop.hpp"
#include "minigame/scene_control.hpp"

#include "engine/scene/engine.hpp"
#include "engine/scene/object_template.hpp"

#include <cmath>

using namespace reef;

敌人脚本::敌人脚本()
{
    add_operation("销毁", &敌人脚本::销毁);
    add_operation("击毁处理", &敌人脚本::击毁处理);
}

敌人脚本::敌人脚本(敌人脚本 const& other)
    : Component(other), 速度(other.速度), 自身分数(other.自身分数), 爆炸效果(other.爆炸效果), 血量(other.血量),
      m_moves_self(other.移动 == nullptr || (other.has_object() && other.移动 == &other.object()))
{
    // Otherwise 移动 stays null until on_created points it at the clone's own object; copying the
    // pointer would make the clone move the template.
    if (!m_moves_self)
        移动 = other.移动;
}

void 敌人脚本::on_created()
{
    if (m_moves_self)
        移动 = &object();
}

void 敌人脚本::on_frame()
{
    if (移动)
        移动->translate({0, -速度 * static_cast<float>(engine().time().delta_time), 0});
    glm::vec3 p = object().world_position();
    if (std::abs(p.x) > enemy_field_x || std::abs(p.y) > enemy_field_y)
        engine().destroy(object());
}

void 敌人脚本::销毁()
{
    // Two missiles can strike before the object is gone; without this check its points would count
    // twice.
    if (object().destroyed())
        return;
    if (爆炸效果)
        爆炸效果->instantiate_at(object().world_position(), object().world_rotation());
    if (auto* control = 场景控制脚本::_instance.get())
        control->声音(1);
    // Points count while the game runs: a missile still in flight after the
    // game ended must not change the score that the game-over panel copied.
    auto* running = 场景控制脚本::_instance.get();
    if (auto* loop = 背景循环脚本::_instance.get(); loop && running && running->开始) {
        loop->分数 += 自身分数;
        loop->分数显示();
    }
    engine().destroy(object());
}

void 敌人脚本::击毁处理() { engine().destroy(object()); }

/*
 * Flies a missile up to the field's top and settles its strike: effect, one hit point off, then
 * its own removal. Points are left to the enemy's 销毁, called when no hit points remain.
 */
#include "minigame/missile.hpp"

#include "minigame/enemy.hpp"
#include "minigame/plane_control.hpp"

#include "engine/scene/engine.hpp"
#include "engine/scene/object_template.hpp"

using namespace reef;

void 导弹脚本::on_frame()
{
    object().translate({0, 速度 * static_cast<float>(engine().time().delta_time), 0});
    if (object().world_position().y >= missile_top)
        engine().destroy(object());
}

void 导弹脚本::on_contact(ContactEvent const& e)
{
    if (e.kind != ContactKind::trigger_2d || e.phase != ContactPhase::begin || !e.other || e.other->tag() != enemy_tag)
        return;
    // Two enemies in one step: the first hit already spent this missile.
    if (object().destroyed() || e.other->destroyed())
        return;
    if (爆炸效果)
        爆炸效果->instantiate_at(object().world_position(), object().world_rotation());
    // A tagged object without this component loses nothing, yet the missile is still spent.
    if (auto* enemy = e.other->get_component<敌人脚本>()) {
        enemy->血量 -= 1;
        if (enemy->血量 <= 0)
            enemy->销毁();
    }
    engine().destroy(object());
}

void 销毁::销毁自身() { engine().destroy(object()); }

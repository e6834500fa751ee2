#pragma once
// The player's plane: follows the finger by relative drag inside the field,
// fires two missiles every 0.1 s while the game runs, and ends the game when
// an enemy touches it. Main thread.
#include "engine/scene/component.hpp"

#include <glm/vec3.hpp>

#include <memory>
#include <vector>

namespace reef {
class ObjectTemplate;
class SceneObject;
} // namespace reef

class 飞机控制 : public reef::Component {
public:
    bool 动开关 = false;
    glm::vec3 标位置{0, 0, 0};
    glm::vec3 坐标位置{0, 0, 0};
    float x = 0, y = 0;
    std::shared_ptr<reef::ObjectTemplate const> 爆炸效果;
    std::shared_ptr<reef::ObjectTemplate const> 导弹;
    std::vector<reef::SceneObject*> 射位;
    float 间隔时间 = 0;
    reef::SceneObject* 潜艇控制 = nullptr;

    飞机控制();

    void on_start() override { 间隔时间 = volley_interval; }
    void on_frame() override;
    void on_contact(reef::ContactEvent const& e) override;

    void 防出界();
    void 发射子弹();

    static constexpr float volley_interval = 0.1f;
};

// The field the plane is kept in.
inline constexpr float plane_max_x = 2.224f;
inline constexpr float plane_min_y = -4.864f;
inline constexpr float plane_max_y = 3.25f;
inline constexpr char const* enemy_tag = "敌人";

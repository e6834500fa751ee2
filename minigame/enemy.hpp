#pragma once
// Enemies and the boss: fly down the field, leave it at its edges without
// points, and blow up for points when missiles bring their hit points to 0.
// Main thread.
#include "engine/scene/component.hpp"

#include <memory>

namespace reef {
class ObjectTemplate;
class SceneObject;
} // namespace reef

class 敌人脚本 : public reef::Component {
public:
    reef::SceneObject* 移动 = nullptr;
    float 速度 = 0;
    int 自身分数 = 0;
    std::shared_ptr<reef::ObjectTemplate const> 爆炸效果;
    int 血量 = 1;

    敌人脚本();
    // A clone's 移动 is its own object when the template's was.
    敌人脚本(敌人脚本 const& other);
    std::unique_ptr<reef::Component> clone() const override { return std::make_unique<敌人脚本>(*this); }

    void on_created() override;
    void on_frame() override;

    void 销毁();
    void 击毁处理();

private:
    bool m_moves_self = true;
};

// Enemies leave the field beyond these.
inline constexpr float enemy_field_x = 6.5f;
inline constexpr float enemy_field_y = 8.0f;

#pragma once
// A missile: flies up, leaves the field at its top, and costs the enemy it
// strikes one hit point. Also the component that removes its own object
// (explosions call it when their animation ends). Main thread.
#include "engine/scene/component.hpp"

#include <memory>

namespace reef {
class ObjectTemplate;
}

class 导弹脚本 : public reef::Cloneable<导弹脚本> {
public:
    float 速度 = 0;
    std::shared_ptr<reef::ObjectTemplate const> 爆炸效果;

    void on_frame() override;
    void on_contact(reef::ContactEvent const& e) override;
};

class 销毁 : public reef::Cloneable<销毁> {
public:
    销毁() { add_operation("销毁自身", &销毁::销毁自身); }
    void 销毁自身();
};

inline constexpr float missile_top = 5.48f;

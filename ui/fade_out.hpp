#pragma once
// 渐隐消失 (fade out and vanish): a curtain with an image and texts over a
// scene's entry. 2 s after start its image and first two texts fade to alpha 0
// over 1.5 s with the tween system's default easing; at 3.5 s the curtain is
// switched off. Texts past the second are left as they are. Timed calls by
// name, in game time; the fields are filled by the scene builder and must live
// as long as the component. Main thread only.
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

#include <vector>

class 渐隐消失 : public reef::Cloneable<渐隐消失> {
public:
    static constexpr double hold_seconds = 2;
    static constexpr double fade_seconds = 1.5;

    reef::SceneObject* 幕布 = nullptr;
    reef::Image* 画布 = nullptr;
    std::vector<reef::Text*> 文字;

    渐隐消失();
    void on_start() override;
    void XiaoHui();
    void XiaoHui2();
};

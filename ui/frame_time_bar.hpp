#pragma once
// 测试进度条 (test progress bar): each frame its slider shows how long the
// last frame took, in seconds (a full bar is a second or more). Main thread.
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

class 测试进度条 : public reef::Cloneable<测试进度条> {
public:
    reef::Slider* slider = nullptr;
    void on_frame() override;
};

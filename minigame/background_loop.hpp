#pragma once
// The battle scene's loop: the two leapfrogging background tiles, the
// three-second countdown, the score and its labels, game over and the three
// ways out (restart, back to the hall, quit). One per load of the battle
// scene; the actors reach the newest through _instance. Main thread.
#include "engine/scene/component.hpp"

#include <vector>

namespace reef {
class Animator;
class SceneObject;
class Text;
} // namespace reef

class 背景循环脚本 : public reef::Component {
public:
    static reef::WeakRef<背景循环脚本> _instance;

    float 背景速度 = 0;
    std::vector<reef::SceneObject*> 背景组;
    int 计数 = 3;
    reef::Text* 倒计时 = nullptr;
    reef::Animator* 结束动画 = nullptr;
    int 分数 = 0;
    reef::Text* 记分 = nullptr;
    reef::Text* 总分 = nullptr;

    背景循环脚本();

    void on_created() override;
    void on_start() override;
    void on_frame() override;

    void 开始游戏();
    void 开始倒计时();
    void 分数显示();
    void 游戏结束();
    void 从新开始();
    void 返回大厅();
    void 退出游戏();
};

// Each tile is this tall; the two leapfrog by twice it.
inline constexpr float tile_height = 1358;

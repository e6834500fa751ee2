/*
 * Runs the battle from timed calls and one flag held by the scene controller. The start schedules
 * the game for 3 s later and a countdown tick each second; when the game starts, the controller's
 * 开始 becomes true and the background begins to move. Game over clears the flag, which stops the
 * tiles.
 */
#include "minigame/background_loop.hpp"

#include "minigame/scene_control.hpp"
#include "core/bootstrap.hpp"

#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"

using namespace reef;

WeakRef<背景循环脚本> 背景循环脚本::_instance;

背景循环脚本::背景循环脚本()
{
    // The timed calls below name their methods by these strings, so the two must match.
    add_operation("开始游戏", &背景循环脚本::开始游戏);
    add_operation("开始倒计时", &背景循环脚本::开始倒计时);
    add_operation("分数显示", &背景循环脚本::分数显示);
    add_operation("游戏结束", &背景循环脚本::游戏结束);
    add_operation("从新开始", &背景循环脚本::从新开始);
    add_operation("返回大厅", &背景循环脚本::返回大厅);
    add_operation("退出游戏", &背景循环脚本::退出游戏);
}

void 背景循环脚本::on_created() { _instance = this; }

void 背景循环脚本::on_start()
{
    计数 = 3;
    invoke("开始游戏", 3);
    invoke_repeating("开始倒计时", 1, 1);
}

void 背景循环脚本::开始游戏()
{
    if (auto* control = 场景控制脚本::_instance.get()) {
        control->开始 = true;
        control->start_step();
    }
}

void 背景循环脚本::开始倒计时()
{
    // Counts down before showing, so the label reads 2, 1 and 0 after 1, 2 and 3 s; at 0 it is
    // hidden and the repetition cancelled.
    --计数;
    if (倒计时)
        倒计时->set_text(std::to_string(计数));
    if (计数 == 0) {
        if (倒计时)
            倒计时->object().set_active(false);
        cancel_invoke("开始倒计时");
    }
}

void 背景循环脚本::on_frame()
{
    auto* control = 场景控制脚本::_instance.get();
    if (!control || !control->开始)
        return;
    float step = 背景速度 * static_cast<float>(engine().time().delta_time);
    // The jump below is two tile heights, which fits exactly two tiles.
    std::size_t tiles = std::min<std::size_t>(背景组.size(), 2);
    for (std::size_t i = 0; i < tiles; ++i)
        背景组[i]->translate({0, -step, 0});
    for (std::size_t i = 0; i < tiles; ++i) {
        auto& at = 背景组[i]->rect.anchored_position;
        // Adding keeps the overshoot and so the spacing: -1360 becomes -1360 + 2716 = 1356.
        if (at.y <= -tile_height)
            at.y += 2 * tile_height;
    }
}

void 背景循环脚本::分数显示()
{
    if (记分)
        记分->set_text(std::to_string(分数));
}

void 背景循环脚本::游戏结束()
{
    if (auto* control = 场景控制脚本::_instance.get()) {
        control->开始 = false;
        control->停止委托();
    }
    // Copies the label's text, not 分数, so the label must be up to date by now.
    if (总分)
        总分->set_text("total points:" + (记分 ? 记分->text() : std::string()));
    if (结束动画)
        结束动画->set_bool("op", true);
}

void 背景循环脚本::从新开始() { engine().load_scene(battle_scene); }

void 背景循环脚本::返回大厅()
{
    // The controller outlives scene loads, so it is removed here; a restart keeps it.
    if (auto* control = 场景控制脚本::_instance.get())
        control->销毁自身();
    engine().load_scene("init");
}

void 背景循环脚本::退出游戏() { Bootstrap::kill_me(); }

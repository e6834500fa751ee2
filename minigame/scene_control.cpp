/*
 * Holds the running flag that the loop and the plane obey, and runs the spawn timers and sounds.
 * Setting 开始 must come before start_step, which schedules nothing otherwise. Clearing it does not
 * stop spawns already scheduled, so game over must also call 停止委托.
 */
#include "minigame/scene_control.hpp"

#include "engine/base/log.hpp"
#include "engine/base/random.hpp"
#include "engine/scene/engine.hpp"
#include "engine/scene/object_template.hpp"
#include "engine/scene/ui_elements.hpp"

using namespace reef;

WeakRef<场景控制脚本> 场景控制脚本::_instance;

场景控制脚本::场景控制脚本()
{
    add_operation("场景切换", &场景控制脚本::场景切换);
    add_operation("是否开始", &场景控制脚本::是否开始);
    add_operation("生成敌人", &场景控制脚本::生成敌人);
    add_operation("生成BOSS", &场景控制脚本::生成BOSS);
    add_operation("停止委托", &场景控制脚本::停止委托);
    add_operation("销毁自身", &场景控制脚本::销毁自身);
}

void 场景控制脚本::on_created()
{
    _instance = this;
    // Keeps the controller, with its flag and pending timers, through a restart; 销毁自身 is what ends
    // it.
    object().set_survives_loads(true);
    开始 = false;
}

void 场景控制脚本::start_step()
{
    if (开始) {
        // Scheduling adds to what is pending; 停止委托 cancels all of it.
        invoke_repeating("生成敌人", 1, 0.5);
        invoke_repeating("生成BOSS", 60, 60);
    }
    // The music restarts whether or not the flag is up, so on_start plays it before any game runs.
    // With fewer than three sounds, or the source gone, this is skipped silently.
    if (音效.size() > 2)
        if (auto* music = 音效[2].get()) {
            music->stop();
            music->play();
        }
}

void 场景控制脚本::场景切换() { engine().load_scene(battle_scene); }

void 场景控制脚本::是否开始()
{
    开始 = true;
    start_step();
}

void 场景控制脚本::声音(int i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= 音效.size() || !音效[static_cast<std::size_t>(i)]) {
        log_error("场景控制脚本: no sound effect " + std::to_string(i));
        return;
    }
    auto* s = 音效[static_cast<std::size_t>(i)].get();
    s->stop();
    s->play();
}

void 场景控制脚本::spawn(std::size_t index)
{
    // A short list or an empty slot is logged and spawns nothing; the repeating timer goes on.
    if (index >= 敌人.size() || !敌人[index]) {
        log_error("场景控制脚本: no enemy template " + std::to_string(index));
        return;
    }
    float x = game_random::range(-spawn_half_width, spawn_half_width);
    敌人[index]->instantiate_at({x, spawn_y, 0}, glm::quat(1, 0, 0, 0));
}

void 场景控制脚本::生成敌人() { spawn(static_cast<std::size_t>(game_random::range(0, 2))); }

void 场景控制脚本::生成BOSS() { spawn(2); }

void 场景控制脚本::停止委托()
{
    cancel_invoke("生成敌人");
    cancel_invoke("生成BOSS");
}

void 场景控制脚本::销毁自身() { engine().destroy(object()); }

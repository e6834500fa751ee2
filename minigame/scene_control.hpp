#pragma once
// The plane shooter's scene control: the running flag, the spawn timers of
// enemies and the boss, the sound effects, and the way into the battle scene.
// Its object survives scene loads, so one instance runs through restarts;
// the actors reach it through _instance, which is null once it is gone.
// Main thread.
#include "engine/scene/component.hpp"

#include <memory>
#include <vector>

namespace reef {
class ObjectTemplate;
class SoundSource;
} // namespace reef

class 场景控制脚本 : public reef::Component {
public:
    static reef::WeakRef<场景控制脚本> _instance;

    bool 开始 = false;
    // 0 and 1 the ordinary enemies, 2 the boss.
    std::vector<std::shared_ptr<reef::ObjectTemplate const>> 敌人;
    // 0 a volley, 1 an enemy destroyed, 2 the background loop.
    std::vector<reef::WeakRef<reef::SoundSource>> 音效;

    场景控制脚本();

    void on_created() override;
    void on_start() override { start_step(); }

    void 场景切换();
    void 是否开始();
    void 声音(int i);
    void 生成敌人();
    void 生成BOSS();
    void 停止委托();
    void 销毁自身();

    void start_step();

private:
    void spawn(std::size_t index);
};

// Where enemies appear: x uniform in ±spawn_half_width at spawn_y.
inline constexpr float spawn_half_width = 2.28f;
inline constexpr float spawn_y = 6.5f;
inline constexpr char const* battle_scene = "战斗场景0";

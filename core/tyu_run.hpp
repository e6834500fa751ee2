#pragma once
// Tyu_run: the component of a fish on the game table. The table logic that
// drives it is not part of this build, so its operations do nothing yet; the
// fields are what the table's scenes fill in. Main thread.
#include "engine/scene/engine.hpp"
#include "engine/scene/ui_elements.hpp"
#include "util/date_time.hpp"

#include <string>
#include <vector>

class Tyu_run : public reef::Cloneable<Tyu_run> {
public:
    std::string out_path;
    reef::DateTime start_time{};
    int id = 0;
    int xl = 0;
    std::vector<float> run_time;
    float FPS_speed = 0;
    reef::SceneObject* yu = nullptr;
    reef::SpriteRenderer* ImageSource = nullptr;
    std::vector<std::string> SpriteFrames;
    bool is_have = false;

    virtual void f_start() {}
    virtual void f_del_yu() {}
    void f_ini() {}
    void f_destory() {}
};

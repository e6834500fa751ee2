#pragma once
// Records of the game table. Nothing in this build creates them; they are
// kept for the game code that runs after the start-up gate. Main thread only.
#include <string>

#include "util/date_time.hpp"

namespace reef {
class SceneObject;
}

struct Tryu {
    reef::DateTime start_time = reef::now_local();
    reef::SceneObject* yu = nullptr;
    std::string type;
};

struct Trdz {
    reef::DateTime start_time = reef::now_local();
    reef::SceneObject* zd = nullptr;
};

struct Tdh {
    int time1 = 0;
    float x = 0;
    float y = 0;
    float rz = 0;
    int f = 0;
};

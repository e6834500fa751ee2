#pragma once
// VersionSettor: prepares a downloaded hot patch and restarts into it.
// Main thread.
#include "engine/engine.hpp"
#include "engine/ui_elements.hpp"

class VersionSettor : public reef::Component {
public:
    int updateVersion = 0;
    reef::Text* text = nullptr; // status display

    VersionSettor();
    void OnClickSetVersion();
};

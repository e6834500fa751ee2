#pragma once
// OrvelAssetStoreNavigator: a button target that opens the store link. Main
// thread.
#include "engine/scene/engine.hpp"

class OrvelAssetStoreNavigator : public reef::Component {
public:
    OrvelAssetStoreNavigator();
    void on_start() override {}
    void OnClickOpenURL();
    // A setting of the build, set by the host before the first scene.
    static inline std::string store_url;
};

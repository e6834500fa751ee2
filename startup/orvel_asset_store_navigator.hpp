#pragma once
// OrvelAssetStoreNavigator: a button target that opens the store link (the
// build's "store_url" setting). Main thread.
#include "engine/scene/engine.hpp"

class OrvelAssetStoreNavigator : public reef::Component {
public:
    OrvelAssetStoreNavigator();
    void on_start() override {}
    void OnClickOpenURL();
};

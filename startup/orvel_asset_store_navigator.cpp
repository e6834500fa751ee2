/*
 * Registers its click handler by name and opens whatever store_url holds at that moment.
 */
#include "startup/orvel_asset_store_navigator.hpp"

#include "engine/platform/device.hpp"

OrvelAssetStoreNavigator::OrvelAssetStoreNavigator()
{
    add_operation("OnClickOpenURL", &OrvelAssetStoreNavigator::OnClickOpenURL);
}

void OrvelAssetStoreNavigator::OnClickOpenURL() { reef::open_url(store_url); }

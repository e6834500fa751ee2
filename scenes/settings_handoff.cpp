// A new setting that a layer below reads is its field, its row in
// build_settings.cpp and a line here.
#include "scenes/settings_handoff.hpp"

#include "core/av.hpp"
#include "net/fun.hpp"
#include "startup/orvel_asset_store_navigator.hpp"
#include "startup/support_phone_stat.hpp"
#include "table/table_session.hpp"

namespace reef {

void apply_build_settings(BuildSettings settings)
{
    install_build_settings(std::move(settings));
    auto const& s = build_settings();
    // The game code after the gate would fill these; the build gives them.
    av::url = s.upload_url;
    fun::backend_url = s.backend_url;
    av::server_ip = s.server_ip;
    av::server_port = s.server_port;
    // fun's first creation sets the relay switch again, from relay_at_start.
    fun::relay_at_start = s.relay;
    av::is_udp = s.relay;
    av::udp_ip = s.udp_ip;
    av::udp_port = s.udp_port;
    OrvelAssetStoreNavigator::store_url = s.store_url;
    SupportPhoneStat::HOST = s.stats_host;
    table::TableSession::shared().configure({s.server_ip, s.server_port, s.user_id, s.session_id});
}

} // namespace reef

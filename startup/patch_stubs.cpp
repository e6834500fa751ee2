// Entry points of the hot patch and the quit path as the start-up gate
// reaches them; the patch itself arrives with the self-update work.
#include "engine/device.hpp"
#include "engine/log.hpp"
#include "startup/bootstrap.hpp"
#include "startup/version_settor.hpp"

VersionSettor::VersionSettor() { add_operation("OnClickSetVersion", &VersionSettor::OnClickSetVersion); }

void VersionSettor::OnClickSetVersion()
{
    reef::log_info("VersionSettor.OnClickSetVersion: hot patching is not part of this build yet");
}

void Bootstrap::kill_me()
{
    reef::log_info("Bootstrap.kill_me: quitting");
    reef::request_quit(0);
}

#include "startup/running_arch_abi_controller.hpp"

#include "engine/base/log.hpp"
#include "engine/scene/ui_elements.hpp"
#include "core/bootstrap.hpp"

void RunningArchABIController::on_start()
{
    auto* t = object().get_component<reef::Text>();
    if (!t)
        return;
    // Hooks must not throw into the frame loop; the failure ends the display.
    try {
        t->set_text("ARCH_ABI: " + Bootstrap::get_arch_abi());
    } catch (Bootstrap::BootstrapError const& e) {
        reef::log_error(std::string("RunningArchABIController: ") + e.what());
    }
}

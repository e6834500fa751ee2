/*
 * Runs the fade as a chain of two timed calls by name: the start schedules XiaoHui, which launches
 * the tweens and schedules XiaoHui2 to hide the curtain.
 */
#include "ui/fade_out.hpp"

#include "engine/base/log.hpp"
#include "engine/tween/tween_system.hpp"

using namespace reef;

渐隐消失::渐隐消失()
{
    add_operation("XiaoHui", &渐隐消失::XiaoHui);
    add_operation("XiaoHui2", &渐隐消失::XiaoHui2);
}

void 渐隐消失::on_start() { invoke("XiaoHui", hold_seconds); }

void 渐隐消失::XiaoHui()
{
    // A missing image or text is skipped, so the curtain still goes at 3.5 s.
    if (画布)
        fade_alpha(engine(), *画布, 0, fade_seconds);
    else
        log_error("渐隐消失 on " + object().path() + ": no 画布 to fade");
    for (std::size_t i = 0; i < 2; ++i) {
        if (i < 文字.size() && 文字[i])
            fade_alpha(engine(), *文字[i], 0, fade_seconds);
        else
            log_error("渐隐消失 on " + object().path() + ": no 文字[" + std::to_string(i) + "] to fade");
    }
    // Scheduled in the same call as the fades and for the same length, so the curtain goes as they
    // reach 0: 2 + 1.5 = 3.5 s.
    invoke("XiaoHui2", fade_seconds);
}

void 渐隐消失::XiaoHui2()
{
    if (幕布)
        幕布->set_active(false);
}

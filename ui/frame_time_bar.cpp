/*
 * Passes on the unscaled frame time, so slowed or paused game time does not distort it.
 */
#include "ui/frame_time_bar.hpp"

using namespace reef;

void 测试进度条::on_frame()
{
    if (slider)
        slider->set_value(static_cast<float>(engine().time().unscaled_delta_time));
}

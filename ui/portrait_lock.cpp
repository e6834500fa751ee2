/*
 * Sets the orientation once, at creation; nothing here sets it back.
 */
#include "ui/portrait_lock.hpp"

#include "engine/platform/device.hpp"

void sp::on_created() { reef::set_screen_orientation(reef::ScreenOrientation::portrait); }

/*
 * Gives each frame its time step and sleeps out what is left of it; begin_frame stamps the start
 * that wait_for_next_frame counts from.
 */
#include "engine/platform/frame_pacer.hpp"

#include "engine/platform/device.hpp"

#include <algorithm>
#include <thread>

namespace reef {
namespace {

// A target of 0 or less counts as 1, which avoids dividing by zero.
double frame_seconds() { return 1.0 / std::max(1, device().target_frame_rate); }

} // namespace

FramePacer::FramePacer(Pacing pacing) : m_pacing(pacing), m_last(clock::now()), m_frame_start(m_last) {}

double FramePacer::begin_frame()
{
    auto now = clock::now();
    double dt = m_pacing == Pacing::fast ? frame_seconds() : std::chrono::duration<double>(now - m_last).count();
    m_last = now;
    m_frame_start = now;
    return dt;
}

void FramePacer::wait_for_next_frame()
{
    if (m_pacing == Pacing::fast)
        return;
    // Counted from the frame's start: at 60 frames a second, 10 ms of work leaves about 6.7 ms of
    // sleep.
    std::this_thread::sleep_until(
        m_frame_start + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(frame_seconds())));
}

} // namespace reef

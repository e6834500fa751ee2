/*
 * Runs the frame loop without a display: timing is delegated to a FramePacer, presenting does
 * nothing, and the base class's defaults answer for close requests (false) and the shown frame
 * (empty).
 */
#include "engine/platform/frame_pacer.hpp"
#include "engine/platform/platform_layer.hpp"

namespace reef {
namespace {

class HeadlessPlatform final : public PlatformLayer {
public:
    explicit HeadlessPlatform(Pacing pacing) : m_pacer(pacing) {}
    double begin_frame(Engine&) override { return m_pacer.begin_frame(); }
    void present(Engine&) override {}
    void wait_for_next_frame() override { m_pacer.wait_for_next_frame(); }

private:
    FramePacer m_pacer;
};

} // namespace

std::unique_ptr<PlatformLayer> make_headless_platform(Pacing pacing)
{
    return std::make_unique<HeadlessPlatform>(pacing);
}

} // namespace reef

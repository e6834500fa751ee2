#include "engine/platform/device.hpp"
#include "engine/platform/platform_layer.hpp"

#include <algorithm>
#include <thread>

namespace reef {
namespace {

using clock = std::chrono::steady_clock;

double frame_seconds() { return 1.0 / std::max(1, device().target_frame_rate); }

class HeadlessPlatform final : public PlatformLayer {
public:
    explicit HeadlessPlatform(Pacing pacing) : m_pacing(pacing), m_last(clock::now()) {}

    double begin_frame(Engine&) override
    {
        auto now = clock::now();
        double dt = m_pacing == Pacing::fast ? frame_seconds() : std::chrono::duration<double>(now - m_last).count();
        m_last = now;
        m_frame_start = now;
        return dt;
    }

    void present(Engine&) override {}

    void wait_for_next_frame() override
    {
        if (m_pacing == Pacing::fast)
            return;
        std::this_thread::sleep_until(m_frame_start + std::chrono::duration_cast<clock::duration>(
                                                          std::chrono::duration<double>(frame_seconds())));
    }

private:
    Pacing m_pacing;
    clock::time_point m_last;
    clock::time_point m_frame_start;
};

} // namespace

std::unique_ptr<PlatformLayer> make_headless_platform(Pacing pacing) { return std::make_unique<HeadlessPlatform>(pacing); }

} // namespace reef

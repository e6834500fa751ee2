/*
 * Shapes clamped progress with simple parabolas, so late or early times land on the curve's ends.
 */
#include "engine/tween/easing.hpp"

#include <algorithm>

namespace reef {

double ease(Ease curve, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    switch (curve) {
    case Ease::linear:
        return t;
    case Ease::in_quad:
        return t * t;
    case Ease::out_quad:
        return 1 - (1 - t) * (1 - t);
    case Ease::in_out_quad:
        // The two halves meet at 0.5, where both give 0.5.
        return t < 0.5 ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    }
    return t;
}

} // namespace reef

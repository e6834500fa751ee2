#pragma once
// Easing curves: progress 0..1 in, eased progress out (0 → 0, 1 → 1).
// Pure functions, any thread.
namespace reef {

enum class Ease { linear, in_quad, out_quad, in_out_quad };

// What a tween uses when told nothing: fast at first, settling at the end.
inline constexpr Ease default_ease = Ease::out_quad;

double ease(Ease curve, double t);

} // namespace reef

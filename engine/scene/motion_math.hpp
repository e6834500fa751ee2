#pragma once
// Scalar and vector steps for moving, turning and scaling over frames: linear
// and smooth interpolation, a capped step toward a target, a critically
// damped follow, and their angle-aware forms (degrees, the short way round).
// Pure functions, any thread.
#include <glm/vec3.hpp>

namespace reef {

// t is clamped to [0, 1].
float lerp_clamped(float from, float to, float t);
glm::vec3 lerp_clamped(glm::vec3 from, glm::vec3 to, float t);
// Hermite ease between from and to; t clamped to [0, 1].
float smooth_step(float from, float to, float t);
// A step of at most max_delta toward target, never past it.
float move_towards(float current, float target, float max_delta);
glm::vec3 move_towards(glm::vec3 current, glm::vec3 target, float max_delta);
// t folded into [0, length): t - floor(t / length) * length.
float repeat(float t, float length);
// t going 0 → length → 0 and again.
float ping_pong(float t, float length);
// The signed shortest turn from current to target, in (-180, 180].
float delta_angle(float current, float target);
float lerp_angle(float from, float to, float t);
float move_towards_angle(float current, float target, float max_delta);
// Follows target as a critically damped spring reaching it in about
// smooth_time seconds; velocity carries the state between calls. Speed is
// capped at max_speed; it never overshoots the target.
float smooth_damp(float current, float target, float& velocity, float smooth_time, float max_speed, float dt);
float smooth_damp_angle(float current, float target, float& velocity, float smooth_time, float max_speed, float dt);

} // namespace reef

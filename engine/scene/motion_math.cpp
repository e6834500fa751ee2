/*
 * Computes one step at a time for values, vectors and angles that move over frames; the caller
 * keeps the state between steps. The angle forms use delta_angle, built on repeat, to find the
 * short signed turn and then work on plain numbers. Their results are not wrapped, so an angle may
 * pass 360.
 */
#include "engine/scene/motion_math.hpp"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace reef {

float lerp_clamped(float from, float to, float t) { return from + (to - from) * std::clamp(t, 0.0f, 1.0f); }

glm::vec3 lerp_clamped(glm::vec3 from, glm::vec3 to, float t) { return from + (to - from) * std::clamp(t, 0.0f, 1.0f); }

float smooth_step(float from, float to, float t)
{
    t = std::clamp(t, 0.0f, 1.0f);
    // The slope is zero at both ends; t = 0.25 becomes 0.0625 * 2.5 = 0.15625.
    t = t * t * (3 - 2 * t);
    return from + (to - from) * t;
}

float move_towards(float current, float target, float max_delta)
{
    if (std::abs(target - current) <= max_delta)
        return target;
    return current + (target > current ? max_delta : -max_delta);
}

glm::vec3 move_towards(glm::vec3 current, glm::vec3 target, float max_delta)
{
    glm::vec3 const d = target - current;
    float const len = glm::length(d);
    // The zero test matters for a negative max_delta, where the first test fails and the division
    // would be by zero.
    if (len <= max_delta || len == 0)
        return target;
    return current + d / len * max_delta;
}

// floor makes negative input wrap upward: repeat(-30, 360) is -30 + 360 = 330.
float repeat(float t, float length) { return std::clamp(t - std::floor(t / length) * length, 0.0f, length); }

float ping_pong(float t, float length)
{
    // For t = 5 and length 3, repeat over 6 gives 5, and 3 - |5 - 3| = 1, on the way back down.
    t = repeat(t, length * 2);
    return length - std::abs(t - length);
}

float delta_angle(float current, float target)
{
    // From 350 to 10 the difference -340 wraps to 20; from 10 to 350 it is 340, which becomes -20.
    float d = repeat(target - current, 360);
    return d > 180 ? d - 360 : d;
}

float lerp_angle(float from, float to, float t) { return from + delta_angle(from, to) * std::clamp(t, 0.0f, 1.0f); }

float move_towards_angle(float current, float target, float max_delta)
{
    float const d = delta_angle(current, target);
    if (-max_delta < d && d < max_delta)
        return target;
    return move_towards(current, current + d, max_delta);
}

float smooth_damp(float current, float target, float& velocity, float smooth_time, float max_speed, float dt)
{
    // The usual closed-form step of a critically damped spring (a Padé
    // approximation of its exponential), with the change capped by max_speed.
    smooth_time = std::max(0.0001f, smooth_time);
    float const omega = 2 / smooth_time;
    float const x = omega * dt;
    float const decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float const max_change = max_speed * smooth_time;
    // Capping the distance caps the pull: max_speed 10 and smooth_time 0.5 allow at most 5, and
    // goal is then a point nearer than target.
    float const change = std::clamp(current - target, -max_change, max_change);
    float const goal = current - change;
    float const temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * decay;
    float out = goal + (change + temp) * decay;
    // Past the original target: stop on it.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = dt > 0 ? (out - target) / dt : 0;
    }
    return out;
}

float smooth_damp_angle(float current, float target, float& velocity, float smooth_time, float max_speed, float dt)
{
    // Moves target next to current: from 350 to 10 it becomes 370, so the spring goes up 20
    // instead of down 340.
    target = current + delta_angle(current, target);
    return smooth_damp(current, target, velocity, smooth_time, max_speed, dt);
}

} // namespace reef

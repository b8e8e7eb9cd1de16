// The float next to a float, up or down, from its bit pattern: what nextafter(f, +/-infinity)
// gives, bit for bit, without a call into the maths library; and doubles rounded outward to floats.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vor {

namespace float_steps_detail {

inline float AddToBits(float f, int32_t step) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    bits += static_cast<uint32_t>(step);
    float next = 0.0f;
    std::memcpy(&next, &bits, sizeof next);
    return next;
}

} // namespace float_steps_detail

// The next float up: from either zero the least positive one; the magnitude's bits step up for a
// positive f and down for a negative one. +infinity and NaN stay.
inline float NextFloatUp(float f) {
    if (f == 0.0f) {
        return std::numeric_limits<float>::denorm_min();
    }
    if (!(f < std::numeric_limits<float>::infinity())) {
        return f;
    }
    return float_steps_detail::AddToBits(f, f > 0.0f ? 1 : -1);
}

// The next float down, the mirror image of NextFloatUp.
inline float NextFloatDown(float f) {
    if (f == 0.0f) {
        return -std::numeric_limits<float>::denorm_min();
    }
    if (!(f > -std::numeric_limits<float>::infinity())) {
        return f;
    }
    return float_steps_detail::AddToBits(f, f > 0.0f ? -1 : 1);
}

// A float at or below v, and one at or above it, each within a few float steps of v (at most 2^-21
// of |v| and 2^-147 away), for v finite and below 1e30 in size. v is moved away by four
// half-steps of its magnitude and twice the least subnormal before it is rounded to nearest,
// which moves it back by at most half a step (2^-24 of the result) or half the least subnormal,
// so never past v; the double's own roundings are parts in 2^52. Without a branch: whether a double
// rounds up or down to a float follows no pattern, and a branch on it was mispredicted about every
// other time (six such roundings were a tenth of a ray by type through a small crowd in
// WebAssembly).
constexpr double kLooseFloatRoom = 0x1p-22;   // four half-steps of a float, relative
constexpr double kLooseFloatFloor = 0x1p-148; // twice the least subnormal float
inline float LooseFloatBelow(double v) {
    return static_cast<float>(v - kLooseFloatRoom * std::fabs(v) - kLooseFloatFloor);
}
inline float LooseFloatAbove(double v) {
    return static_cast<float>(v + kLooseFloatRoom * std::fabs(v) + kLooseFloatFloor);
}

} // namespace vor

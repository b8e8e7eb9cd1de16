// The next float up and down against the maths library's nextafter, bit for bit: the edges where a
// bit step goes wrong (zeros of both signs, the least subnormals, the largest finite floats,
// infinities, NaN) and random bit patterns over every exponent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

#include "math/float_steps.h"

namespace {

uint32_t Bits(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float FromBits(uint32_t bits) {
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// NaN results are compared as NaN: their payload is not what the steps are for.
void ExpectStepsMatchLibrary(float f) {
    const float up = std::nextafter(f, std::numeric_limits<float>::infinity());
    const float down = std::nextafter(f, -std::numeric_limits<float>::infinity());
    if (std::isnan(f)) {
        EXPECT_TRUE(std::isnan(vor::NextFloatUp(f)));
        EXPECT_TRUE(std::isnan(vor::NextFloatDown(f)));
        return;
    }
    EXPECT_EQ(Bits(vor::NextFloatUp(f)), Bits(up)) << "up from bits " << std::hex << Bits(f);
    EXPECT_EQ(Bits(vor::NextFloatDown(f)), Bits(down)) << "down from bits " << std::hex << Bits(f);
}

} // namespace

TEST(FloatSteps, EdgesMatchTheMathsLibrary) {
    using limits = std::numeric_limits<float>;
    const float edges[] = {0.0f,
                           -0.0f,
                           limits::denorm_min(),
                           -limits::denorm_min(),
                           limits::min(),
                           -limits::min(),
                           FromBits(0x007fffffu), // the largest subnormal
                           FromBits(0x807fffffu),
                           1.0f,
                           -1.0f,
                           limits::max(),
                           -limits::max(),
                           limits::infinity(),
                           -limits::infinity(),
                           limits::quiet_NaN()};
    for (float f : edges) {
        ExpectStepsMatchLibrary(f);
    }
}

TEST(FloatSteps, RandomBitPatternsMatchTheMathsLibrary) {
    std::mt19937 random(20261210);
    for (int k = 0; k < 200000; ++k) {
        ExpectStepsMatchLibrary(FromBits(static_cast<uint32_t>(random())));
    }
}

namespace {

// LooseFloatBelow(v) lies at or below v and LooseFloatAbove(v) at or above it, each no farther
// than the few steps it promises.
void ExpectLooseRoundingHolds(double v) {
    const double reach = 0x1p-21 * std::fabs(v) + 0x1p-147;
    const double below = vor::LooseFloatBelow(v), above = vor::LooseFloatAbove(v);
    EXPECT_LE(below, v) << std::hexfloat << v;
    EXPECT_GE(above, v) << std::hexfloat << v;
    EXPECT_GE(below, v - reach) << std::hexfloat << v;
    EXPECT_LE(above, v + reach) << std::hexfloat << v;
}

// v itself, the doubles next to it and the doubles halfway to the floats next to it: where
// rounding to nearest goes up or down by the most.
void ExpectLooseRoundingAround(float f) {
    const double v = f;
    const double up = std::nextafter(f, std::numeric_limits<float>::infinity());
    const double down = std::nextafter(f, -std::numeric_limits<float>::infinity());
    for (double x :
         {v, std::nextafter(v, 1e300), std::nextafter(v, -1e300), 0.5 * (v + up), 0.5 * (v + down),
          std::nextafter(0.5 * (v + up), 1e300), std::nextafter(0.5 * (v + down), -1e300)}) {
        ExpectLooseRoundingHolds(x);
    }
}

} // namespace

TEST(LooseFloatRounding, StaysOnItsSideAtTheEdges) {
    using limits = std::numeric_limits<float>;
    for (float f :
         {0.0f, -0.0f, limits::denorm_min(), -limits::denorm_min(), limits::min(), -limits::min(),
          FromBits(0x007fffffu), 1.0f, -1.0f, 0.75f, 1e18f, -1e18f, 1e30f, -1e30f}) {
        ExpectLooseRoundingAround(f);
    }
    // Doubles below the least subnormal float, of either sign.
    for (double v : {1e-46, -1e-46, 0x1p-160, -0x1p-160}) {
        ExpectLooseRoundingHolds(v);
    }
}

TEST(LooseFloatRounding, StaysOnItsSideForRandomValuesOfEveryMagnitude) {
    std::mt19937 random(20261211);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int k = 0; k < 100000; ++k) {
        const float f = FromBits(static_cast<uint32_t>(random()));
        if (std::isfinite(f) && std::fabs(f) < 1e30f) {
            ExpectLooseRoundingAround(f);
        }
        // A double between floats: most round to the nearer of two floats, either way.
        ExpectLooseRoundingHolds(std::ldexp(unit(random), static_cast<int>(random() % 200) - 140));
    }
}

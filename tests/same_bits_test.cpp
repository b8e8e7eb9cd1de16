// SameBits against memcmp: equal values, and values that differ in any one bit of any word, the
// first and the last included; signed zeros and NaNs compare by their bits, not as floats.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/same_bits.h"
#include "math/matrix4.h"
#include "math/vec3.h"

namespace {

template <typename T> void ExpectEveryOneBitDifferenceSeen(const T &value) {
    const T copy = value;
    EXPECT_TRUE(vor::SameBits(value, copy));
    for (size_t bit = 0; bit < 8 * sizeof(T); ++bit) {
        T other = value;
        unsigned char bytes[sizeof(T)];
        std::memcpy(bytes, &other, sizeof bytes);
        bytes[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
        std::memcpy(&other, bytes, sizeof bytes);
        EXPECT_FALSE(vor::SameBits(value, other)) << "bit " << bit;
        EXPECT_NE(std::memcmp(&value, &other, sizeof(T)), 0);
    }
}

} // namespace

TEST(SameBits, SeesAnyOneBitOfAVectorAMatrixOrCorners) {
    ExpectEveryOneBitDifferenceSeen(vor::Vec3{1.5f, -2.0f, 1e-40f});
    vor::Matrix4 m{};
    for (int k = 0; k < 16; ++k) {
        m.m[k] = 0.25f * static_cast<float>(k) - 1.0f;
    }
    ExpectEveryOneBitDifferenceSeen(m);
    struct Corners {
        vor::Vec3 corner[3];
    };
    ExpectEveryOneBitDifferenceSeen(Corners{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}});
}

TEST(SameBits, ComparesFloatsByTheirBits) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(vor::SameBits(vor::Vec3{0.0f, 1, 1}, vor::Vec3{-0.0f, 1, 1}));
    EXPECT_TRUE(vor::SameBits(vor::Vec3{nan, 1, 1}, vor::Vec3{nan, 1, 1}));
}

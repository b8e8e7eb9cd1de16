// Whether two values hold the same bits, compared a 32-bit word at a time. The WebAssembly C
// library's memcmp walks byte by byte in a loop of its own (a ray's matrix check was 64 rounds of
// it); this compiles to a few loads, with no branch until the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vor {

template <typename T> bool SameBits(const T &a, const T &b) {
    static_assert(sizeof(T) % sizeof(uint32_t) == 0, "values of whole 32-bit words");
    const unsigned char *p = reinterpret_cast<const unsigned char *>(&a);
    const unsigned char *q = reinterpret_cast<const unsigned char *>(&b);
    uint32_t differ = 0;
    for (size_t k = 0; k < sizeof(T); k += sizeof(uint32_t)) {
        uint32_t x = 0, y = 0;
        std::memcpy(&x, p + k, sizeof x);
        std::memcpy(&y, q + k, sizeof y);
        differ |= x ^ y;
    }
    return differ == 0;
}

} // namespace vor

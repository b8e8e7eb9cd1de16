/*
 * Finds triangles whose nine corner floats match an earlier triangle's bit for bit. TwinOf
 * compares two items, and only an earlier position counts. A cache of kTwinCacheSlots slots,
 * indexed by a hash of the corners, keeps one item per slot, so PlaceItem and PlaceCountingTwins
 * can find a twin with one comparison. ClearTwinCache must run before the first placement.
 * RepeatsEarlier instead scans back through a short window of the list.
 */
#include "mesh/triangle_twins.h"

#include <cstring>

#include "core/same_bits.h"

namespace vor {

namespace {

uint32_t FirstWord(const AccelItem &item) {
    uint32_t bits;
    // Raw bits, so 0.0 and -0.0 differ here, just as in the full comparison.
    std::memcpy(&bits, &item.corner[0].x, sizeof bits);
    return bits;
}

// From the first corner and the second's x: copies agree there, other triangles seldom do.
uint32_t CornerSlot(const AccelItem &item) {
    uint32_t words[4];
    std::memcpy(words, &item.corner[0], 3 * sizeof(float));
    std::memcpy(words + 3, &item.corner[1].x, sizeof(float));
    uint64_t h = 0;
    for (uint32_t w : words) {
        h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    }
    // The top twelve bits of the last product, which the multiplies mix best, are masked to a slot
    // index.
    return static_cast<uint32_t>(h >> 52) & (kTwinCacheSlots - 1);
}

} // namespace

bool SameCorners(const AccelItem &x, const AccelItem &y) {
    static_assert(sizeof x.corner == 9 * sizeof(float), "corners without padding");
    return SameBits(x.corner, y.corner);
}

bool TwinOf(const AccelItem &earlier, const AccelItem &item) {
    // The first word sorts out nearly every other triangle before the whole comparison.
    return FirstWord(earlier) == FirstWord(item) && earlier.position < item.position &&
           SameCorners(earlier, item);
}

void ClearTwinCache(TwinCache *cache) {
    for (uint32_t s = 0; s < kTwinCacheSlots; ++s) {
        cache->item[s] = kNoTwin;
        cache->copies[s] = 0;
    }
}

namespace {

bool HoldsTwin(const TwinCache *cache, uint32_t slot, const AccelItem *items, uint32_t i) {
    return cache->item[slot] != kNoTwin && TwinOf(items[cache->item[slot]], items[i]);
}

void Take(TwinCache *cache, uint32_t slot, uint32_t i) {
    cache->item[slot] = i;
    cache->copies[slot] = 0;
}

} // namespace

bool PlaceItem(TwinCache *cache, const AccelItem *items, uint32_t i) {
    const uint32_t slot = CornerSlot(items[i]);
    if (HoldsTwin(cache, slot, items, i)) {
        return true;
    }
    // A miss overwrites the slot, so two colliding triangles keep evicting each other.
    Take(cache, slot, i);
    return false;
}

uint32_t PlaceCountingTwins(TwinCache *cache, const AccelItem *items, uint32_t i) {
    const uint32_t slot = CornerSlot(items[i]);
    if (HoldsTwin(cache, slot, items, i)) {
        // The first copy returns 1, the second 2; a return of 0 means item i took the slot.
        return ++cache->copies[slot];
    }
    Take(cache, slot, i);
    return 0;
}

bool RepeatsEarlier(const AccelItem *items, uint32_t i) {
    // j is decremented before use: for i = 2 it checks items 1 and then 0, and for i = 0 it checks
    // none.
    for (uint32_t j = i; j > 0 && i - j < kTwinLookBack;) {
        if (TwinOf(items[--j], items[i])) {
            return true;
        }
    }
    return false;
}

} // namespace vor

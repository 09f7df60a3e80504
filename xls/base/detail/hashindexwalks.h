// What only tests need of the seeded hash index (xlshashindex.h): the places that finding every
// key it holds walks, read from its slots, so that a test can tell keys that crowd from keys that
// scatter without a count kept by the index itself; and the seed of a guard, set by hand.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xls/base/xlshashindex.h"

namespace xls::detail {

struct THashIndexWalks {
  // The places the walks to all the positions held pass, each its own slot included: about 1.5 a
  // position for hashes that scatter over an index at most half full, about n^2/2 for n that share
  // a place.
  static uint64_t Total(const TXLSHashIndex& index) {
    const size_t mask = index.FSlots.size() - 1;
    uint64_t total = 0;
    for (size_t at = 0; at < index.FSlots.size(); ++at)
      if (const uint64_t word = index.FSlots[at]; word != 0)
        total += ((at - index.Place(uint32_t(word >> 32))) & mask) + 1;
    return total;
  }
};

// The seed of a table that keeps its own slots, set by hand, so that a test can choose keys that
// crowd under it (the table's probe places its keys again).
struct TSeedGuardProbe {
  static void SetSeed(TXLSSeedGuard& guard, uint64_t seed) { guard.FSeed = seed; }
};

}  // namespace xls::detail

// What only tests read of the reader's key index: the work its walks do, and its seed set by hand
// so that a test can choose keys that crowd under it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xls/xlsxreader/xlskeyindex.h"

namespace xls::detail {

struct TKeyIndexProbe {
  // Slots looked at by adds and lookups since the index was made.
  static uint64_t Steps(const TXLSKeyIndex& index) { return index.FSteps; }
  static uint64_t Seed(const TXLSKeyIndex& index) { return index.FSeed; }
  static size_t Slots(const TXLSKeyIndex& index) { return index.FSize; }
  // The keys placed under `seed` from now on (placed again at once).
  static void SetSeed(TXLSKeyIndex& index, uint64_t seed) {
    index.FSeed = seed;
    if (index.FSize) index.Grow(index.FSize);
  }
  // The place of a key (as stored: plus one) in an index of 2^bits slots under `seed`.
  static size_t Place(uint64_t storedKey, uint64_t seed, unsigned bits) {
    TXLSKeyIndex probe;
    probe.FSeed = seed;
    probe.FShift = 64 - bits;
    return probe.Slot(storedKey);
  }
};

}  // namespace xls::detail

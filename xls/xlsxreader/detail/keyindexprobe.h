// What only tests read of the reader's key index: its seed, read and set by hand so that a test
// can choose keys that crowd under it, and its size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xls/base/detail/hashindexwalks.h"
#include "xls/xlsxreader/xlskeyindex.h"

namespace xls::detail {

struct TKeyIndexProbe {
  static uint64_t Seed(const TXLSKeyIndex& index) { return index.FGuard.Seed(); }
  static size_t Slots(const TXLSKeyIndex& index) { return index.FSize; }
  // The values placed under `seed` from now on (placed again at once); keyOf as the index takes it.
  template <class KeyOf>
  static void SetSeed(TXLSKeyIndex& index, uint64_t seed, const KeyOf& keyOf) {
    TSeedGuardProbe::SetSeed(index.FGuard, seed);
    index.Remix(keyOf);
  }
  // The place of a key in an index of 2^bits slots (4 to 29) under `seed`.
  static size_t Place(uint64_t key, uint64_t seed, unsigned bits) {
    TXLSKeyIndex probe;
    TSeedGuardProbe::SetSeed(probe.FGuard, seed);
    probe.FShift = 32 - bits;
    return probe.Slot(probe.Mix(key));
  }
};

}  // namespace xls::detail

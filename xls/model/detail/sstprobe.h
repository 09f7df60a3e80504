// What only tests need of the shared string table: the work its hash does, added to a count the
// test keeps (a lookup adds the set words it looked at, once a walk), so that a test can bound the
// steps per added text as the table grows; its places, and the seed of its keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xls/base/detail/hashindexwalks.h"
#include "xls/model/xlssst.h"

namespace xls::detail {

struct TSSTProbe {
  // The set words looked at by the table's lookups and adds are added to `work` from now on, as
  // long as it lives (nullptr: no longer).
  static void CountWorkIn(TXc12DataSST& sst, TSSTWork* work) { sst.FWork = work; }
  // Places of the hash now (0 before the first hashed entry).
  static size_t Places(const TXc12DataSST& sst) { return sst.FHashPlaces; }
  // The table's keys under the seed given from now on (the hash made again at the next lookup),
  // so that a test can pick texts whose keys crowd.
  static void SetSeed(TXc12DataSST& sst, uint64_t seed) {
    TSeedGuardProbe::SetSeed(sst.FGuard, seed);
    sst.FHashValid = false;
  }
  static uint32_t Key(const TXc12DataSST& sst, std::u16string_view text) { return sst.KeyHash(text); }
};

}  // namespace xls::detail

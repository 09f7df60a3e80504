// What only tests read of the shared string table: the work its hash does. A lookup counts each
// set word it looks at, so a test can bound the steps per added text as the table grows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xls/model/xlssst.h"

namespace xls::detail {

struct TSSTProbe {
  // Set words looked at by lookups and adds since the table was made.
  static uint64_t LookupSteps(const TXc12DataSST& sst) { return sst.FLookupSteps; }
  // Places of the hash now (0 before the first hashed entry).
  static size_t Places(const TXc12DataSST& sst) { return sst.FHashPlaces; }
  // The table's keys under the seed given from now on (the hash made again at the next lookup),
  // so that a test can pick texts whose keys crowd.
  static void SetSeed(TXc12DataSST& sst, uint64_t seed) {
    sst.FSeed = seed;
    sst.FHashValid = false;
  }
  static uint32_t Key(const TXc12DataSST& sst, std::u16string_view text) { return sst.KeyHash(text); }
};

}  // namespace xls::detail

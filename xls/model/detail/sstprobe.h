// What only tests read of the shared string table: the work its hash does. A lookup counts each
// chain item it looks at, so a test can bound the steps per added text as the table grows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xls/model/xlssst.h"

namespace xls::detail {

struct TSSTProbe {
  // Chain items looked at by lookups since the table was made.
  static uint64_t ChainSteps(const TXc12DataSST& sst) { return sst.FChainSteps; }
  // Chain heads of the hash now (0 before the first hashed entry).
  static size_t Buckets(const TXc12DataSST& sst) { return sst.FHashHeads.size(); }
};

}  // namespace xls::detail

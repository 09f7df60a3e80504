// What only tests need of the seeded hash index (xlshashindex.h) and the lists that keep one (a
// sheet list's folded names, a pivot field's distinct values): the places its walks look at,
// added to a count the test keeps, and its seed, read and set by hand so that a test can choose
// keys that crowd under it.
#pragma once

#include <cstdint>

#include "xls/model/xlshashindex.h"
#include "xls/model/xlsshareditems.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls::detail {

struct THashIndexProbe {
  static TXLSHashIndex& Index(const TXc12DataWorksheets& sheets) { return sheets.FNames; }
  static TXLSHashIndex& Index(const TXLSUniqueSharedItemsValues& values) { return values.FIndex; }
  // The places walked are added to `steps` from now on (nullptr: no longer).
  static void CountStepsIn(TXLSHashIndex& index, uint64_t* steps) { index.FSteps = steps; }
  // An empty index's keys hashed under `seed` from now on.
  static void SetSeed(TXLSHashIndex& index, uint64_t seed) {
    index.PlaceAgain(seed, [](int32_t) { return uint64_t{0}; });
  }
  static uint64_t ValueHash(const TXLSSharedItemsValue& v, uint64_t seed) {
    return TXLSUniqueSharedItemsValues::HashOf(v, seed);
  }
};

}  // namespace xls::detail

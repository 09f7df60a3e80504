// What only tests read of the reader's array-formula areas: the work their look-ups do.
#pragma once

#include <cstdint>

#include "xls/xlsxreader/xlsarrayareas.h"

namespace xls::detail {

struct TArrayAreasProbe {
  // Searches of the live set and of the halvings' indexes, and areas made live or dropped, since
  // the areas were made.
  static uint64_t Steps(const TXLSArrayAreas& areas) { return areas.FSteps; }
};

}  // namespace xls::detail

// What only tests read of the reader's array-formula areas: the work their look-ups do.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xls/xlsxreader/xlsarrayareas.h"

namespace xls::detail {

struct TArrayAreasProbe {
  // Searches of the live set and of the halvings' indexes, and areas made live or dropped, since
  // the areas were made.
  static uint64_t Steps(const TXLSArrayAreas& areas) { return areas.FSteps; }
  // Areas read after they were recorded (each a cache miss where they lie far apart).
  static uint64_t AreaReads(const TXLSArrayAreas& areas) { return areas.FAreaReads; }
  // Areas the sweep's lists of areas still to come have room for.
  static size_t ComingRoom(const TXLSArrayAreas& areas) {
    return areas.FComing.capacity() + areas.FLate.capacity();
  }
};

}  // namespace xls::detail

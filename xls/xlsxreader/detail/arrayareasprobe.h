// What only tests read of the reader's array-formula areas: the work their look-ups do, counted by
// areas of the tests' own kind (the reader's count nothing), and the room of the areas still to
// come.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xls/xlsxreader/xlsarrayareas.h"

namespace xls::detail {

// Areas that count their work; otherwise the reader's.
using TCountedArrayAreas = TXLSArrayAreasOf<TArrayAreasWork>;

struct TArrayAreasProbe {
  // Searches of the live set and of the halvings' indexes, and areas made live or dropped, since
  // the areas were made.
  static uint64_t Steps(const TCountedArrayAreas& areas) { return areas.FWork.Steps; }
  // Areas read after they were recorded (each a cache miss where they lie far apart).
  static uint64_t AreaReads(const TCountedArrayAreas& areas) { return areas.FWork.AreaReads; }
  // Areas the sweep's lists of areas still to come have room for.
  template <class TWork>
  static size_t ComingRoom(const TXLSArrayAreasOf<TWork>& areas) {
    return areas.FComing.capacity() + areas.FLate.capacity();
  }
};

}  // namespace xls::detail

// What only tests read of the index of run fonts: the work its look-ups do.
#pragma once

#include <cstdint>

#include "xls/xlsxreader/xlsreadxlsxconv.h"

namespace xls::detail {

struct TRunFontIndexProbe {
  // Groups probed and tints compared by the look-ups since the index was made.
  static uint64_t Steps(const TRunFontIndex& index) { return index.FSteps; }
  // Keys looked up in the table of groups (a run of the key of the run before takes none).
  static uint64_t Lookups(const TRunFontIndex& index) { return index.FLookups; }
  // Places of a group's tables (its buckets, tints and what runs found) read by the look-ups once
  // the group was found: each a likely cache miss among many fonts.
  static uint64_t Places(const TRunFontIndex& index) { return index.FPlaces; }
  // Places of the groups' tables made so far (buckets, the sparse table, what runs found).
  static uint64_t Made(const TRunFontIndex& index) { return index.FMade; }
};

}  // namespace xls::detail

// What only tests read of the package reader: the XML tokenizer's work over the sheet parts one
// reader object has read, summed over its sheets, and the cells its per-cell step took one by one. Tests
// bound the work of a row that runs past the last column with it: the rest of the row is passed over by the
// skip scanner (the tags passed over grow with the row), and the tokenizer reads none of it (the tokens read
// do not).
#pragma once

#include <cstdint>

#include "xls/xlsxreader/xlsreadxlsx.h"

namespace xls::detail {

struct TReadXLSXProbe {
  static uint64_t SheetTokensRead(const TXLSReadXLSX& r) { return r.FSheetTokensRead; }
  static uint64_t SheetTagsPassedOver(const TXLSReadXLSX& r) { return r.FSheetTagsPassedOver; }
  // The cells handed to the per-cell step one by one (bare cells read a run at once are not).
  static uint64_t CellsOneByOne(const TXLSReadXLSX& r) { return r.FCellsOneByOne; }
};

}  // namespace xls::detail

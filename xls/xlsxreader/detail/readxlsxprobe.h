// What only tests read of the package reader: the XML tokenizer's work over the sheet parts one
// reader object has read, summed over its sheets. Tests bound the work of a row that runs past the
// last column with it: the rest of the row is passed over by the skip scanner (the tags passed
// over grow with the row), and the tokenizer reads none of it (the tokens read do not).
#pragma once

#include <cstdint>

#include "xls/xlsxreader/xlsreadxlsx.h"

namespace xls::detail {

struct TReadXLSXProbe {
  static uint64_t SheetTokensRead(const TXLSReadXLSX& r) { return r.FSheetTokensRead; }
  static uint64_t SheetTagsPassedOver(const TXLSReadXLSX& r) { return r.FSheetTagsPassedOver; }
};

}  // namespace xls::detail

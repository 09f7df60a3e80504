// What only tests need of the zip name index: its tables of names (xls/base/xlshashindex.h), so
// that a test can read the walks over names that crowd (xls/base/detail/hashindexwalks.h).
#pragma once

#include "xls/base/xlshashindex.h"
#include "xls/package/xlszip.h"

namespace xls::detail {

struct TZipNameIndexProbe {
  static const TXLSHashIndex& Names(const TXLSZipNameIndex& index) { return index.FTable; }
  static const TXLSHashIndex& Slashed(const TXLSZipNameIndex& index) { return index.FSlashed; }
};

}  // namespace xls::detail

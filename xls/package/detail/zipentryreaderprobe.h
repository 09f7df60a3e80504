// What only tests need of a zip entry's reader: how many times it began inflating its data, so
// that a test counts the work of going back to the first byte.
#pragma once

#include "xls/package/xlszip.h"

namespace xls::detail {

struct TZipEntryReaderProbe {
  static int Inflations(const TXLSZipEntryReader& reader) { return reader.FInflations; }
};

}  // namespace xls::detail

// What only tests need of a zip entry's reader: how many times it begins inflating its data and
// how many bytes of it it hands out, added to a count the test keeps, so that a test counts the
// work of going back to the first byte and of looking ahead.
#pragma once

#include "xls/package/xlszip.h"

namespace xls::detail {

struct TZipEntryReaderProbe {
  // The reader's work is added to `work` from now on (nullptr: no longer); `work` outlives it.
  static void CountWorkIn(TXLSZipEntryReader& reader, TZipEntryWork* work) { reader.FWork = work; }
};

}  // namespace xls::detail

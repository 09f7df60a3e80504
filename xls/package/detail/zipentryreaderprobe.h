// What only tests need of a zip entry's reader: how many times it begins inflating its data and
// how many bytes of it it hands out, added to a count the test keeps, so that a test counts the
// work of going back to the first byte and of looking ahead. The reader holds no member for it:
// the one reader counted on a thread is noted beside the reader's code (xlszip.cpp), which asks
// it where it begins its data and where it hands bytes out.
#pragma once

#include <cstdint>

#include "xls/package/xlszip.h"

namespace xls::detail {

// The work of an entry's reader that a test counts.
struct TZipEntryWork {
  int Inflations = 0;     // the times the deflate data was begun
  int64_t Delivered = 0;  // the bytes of data handed out, again after a restart or a rewind
};

struct TZipEntryReaderProbe {
  // The work `reader` does on this thread is added to `work` from now on, in place of any other
  // reader's (nullptr: none counted); `work` outlives the count, which ends with the reader.
  static void CountWorkIn(const TXLSZipEntryReader& reader, TZipEntryWork* work);
};

}  // namespace xls::detail

// What only tests need of a zip entry's reader: how many times it began inflating its data and
// how many bytes of it it handed out, so that a test counts the work of going back to the first
// byte and of looking ahead.
#pragma once

#include "xls/package/xlszip.h"

namespace xls::detail {

struct TZipEntryReaderProbe {
  static int Inflations(const TXLSZipEntryReader& reader) { return reader.FInflations; }
  static int64_t Delivered(const TXLSZipEntryReader& reader) { return reader.FDelivered; }
};

}  // namespace xls::detail

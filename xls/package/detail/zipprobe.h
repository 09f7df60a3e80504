// What only tests read of the zip layer: the work of finding entries by name. Each name index
// counts into its own members, so nothing is shared between archives or threads. Tests bound the
// work of opening a package with many parts with them: each look-up compares the few names of one
// bucket of the index, never the whole directory.
#pragma once

#include <cstdint>

#include "xls/package/xlszip.h"
#include "xls/package/xlsziparchiveintf.h"

namespace xls::detail {

struct TZipProbe {
  // Names looked up, and stored names those look-ups compared, since the archive was made.
  static uint64_t NameLookups(const TXLSZipArchive& zip) { return zip.FNameIndex.FLookups; }
  static uint64_t NamesCompared(const TXLSZipArchive& zip) { return zip.FNameIndex.FCompared; }
  // The same for a back-end, whichever it is.
  static uint64_t NameLookups(const TXLSZipArchiveIntf& zip) { return IndexOf(zip).FLookups; }
  static uint64_t NamesCompared(const TXLSZipArchiveIntf& zip) { return IndexOf(zip).FCompared; }

 private:
  static const TXLSZipNameIndex& IndexOf(const TXLSZipArchiveIntf& zip);
};

}  // namespace xls::detail

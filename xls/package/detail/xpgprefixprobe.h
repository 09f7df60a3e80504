// What only tests need of the XML reader: its table of the prefixes bound in a document
// (xls/base/xlskeytable.h), so that a test can read the walks over prefixes that crowd
// (xls/base/detail/hashindexwalks.h).
#pragma once

#include "xls/base/detail/keytableprobe.h"
#include "xls/package/xpgreadxml.h"

namespace xls::detail {

struct TXpgPrefixProbe {
  static const TXLSHashIndex& Prefixes(const TXpgReadXML& reader) {
    return TKeyTableProbe::Index(reader.innermost_);
  }
};

}  // namespace xls::detail

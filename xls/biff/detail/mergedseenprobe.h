// What only tests need of the legacy records' handler: its table of the merged areas the current
// sheet read (xls/base/xlskeytable.h), so that a test can read the walks over areas that crowd
// (xls/base/detail/hashindexwalks.h).
#pragma once

#include "xls/base/detail/keytableprobe.h"
#include "xls/biff/biffrecords.h"

namespace xls::biff::detail {

struct TMergedSeenProbe {
  static const TXLSHashIndex& Areas(const TBIFFRecords& records) {
    return xls::detail::TKeyTableProbe::Index(records.FMergedSeen);
  }
};

}  // namespace xls::biff::detail

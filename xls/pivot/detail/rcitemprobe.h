// What only tests need of a pivot table's row and column items: the table of an item's children
// by value (xls/base/xlskeytable.h), so that a test can read the walks over values that crowd
// (xls/base/detail/hashindexwalks.h).
#pragma once

#include "xls/base/detail/keytableprobe.h"
#include "xls/pivot/xlspivottables.h"

namespace xls::detail {

struct TPivotRCItemProbe {
  static const TXLSHashIndex& Children(const TXLSPivotRCItem& item) {
    return TKeyTableProbe::Index(*item.FChilds);
  }
};

}  // namespace xls::detail

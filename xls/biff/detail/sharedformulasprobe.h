// What only tests need of a sheet's shared formulas: their table of groups by first cell
// (xls/base/xlskeytable.h), so that a test can read the walks over cells that crowd
// (xls/base/detail/hashindexwalks.h).
#pragma once

#include "xls/base/detail/keytableprobe.h"
#include "xls/biff/xlsreadii.h"

namespace xls::biff::detail {

struct TSharedFormulasProbe {
  static const TXLSHashIndex& ByFirst(const TSharedFormulas& formulas) {
    return xls::detail::TKeyTableProbe::Index(formulas.FByFirst);
  }
};

}  // namespace xls::biff::detail

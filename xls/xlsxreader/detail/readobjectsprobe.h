// What only tests read of the sheet-objects reader: the seeded table of the pictures read in the
// load by their part name, so that a test can read the walks over part names that crowd
// (xls/base/detail/hashindexwalks.h).
#pragma once

#include "xls/base/detail/keytableprobe.h"
#include "xls/base/xlshashindex.h"
#include "xls/xlsxreader/xlsreadxlsxobjects.h"

namespace xls::detail {

struct TReadObjectsProbe {
  static const TXLSHashIndex& ImagesByPart(const TXLSReadXLSXObjects& objects) {
    return TKeyTableProbe::Index(objects.FImagesByPart);
  }
};

}  // namespace xls::detail

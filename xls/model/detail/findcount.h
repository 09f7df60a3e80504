// What only tests read of the text search's work: the rows of stored cells its walks entered and
// the steps its keyword automaton took over the cells' text, so that a test can bound a search's
// work by the rows a sheet holds and the text they hold, not by the positions its used area spans
// nor by the number or the length of the keywords. Each count belongs to the search state its
// caller keeps, which one thread uses at a time (the keywords of FindAnyText, TXLSFindKeys): a walk
// or a sheet's key adds its count there once, when it ends, and the hot loops keep no shared count.
// FindText keeps none: its caller passes a count for the rows its walks enter.
#pragma once

#include <cstdint>

#include "xls/model/xlsbook.h"

namespace xls::detail {

struct TFindWorkProbe {
  // Rows entered by the walks of FindAnyText with these keywords since they were made.
  static uint64_t RowsEntered(const TXLSFindKeys& keys);
  // Automaton steps over the cells' text of FindAnyText with these keywords since they were made.
  static uint64_t Steps(const TXLSFindKeys& keys);
};

}  // namespace xls::detail

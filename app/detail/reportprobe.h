// What only tests need of the after-run message's lines: how many are made, added to a count the
// test keeps, so that a test can bound the work of showing a long report by what a screen shows.
#pragma once

#include <cstdint>

#include "app/reportdialog.h"

namespace kws::app::detail {

struct TReportLinesProbe {
  // Each line made from now on (line() and text()), by these lines or where they are moved to,
  // adds one to `made` (nullptr: no longer), as long as it lives.
  static void CountMadeIn(TReportLines& lines, int64_t* made) { lines.made_ = made; }
};

}  // namespace kws::app::detail

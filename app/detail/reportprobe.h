// What only tests read of the after-run message's lines: how many were made, so that a test can
// bound the work of showing a long report by what a screen shows.
#pragma once

#include <cstdint>

#include "app/reportdialog.h"

namespace kws::app::detail {

struct TReportLinesProbe {
  // Lines made so far (line() and text()).
  static int64_t LinesMade(const TReportLines& lines) { return lines.made_; }
};

}  // namespace kws::app::detail

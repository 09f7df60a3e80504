// What a load's budgets raise where they run out, and the warning that names what they dropped.
#pragma once

#include <cstdint>

#include "xls/model/xlserrors.h"

namespace xls {

// Raised where one of a load's budgets (element objects, points, record values) runs out. The
// reader that catches it keeps what was read before and drops the rest with the warning below.
class XLSBudgetException : public XLSRWException {
 public:
  using XLSRWException::XLSRWException;
};

// The number of the warning that names what a load's budget dropped ("Load budget reached: %s"
// in the message table); it is shown where XML read warnings are not.
inline constexpr int32_t XLSWARN_BUDGET_DROPPED = 2022;

}  // namespace xls

// What the sheet objects and the text search both ask of a cell's kind: whether it is a formula,
// and the text of an error value.
#pragma once

#include <string_view>

#include "xls/model/xlscellarea.h"

namespace xls::detail {

inline std::u16string_view ErrorName(TXc12CellError e) {
  const unsigned code = static_cast<unsigned>(e) & 0x7F;
  return code <= 8 ? std::u16string_view(Xc12CellErrorNames[code]) : std::u16string_view();
}

inline bool IsFormula(TXLSCellType t) {
  return t == TXLSCellType::xctFloatFormula || t == TXLSCellType::xctStringFormula ||
         t == TXLSCellType::xctBooleanFormula || t == TXLSCellType::xctErrorFormula;
}

}  // namespace xls::detail

// The legacy reader object as the spreadsheet component keeps it after a legacy load (xls/biff's
// TBIFF5, kept for its name tables and its sheets). The model cannot see the legacy classes, so
// the reader object offers the component this view: a sheet added to the model or renamed in it
// is added or renamed on the legacy side too, so that the legacy formula handler keeps naming
// the same sheets as the model.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xls/model/xlsclassfactory.h"

namespace xls {

class TXLSLegacyWorkbook : public TXLSFactoryObject {
 public:
  // Appends a plain legacy worksheet with the name and tells the legacy formula handler that a
  // sheet was inserted at the new last index.
  virtual void AddLegacySheet(std::u16string_view name) = 0;
  // Renames legacy sheet `index`; an index the legacy side does not have changes nothing.
  virtual void RenameLegacySheet(int32_t index, std::u16string_view name) = 0;
  // The macro storage (xls/biff's TXLSVBA); nullptr while macros are not read.
  virtual TXLSFactoryObject* MacroStorage() const = 0;
  // The texts of Boolean cells, as the component holds them: the component hands its texts to the
  // legacy reader object it makes and again whenever they change, so that one value serves both.
  virtual void SetBooleanTexts(std::u16string_view strTrue, std::u16string_view strFalse) = 0;
};

}  // namespace xls

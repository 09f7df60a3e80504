#include "xls/model/xlssheetlists.h"

#include "xls/model/xlserrors.h"

namespace xls {

void TXLSDataValidation::Assign(const TXLSMoveCopyItem& source) {
  const auto* dv = dynamic_cast<const TXc12DataValidation*>(&source);
  if (!dv) throw XLSRWException("Can not assign");
  if (dv == this) return;
  FType_ = dv->FType_;
  FErrorStyle = dv->FErrorStyle;
  FImeMode = dv->FImeMode;
  FOperator_ = dv->FOperator_;
  FAllowBlank = dv->FAllowBlank;
  FShowDropDown = dv->FShowDropDown;
  FShowInputMessage = dv->FShowInputMessage;
  FShowErrorMessage = dv->FShowErrorMessage;
  FErrorTitle = dv->FErrorTitle;
  FError = dv->FError;
  FPromptTitle = dv->FPromptTitle;
  FPrompt = dv->FPrompt;
  CopyCellAreas(dv->FSqref, FSqref);
  FFormula1 = dv->FFormula1;
  FFormula2 = dv->FFormula2;
}

std::unique_ptr<TCellArea> TXLSMergedCells::CreateArea() const {
  if (FClassFactory)
    if (auto cell =
            FClassFactory->CreateAs<TXLSMergedCell>(TXLSClassFactoryType::xcftMergedCellsMember, nullptr))
      return cell;
  return std::make_unique<TXLSMergedCell>();
}

std::unique_ptr<TXc12FilterColumn> TXLSAutofilter::CreateColumn() {
  if (FClassFactory)
    if (auto column =
            FClassFactory->CreateAs<TXc12FilterColumn>(TXLSClassFactoryType::xcftAutofilterColumn, this))
      return column;
  return std::make_unique<TXLSAutofilterColumn>();
}

}  // namespace xls

/*
 * Renames, compiles and renders defined names, reaching the manager, the error manager and the
 * formula link through the parent list. SetDefinition stores text and calls Compile, which encodes
 * it through the formula link and sorts the tokens with NameArea into a cell, an area, an external
 * sheet or none. Text builds simple names from the cached area and decodes any other tokens. After
 * a read, AfterRead compiles each live name that has tokens or text with warnOnly, so failures
 * become capped warnings instead of errors.
 */
#include "xls/model/xlsnames.h"

#include <exception>

#include "xls/model/xc12manager.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {

namespace {

// Null when there is no list, no manager or no error manager, so callers skip reporting instead of
// dereferencing.
TXLSErrorManager* ErrorsOf(const TXLSNames* names) {
  return names && names->Manager() ? names->Manager()->Errors() : nullptr;
}

}  // namespace

// ---- one name

void TXLSName::SetName(std::u16string_view name) {
  // Scope decides the check: a negative LocalSheetId is workbook-wide and searched with Find,
  // otherwise only the same sheet's names count. No parent or empty text is never a clash.
  const bool taken = FParent && !name.empty() &&
                     (LocalSheetId() < 0 ? FParent->Find(name) != nullptr
                                         : FParent->FindIdInSheet(name, LocalSheetId()) >= 0);
  if (taken) {
    TXc12Manager* manager = FParent->Manager();
    // FIsUpdating marks a read in progress: the clash is then only a warning, issued while
    // ReadWarnings().Take grants one, and the rename still goes through.
    const bool reading = manager && manager->FIsUpdating;
    if (TXLSErrorManager* errors = ErrorsOf(FParent)) {
      if (!reading)
        errors->Error(name, XLSERR_NAME_DEFINED);
      else if (manager->ReadWarnings().Take(XLSERR_NAME_DEFINED))
        errors->Warning(name, XLSERR_NAME_DEFINED);
    }
    // Outside a read a clash returns here, so the old name stays.
    if (!reading) return;
  }
  TXc12DefinedName::SetName(name);
}

void TXLSName::SetDefinition(std::u16string_view text) {
  // Clearing the tokens is what makes Compile encode again; with tokens left it would only
  // reclassify the old ones.
  FPtgs.clear();
  FSimpleName = TXc12SimpleNameType::xsntNone;
  FContent = text;
  Compile(false);
}

bool TXLSName::Compile(bool warnOnly) {
  TXLSNameFormulas* formulas = FParent ? FParent->Formulas() : nullptr;
  if (!formulas) return false;
  TXLSErrorManager* errors = ErrorsOf(FParent);
  // Existing tokens skip encoding and go straight to classification.
  if (FPtgs.empty()) {
    bool failed = false;
    if (!warnOnly) {
      FPtgs = formulas->EncodeName(FContent);
    } else {
      // After a read the encoder's own errors are held back: the one report is the warning below.
      struct Hold {
        TXLSErrorManager* errors;
        bool before;
        // Restores the caller's ignore flag on every exit from this block, the exception path
        // included.
        ~Hold() {
          if (errors) errors->SetIgnoreErrors(before);
        }
      } hold{errors, errors && errors->IgnoreErrors()};
      if (errors) errors->SetIgnoreErrors(true);
      // Any std::exception from the encoder is caught and handled like an empty result.
      try {
        FPtgs = formulas->EncodeName(FContent);
      } catch (const std::exception&) {
        failed = true;
      }
    }
    // A failure leaves the name uncompiled with FContent kept, so Text later returns the original
    // text.
    if (failed || FPtgs.empty()) {
      FPtgs.clear();
      FSimpleName = TXc12SimpleNameType::xsntNone;
      if (errors) {
        TXc12Manager* manager = FParent->Manager();
        if (!warnOnly)
          errors->Error(FContent, XLSERR_FMLA_INVALID_SHEET_NAME);
        else if (manager->ReadWarnings().Take(XLSERR_FMLA_INVALID_SHEET_NAME))
          errors->Warning(FContent, XLSERR_FMLA_INVALID_SHEET_NAME);
      }
      return false;
    }
  }
  // Classification works on a copy, so FArea changes only for a simple name. Result 1 gives
  // xsntRef and 2 gives xsntArea; 0 keeps the old area but Area() then returns nullptr.
  TXLS3dCellArea area = FArea;
  switch (formulas->NameArea(FPtgs, area)) {
    case 1:
      FSimpleName = TXc12SimpleNameType::xsntRef;
      break;
    case 2:
      FSimpleName = TXc12SimpleNameType::xsntArea;
      break;
    case 3:
      FSimpleName = TXc12SimpleNameType::xsntError;
      break;
    default:
      FSimpleName = TXc12SimpleNameType::xsntNone;
      return true;
  }
  FArea = area;
  return true;
}

std::u16string TXLSName::Text(bool saveToFile) const {
  // Names never compiled, or whose compile failed, return their stored text unchanged.
  if (FPtgs.empty()) return FContent;
  const TXc12Manager* manager = FParent ? FParent->Manager() : nullptr;
  switch (FSimpleName) {
    case TXc12SimpleNameType::xsntRef:
    case TXc12SimpleNameType::xsntArea: {
      // A sheet that is gone since the name was compiled reads as a broken reference.
      if (!manager || FArea.SheetIndex < 0 || size_t(FArea.SheetIndex) >= manager->Worksheets().Count())
        return u"#REF!";
      std::u16string s = manager->Worksheets().Items(size_t(FArea.SheetIndex))->QuotedName() + u"!";
      // For a cell the absolute flags come from the raw area (bit 15 of Col1, bit 31 of Row1),
      // while an area passes its packed values unchanged.
      if (FSimpleName == TXc12SimpleNameType::xsntRef)
        s += ColRowToRefStrAbs(Col1(), Row1(), (FArea.Col1 & 0x8000) != 0,
                               (uint32_t(FArea.Row1) & 0x80000000u) != 0);
      else
        s += AreaToRefStrPacked(FArea.Col1, FArea.Row1, FArea.Col2, FArea.Row2);
      return s;
    }
    case TXc12SimpleNameType::xsntError:
      return u"#REF!";
    default:
      break;
  }
  // Only compiled definitions that are not simple names reach the decoder.
  TXLSNameFormulas* formulas = FParent ? FParent->Formulas() : nullptr;
  if (!formulas) return FContent;
  return formulas->DecodeName(FPtgs, saveToFile);
}

// ---- lists

TXLSName* TXLSNames::Find(std::u16string_view name) const {
  // The -1 scope is the workbook-wide search SetName uses for a negative LocalSheetId; a deleted
  // name can still match, so it is filtered out below.
  const int32_t i = FindId(name, -1);
  if (i < 0) return nullptr;
  TXLSName* n = Names(size_t(i));
  return n && !n->Deleted() ? n : nullptr;
}

void TXLSNames_Int::AfterRead() {
  for (size_t i = 0; i < Count(); ++i)
    if (TXLSName* n = Names(i); n && !n->Deleted() && !(n->FPtgs.empty() && n->FContent.empty()))
      n->Compile(true);
}

}  // namespace xls

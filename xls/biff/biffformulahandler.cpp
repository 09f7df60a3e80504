/*
 * Ties the legacy formula encoder and decoder to the workbook. The encoder's extern-name requests
 * are resolved into the workbook's external-reference table, and the decoder's name requests are
 * answered from that table, a sheet's own table, or the owner's events. GetName is the single
 * point where decoded tokens become text: sheet ranges become prefixes through OnSheetData, and
 * numbers become defined names through OnDefinedName. Anything unresolved falls back to kRefPrefix
 * or kBadName. The internal-name table is built last because it needs both the encoder and this
 * object's DecodeFormula.
 */
#include "xls/biff/biffformulahandler.h"

#include "xls/formula/xlsformuladecoder.h"

namespace xls::biff {

namespace {
constexpr std::u16string_view kRefPrefix = u"#REF!!";
constexpr std::u16string_view kBadName = u"#NAME?";
}  // namespace

TFormulaHandler::TFormulaHandler()
    : FFormulaEncoder(std::make_unique<TEncodeFormula>()),
      FExternalNames(std::make_unique<TExternalNames>()) {
  FFormulaEncoder->OnExternName = [this](std::u16string_view path, std::u16string_view filename,
                                         std::u16string_view sheetName, std::u16string_view name, bool isRef,
                                         int32_t& extIndex, int32_t& nameIndex) {
    HandleExternName(path, filename, sheetName, name, isRef, extIndex, nameIndex);
  };
  // Every function the encoder does not know gets id -1.
  FFormulaEncoder->OnUnknownFunction = [](std::u16string_view, int32_t& id) { id = -1; };
  FInternalNames = std::make_unique<TInternalNames>(
      *FFormulaEncoder, [this](std::span<const uint8_t> ptgs) { return DecodeFormula(ptgs); });
}

TFormulaHandler::~TFormulaHandler() = default;

void TFormulaHandler::Clear() {
  FExternalNames->Clear();
  FInternalNames->Clear();
  FSheetExternalNames.clear();
  FSheetNames.clear();
}

TExternalNames& TFormulaHandler::TablesOf(int32_t sheetIndex, bool create) {
  // A negative sheet, or a sheet without its own table when create is false, gets the workbook's
  // table; create makes an empty table for that sheet.
  if (sheetIndex < 0) return *FExternalNames;
  auto it = FSheetExternalNames.find(sheetIndex);
  if (it != FSheetExternalNames.end()) return *it->second;
  if (!create) return *FExternalNames;
  return *(FSheetExternalNames[sheetIndex] = std::make_unique<TExternalNames>());
}

std::u16string TFormulaHandler::SheetPrefix(int32_t first, int32_t last) {
  // Indices 0xFFFE and above are not sheets; without OnSheetData no names can be had.
  if (first < 0 || first >= 0xFFFE || last < 0 || last >= 0xFFFE || !OnSheetData)
    return std::u16string(kRefPrefix);
  const std::u16string firstName = OnSheetData(TSheetDataType::sdtName, first, -1, -1);
  if (firstName.empty()) return std::u16string(kRefPrefix);
  std::u16string lastName;
  if (last != first) {
    lastName = OnSheetData(TSheetDataType::sdtName, last, -1, -1);
    if (lastName.empty()) return std::u16string(kRefPrefix);
  }
  return SheetPrefixText({}, {}, {}, firstName, lastName);
}

std::u16string TFormulaHandler::DefinedName(int32_t number) {
  // number is 1-based: 1 asks OnDefinedName(0). Zero, a negative number, or empty text gives
  // kBadName.
  std::u16string text = number >= 1 && OnDefinedName ? OnDefinedName(number - 1) : std::u16string();
  return text.empty() ? std::u16string(kBadName) : text;
}

std::u16string TFormulaHandler::GetName(TFormulaNameType type, int32_t sheetIndex, int32_t nameIndex,
                                        int32_t col, int32_t row, int32_t formulaSheet) {
  switch (type) {
    case TFormulaNameType::ntExternSheet: {
      const TExternalNames& tables = TablesOf(formulaSheet);
      const TSupBook* book = tables.BookOf(sheetIndex);
      // A SUPBOOK of this workbook: a non-negative nameIndex is a defined name, otherwise the
      // EXTERNSHEET entry's sheet range becomes the prefix.
      if (book && book->IsSelf()) {
        if (nameIndex >= 0) return DefinedName(nameIndex);
        const TExtSheet& e = *tables.Entry(sheetIndex);
        return SheetPrefix(e.FirstSheet, e.LastSheet);
      }
      return tables.GetAsString(sheetIndex, nameIndex);
    }
    case TFormulaNameType::ntCurrBook:
      // Here sheetIndex and nameIndex carry the first and last sheet.
      return SheetPrefix(sheetIndex, nameIndex);
    case TFormulaNameType::ntCellValue:
      return OnSheetData ? OnSheetData(TSheetDataType::sdtCell, sheetIndex, col, row) : std::u16string();
    default:
      return DefinedName(nameIndex);
  }
}

std::u16string TFormulaHandler::DecodeFormula(std::span<const uint8_t> ptgs, int32_t sheetIndex,
                                              const TXLSFormulaSeparators& separators,
                                              const TBIFFDecodeOptions& options, int32_t col, int32_t row) {
  // The formula's own sheet is captured so GetName picks that sheet's table; the sheet argument is
  // the reference's own index.
  const TGetNameEvent getName = [this, sheetIndex](TFormulaNameType type, int32_t sheet, int32_t name,
                                                   int32_t col, int32_t row) {
    return GetName(type, sheet, name, col, row, sheetIndex);
  };
  return DecodeBIFFFormula(ptgs, sheetIndex, col, row, getName, separators.List, separators, options);
}

std::u16string TFormulaHandler::DecodeFormula(std::span<const uint8_t> ptgs) {
  return DecodeFormula(ptgs, -1, FSeparators, {});
}

int32_t TFormulaHandler::EncodeFormula(std::u16string_view formula, uint8_t returnClass,
                                       std::span<uint8_t> buf) {
  // Set on each call, so changes to FSeparators apply to the next encode.
  FFormulaEncoder->SetSeparators(FSeparators);
  return FFormulaEncoder->Encode(formula, returnClass, TFormulaVersion::fvExcel97, buf);
}

void TFormulaHandler::HandleExternName(std::u16string_view path, std::u16string_view filename,
                                       std::u16string_view sheetName, std::u16string_view name, bool isRef,
                                       int32_t& extIndex, int32_t& nameIndex) {
  if (path.empty() && filename.empty()) {
    // When OnSheetName is missing or finds no sheet (index -1), or the index is 0xFFFE or above,
    // extIndex and nameIndex are left as the encoder passed them.
    int32_t index = -1, tabCount = 0;
    if (OnSheetName) OnSheetName(sheetName, index, tabCount);
    if (index >= 0 && index < 0xFFFE) {
      extIndex = FExternalNames->AddSelf(index, tabCount);
      nameIndex = index;
    }
  } else if (isRef) {
    // An entry already present for that book and sheet is reused; only otherwise is one added.
    if (!FExternalNames->RefIndexByName(path, filename, sheetName, extIndex, nameIndex))
      FExternalNames->AddRef(path, filename, sheetName, extIndex, nameIndex);
  } else {
    // Lookup only: no entry is added for an external name.
    FExternalNames->NameIndexByName(path, filename, name, extIndex, nameIndex);
  }
}

// Only the workbook's table is renumbered; the sheets' own tables in FSheetExternalNames are left
// as they are.
void TFormulaHandler::InsertSheet(int32_t sheetIndex) { FExternalNames->InsertSheet(sheetIndex); }

}  // namespace xls::biff

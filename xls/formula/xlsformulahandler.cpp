/*
 * Turns formula text into token arrays and back, and moves the relative references of a copied
 * array. Text goes through Compile, which runs a tokenizer and then a new encoder. The handler's
 * own tokenizer and current tables serve EncodeFormula; CompileFormula uses a tokenizer of its own
 * and no current tables. Decoding passes the legacy decode hook along with the array. PtgsToArea3d
 * reads a one-token definition as a sheet cell or area.
 */
#include "xls/formula/xlsformulahandler.h"

#include <memory>

#include "xls/formula/xlsformuladecoder97.h"
#include "xls/formula/xlsformulaencoder.h"
#include "xls/formula/xlsptgs.h"

namespace xls {

namespace {

// The encoder runs only on a token list that parsed whole with no reported error; anything else
// yields an empty vector, so a text compiles whole or not at all.
std::vector<uint8_t> Compile(TXLSTokenizer& tokenizer, const TXLSFormulaWorkbook& book,
                             TXLSErrorManager& errors, std::u16string_view text, int32_t sheetId,
                             const TXLSFormulaTables* currTables = nullptr, int32_t currTablesSheet = -1) {
  tokenizer.SetFormula(text);
  std::unique_ptr<TXLSTokenList> tokens = tokenizer.Parse();
  // A text that does not read whole compiles to nothing: "1)" is no formula "1", "(1" none "(1)".
  if (!tokens || tokenizer.HadErrors()) return {};
  TXLSFormulaEncoder encoder(book, errors);
  // With null tables the owner index becomes -1, and the encoder finds tables through all
  // worksheets.
  encoder.SetCurrTables(currTables, currTablesSheet);
  return encoder.Encode(*tokens, sheetId);
}

}  // namespace

TXLSFormulaHandler::TXLSFormulaHandler(const TXLSFormulaWorkbook& book, TXLSErrorManager& errors,
                                       TXLSFormulaSeparators separators)
    : FBook(book),
      FErrors(errors),
      FTokenizer(errors),
      FDecoder(book, separators),
      FLegacyDecode(MakeLegacyFormulaDecode(separators)) {}

std::vector<uint8_t> TXLSFormulaHandler::EncodeFormula(std::u16string_view formula, int32_t sheetId) {
  return Compile(FTokenizer, FBook, FErrors, formula, sheetId, FCurrTables, FCurrTablesSheet);
}

std::u16string TXLSFormulaHandler::DecodeFormula(const TXLSFormulaCells* cells, int32_t sheetIndex,
                                                 std::span<const uint8_t> ptgs, bool saveToFile) {
  return DecodeFormulaOfAnyForm(FDecoder, cells, sheetIndex, ptgs, saveToFile, FLegacyDecode);
}

void TXLSFormulaHandler::AdjustCell(std::span<uint8_t> ptgs, int32_t deltaCol, int32_t deltaRow,
                                    bool lockStartRow) const {
  AdjustPtgs(ptgs, deltaCol, deltaRow, lockStartRow);
}

std::vector<uint8_t> CompileFormula(const TXLSFormulaWorkbook& book, TXLSErrorManager& errors,
                                    std::u16string_view text, int32_t sheetId) {
  // A tokenizer of its own leaves the handler's tokenizer untouched, and no current tables are
  // passed.
  TXLSTokenizer tokenizer(errors);
  return Compile(tokenizer, book, errors, text, sheetId);
}

uint8_t PtgsToArea3d(std::span<const uint8_t> ptgs, TXLS3dCellArea& area,
                     const TXLSLegacy3dSheet& legacySheet) {
  const uint8_t* p = ptgs.data();
  // 15 bytes is the id, two 32-bit rows, two 16-bit columns and the 16-bit sheet index
  // (1+4+4+2+2+2); the definition must be this token alone.
  if (ptgs.size() == 15 && p[0] == ptg::Area3d) {
    area.SheetIndex = PtgGetU16(p + 13);
    area.Row1 = static_cast<int32_t>(PtgGetU32(p + 1));
    area.Row2 = static_cast<int32_t>(PtgGetU32(p + 5));
    area.Col1 = PtgGetU16(p + 9);
    area.Col2 = PtgGetU16(p + 11);
    return 2;
  }
  // 9 bytes is the id, a 32-bit row, a 16-bit column and the sheet index (1+4+2+2).
  if (ptgs.size() == 9 && p[0] == ptg::Ref3d) {
    area.SheetIndex = PtgGetU16(p + 7);
    area.Row1 = area.Row2 = static_cast<int32_t>(PtgGetU32(p + 1));
    area.Col1 = area.Col2 = PtgGetU16(p + 5);
    return 1;
  }
  // Legacy: 0xFF, then a 3-D reference 0x3A (index, row, column word) or area 0x3B (index, first
  // and last row, first and last column word), in any token class.
  if (ptgs.size() >= 2 && p[0] == ptg::Legacy && legacySheet) {
    const uint8_t base = PtgBaseId(p[1]);
    // The size counts the leading 0xFF: 0x3A needs 1+1+2+2+2 = 8 bytes and 0x3B needs
    // 1+1+2+2+2+2+2 = 12.
    const size_t need = base == 0x3A ? 8 : base == 0x3B ? 12 : 0;
    // The reference must be the whole definition: Data!$B$3*2 is a formula, not an area.
    if (need == 0 || ptgs.size() != need) return 0;
    int32_t sheet = -1;
    // The sheet is written only after the hook names one sheet, so `area` stays unchanged on
    // failure.
    if (!legacySheet(PtgGetU16(p + 2), sheet)) return 0;
    area.SheetIndex = sheet;
    if (base == 0x3A) {
      area.Row1 = area.Row2 = PtgGetU16(p + 4);
      area.Col1 = area.Col2 = PtgGetU16(p + 6);
    } else {
      area.Row1 = PtgGetU16(p + 4);
      area.Row2 = PtgGetU16(p + 6);
      area.Col1 = PtgGetU16(p + 8);
      area.Col2 = PtgGetU16(p + 10);
    }
    return base == 0x3A ? 1 : 2;
  }
  return 0;
}

}  // namespace xls

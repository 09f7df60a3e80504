// The encoder from a token list of the tokenizer to an own token array.
//
// It turns the infix order of the text into postfix order with an operator stack, binds sheet
// names, external books, defined names, functions and tables through the workbook view, and packs
// the result into one array of exactly the needed size. All tokens of one encoding are built in
// one work buffer of 65535 bytes, and the stacks and the written list hold offsets into it, so
// nothing is allocated per token.
//
// The written array is always balanced: an empty argument writes the missing-argument token (also
// when only blanks stand there), a fixed-count function with the wrong number of arguments is
// error 4020 or 4021 and gives no array, a structured reference is written as one operand (its
// items, then the table token) wherever it stands, and an array that would not leave exactly one
// result (an operator without its operands, as in "%" or "A1:") is error 4015 and no array.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "xls/formula/xlsformulamodel.h"
#include "xls/formula/xlstokenizer.h"
#include "xls/model/xlsevents.h"

namespace xls {

class TXLSErrorManager;

// Where one token of an encoding came from: the text positions of the tokenizer's tokens it was
// made from, its place in the encoder's work buffer and, once packed, its place among the written
// tokens and its offset in the packed array.
struct TFmlaDebugItem {
  int32_t FP1 = 0;         // first character in the formula text (1-based)
  int32_t FP2 = 0;         // last character
  uint32_t FPtgs = 0;      // the token's position in the work buffer
  int32_t FPtgsOffs = -1;  // its offset in the packed array; -1 while not packed or never written
  int32_t FIndex = -1;     // its place among the written tokens; -1 likewise
};

// The debug items of one encoding, one per token made, in the order they were made (so by rising
// work-buffer position). A token that is never written (an argument separator inside a call, a
// closing parenthesis) keeps offset and index -1. A token made from several text tokens (a
// reference with its sheet, a structured reference) spans them all; a function, a parenthesis
// and an array span up to their closing character.
class TFmlaDebugItems {
 public:
  TFmlaDebugItem& Add(uint32_t ptgs, int32_t p1, int32_t p2);
  // The item of the token at work-buffer position `ptgs`; nullptr when there is none.
  TFmlaDebugItem* Find(uint32_t ptgs);
  // Sets the text positions of the token's item (none: nothing happens).
  void UpdatePos(uint32_t ptgs, int32_t p1, int32_t p2);
  // Sets the place among the written tokens and the packed offset of the token's item.
  void UpdateOffs(uint32_t ptgs, int32_t index, int32_t offs);
  int Count() const { return static_cast<int>(FItems.size()); }
  const TFmlaDebugItem& GetItems(int index) const { return FItems.at(static_cast<size_t>(index)); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TFmlaDebugItem> FItems;
};

class TXLSFormulaEncoder {
 public:
  static constexpr size_t kBufSize = 65535;

  // `book` and `errors` must outlive the encoder.
  TXLSFormulaEncoder(const TXLSFormulaWorkbook& book, TXLSErrorManager& errors);

  // The own token array of `tokens` for a formula of sheet `sheetId` (-1: workbook level) at cell
  // (col, row) (-1: none). Empty when nothing was compiled: a failed table check or a
  // fixed-count function with the wrong number of arguments whose error was listed. Numbered
  // errors go to the error manager; faults raise XLSRWException. `debug` (not owned; may be
  // nullptr) is cleared and receives an item per token made.
  std::vector<uint8_t> Encode(const TXLSTokenList& tokens, int32_t sheetId, int32_t col = -1,
                              int32_t row = -1, TFmlaDebugItems* debug = nullptr);

  // The tables that structured references are resolved against first (the current sheet's), and
  // that sheet's index; nullptr (the default) finds tables through all worksheets.
  void SetCurrTables(const TXLSFormulaTables* tables, int32_t sheet) {
    FStartTables = tables;
    FStartTablesSheet = tables ? sheet : -1;
  }

  // True (the default): an unreadable token ends the encoding with what was written so far;
  // false: it raises "Invalid xtt token N".
  bool StopOnError() const { return FStopOnError; }
  void SetStopOnError(bool value) { FStopOnError = value; }

 private:
  struct Tok {
    uint32_t off = 0;
    uint32_t size = 0;
  };
  // An entry of the operator stack; open items count their arguments (array: elements and rows).
  struct Entry {
    Tok tok;
    int32_t args = 0;
    int32_t rows = 0;
  };

  uint8_t IdOf(Tok t) const { return FBuffer[t.off]; }
  Tok Make(uint8_t id, std::span<const uint8_t> body = {});
  // Records the debug item of a token just made, at the positions of the token being handled.
  void Made(Tok t) {
    if (FDebugItems) FDebugItems->Add(t.off, FDebugPos.P1, FDebugPos.P2);
  }
  // Lets the debug item of `item` run up to the end of `last`'s.
  void SpanTo(Tok item, Tok last);
  Tok MakeText(uint8_t id, std::span<const uint8_t> head, std::u16string_view text);
  Tok MakeRef(uint8_t id, int64_t col, int64_t row, std::span<const uint8_t> tail = {});
  Tok MakeArea(uint8_t id, int64_t c1, int64_t r1, int64_t c2, int64_t r2,
               std::span<const uint8_t> tail = {});
  void Write(const Entry& e);
  void WriteTok(Tok t) { Write(Entry{t}); }
  void Push(Entry e);
  void PopWrite();
  static int Precedence(uint8_t id);
  Entry* InnermostOpen();
  bool Balanced() const;
  size_t NextNotSpace(size_t i) const;
  void Error(int number, std::u16string_view text = {});

  bool Handle(size_t& i);
  void Separator(TXLSTokenType type);
  void Number(double v);
  void Name(std::u16string_view name);
  void Function(size_t i);
  void Reference(size_t& i);
  // The parts of a reference (Reference). ReferenceShape raises on a token that starts none;
  // ExternalLinkOf gives -1 for a book that is not linked; ReferenceSheet gives -1 without a
  // sheet and -2 after an error for an unknown one.
  struct RefPrefix;
  struct RefShape;
  RefPrefix ReferencePrefix(size_t& k) const;
  RefShape ReferenceShape(size_t k) const;
  int32_t ExternalLinkOf(const std::u16string& name) const;
  void WriteNameReference(const RefPrefix& p, const TXLSToken& name);
  int32_t ReferenceSheet(const TXLSToken* s, bool external, int32_t link);
  void WriteCellReference(const RefPrefix& p, const RefShape& shape, int32_t link, int32_t s1, int32_t s2);
  bool Table(size_t& i);
  // The parts of a structured reference (Table).
  struct TableItem;
  bool TableItems(size_t& k, std::vector<TableItem>& items);
  int32_t TableOf(const TXLSToken* named, const TXLSFormulaTables*& tables, int32_t& sheet);
  bool WriteTableColumn(std::u16string_view name, const TXLSFormulaTables& tables, int32_t table,
                        const TXLSFormulaTableGeometry& g);
  void WriteTableSpecial(int special, const TXLSFormulaTableGeometry& g);

  const TXLSFormulaWorkbook& FBook;
  TXLSErrorManager& FErrors;
  const TXLSTokenList* FTokens = nullptr;
  std::vector<uint8_t> FBuffer;
  size_t FBufUsed = 0;
  std::vector<Entry> FStack;
  std::vector<size_t> FOpen;  // positions in FStack of the open items
  std::vector<Tok> FPostfix;
  TXLSTokenType FPrevToken = xttNone;
  TXLSTokenType FPrevSignificant = xttNone;  // the last token other than blanks
  const TXLSFormulaTables* FCurrTables = nullptr;
  int32_t FCurrTablesSheet = -1;
  const TXLSFormulaTables* FStartTables = nullptr;
  int32_t FStartTablesSheet = -1;
  int32_t FSheetId = -1;
  int32_t FCol = -1;
  int32_t FRow = -1;
  TFmlaDebugItems* FDebugItems = nullptr;
  TXLSTokenPos FDebugPos;  // positions of the token being handled
  bool FStopOnError = true;
  bool FDone = false;
  bool FFailed = false;
};

}  // namespace xls

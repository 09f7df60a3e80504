/*
 * Turns a formula's stored tokens back into formula text. The tokens are walked in order as
 * reverse Polish notation: each operand pushes its text onto a TStringStack, and each operator,
 * function or table token pops its operands and pushes the joined text, so the top of the stack at
 * the end is the whole formula. Names of sheets, tables, defined names and external books come
 * from the TXLSFormulaWorkbook view, and each index taken from a token is checked against that
 * view before it is used. DecodeFormulaOfAnyForm chooses between the own form, a reference to
 * another cell's formula, and the legacy form.
 */
#include "xls/formula/xlsformuladecoder.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <string>

#include "xls/formula/xlsformulaerror.h"
#include "xls/formula/xlsfuncnames.h"
#include "xls/formula/xlsptgs.h"
#include "xls/model/formatsettings.h"
#include "xls/model/xlscellarea.h"

namespace xls {

namespace {

// Widens each byte to one UTF-16 unit, which keeps the meaning only for ASCII text such as digits.
std::u16string Ascii(std::string_view s) { return std::u16string(s.begin(), s.end()); }

std::u16string Decimal(int64_t v) { return Ascii(std::to_string(v)); }

// The code indexes Xc12CellErrorNames directly; a code past its end raises instead of reading out
// of range.
std::u16string_view ErrorText(uint8_t code) {
  if (code >= std::size(Xc12CellErrorNames))
    RaiseFormulaException("Unknown error code " + std::to_string(code));
  return Xc12CellErrorNames[code];
}

// Raised for an index outside the model's list it points into.
void CheckIndex(int64_t index, int64_t count) {
  if (index < 0 || index >= count)
    RaiseFormulaException("List index out of bounds (" + std::to_string(index) + ")");
}

// A sheet name needs apostrophes unless it is letters A-Z, a-z and digits only.
bool NeedsQuotes(std::u16string_view name) {
  // Example: "Sheet1" needs no quotes, but "My Sheet" and "Jan-2" do, and so does an empty name.
  if (name.empty()) return true;
  for (char16_t c : name)
    if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))) return true;
  return false;
}

// Apostrophes inside a quoted name are doubled, so that the text reads back as the same name.
void AppendQuotedBody(std::u16string& out, std::u16string_view name) {
  // Example: It's becomes It''s.
  for (char16_t c : name) {
    out.push_back(c);
    if (c == u'\'') out.push_back(u'\'');
  }
}

// The tokens of the own form (the stored ones and the encoder's closing parenthesis).
bool IsOwnPtg(uint8_t id) {
  // An id outside these makes DecodeWith raise "Unknown Ptg" before the token is sized or read.
  // 0x85 is left out of the range from Array to Str.
  return (id >= ptg::Add && id <= ptg::Paren) || id == ptg::Err || id == ptg::Bool || id == ptg::Num ||
         (id >= ptg::Array && id <= ptg::Str && id != 0x85) || id == ptg::Space ||
         (id >= ptg::Ref3d && id <= ptg::AreaExtRange) || (id >= ptg::Err3d && id <= ptg::AreaErr3dAlt) ||
         id == ptg::ArrayCell || (id >= ptg::DataTable && id <= ptg::TableSpecial) || id == ptg::MissArg ||
         id == ptg::UserFunc || id == ptg::RPar;
}

// The area body holds two 32-bit row fields at offsets 0 and 4 and two 16-bit column fields at 8
// and 10; each row is passed with its column.
void AppendAreaText(std::u16string& out, const uint8_t* body) {
  out += AreaToRefStrPacked(PtgGetU16(body + 8), static_cast<int32_t>(PtgGetU32(body)), PtgGetU16(body + 10),
                            static_cast<int32_t>(PtgGetU32(body + 4)));
}

}  // namespace

// The masks strip the flag bits from the row and column. Each flag field then decides separately
// whether its part is written absolute or relative.
void AppendCellText(std::u16string& out, uint32_t rowField, uint16_t colField) {
  out += ColRowToRefStrAbs(colField & kPtgColMask, static_cast<int32_t>(rowField & kPtgRowMask),
                           (colField & kPtgColAbs) != 0, (rowField & kPtgRowAbs) != 0);
}

// ---------------------------------------------------------------------------------------------
// String stack

void TStringStack::Need(int64_t count) const {
  // Count is the number of entries held; an operator that finds fewer operands than it needs
  // raises instead of reading below the stack.
  if (count > Count()) RaiseFormulaException("Empty decode stack");
}

void TStringStack::Push(std::u16string value) {
  // Raises before the index would pass the last slot, kSize - 1, so deep nesting fails with "Out
  // of decode stack".
  if (FStackPtr + 1 >= kSize) RaiseFormulaException("Out of decode stack");
  FStack[static_cast<size_t>(++FStackPtr)] = std::move(value);
}

// Joins the top two entries as left, operator, right, into the lower slot, and drops the top: "A1"
// and "B1" with "+" give "A1+B1".
void TStringStack::Op(std::u16string_view op) {
  Need(2);
  std::u16string& first = FStack[static_cast<size_t>(FStackPtr - 1)];
  first += op;
  first += FStack[static_cast<size_t>(FStackPtr)];
  --FStackPtr;
}

void TStringStack::UnaryLeft(std::u16string_view op) {
  Need(1);
  FStack[static_cast<size_t>(FStackPtr)].insert(0, op);
}

void TStringStack::UnaryRight(std::u16string_view op) {
  Need(1);
  FStack[static_cast<size_t>(FStackPtr)] += op;
}

void TStringStack::Surround(std::u16string_view left, std::u16string_view right) {
  Need(1);
  std::u16string& top = FStack[static_cast<size_t>(FStackPtr)];
  top.insert(0, left);
  top += right;
}

// Joins the top argCount entries, oldest first, with the list separator into name(...) and leaves
// the result in the slot of the first argument. Example: with "1" and "2" on top, ("SUM", 2) gives
// "SUM(1,2)" under ",". With argCount below 1 it pushes "NAME()" and takes nothing.
void TStringStack::Call(std::u16string_view name, int argCount, char16_t open, char16_t close) {
  std::u16string text(name);
  text.push_back(open);
  if (argCount < 1) {
    text.push_back(close);
    Push(std::move(text));
    return;
  }
  Need(argCount);
  const int first = FStackPtr - argCount + 1;
  for (int i = first; i <= FStackPtr; ++i) {
    if (i > first) text.push_back(FSeparators.List);
    text += FStack[static_cast<size_t>(i)];
  }
  text.push_back(close);
  // The stack shrinks by argCount - 1, since the result takes one slot.
  FStackPtr = first;
  FStack[static_cast<size_t>(first)] = std::move(text);
}

void TStringStack::Func(std::u16string_view name, int argCount) { Call(name, argCount, u'(', u')'); }

void TStringStack::Table(std::u16string_view name, int argCount) {
  // Items come bracketed ("[Amount]", "[#Headers]"); a single one keeps its own brackets
  // (Sales[Amount]), several are listed in an outer pair (Sales[[#Headers],[Amount]]).
  if (argCount == 1) {
    Need(1);
    std::u16string& top = FStack[static_cast<size_t>(FStackPtr)];
    // A ']' inside the entry means more than one bracketed item: a column range "[Jan]:[Mar]"
    // becomes Sales[[Jan]:[Mar]]. A character after an apostrophe is escaped and skipped, so
    // "[a']b]" still counts as a single item.
    bool single = top.size() >= 2 && top.front() == u'[' && top.back() == u']';
    for (size_t i = 1; single && i + 1 < top.size(); ++i) {
      if (top[i] == u'\'')
        ++i;
      else if (top[i] == u']')
        single = false;
    }
    if (single) {
      top.insert(0, name);
      return;
    }
  }
  Call(name, argCount, u'[', u']');
}

// Entries are laid out row by row: with cols 2 and rows 2, the entries 1, 2, 3, 4 become
// {1,2;3,4}. A ';' goes before each entry whose position is a multiple of cols, and the array
// column separator goes before the others.
void TStringStack::Array_(int64_t cols, int64_t rows) {
  const int64_t count = cols * rows;
  if (count <= 0) {
    Push(u"{}");
    return;
  }
  Need(count);
  const int first = FStackPtr - static_cast<int>(count) + 1;
  std::u16string text(u"{");
  for (int64_t i = 0; i < count; ++i) {
    // Rows are always separated by ";", which is how array text reads back under every list
    // separator ("{1,2;3,4}", "{1\\2;3\\4}").
    if (i > 0) text.push_back(i % cols == 0 ? u';' : FSeparators.ArrayCol);
    text += FStack[static_cast<size_t>(first + i)];
  }
  text.push_back(u'}');
  FStackPtr = first;
  FStack[static_cast<size_t>(first)] = std::move(text);
}

const std::u16string& TStringStack::Peek() const {
  Need(1);
  return FStack[static_cast<size_t>(FStackPtr)];
}

// ---------------------------------------------------------------------------------------------
// Decoder

TXLSFormulaDecoder::TXLSFormulaDecoder(const TXLSFormulaWorkbook& book, TXLSFormulaSeparators separators)
    : FBook(book), FSeparators(separators), FStack(FSeparators) {}

// The current sheet's tables are looked up once per call, and a table token that names another
// sheet replaces them. With sheet -1 there are none, so a table token for the formula's own sheet
// raises.
std::u16string TXLSFormulaDecoder::Decode(const TXLSFormulaCells* cells, int32_t sheetIndex,
                                          std::span<const uint8_t> ptgs, size_t stop, bool saveToFile) {
  FSheetIndex = sheetIndex;
  FCurrTables = nullptr;
  if (sheetIndex >= 0) {
    CheckIndex(sheetIndex, FBook.SheetCount());
    FCurrTables = FBook.SheetTables(sheetIndex);
  }
  // The decoder's own stack is reused and cleared at the start of each decode.
  return DecodeWith(FStack, cells, ptgs, stop, saveToFile, false);
}

// Only the first table token after the items counts. When it names the own sheet, or a sheet
// without tables, the current tables are used.
const TXLSFormulaTables& TXLSFormulaDecoder::ItemTables(std::span<const uint8_t> after) const {
  // The items of a structured reference stand before their table token, which names the sheet
  // of the table: a formula on one sheet may use a table of another.
  for (TXLSIteratePtgs it(after); it.Next();) {
    const std::span<const uint8_t> t = it.CurrPtgs();
    if (t[0] != ptg::Table) continue;
    const uint16_t sheet = PtgGetU16(t.data() + 3);
    if (sheet == 0xFFFF) break;  // the formula's own sheet
    CheckIndex(sheet, FBook.SheetCount());
    if (const TXLSFormulaTables* tables = FBook.SheetTables(sheet)) return *tables;
    break;
  }
  return CurrentTables();
}

const TXLSFormulaTables& TXLSFormulaDecoder::CurrentTables() const {
  // No tables known raises the same error as a table index out of range.
  if (!FCurrTables) RaiseFormulaException("List index out of bounds (0)");
  return *FCurrTables;
}

// last -1 writes a single sheet; otherwise the prefix is a range of sheets such as Jan:Mar!.
std::u16string TXLSFormulaDecoder::SheetPrefix(int32_t first, int32_t last) const {
  CheckIndex(first, FBook.SheetCount());
  if (last >= 0) CheckIndex(last, FBook.SheetCount());
  return PrefixText({}, FBook.SheetName(first), last >= 0 ? FBook.SheetName(last) : u"", false);
}

std::u16string TXLSFormulaDecoder::BookPrefix(uint16_t book, int32_t firstSheet, int32_t lastSheet,
                                              bool saveToFile) const {
  CheckIndex(book, FBook.ExternalLinkCount());
  CheckIndex(firstSheet, FBook.ExternalSheetCount(book));
  if (lastSheet >= 0) CheckIndex(lastSheet, FBook.ExternalSheetCount(book));
  // For a file, the book is written as its one-based link number: link 0 gives "[1]Jan!".
  // Otherwise it is written as the link's file name.
  const std::u16string name =
      saveToFile ? Decimal(int64_t{book} + 1) : std::u16string(FBook.ExternalLinkFileName(book));
  return PrefixText(name, FBook.ExternalSheetName(book, firstSheet),
                    lastSheet >= 0 ? FBook.ExternalSheetName(book, lastSheet) : u"", true);
}

std::u16string TXLSFormulaDecoder::PrefixText(std::u16string_view book, std::u16string_view first,
                                              std::u16string_view last, bool external) const {
  return external ? SheetPrefixText(u"[", book, u"]", first, last) : SheetPrefixText({}, {}, {}, first, last);
}

std::u16string SheetPrefixText(std::u16string_view open, std::u16string_view book, std::u16string_view close,
                               std::u16string_view first, std::u16string_view last) {
  // A prefix that would not read back as written is quoted as a whole ('My Sheet:Data'!A1,
  // '[Book 1.xlsx]Jan'!A1), with its apostrophes doubled.
  bool quote = NeedsQuotes(first) || (!last.empty() && NeedsQuotes(last));
  for (char16_t c : book)
    if (std::u16string_view(u" \r\n&*+,-/:<=>^'?[]").find(c) != std::u16string_view::npos) quote = true;
  std::u16string out;
  if (quote) out.push_back(u'\'');
  out.append(open);
  AppendQuotedBody(out, book);
  out.append(close);
  AppendQuotedBody(out, first);
  if (!last.empty()) {
    out.push_back(u':');
    AppendQuotedBody(out, last);
  }
  if (quote) out.push_back(u'\'');
  out.push_back(u'!');
  return out;
}

std::u16string TXLSFormulaDecoder::DecodeWith(TStringStack& stack, const TXLSFormulaCells* cells,
                                              std::span<const uint8_t> ptgs, size_t stop, bool saveToFile,
                                              bool nested) {
  // Cleared here, so a nested decode must pass its own stack, as DecodeCellFormula does.
  stack.Clear();
  std::u16string prefix;
  size_t offset = 0;
  while (offset < ptgs.size()) {
    std::span<const uint8_t> rest = ptgs.subspan(offset);
    const uint8_t id = rest[0];
    if (id == 0) RaiseFormulaException("Illegal ptgs 00");
    if (!IsOwnPtg(id)) RaiseFormulaException("Unknown Ptg \"" + HexByte(id) + "\"");
    // The encoder's closing token is sized as one byte; every other token is sized by PtgSize from
    // its body.
    const size_t size = id == ptg::RPar ? 1 : PtgSize(rest);
    const uint8_t* p = rest.data();
    if (id == ptg::Space) {
      // A space token only records spaces for the next token, which writes them before its own
      // text: two spaces before a "+" give "A1  +B1". A second space token replaces the first.
      prefix.assign(p[1], u' ');
      offset += size;
      continue;
    }
    // Each token goes to its class; what is left are the operators.
    if (!DecodeConstant(stack, id, p, prefix) && !DecodeFunction(stack, id, p, prefix) &&
        !DecodeReference(stack, id, p, prefix, saveToFile) &&
        !DecodeCellFormula(stack, id, p, prefix, cells, stop, saveToFile, nested) &&
        !DecodeTable(stack, id, p, prefix, ptgs.subspan(offset + size)))
      DecodeOperator(stack, id, p, prefix);
    prefix.clear();
    offset += size;
    // With a stop offset, decoding ends after the token that reaches it, and the result is
    // whatever text is on top of the stack at that point.
    if (stop != kNoStop && offset >= stop) break;
  }
  return stack.Count() > 0 ? stack.Peek() : std::u16string(u"???");
}

void TXLSFormulaDecoder::DecodeOperator(TStringStack& stack, uint8_t id, const uint8_t* p,
                                        const std::u16string& prefix) const {
  static constexpr std::u16string_view kOps[] = {u"+", u"-",  u"*", u"/",  u"^", u"&",
                                                 u"<", u"<=", u"=", u">=", u">", u"<>"};
  switch (id) {
    case ptg::RPar:  // the encoder's closing token: nothing to write
      break;
    case ptg::ISect:
      // The intersection is written as p[1] spaces between its two operands.
      stack.Op(std::u16string(p[1], u' '));
      break;
    case ptg::Union:
      // A union is written with the list separator: "A1:B2,C3" under ",".
      stack.Op(prefix + FSeparators.List);
      break;
    case ptg::Range:
      stack.Op(prefix + u':');
      break;
    case ptg::UPlus:
    case ptg::UMinus:
      stack.UnaryLeft(prefix + (id == ptg::UPlus ? u'+' : u'-'));
      break;
    case ptg::Percent:
      stack.UnaryRight(prefix + u'%');
      break;
    case ptg::Paren:
      stack.Surround(prefix + u'(', u")");
      break;
    default:  // the binary operators 0x03-0x0E
      stack.Op(prefix + std::u16string(kOps[id - ptg::Add]));
      break;
  }
}

bool TXLSFormulaDecoder::DecodeConstant(TStringStack& stack, uint8_t id, const uint8_t* p,
                                        const std::u16string& prefix) const {
  switch (id) {
    case ptg::Err:
      stack.Push(prefix + std::u16string(ErrorText(p[1])));
      return true;
    case ptg::Bool:
      stack.Push(prefix + (p[1] ? u"TRUE" : u"FALSE"));
      return true;
    case ptg::Num: {
      // The eight bytes of the double are read as a low and a high 32-bit half and joined, then
      // written in General format with the component's decimal separator.
      uint64_t bits = uint64_t{PtgGetU32(p + 1)} | (uint64_t{PtgGetU32(p + 5)} << 32);
      stack.Push(prefix + FormatGeneral(std::bit_cast<double>(bits), FSeparators.Decimal));
      return true;
    }
    case ptg::Array:
      // Columns are a 16-bit field at 1 and rows a 32-bit field at 3; the elements must already be
      // on the stack as earlier tokens.
      stack.Array_(PtgGetU16(p + 1), PtgGetU32(p + 3));
      return true;
    case ptg::Int:
      stack.Push(prefix + Decimal(static_cast<int32_t>(PtgGetU32(p + 1))));
      return true;
    case ptg::Str: {
      // Double quotes inside are doubled, so that the text reads back as the same string.
      std::u16string text = prefix + u'"';
      // A 16-bit count of UTF-16 units at 1, then the units from 3: a stored He"y is written
      // "He""y".
      const size_t n = PtgGetU16(p + 1);
      for (size_t i = 0; i < n; ++i) {
        const char16_t c = static_cast<char16_t>(PtgGetU16(p + 3 + 2 * i));
        text.push_back(c);
        if (c == u'"') text.push_back(u'"');
      }
      text.push_back(u'"');
      stack.Push(std::move(text));
      return true;
    }
    case ptg::MissArg:
      // A missing argument pushes only its spaces, leaving an empty place between separators, as
      // in IF(A1,,2).
      stack.Push(prefix);
      return true;
    default:
      return false;
  }
}

bool TXLSFormulaDecoder::DecodeFunction(TStringStack& stack, uint8_t id, const uint8_t* p,
                                        const std::u16string& prefix) const {
  switch (id) {
    case ptg::Func:
    case ptg::FuncVar: {
      // A fixed-argument function takes its argument count (Min) from the function table; a
      // variable one reads the count from p[1] and its id from 2.
      const uint16_t fid = PtgGetU16(p + (id == ptg::Func ? 1 : 2));
      const TXc12FuncData* row = TXLSExcelFuncNames::Instance().Data(fid);
      if (!row) ThrowUnknownFunctionId(fid);
      stack.Func(prefix + std::u16string(row->Name), id == ptg::Func ? row->Min : p[1]);
      return true;
    }
    case ptg::UserFunc: {
      std::u16string name = prefix;
      // A user function carries its name in the token: a 16-bit count at 2, UTF-16 units from 4,
      // and the argument count in p[1].
      const size_t n = PtgGetU16(p + 2);
      for (size_t i = 0; i < n; ++i) name.push_back(static_cast<char16_t>(PtgGetU16(p + 4 + 2 * i)));
      stack.Func(name, p[1]);
      return true;
    }
    case ptg::Name: {
      const uint16_t index = PtgGetU16(p + 1);
      // Index 0xFFFF writes #NAME? without consulting the names.
      if (index == 0xFFFF) {
        stack.Push(prefix + u"#NAME?");
      } else {
        CheckIndex(index, FBook.DefinedNameCount());
        stack.Push(prefix + std::u16string(FBook.DefinedNameName(index)));
      }
      return true;
    }
    default:
      return false;
  }
}

bool TXLSFormulaDecoder::DecodeReference(TStringStack& stack, uint8_t id, const uint8_t* p,
                                         const std::u16string& prefix, bool saveToFile) const {
  std::u16string text;
  switch (id) {
    case ptg::Ref:
      text = prefix;
      // The cell body is a 32-bit row field at 1 and a 16-bit column field at 5.
      AppendCellText(text, PtgGetU32(p + 1), PtgGetU16(p + 5));
      stack.Push(std::move(text));
      return true;
    case ptg::Area:
      text = prefix;
      AppendAreaText(text, p + 1);
      stack.Push(std::move(text));
      return true;
    case ptg::RefErr:
    case ptg::AreaErr:
      stack.Push(prefix + u"#REF!");
      return true;
    case ptg::Ref3d:
    case ptg::Ref3dRange:
    case ptg::RefExt:
    case ptg::RefExtRange:
    case ptg::Area3d:
    case ptg::Area3dRange:
    case ptg::AreaExt:
    case ptg::AreaExtRange: {
      // Cell (0xA2-0xA5) or area (0xA6-0xA9) body, then by (id - 0xA2) % 4: a sheet, a range
      // of sheets, an external book and sheet, an external book and a range of its sheets (each
      // field 16-bit).
      const bool area = id >= ptg::Area3d;
      // Example: the id right after Ref3d gives kind 1, so two sheet fields are read and written
      // as Jan:Mar!A1. Kind 3 reads a book and two of its sheets.
      const int kind = (id - ptg::Ref3d) % 4;
      // The sheet fields follow the six-byte cell body or the twelve-byte area body.
      const uint8_t* q = p + (area ? 13 : 7);
      text = prefix;
      if (kind < 2)
        text += SheetPrefix(PtgGetU16(q), kind == 1 ? PtgGetU16(q + 2) : -1);
      else
        text += BookPrefix(PtgGetU16(q), PtgGetU16(q + 2), kind == 3 ? PtgGetU16(q + 4) : -1, saveToFile);
      if (area)
        AppendAreaText(text, p + 1);
      else
        AppendCellText(text, PtgGetU32(p + 1), PtgGetU16(p + 5));
      stack.Push(std::move(text));
      return true;
    }
    case ptg::Err3d:
    case ptg::Err3dAlt:
      // The error code sits right after the cell body, at 7.
      stack.Push(prefix + std::u16string(ErrorText(p[7])));
      return true;
    case ptg::AreaErr3d:
      // The sheet field sits after the area body, so the sheet prefix is written before #REF!.
      stack.Push(prefix + SheetPrefix(PtgGetU16(p + 13), -1) + u"#REF!");
      return true;
    case ptg::AreaErr3dAlt:
      stack.Push(prefix + std::u16string(ErrorText(p[13])));
      return true;
    default:
      return false;
  }
}

bool TXLSFormulaDecoder::DecodeCellFormula(TStringStack& stack, uint8_t id, const uint8_t* p,
                                           const std::u16string& prefix, const TXLSFormulaCells* cells,
                                           size_t stop, bool saveToFile, bool nested) {
  switch (id) {
    case ptg::ArrayCell:
    case ptg::DataTableCell: {
      if (!cells) RaiseFormulaException("Decode formula with ACells = Nil");
      // Only one level is followed: a cell formula reached this way cannot lead to another, so two
      // cells that point at each other cannot loop.
      if (nested) RaiseFormulaException("Nested formula cell reference");
      const TXLSCellFormula f =
          cells->GetFormula(PtgGetU16(p + 1), static_cast<int32_t>(PtgGetU32(p + 3) & kPtgRowMask));
      if (f.kind == TXLSCellFormula::Tokens) {
        TStringStack inner(FSeparators);
        // A fresh stack keeps the outer operands intact while the other cell's tokens are decoded;
        // the result becomes one operand here.
        stack.Push(DecodeWith(inner, cells, f.ptgs, stop, saveToFile, true));
      } else if (f.kind == TXLSCellFormula::Text) {
        stack.Push(std::u16string(f.text));
      } else {
        RaiseFormulaException("Formula is not compiled");
      }
      return true;
    }
    case ptg::DataTable: {
      const uint8_t flags = p[1];
      auto input = [&](int which) {
        // Bit 0x01 marks the first input and 0x02 the second; a set bit writes #REF! for that
        // input instead of its cell. Each input is six bytes, a column and then a row, starting at
        // 2.
        if (flags & (which == 0 ? 0x01 : 0x02)) return std::u16string(u"#REF!");
        std::u16string cell;
        const uint8_t* q = p + 2 + 6 * which;
        AppendCellText(cell, PtgGetU32(q + 2) & kPtgRowMask, PtgGetU16(q) & kPtgColMask);
        return cell;
      };
      std::u16string first, second;
      // 0x04 writes both inputs; 0x08 writes one input as the first argument, giving TABLE(C5,);
      // with neither, the one input becomes the second argument, giving TABLE(,C5).
      if (flags & 0x04) {
        first = input(0);
        second = input(1);
      } else if (flags & 0x08) {
        first = input(0);
      } else {
        second = input(0);
      }
      stack.Push(prefix + u"TABLE(" + first + FSeparators.List + second + u")");
      return true;
    }
    default:
      return false;
  }
}

bool TXLSFormulaDecoder::DecodeTable(TStringStack& stack, uint8_t id, const uint8_t* p,
                                     const std::u16string& prefix, std::span<const uint8_t> after) {
  static constexpr std::u16string_view kSpecials[] = {u"_ERROR_",  u"#All",    u"#Data",
                                                      u"#Headers", u"#Totals", u"#This Row"};
  switch (id) {
    case ptg::Table: {
      const uint16_t sheet = PtgGetU16(p + 3);
      // The switched tables stay current for the rest of this decode.
      if (sheet != 0xFFFF) {  // else the formula's own sheet
        CheckIndex(sheet, FBook.SheetCount());
        FCurrTables = FBook.SheetTables(sheet);
      }
      const TXLSFormulaTables& tables = CurrentTables();
      const uint16_t table = PtgGetU16(p + 1);
      CheckIndex(table, tables.TableCount());
      // The item count in p[5] takes the items pushed before this token off the stack.
      stack.Table(prefix + std::u16string(tables.TableName(table)), p[5]);
      return true;
    }
    case ptg::TableCol: {
      const TXLSFormulaTables& tables = ItemTables(after);
      const uint16_t table = PtgGetU16(p + 1), column = PtgGetU16(p + 3);
      CheckIndex(table, tables.TableCount());
      CheckIndex(column, tables.ColumnCount(table));
      // In brackets, with "'", "#", "[" and "]" escaped by an apostrophe, as it is read.
      std::u16string text = prefix + u'[';
      // Example: a column named #Sold is written ['#Sold], and O'Neil is written [O''Neil].
      for (char16_t c : tables.ColumnName(table, column)) {
        if (c == u'\'' || c == u'#' || c == u'[' || c == u']') text.push_back(u'\'');
        text.push_back(c);
      }
      text.push_back(u']');
      stack.Push(std::move(text));
      return true;
    }
    case ptg::TableSpecial:
      // p[1] indexes the special items; 0 writes [_ERROR_].
      CheckIndex(p[1], std::size(kSpecials));
      stack.Push(u'[' + std::u16string(kSpecials[p[1]]) + u']');
      return true;
    default:
      return false;
  }
}

std::u16string DecodeFormulaOfAnyForm(TXLSFormulaDecoder& decoder, const TXLSFormulaCells* cells,
                                      int32_t sheetIndex, std::span<const uint8_t> ptgs, bool saveToFile,
                                      const TXLSLegacyFormulaDecode& legacy) {
  if (ptgs.empty()) RaiseFormulaException("Empty formula");
  if (ptgs[0] == ptg::OtherCell) {
    // The other-cell form needs its id, a 16-bit column and a 32-bit row: seven bytes.
    if (ptgs.size() < 7) ThrowPtgsTruncated(ptg::OtherCell);
    if (!cells) RaiseFormulaException("Decode formula with ACells = Nil");
    const TXLSCellFormula f = cells->GetFormula(
        PtgGetU16(ptgs.data() + 1), static_cast<int32_t>(PtgGetU32(ptgs.data() + 3) & kPtgRowMask));
    if (f.kind != TXLSCellFormula::Tokens) RaiseFormulaException("Formula is not compiled");
    ptgs = f.ptgs;
    if (ptgs.empty()) RaiseFormulaException("Empty formula");
    // The referenced cell's tokens may not point to yet another cell, so the indirection is
    // followed at most once.
    if (ptgs[0] == ptg::OtherCell) RaiseFormulaException("Nested formula cell reference");
  }
  // Legacy tokens, including those reached through another cell, go to the caller's legacy decoder
  // with the sheet index. Without one they raise.
  if (ptgs[0] == ptg::Legacy || ptgs[0] == ptg::LegacyArrays) {
    if (!legacy) RaiseFormulaException("No decoder for legacy formula tokens");
    return legacy(ptgs, sheetIndex);
  }
  return decoder.Decode(cells, sheetIndex, ptgs, TXLSFormulaDecoder::kNoStop, saveToFile);
}

}  // namespace xls

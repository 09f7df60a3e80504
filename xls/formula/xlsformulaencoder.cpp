/*
 * Compiles a list of lexed formula tokens into a byte array of parsed tokens in postfix order.
 * Each token is built by Make or MakeText into the work buffer FBuffer and is known by an offset
 * and size pair (Tok). Operators, parentheses, calls and array constants go through an
 * operator-precedence stack: FStack holds the pending entries, FOpen holds the stack positions of
 * the open ones, and FPostfix receives them in postfix order. Operands are written straight to the
 * output. References, names, numbers and structured table references have their own routines; each
 * reads ahead in the token list and leaves the index on the last token it used. Encode resets all
 * of this state on each call, returns an empty array after any error, checks that the postfix list
 * balances, and then copies the tokens out in order.
 */
#include "xls/formula/xlsformulaencoder.h"

#include <algorithm>
#include <bit>
#include <string>

#include "platform/textcodec.h"
#include "xls/formula/xlsformuladecoder.h"
#include "xls/formula/xlsformulaerror.h"
#include "xls/formula/xlsfuncnames.h"
#include "xls/formula/xlsptgs.h"

namespace xls {

namespace {

// Open items are the entries that Push records in FOpen. A ")" and an array's closing brace both
// push RPar, which pops operators down to the nearest of these items and then writes that item.
bool IsOpenItem(uint8_t id) {
  return id == ptg::Paren || id == ptg::Array || id == ptg::Func || id == ptg::FuncVar || id == ptg::UserFunc;
}

// In these items a comma separates arguments or array elements. A bare parenthesis is left out, so
// a comma inside "(A1,B1)" is handled as a union operator instead.
bool IsCallItem(uint8_t id) {
  return id == ptg::Array || id == ptg::Func || id == ptg::FuncVar || id == ptg::UserFunc;
}

// Tokens that give a reference, the only operands a union takes.
bool IsReferenceClass(uint8_t id) {
  // Write passes the ids of the last two written postfix tokens. A parenthesised operand ends in
  // its Paren token, which is why Paren counts as a reference here. The two ranges depend on the
  // order of the ptg constants.
  return id == ptg::ISect || id == ptg::Union || id == ptg::Range || id == ptg::Paren || id == ptg::Ref ||
         id == ptg::Area || id == ptg::RefErr || id == ptg::AreaErr ||
         (id >= ptg::Ref3d && id <= ptg::AreaExtRange) || (id >= ptg::Err3d && id <= ptg::AreaErr3dAlt);
}

// A token body built on the stack, so that making a token allocates nothing.
class Body {
 public:
  // 32 bytes holds every body built in this file; the largest, a table or a sheet-range area
  // token, takes 18. Going past that raises the same exception as a full work buffer.
  void push_back(uint8_t v) {
    if (FSize == sizeof FBytes) RaiseFormulaException("Out of memory in Encode Formula");
    FBytes[FSize++] = v;
  }
  void append(std::span<const uint8_t> more) {
    for (uint8_t v : more) push_back(v);
  }
  // This conversion lets a Body be passed directly to Make, MakeRef and append.
  operator std::span<const uint8_t>() const { return {FBytes, FSize}; }

 private:
  uint8_t FBytes[32];
  size_t FSize = 0;
};

// Writes the value little-endian and drops any bits above 16. For example, 0x1234 is written as
// the bytes 34 12.
void Put16(Body& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Writes the low half first, so 0x00010002 becomes 02 00 01 00.
void Put32(Body& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// Used as a zero-filled placeholder. Write later fills in an array's six bytes; the six bytes in
// front of an Err3d code stay zero.
Body Zeros(size_t n) {
  Body b;
  for (size_t i = 0; i < n; ++i) b.push_back(0);
  return b;
}

bool IsColToken(TXLSTokenType t) { return t == xttRelCol || t == xttAbsCol; }
bool IsRowToken(TXLSTokenType t) { return t == xttRelRow || t == xttAbsRow; }

// Column and row values with their absolute flags.
int64_t ColValue(const TXLSToken& t) {
  // Returns the masked column number, with the absolute flag OR-ed in for xttAbsCol only. A
  // relative column leaves the flag clear.
  return (t.vInteger & kPtgColMask) | (t.TokenType == xttAbsCol ? kPtgColAbs : 0);
}
int64_t RowValue(const TXLSToken& t) {
  return (t.vInteger & kPtgRowMask) | (t.TokenType == xttAbsRow ? int64_t{kPtgRowAbs} : 0);
}

// Table item specifiers, by TXLSTableSpecialSpecifier ordinal.
constexpr std::u16string_view kSpecials[] = {u"", u"ALL", u"DATA", u"HEADERS", u"TOTALS", u"THIS ROW"};
// Marks a column item in TableItem::special. Because it is larger than every special ordinal,
// column items sort last in the order check in TableItems.
constexpr int kColumnItem = 0xFFFF;
enum { kAll = 1, kData, kHeaders, kTotals, kThisRow };

// The rows of a table between its header and totals rows.
int64_t FirstDataRow(const TXLSFormulaTableGeometry& g) { return g.Row1 + g.HeaderRowCount; }
int64_t LastDataRow(const TXLSFormulaTableGeometry& g) { return g.Row2 - g.TotalsRowCount; }

}  // namespace

TXLSFormulaEncoder::TXLSFormulaEncoder(const TXLSFormulaWorkbook& book, TXLSErrorManager& errors)
    : FBook(book), FErrors(errors) {
  // A formula's tokens take some tens of bytes: the buffer grows as they come (Make bounds it by
  // kBufSize), so that an encoder made for each of many defined names takes no 64 KB block each.
  FBuffer.reserve(256);
}

void TXLSFormulaEncoder::Error(int number, std::u16string_view text) {
  // A formula with an error compiles to nothing, also when the error is only listed: no array of
  // the part before the fault stands for the whole text.
  FFailed = true;
  ReportFormulaError(FErrors, number, text);
}

// The Tok holds the offset of the id byte in FBuffer and the token's full size, id included.
// FBufUsed counts each token's size plus 4 against kBufSize, apart from how much FBuffer has
// actually grown. For example, an Int token has a 4-byte body, so it has size 5 and uses 9 of the
// budget.
TXLSFormulaEncoder::Tok TXLSFormulaEncoder::Make(uint8_t id, std::span<const uint8_t> body) {
  const size_t size = 1 + body.size();
  // Every token takes its size and 4 bytes of bookkeeping of the work buffer.
  if (FBufUsed + size + 4 > kBufSize) RaiseFormulaException("Out of memory in Encode Formula");
  FBufUsed += size + 4;
  Tok t{static_cast<uint32_t>(FBuffer.size()), static_cast<uint32_t>(size)};
  FBuffer.push_back(id);
  FBuffer.insert(FBuffer.end(), body.begin(), body.end());
  Made(t);
  return t;
}

// The layout is the id, the head, a u16 character count, and the UTF-16 code units little-endian.
// For example, "ab" with an empty head has size 1+0+2+4 = 7. The length check comes before the
// count is cut to 16 bits.
TXLSFormulaEncoder::Tok TXLSFormulaEncoder::MakeText(uint8_t id, std::span<const uint8_t> head,
                                                     std::u16string_view text) {
  if (text.size() > 0xFFFF) RaiseFormulaException("Out of memory in Encode Formula");
  const size_t size = 1 + head.size() + 2 + 2 * text.size();
  if (FBufUsed + size + 4 > kBufSize) RaiseFormulaException("Out of memory in Encode Formula");
  FBufUsed += size + 4;
  Tok t{static_cast<uint32_t>(FBuffer.size()), static_cast<uint32_t>(size)};
  FBuffer.push_back(id);
  FBuffer.insert(FBuffer.end(), head.begin(), head.end());
  FBuffer.push_back(static_cast<uint8_t>(text.size()));
  FBuffer.push_back(static_cast<uint8_t>(text.size() >> 8));
  for (char16_t c : text) {
    FBuffer.push_back(static_cast<uint8_t>(c));
    FBuffer.push_back(static_cast<uint8_t>(c >> 8));
  }
  Made(t);
  return t;
}

// Widens the debug span of an open item so that it runs from its own start to the end of `last`.
// Nothing happens without a debug list, or when either token has no debug item.
void TXLSFormulaEncoder::SpanTo(Tok item, Tok last) {
  if (!FDebugItems) return;
  const TFmlaDebugItem* from = FDebugItems->Find(item.off);
  const TFmlaDebugItem* to = FDebugItems->Find(last.off);
  if (from && to) FDebugItems->UpdatePos(item.off, from->FP1, to->FP2);
}

TFmlaDebugItem& TFmlaDebugItems::Add(uint32_t ptgs, int32_t p1, int32_t p2) {
  TFmlaDebugItem item;
  item.FP1 = p1;
  item.FP2 = p2;
  item.FPtgs = ptgs;
  FItems.push_back(item);  // tokens are made at rising positions: the list stays sorted
  return FItems.back();
}

// Binary search by buffer offset. It depends on Add appending items at rising offsets. Returns
// nullptr for an offset that has no item.
TFmlaDebugItem* TFmlaDebugItems::Find(uint32_t ptgs) {
  auto it = std::lower_bound(FItems.begin(), FItems.end(), ptgs,
                             [](const TFmlaDebugItem& x, uint32_t k) { return x.FPtgs < k; });
  return it != FItems.end() && it->FPtgs == ptgs ? &*it : nullptr;
}

void TFmlaDebugItems::UpdatePos(uint32_t ptgs, int32_t p1, int32_t p2) {
  if (TFmlaDebugItem* item = Find(ptgs)) {
    item->FP1 = p1;
    item->FP2 = p2;
  }
}

// Records the token's index in the output sequence and its byte offset in the returned array.
// Encode calls this while it copies the tokens out.
void TFmlaDebugItems::UpdateOffs(uint32_t ptgs, int32_t index, int32_t offs) {
  if (TFmlaDebugItem* item = Find(ptgs)) {
    item->FIndex = index;
    item->FPtgsOffs = offs;
  }
}

// The body is the row as u32, then the column as u16, then the tail (link and sheet indexes). The
// values carry the absolute flag bits that RowValue and ColValue set.
TXLSFormulaEncoder::Tok TXLSFormulaEncoder::MakeRef(uint8_t id, int64_t col, int64_t row,
                                                    std::span<const uint8_t> tail) {
  Body body;
  Put32(body, static_cast<uint32_t>(row));
  Put16(body, static_cast<uint32_t>(col));
  body.append(tail);
  return Make(id, body);
}

// Both rows come before both columns, unlike the single-cell layout.
TXLSFormulaEncoder::Tok TXLSFormulaEncoder::MakeArea(uint8_t id, int64_t c1, int64_t r1, int64_t c2,
                                                     int64_t r2, std::span<const uint8_t> tail) {
  Body body;
  Put32(body, static_cast<uint32_t>(r1));
  Put32(body, static_cast<uint32_t>(r2));
  Put16(body, static_cast<uint32_t>(c1));
  Put16(body, static_cast<uint32_t>(c2));
  body.append(tail);
  return Make(id, body);
}

// A higher value binds tighter. Push pops stack entries whose value is at least the new
// operator's, so binary operators are left-associative: "2^3^2" gives 2 3 ^ 2 ^. The open items
// get the lowest values, so no operator pops them. ArgSep (6) pops the operators of the argument
// before it but stops at the enclosing call. Example "1+2*3": at "*" the "+" (33) stays because it
// is below 34, and the end of input pops "*" and then "+".
int TXLSFormulaEncoder::Precedence(uint8_t id) {
  switch (id) {
    case ptg::ISect:
    case ptg::Union:
    case ptg::Range:
      return 38;
    case ptg::UPlus:
    case ptg::UMinus:
      return 37;
    case ptg::Percent:
      return 36;
    case ptg::Power:
      return 35;
    case ptg::Mul:
    case ptg::Div:
      return 34;
    case ptg::Add:
    case ptg::Sub:
      return 33;
    case ptg::Concat:
      return 32;
    case ptg::Less:
    case ptg::LessEqual:
    case ptg::GreaterEqual:
    case ptg::Greater:
      return 31;
    case ptg::Equal:
    case ptg::NotEqual:
      return 30;
    case ptg::ArgSep:
      return 6;
    case ptg::FuncVar:
      return 4;
    case ptg::Func:
    case ptg::UserFunc:
      return 3;
    case ptg::Paren:
      return 2;
    case ptg::Array:
      return 1;
    default:
      RaiseFormulaException("Unknown operator " + HexByte(id));
  }
}

// Returns a pointer into FStack, which is valid only until FStack changes.
TXLSFormulaEncoder::Entry* TXLSFormulaEncoder::InnermostOpen() {
  return FOpen.empty() ? nullptr : &FStack[FOpen.back()];
}

// Skips xttSpace tokens only; xttWhitespace tokens stop the walk. Returns Count() when no other
// token remains.
size_t TXLSFormulaEncoder::NextNotSpace(size_t i) const {
  while (i < FTokens->Count() && FTokens->GetItems(i).TokenType == xttSpace) ++i;
  return i;
}

// Moves a popped entry to the postfix list and first patches the bytes that are known only once
// the entry closes: argument counts and array dimensions. `body` points just past the id byte.
void TXLSFormulaEncoder::Write(const Entry& e) {
  const uint8_t id = IdOf(e.tok);
  uint8_t* body = FBuffer.data() + e.tok.off + 1;
  switch (id) {
    case ptg::ArgSep: {
      // Inside a call, a popped ArgSep only marked an argument boundary. It is dropped, and its
      // bytes stay unused in FBuffer.
      const Entry* open = InnermostOpen();
      if (open && IsCallItem(IdOf(open->tok))) return;  // an argument separator
      // A union: both operands must be references. Blanks between them do not count.
      uint8_t last[2] = {0, 0};
      int found = 0;
      for (size_t k = FPostfix.size(); k > 0 && found < 2; --k)
        if (IdOf(FPostfix[k - 1]) != ptg::Space) last[found++] = IdOf(FPostfix[k - 1]);
      if (found == 2 && IsReferenceClass(last[0]) && IsReferenceClass(last[1])) {
        const Tok u = Make(ptg::Union);
        if (FDebugItems)  // the union stands where its comma stood
          if (const TFmlaDebugItem* comma = FDebugItems->Find(e.tok.off))
            FDebugItems->UpdatePos(u.off, comma->FP1, comma->FP2);
        FPostfix.push_back(u);
      } else
        Error(4018);
      return;
    }
    case ptg::Func: {
      // A fixed-argument function needs exactly Min arguments. Too few gives error 4020 and too
      // many gives 4021, both reported with the function's name.
      const TXc12FuncData* row = TXLSExcelFuncNames::Instance().Data(PtgGetU16(body));
      if (row && e.args != row->Min) {
        Error(e.args < row->Min ? 4020 : 4021, row->Name);
        FFailed = true;  // the error was listed: no unbalanced array
      }
      break;
    }
    case ptg::FuncVar:
    case ptg::UserFunc:
      // The count byte is the first byte of the body and cannot hold more than 255. For FuncVar
      // the function id follows the count byte, which is why it is read at body + 1.
      if (e.args > 255) {
        const TXc12FuncData* row =
            id == ptg::FuncVar ? TXLSExcelFuncNames::Instance().Data(PtgGetU16(body + 1)) : nullptr;
        Error(4021, row ? row->Name : std::u16string_view());
        FFailed = true;
      }
      body[0] = static_cast<uint8_t>(e.args);
      break;
    case ptg::Array:
      // The body is a u16 column count followed by a u32 row count. Example "{1,2;3,4}": args 4
      // and rows 2 give 2 columns and 2 rows. An empty "{}" has args 0 and writes 0 and 0.
      PtgPutU16(body, static_cast<uint16_t>(e.rows > 0 ? e.args / e.rows : 0));
      PtgPutU32(body + 2, static_cast<uint32_t>(e.args > 0 ? e.rows : 0));
      break;
    default:
      break;
  }
  FPostfix.push_back(e.tok);
}

// When the popped entry is the innermost open item (its index equals the new stack size), it
// leaves FOpen before Write runs. That way Write's InnermostOpen sees the enclosing item.
void TXLSFormulaEncoder::PopWrite() {
  const Entry e = FStack.back();
  FStack.pop_back();
  if (!FOpen.empty() && FOpen.back() == FStack.size()) FOpen.pop_back();
  Write(e);
}

// RPar is never stored. It writes the operators down to the nearest open item and then writes that
// item. A ")" with an empty stack is ignored. Unary operators and open items are pushed without
// popping anything, so "-" after "^" in "2^-1" waits for its operand.
void TXLSFormulaEncoder::Push(Entry e) {
  const uint8_t id = IdOf(e.tok);
  if (id == ptg::RPar) {
    while (!FStack.empty() && !IsOpenItem(IdOf(FStack.back().tok))) PopWrite();
    if (!FStack.empty()) {
      SpanTo(FStack.back().tok, e.tok);  // a call or parenthesis runs to its closing character
      PopWrite();
    }
    return;
  }
  if (!IsOpenItem(id) && id != ptg::UPlus && id != ptg::UMinus) {
    const int own = Precedence(id);
    while (!FStack.empty() && Precedence(IdOf(FStack.back().tok)) >= own) PopWrite();
  }
  if (IsOpenItem(id)) FOpen.push_back(FStack.size());
  FStack.push_back(e);
}

// Handle leaves i on the last token it used, and the loop's ++i moves past it. A false return from
// Handle, or any error reported (FFailed), ends the call with an empty array.
std::vector<uint8_t> TXLSFormulaEncoder::Encode(const TXLSTokenList& tokens, int32_t sheetId, int32_t col,
                                                int32_t row, TFmlaDebugItems* debug) {
  FTokens = &tokens;
  FDebugItems = debug;
  if (debug) debug->Clear();
  FDebugPos = {};
  FSheetId = sheetId;
  FCol = col;
  FRow = row;
  FBuffer.clear();
  FBufUsed = 0;
  FStack.clear();
  FStack.reserve(tokens.Count() + 1);
  FOpen.clear();
  FPostfix.clear();
  FPostfix.reserve(tokens.Count() + 1);
  FPrevToken = FPrevSignificant = xttNone;
  // The table list cache starts from FStartTables on each call. TableOf may replace it while this
  // formula is encoded.
  FCurrTables = FStartTables;
  FCurrTablesSheet = FStartTablesSheet;
  FDone = FFailed = false;

  for (size_t i = 0; i < tokens.Count() && !FDone;) {
    const TXLSTokenType type = tokens.GetItems(i).TokenType;
    FDebugPos = tokens.GetItems(i).Pos;
    const size_t first = i;
    const size_t made = debug ? static_cast<size_t>(debug->Count()) : 0;
    if (!Handle(i) || FFailed) return {};
    // Debug items made during this Handle call that start at the first token's position are
    // stretched to the end of the last token it used.
    if (debug && i > first) {
      // A token made from several text tokens (a reference with its sheet, a structured
      // reference) runs to the last of them.
      const int32_t end = tokens.GetItems(i).Pos.P2;
      for (size_t k = made; k < static_cast<size_t>(debug->Count()); ++k)
        if (debug->GetItems(static_cast<int>(k)).FP1 == FDebugPos.P1)
          debug->UpdatePos(debug->GetItems(static_cast<int>(k)).FPtgs, FDebugPos.P1,
                           std::max<int32_t>(end, debug->GetItems(static_cast<int>(k)).FP2));
    }
    FPrevToken = type;
    if (type != xttWhitespace && type != xttSpace) FPrevSignificant = type;
    ++i;
  }
  // When an unknown token stopped the loop (FDone), the pending stack entries are dropped instead
  // of written.
  if (!FDone)
    while (!FStack.empty()) PopWrite();
  if (FFailed) return {};
  // An empty postfix list, as from a formula with no tokens, gives an empty array without the
  // balance check.
  if (!FPostfix.empty() && !Balanced()) {
    // Operators without their operands ("%", "A1:") give no array that could not be decoded.
    Error(4015);
    return {};
  }

  // Copies each token from the work buffer in postfix order. The total is summed first so that the
  // output vector is reserved only once.
  std::vector<uint8_t> out;
  size_t total = 0;
  for (Tok t : FPostfix) total += t.size;
  out.reserve(total);
  for (size_t k = 0; k < FPostfix.size(); ++k) {
    const Tok t = FPostfix[k];
    if (debug) debug->UpdateOffs(t.off, static_cast<int32_t>(k), static_cast<int32_t>(out.size()));
    out.insert(out.end(), FBuffer.begin() + t.off, FBuffer.begin() + t.off + t.size);
  }
  return out;
}

// True when the written tokens leave exactly one result and no token takes more operands than
// stand before it.
bool TXLSFormulaEncoder::Balanced() const {
  // Replays the postfix list as a stack depth. Each token first pops the operands it takes and
  // then pushes one result. Example "1+": "1" gives depth 1, then "+" takes 2 > 1, so the result
  // is false. MissArg and operands take nothing; Space tokens are skipped.
  int64_t depth = 0;
  for (Tok t : FPostfix) {
    const uint8_t* p = FBuffer.data() + t.off;
    int64_t takes = 0;
    switch (p[0]) {
      case ptg::Space:
        continue;
      case ptg::UPlus:
      case ptg::UMinus:
      case ptg::Percent:
      case ptg::Paren:
        takes = 1;
        break;
      // A Func token with an id missing from the function table takes nothing.
      case ptg::Func: {
        const TXc12FuncData* row = TXLSExcelFuncNames::Instance().Data(PtgGetU16(p + 1));
        takes = row ? row->Min : 0;
        break;
      }
      case ptg::FuncVar:
      case ptg::UserFunc:
        takes = p[1];
        break;
      case ptg::Array:
        // An array takes one operand per element, columns times rows: 4 for "{1,2;3,4}".
        takes = int64_t{PtgGetU16(p + 1)} * PtgGetU32(p + 3);
        break;
      case ptg::Table:
        // p[5] is the item count byte that Table writes after the table and sheet u16s.
        takes = p[5];
        break;
      default:
        // Relies on the binary operator ids lying in one block from Add to Range.
        if (p[0] >= ptg::Add && p[0] <= ptg::Range) takes = 2;
        break;
    }
    if (takes > depth) return false;
    depth -= takes;
    ++depth;
  }
  return depth == 1;
}

// An argument or array separator (a comma, or a semicolon between array rows); an argument left
// empty before it is the missing-argument token.
void TXLSFormulaEncoder::Separator(TXLSTokenType type) {
  // Inside a call or array each comma adds an argument and a semicolon also adds an array row. The
  // ArgSep is pushed like an operator, so the operators of the argument before it are written
  // first. A comma or semicolon that directly follows another one, or the function name, writes a
  // MissArg for the empty argument. Example "SUM(1,,2)": the second comma pops the first ArgSep
  // and writes MissArg, giving 1 MissArg 2 SUM. Arrays get no MissArg.
  Entry* open = InnermostOpen();
  if (open && IsCallItem(IdOf(open->tok))) {
    const bool missing =
        FPrevSignificant == xttComma || FPrevSignificant == xttSemicolon || FPrevSignificant == xttFuncName;
    if (IdOf(open->tok) == ptg::Array) {
      ++open->args;
      if (type == xttSemicolon) ++open->rows;
    } else {
      ++open->args;
    }
    Push(Entry{Make(ptg::ArgSep)});
    if (missing && IdOf(InnermostOpen()->tok) != ptg::Array) WriteTok(Make(ptg::MissArg));
  } else {
    Push(Entry{Make(ptg::ArgSep)});
  }
}

// A number constant: an integer token where the value is a whole number in its range.
void TXLSFormulaEncoder::Number(double v) {
  // The range test comes before the cast, so no out-of-range value is converted to an integer, and
  // NaN fails the test and goes to Num. Example: 3.0 becomes Int 03 00 00 00. 0.5 becomes Num with
  // its eight IEEE bytes, low word first.
  Body body;
  if (v >= -2147483646.0 && v <= 2147483647.0 && v == static_cast<double>(static_cast<int64_t>(v))) {
    Put32(body, static_cast<uint32_t>(static_cast<int32_t>(v)));
    WriteTok(Make(ptg::Int, body));
  } else {
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    Put32(body, static_cast<uint32_t>(bits));
    Put32(body, static_cast<uint32_t>(bits >> 32));
    WriteTok(Make(ptg::Num, body));
  }
}

// A defined name by its index; a name the book has not (or past the index range) is #NAME?.
void TXLSFormulaEncoder::Name(std::u16string_view name) {
  // The name is looked up in the scope of FSheetId. The index has to fit a u16 other than 0xFFFF.
  // Error code 5 matches the code that Handle derives for xttConstErrName.
  const int32_t index = FBook.FindName(name, FSheetId);
  Body body;
  if (index >= 0 && index < 0xFFFF) {
    Put16(body, static_cast<uint32_t>(index));
    WriteTok(Make(ptg::Name, body));
  } else {
    const uint8_t code = 5;  // #NAME?
    WriteTok(Make(ptg::Err, {&code, 1}));
  }
}

// Handles the token at i (and the tokens it consumes: i is left on the last of them). False ends
// the encoding with no array.
bool TXLSFormulaEncoder::Handle(size_t& i) {
  const TXLSToken& t = FTokens->GetItems(i);
  switch (t.TokenType) {
    case xttWhitespace: {
      // A run of blanks longer than 255 is capped, since its count takes one byte.
      const uint8_t count = static_cast<uint8_t>(t.vInteger > 255 ? 255 : t.vInteger);
      WriteTok(Make(ptg::Space, {&count, 1}));
      return true;
    }
    case xttComma:
    case xttSemicolon:
      Separator(t.TokenType);
      return true;
    case xttColon:
      Push(Entry{Make(ptg::Range)});
      return true;
    case xttExclamation:
    // These punctuation tokens carry meaning only inside references and structured references,
    // whose routines step past them. Seen alone, they write nothing.
    case xttLSqBracket:
    case xttRSqBracket:
    case xttAphostrophe:
    case xttSpace:
      return true;
    case xttLPar:
      Push(Entry{Make(ptg::Paren)});
      return true;
    case xttRPar: {
      const Entry* open = InnermostOpen();
      // A call that ends right after a comma, or right after its name while it still expects an
      // argument, gets a MissArg. Example "SUM( )": Function sets args to 1 because SUM takes
      // arguments, and the blanks are not significant, so ")" writes MissArg. "PI()" has args 0
      // and gets none.
      if (open && IdOf(open->tok) != ptg::Paren && IdOf(open->tok) != ptg::Array && open->args > 0 &&
          (FPrevSignificant == xttComma || FPrevSignificant == xttFuncName))
        WriteTok(Make(ptg::MissArg));
      Push(Entry{Make(ptg::RPar)});
      return true;
    }
    case xttConstErrNull:
    case xttConstErrDiv0:
    case xttConstErrValue:
    case xttConstErrRef:
    case xttConstErrName:
    case xttConstErrNum:
    case xttConstErrNA:
    case xttConstErrGettingData: {
      // The eight error token types map to codes 1 to 8 in their declaration order.
      const uint8_t code = static_cast<uint8_t>(t.TokenType - xttConstErrNull + 1);
      WriteTok(Make(ptg::Err, {&code, 1}));
      return true;
    }
    case xttConstLogicalTrue:
    case xttConstLogicalFalse: {
      const uint8_t v = t.TokenType == xttConstLogicalTrue ? 1 : 0;
      WriteTok(Make(ptg::Bool, {&v, 1}));
      return true;
    }
    case xttConstString: {
      WriteTok(MakeText(ptg::Str, {}, t.vPStr));
      return true;
    }
    case xttConstArrayBegin: {
      const size_t next = NextNotSpace(i + 1);
      // The lookahead lets "{}" start with no elements and no rows. Any other array starts with
      // one element in one row.
      const bool empty = next < FTokens->Count() && FTokens->GetItems(next).TokenType == xttConstArrayEnd;
      Entry e{Make(ptg::Array, Zeros(6))};
      e.args = e.rows = empty ? 0 : 1;
      Push(e);
      return true;
    }
    case xttConstArrayEnd: {
      Entry* open = InnermostOpen();
      // Every row must have the same number of elements. Example "{1,2;3}": 3 elements in 2 rows
      // leave a remainder, so error 4022 is given.
      if (open && IdOf(open->tok) == ptg::Array && open->args > 0 && open->args % open->rows != 0)
        Error(4022);
      Push(Entry{Make(ptg::RPar)});
      return true;
    }
    case xttConstNumber:
      Number(t.vFloat);
      return true;
    case xttOpHat:
    case xttOpMult:
    case xttOpDiv:
    case xttOpPlus:
    case xttOpMinus:
    case xttOpUMinus:
    case xttOpUPlus:
    case xttOpAmp:
    case xttOpEqual:
    case xttOpNotEqual:
    case xttOpLess:
    case xttOpLessEqual:
    case xttOpGreater:
    case xttOpGreaterEqual:
    case xttOpPercent:
    case xttOpRange: {
      static constexpr uint8_t kIds[] = {ptg::Power,   ptg::Mul,          ptg::Div,     ptg::Add,
                                         ptg::Sub,     ptg::UMinus,       ptg::UPlus,   ptg::Concat,
                                         ptg::Equal,   ptg::NotEqual,     ptg::Less,    ptg::LessEqual,
                                         ptg::Greater, ptg::GreaterEqual, ptg::Percent, ptg::Range};
      // kIds is indexed by the offset from xttOpHat, so it has to follow the order of the xttOp*
      // types. For example, xttOpMinus, the fifth, gives Sub.
      Push(Entry{Make(kIds[t.TokenType - xttOpHat])});
      return true;
    }
    case xttOpISect: {
      const uint8_t count = static_cast<uint8_t>(t.vInteger > 255 ? 255 : t.vInteger);
      Push(Entry{Make(ptg::ISect, {&count, 1})});
      return true;
    }
    case xttRelCol:
    case xttAbsCol:
    case xttRelRow:
    case xttAbsRow:
    case xttR1C1RelCol:
    case xttR1C1AbsCol:
    case xttR1C1RelRow:
    case xttR1C1AbsRow:
    case xttSheetName:
    case xttWorkbookName:
      Reference(i);
      return true;
    case xttName:
      Name(t.vPStr);
      return true;
    case xttFuncName:
      Function(i);
      return true;
    case xttTable:
    case xttTableCol:
    case xttTableSpecial:
      return Table(i);
    case xttNone:
    case xttSpaceOp:
    default:
      // With FStopOnError set, encoding ends at this token and keeps the tokens written before it.
      // Without it, the exception aborts the whole encode.
      if (FStopOnError) {
        FDone = true;
        return true;
      }
      RaiseFormulaException("Invalid xtt token " + std::to_string(t.TokenType));
  }
}

void TXLSFormulaEncoder::Function(size_t i) {
  const TXLSToken& t = FTokens->GetItems(i);
  const TXLSExcelFuncNames& funcs = TXLSExcelFuncNames::Instance();
  // An unknown name becomes a user function token that carries the name's text. A function whose
  // Min equals Max becomes Func, which holds no count. Any other becomes FuncVar, with a count
  // byte that Write fills in.
  const int32_t id = funcs.FindId(t.vPStr);
  const TXc12FuncData* row = id >= 0 ? funcs.Data(id) : nullptr;
  // No arguments when ")" follows; blanks alone stand for one missing argument, except in a
  // function that takes none.
  size_t next = NextNotSpace(i + 1);
  // args starts at 1 because an argument is assumed until a closing parenthesis proves otherwise.
  // Each comma in Separator adds one more.
  int32_t args = 1;
  if (next < FTokens->Count()) {
    const TXLSTokenType n = FTokens->GetItems(next).TokenType;
    if (n == xttRPar) args = 0;
    const bool blanksOnly = n == xttWhitespace && NextNotSpace(next + 1) < FTokens->Count() &&
                            FTokens->GetItems(NextNotSpace(next + 1)).TokenType == xttRPar;
    if (blanksOnly && row && row->Max == 0) args = 0;
  }
  Body body;
  Entry e;
  if (!row) {
    body.push_back(0);
    e.tok = MakeText(ptg::UserFunc, body, t.vPStr);
  } else if (row->Min == row->Max) {
    Put16(body, static_cast<uint32_t>(id));
    e.tok = Make(ptg::Func, body);
  } else {
    body.push_back(0);
    Put16(body, static_cast<uint32_t>(id));
    e.tok = Make(ptg::FuncVar, body);
  }
  e.args = args;
  Push(e);
}

// The prefix of a reference: [book] sheet [: sheet] ! (each nullptr when not given).
struct TXLSFormulaEncoder::RefPrefix {
  const TXLSToken* book = nullptr;
  const TXLSToken* sheet1 = nullptr;
  const TXLSToken* sheet2 = nullptr;
};

// What follows the prefix: a cell, an area (whole rows and whole columns included), a name, an
// error, or nothing to write. `last` is the last token of a cell or area (the first token else).
struct TXLSFormulaEncoder::RefShape {
  enum Kind { kCell, kArea, kName, kError, kNothing } kind;
  TXLSTokenType first;  // the type of the first token after the prefix
  size_t last;
  int64_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
};

TXLSFormulaEncoder::RefPrefix TXLSFormulaEncoder::ReferencePrefix(size_t& k) const {
  const size_t count = FTokens->Count();
  // Reading past the end gives xttNone, so the lookahead needs no separate bounds checks.
  auto type = [&](size_t n) { return n < count ? FTokens->GetItems(n).TokenType : xttNone; };
  RefPrefix p;
  // Steps k over an optional book name, one sheet name or a "Sheet1:Sheet3" pair, and the "!". A
  // colon that is not followed by a sheet name is left for ReferenceShape.
  if (type(k) == xttWorkbookName) p.book = &FTokens->GetItems(k++);
  if (type(k) == xttSheetName) {
    p.sheet1 = &FTokens->GetItems(k++);
    if (type(k) == xttColon && type(k + 1) == xttSheetName) {
      p.sheet2 = &FTokens->GetItems(k + 1);
      k += 2;
    }
  }
  if (type(k) == xttExclamation) ++k;
  return p;
}

TXLSFormulaEncoder::RefShape TXLSFormulaEncoder::ReferenceShape(size_t k) const {
  const size_t count = FTokens->Count();
  auto type = [&](size_t n) { return n < count ? FTokens->GetItems(n).TokenType : xttNone; };
  auto item = [&](size_t n) -> const TXLSToken& { return FTokens->GetItems(n); };
  const TXLSTokenType t0 = type(k);
  RefShape s{RefShape::kNothing, t0, k};
  // "3:5" covers whole rows, across columns 0 to kXLSMaxCol. "B:D" covers whole columns, across
  // rows 0 to kXLSMaxRow. In both, the filled-in bounds carry no absolute flags.
  if (IsRowToken(t0) && type(k + 1) == xttColon && IsRowToken(type(k + 2))) {
    s.kind = RefShape::kArea;
    s.r1 = RowValue(item(k));
    s.r2 = RowValue(item(k + 2));
    s.c1 = 0;
    s.c2 = kXLSMaxCol;
    s.last = k + 2;
  } else if (IsColToken(t0) && type(k + 1) == xttColon && IsColToken(type(k + 2))) {
    s.kind = RefShape::kArea;
    s.c1 = ColValue(item(k));
    s.c2 = ColValue(item(k + 2));
    s.r1 = 0;
    s.r2 = kXLSMaxRow;
    s.last = k + 2;
  } else if (IsColToken(t0) && IsRowToken(type(k + 1))) {
    s.c1 = ColValue(item(k));
    s.r1 = RowValue(item(k + 1));
    s.last = k + 1;
    s.kind = RefShape::kCell;
    // A cell followed by a colon and a second full cell becomes an area, and `last` moves to the
    // second cell's row token.
    if (type(k + 2) == xttColon && IsColToken(type(k + 3)) && IsRowToken(type(k + 4))) {
      s.kind = RefShape::kArea;
      s.c2 = ColValue(item(k + 3));
      s.r2 = RowValue(item(k + 4));
      s.last = k + 4;
    }
  } else if (t0 == xttName) {
    s.kind = RefShape::kName;
  } else if (t0 >= xttConstErrNull && t0 <= xttConstErrGettingData) {
    s.kind = RefShape::kError;
  } else if (IsColToken(t0) || IsRowToken(t0) || (t0 >= xttR1C1RelCol && t0 <= xttR1C1AbsRow)) {
    s.kind = RefShape::kNothing;
  } else {
    RaiseFormulaException("Unknown sheet reference type: \"" + HexByte(static_cast<uint8_t>(t0)) + "\"");
  }
  return s;
}

// A book name of one to nine digits is a 1-based link number and is returned 0-based. For example,
// "2" with three links gives 1, and "4" gives -1. Any other name is looked up as a book name.
int32_t TXLSFormulaEncoder::ExternalLinkOf(const std::u16string& name) const {
  int64_t n = 0;
  bool number = !name.empty() && name.size() <= 9;
  for (char16_t c : name) {
    if (c < u'0' || c > u'9') number = false;
    n = n * 10 + (c - u'0');
  }
  if (number) return (n >= 1 && n <= FBook.ExternalLinkCount()) ? static_cast<int32_t>(n - 1) : -1;
  return FBook.FindExternalBook(name);
}

// A book prefix looks up a workbook-scope name. A sheet prefix looks up a name in that sheet's
// scope; an unknown sheet gives error 4016 and writes nothing. A name that is not found is written
// as index 0xFFFF rather than as an error.
void TXLSFormulaEncoder::WriteNameReference(const RefPrefix& p, const TXLSToken& name) {
  int32_t index = -1;
  if (p.sheet2) RaiseFormulaException("Unknown name reference");
  if (p.book) {
    index = FBook.FindName(name.vPStr, -1);
  } else if (p.sheet1) {
    const int32_t s = FBook.FindSheet(p.sheet1->vPStr);
    if (s < 0) {
      Error(4016, p.sheet1->vPStr);
      return;
    }
    index = FBook.FindNameInSheet(name.vPStr, s);
  }
  Body body;
  Put16(body, index >= 0 && index < 0xFFFF ? static_cast<uint32_t>(index) : 0xFFFF);
  WriteTok(Make(ptg::Name, body));
}

// Returns -1 when no sheet was given, and -2 after error 4016 for an unknown sheet. With a book
// prefix, the sheet is looked up among that link's sheets. The index is written as a u16, so a
// larger one raises.
int32_t TXLSFormulaEncoder::ReferenceSheet(const TXLSToken* s, bool external, int32_t link) {
  if (!s) return -1;
  const int32_t index = external ? FBook.FindExternalSheet(link, s->vPStr) : FBook.FindSheet(s->vPStr);
  if (index < 0) {
    Error(4016, s->vPStr);
    return -2;
  }
  if (index > 0xFFFF)
    RaiseFormulaException("Sheet index " + std::to_string(index) + " does not fit a reference");
  return index;
}

void TXLSFormulaEncoder::WriteCellReference(const RefPrefix& p, const RefShape& shape, int32_t link,
                                            int32_t s1, int32_t s2) {
  // The tail follows the coordinates: nothing without a sheet, the sheet index or indexes for a
  // sheet prefix, and the link index before them for a book prefix. A second sheet selects the
  // range form of each token.
  Body tail;
  uint8_t id;
  const bool area = shape.kind == RefShape::kArea;
  if (!p.sheet1) {
    id = area ? ptg::Area : ptg::Ref;
  } else if (!p.book) {
    id = p.sheet2 ? (area ? ptg::Area3dRange : ptg::Ref3dRange) : (area ? ptg::Area3d : ptg::Ref3d);
    Put16(tail, static_cast<uint32_t>(s1));
    if (p.sheet2) Put16(tail, static_cast<uint32_t>(s2));
  } else {
    id = p.sheet2 ? (area ? ptg::AreaExtRange : ptg::RefExtRange) : (area ? ptg::AreaExt : ptg::RefExt);
    Put16(tail, static_cast<uint32_t>(link));
    Put16(tail, static_cast<uint32_t>(s1));
    if (p.sheet2) Put16(tail, static_cast<uint32_t>(s2));
  }
  WriteTok(area ? MakeArea(id, shape.c1, shape.r1, shape.c2, shape.r2, tail)
                : MakeRef(id, shape.c1, shape.r1, tail));
}

void TXLSFormulaEncoder::Reference(size_t& i) {
  size_t k = i;
  const RefPrefix prefix = ReferencePrefix(k);
  const RefShape shape = ReferenceShape(k);
  // `i` moves to the last token of the reference, so that Encode's increment passes the whole
  // reference.
  i = shape.last;
  if (shape.kind == RefShape::kNothing) return;

  int32_t link = -1;
  if (prefix.book) {
    link = ExternalLinkOf(prefix.book->vPStr);
    if (link < 0) {
      Error(4012, prefix.book->vPStr);
      return;
    }
  }
  if (shape.kind == RefShape::kName) {
    WriteNameReference(prefix, FTokens->GetItems(k));
    return;
  }
  const int32_t s1 = ReferenceSheet(prefix.sheet1, prefix.book != nullptr, link);
  const int32_t s2 = ReferenceSheet(prefix.sheet2, prefix.book != nullptr, link);
  if (s1 == -2 || s2 == -2) return;

  if (shape.kind == RefShape::kError) {
    // For example, "Sheet1!#REF!" writes Err3d with six zero bytes followed by code 4.
    const uint8_t code = static_cast<uint8_t>(shape.first - xttConstErrNull + 1);
    if (!prefix.sheet1) {
      WriteTok(Make(ptg::Err, {&code, 1}));
    } else {
      // An error after any sheet prefix is the error alone.
      Body body = Zeros(6);
      body.push_back(code);
      WriteTok(Make(ptg::Err3d, body));
    }
    return;
  }
  WriteCellReference(prefix, shape, link, s1, s2);
}

// One item of a structured reference.
struct TXLSFormulaEncoder::TableItem {
  size_t index;          // of its token
  int special;           // kAll..kThisRow, or kColumnItem
  TXLSTokenType before;  // separator before it (xttNone for the first)
};

// The items from token k on, each followed by its separator, and whether they go together (a
// column list, or data with headers or totals); k ends after the last item. False: an error given.
bool TXLSFormulaEncoder::TableItems(size_t& k, std::vector<TableItem>& items) {
  // Items may be separated by comma, colon or space. Only a column item may be followed by a colon
  // or a space (error 4028). The loop ends when no further item follows a separator, which leaves
  // k on that separator.
  const size_t count = FTokens->Count();
  auto type = [&](size_t n) { return n < count ? FTokens->GetItems(n).TokenType : xttNone; };
  TXLSTokenType sep = xttNone;
  while (type(k) == xttTableCol || type(k) == xttTableSpecial) {
    const TXLSToken& t = FTokens->GetItems(k);
    TableItem it{k, kColumnItem, sep};
    if (t.TokenType == xttTableSpecial) {
      // Special items are matched after ASCII upper-casing. Unknown text gives error 4026.
      const std::u16string upper = kws::AsciiUpperCopy(t.vPStr);
      it.special = 0;
      for (int s = kAll; s <= kThisRow; ++s)
        if (upper == kSpecials[s]) it.special = s;
      if (it.special == 0) {
        Error(4026, t.vPStr);
        return false;
      }
    }
    items.push_back(it);
    ++k;
    const TXLSTokenType after = type(k);
    if (after != xttComma && after != xttColon && after != xttSpace) break;
    if (it.special != kColumnItem && after != xttComma) {
      Error(4028);
      return false;
    }
    if (type(k + 1) != xttTableCol && type(k + 1) != xttTableSpecial) break;
    sep = after;
    ++k;
  }
  // After sorting, column items come last. A column item written before a special one therefore
  // gives 4030. Two specials are allowed only as Data with Headers or Totals, with no third
  // special. Example "[#Headers],[#Data]" sorts to Data, Headers and passes. "[#All],[#Data]"
  // gives 4029.
  if (items.size() >= 2) {
    std::vector<int> order;
    for (const TableItem& it : items) order.push_back(it.special);
    std::sort(order.begin(), order.end());
    if ((items[0].special == kColumnItem) != (order[0] == kColumnItem)) {
      Error(4030);
      return false;
    }
    const int a = order[0], b = order[1];
    bool ok = true;
    if (a != kColumnItem && b != kColumnItem) {
      ok = a == kData && (b == kHeaders || b == kTotals);
      if (order.size() >= 3 && order[2] != kColumnItem) ok = false;
    }
    if (!ok) {
      Error(4029);
      return false;
    }
  }
  return true;
}

// The table a structured reference names, or without a name the current sheet's table at the
// cell being encoded, with its list and sheet; -1 (error 4024 given) when there is none.
int32_t TXLSFormulaEncoder::TableOf(const TXLSToken* named, const TXLSFormulaTables*& tables,
                                    int32_t& sheet) {
  // A named table is looked up first in the cached list of the last sheet used, then in the whole
  // book, which sets `sheet` and replaces the cache. Without a name, the table is the one that
  // holds the cell being encoded, found in the list of FSheetId, which is loaded when nothing is
  // cached. When no position is known, the error text is only "at ".
  int32_t table = -1;
  if (named) {
    if (FCurrTables && (table = FCurrTables->Find(named->vPStr)) >= 0) {
      tables = FCurrTables;
      sheet = FCurrTablesSheet;
    } else if ((table = FBook.FindTable(named->vPStr, sheet)) >= 0) {
      tables = FBook.SheetTables(sheet);
      FCurrTables = tables;
      FCurrTablesSheet = sheet;
    }
    if (!tables) {
      Error(4024, named->vPStr);
      return -1;
    }
  } else {
    if (!FCurrTables && FSheetId >= 0 && FSheetId < FBook.SheetCount()) {
      FCurrTables = FBook.SheetTables(FSheetId);
      FCurrTablesSheet = FSheetId;
    }
    tables = FCurrTables;
    table = tables ? tables->Find(FCol, FRow) : -1;
    sheet = FCurrTablesSheet;
    if (table < 0) {
      std::u16string at = u"at ";
      if (FCol >= 0 && FRow >= 0)
        AppendCellText(at, static_cast<uint32_t>(FRow), static_cast<uint16_t>(FCol));
      Error(4024, at);
      return -1;
    }
  }
  return table;
}

// A column item: the column's data rows. False (error 4025 given) for a column the table lacks.
bool TXLSFormulaEncoder::WriteTableColumn(std::u16string_view name, const TXLSFormulaTables& tables,
                                          int32_t table, const TXLSFormulaTableGeometry& g) {
  // Among the referenced table's own columns, compared as the table list's FindCol compares
  // (escapes out, full Unicode upper-casing). FindCol itself walks every table of the sheet and
  // would give the index of a same-named column of an earlier table.
  const int32_t column = tables.FindColumn(table, name);
  if (column < 0) {
    Error(4025, name);
    return false;
  }
  // ColumnId counts from the table's first column. For example, Col1 2 with ColumnId 3 gives sheet
  // column 4.
  const int64_t c = tables.ColumnId(table, column) + g.Col1 - 1;
  // The body holds the table and column indexes, then an embedded Area id and the data rows of
  // that one column.
  Body body;
  Put16(body, static_cast<uint32_t>(table));
  Put16(body, static_cast<uint32_t>(column));
  body.push_back(ptg::Area);
  Put32(body, static_cast<uint32_t>(FirstDataRow(g)));
  Put32(body, static_cast<uint32_t>(LastDataRow(g)));
  Put16(body, static_cast<uint32_t>(c));
  Put16(body, static_cast<uint32_t>(c));
  WriteTok(Make(ptg::TableCol, body));
  return true;
}

// A special item: the rows it covers over all columns; headers or totals the table has not are
// error code 4 in the token.
void TXLSFormulaEncoder::WriteTableSpecial(int special, const TXLSFormulaTableGeometry& g) {
  // Headers or totals that the table lacks leave the rows at 0 and put code 4 into the token.
  uint8_t code = 0;
  int64_t r1 = 0, r2 = 0;
  switch (special) {
    case kAll:
      r1 = g.Row1;
      r2 = g.Row2;
      break;
    case kData:
      r1 = FirstDataRow(g);
      r2 = LastDataRow(g);
      break;
    case kHeaders:
      if (g.HeaderRowCount > 0) {
        r1 = g.Row1;
        // For example, Row1 5 with one header row gives rows 5 to 5. Totals with Row2 20 and one
        // totals row give rows 20 to 20.
        r2 = g.Row1 + g.HeaderRowCount - 1;
      } else {
        code = 4;
      }
      break;
    case kTotals:
      if (g.TotalsRowCount > 0) {
        r1 = g.Row2 - g.TotalsRowCount + 1;
        r2 = g.Row2;
      } else {
        code = 4;
      }
      break;
    default:
      break;  // this row: rows 0 and 0
  }
  Body body;
  body.push_back(static_cast<uint8_t>(special));
  body.push_back(code);
  body.push_back(ptg::Area);
  Put32(body, static_cast<uint32_t>(r1));
  Put32(body, static_cast<uint32_t>(r2));
  Put16(body, static_cast<uint32_t>(g.Col1));
  Put16(body, static_cast<uint32_t>(g.Col2));
  WriteTok(Make(ptg::TableSpecial, body));
}

// A structured reference: a table name with its items, or items alone. The items are written
// first, ranges between them after their second item, then the table token: one operand.
bool TXLSFormulaEncoder::Table(size_t& i) {
  // The items are written in text order. A colon before an item writes a Range after that item, so
  // "[[A]:[B]]" gives A B Range, while each comma adds one to the item count stored in the table
  // token. A named reference must end in "]" (error 4027) and then adds a Table token over the
  // data rows and all columns. Items without a table name write no table token.
  const size_t count = FTokens->Count();
  auto type = [&](size_t k) { return k < count ? FTokens->GetItems(k).TokenType : xttNone; };
  const TXLSToken* named = type(i) == xttTable ? &FTokens->GetItems(i) : nullptr;
  size_t k = named ? i + 1 : i;

  std::vector<TableItem> items;
  if (!TableItems(k, items)) return false;

  const TXLSFormulaTables* tables = nullptr;
  int32_t sheet = -1;
  const int32_t table = TableOf(named, tables, sheet);
  // The failed lookup has already reported an error and set FFailed, so returning true still makes
  // Encode stop with an empty array.
  if (table < 0) {
    i = (named && type(k) == xttRSqBracket) ? k : k - 1;
    return true;
  }
  const TXLSFormulaTableGeometry g = tables->Geometry(table);

  // The items, in text order.
  int32_t args = items.empty() ? 0 : 1;
  for (const TableItem& it : items) {
    if (it.special == kColumnItem) {
      if (!WriteTableColumn(FTokens->GetItems(it.index).vPStr, *tables, table, g)) return false;
    } else {
      WriteTableSpecial(it.special, g);
    }
    if (it.before == xttColon) WriteTok(Make(ptg::Range));
    if (it.before == xttComma) ++args;
  }
  if (named) {
    if (type(k) != xttRSqBracket) {
      Error(4027, named->vPStr);
      return false;
    }
    if (sheet >= 0xFFFF)  // 0xFFFF stands for the formula's own sheet
      RaiseFormulaException("Sheet index " + std::to_string(sheet) + " does not fit a table reference");
    Body body;
    Put16(body, static_cast<uint32_t>(table));
    Put16(body, static_cast<uint32_t>(sheet));
    body.push_back(static_cast<uint8_t>(args));
    body.push_back(ptg::Area);
    Put32(body, static_cast<uint32_t>(FirstDataRow(g)));
    Put32(body, static_cast<uint32_t>(LastDataRow(g)));
    Put16(body, static_cast<uint32_t>(g.Col1));
    Put16(body, static_cast<uint32_t>(g.Col2));
    WriteTok(Make(ptg::Table, body));
    i = k;
  } else {
    i = k - 1;
  }
  return true;
}

}  // namespace xls

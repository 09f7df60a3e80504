/*
 * Turns formula text into a flat list of typed tokens, each with a 1-based 16-bit position span,
 * and reports syntax errors to the error manager. SetFormula and, if needed, SetStrictMode come
 * first; Parse then trims the blanks, and Element reads one piece at a time, handing each piece to
 * readers for operands, operators, references, names and structured references. Each reader either
 * consumes text and appends tokens, or restores FIndex and truncates the list to what it was
 * before. After the walk, Parse sorts each blank run into white space or the intersection
 * operator, and shifts the positions back to the untrimmed text.
 */
#include "xls/formula/xlstokenizer.h"

#include <charconv>
#include <string>

#include "xls/formula/xlsformulaerror.h"
#include "xls/model/xlscellarea.h"

namespace xls {

// ---------------------------------------------------------------------------------------------
// Token list

TXLSToken& TXLSTokenList::Add(TXLSTokenType type, TXLSTokenPos pos) {
  TXLSToken& t = FItems.emplace_back();
  t.TokenType = type;
  t.Pos = pos;
  return t;
}

TXLSToken& TXLSTokenList::AddText(TXLSTokenType type, std::u16string_view s) {
  TXLSToken& t = Add(type);
  t.ValueType = xtvtString;
  t.vPStr.assign(s);
  return t;
}

void TXLSTokenList::AddUnknown(char16_t c) {
  TXLSToken& t = Add(xttNone);
  t.ValueType = xtvtChar;
  t.vChar = c;
}

void TXLSTokenList::AddConstError(int n) {
  // Error ordinals 1 to 8 map onto consecutive token types starting at xttConstErrNull, so n = 3
  // gives xttConstErrNull + 2. Any other n falls back to xttConstErrNull.
  Add(n >= 1 && n <= 8 ? static_cast<TXLSTokenType>(xttConstErrNull + n - 1) : xttConstErrNull);
}

void TXLSTokenList::AddConstLogical(bool value) { Add(value ? xttConstLogicalTrue : xttConstLogicalFalse); }

void TXLSTokenList::AddConstNumber(double value) {
  TXLSToken& t = Add(xttConstNumber);
  t.ValueType = xtvtFloat;
  t.vFloat = value;
}

void TXLSTokenList::AddConstString(std::u16string_view s) { AddText(xttConstString, s); }
void TXLSTokenList::AddName(std::u16string_view s) { AddText(xttName, s); }
void TXLSTokenList::AddSheetName(std::u16string_view s) { AddText(xttSheetName, s); }
void TXLSTokenList::AddWorkbookName(std::u16string_view s) { AddText(xttWorkbookName, s); }
void TXLSTokenList::AddTableCol(std::u16string_view s) { AddText(xttTableCol, s); }
void TXLSTokenList::AddTableSpecial(std::u16string_view s) { AddText(xttTableSpecial, s); }

void TXLSTokenList::AddInteger(TXLSTokenType type, int64_t value) {
  TXLSToken& t = Add(type);
  t.ValueType = xtvtInteger;
  t.vInteger = value;
}

// xttWhitespace marks blanks whose role is already known. xttSpace marks a run that Parse later
// turns into white space or an intersection.
void TXLSTokenList::AddSpace(int64_t count, bool isWhitespace) {
  AddInteger(isWhitespace ? xttWhitespace : xttSpace, count);
}
void TXLSTokenList::AddCol(int64_t col, bool absolute) { AddInteger(absolute ? xttAbsCol : xttRelCol, col); }
void TXLSTokenList::AddRow(int64_t row, bool absolute) { AddInteger(absolute ? xttAbsRow : xttRelRow, row); }
void TXLSTokenList::AddR1C1Col(int64_t value, bool absolute) {
  AddInteger(absolute ? xttR1C1AbsCol : xttR1C1RelCol, value);
}
void TXLSTokenList::AddR1C1Row(int64_t value, bool absolute) {
  AddInteger(absolute ? xttR1C1AbsRow : xttR1C1RelRow, value);
}

void TXLSTokenList::AddTableEnd() { Add(xttRSqBracket); }

// Callers that have just added a token dereference the result without a check; the nullptr case
// only arises on an empty list.
TXLSToken* TXLSTokenList::Last() { return FItems.empty() ? nullptr : &FItems.back(); }

// Skips only unclassified xttSpace runs, so the unary-sign test in ElementBody sees the token
// before the blanks. It returns xttNone for an empty list or one made only of xttSpace tokens.
TXLSTokenType TXLSTokenList::LastTokenType() const {
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it)
    if (it->TokenType != xttSpace) return it->TokenType;
  return xttNone;
}

// ---------------------------------------------------------------------------------------------
// Character classes

namespace {

// Only space, CR and LF count as blanks; a tab is read by Element like any other character.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n'; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// A character that continues a name: a cell reference followed by one is no reference.
bool IsNameChar(char16_t c) { return IsLetter(c) || IsDigit(c) || c == u'_' || c == u'.' || c >= 128; }
// IsNameStart accepts a digit and a backslash, and IsNameRest accepts a dot but not a backslash.
// Both accept code units from 192 up, while IsNameChar already accepts them from 128.
bool IsNameStart(char16_t c) { return IsLetter(c) || IsDigit(c) || c >= 192 || c == u'_' || c == u'\\'; }
bool IsNameRest(char16_t c) { return IsLetter(c) || IsDigit(c) || c >= 192 || c == u'_' || c == u'.'; }
bool InSet(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

// Characters that may not stand in an unquoted sheet name.
constexpr std::u16string_view kNotInSheetName = u" \r\n&*+,-/<=>^'()?[\\]";
// Characters that may not stand in a book name of a "[book]Sheet!" prefix.
constexpr std::u16string_view kNotInBookName = u" \r\n&*+,-/:<=>^'?[]";

// Function-name form: after an optional "_xlfn." a letter, then letters, digits, "." and "_".
bool HasFunctionNameForm(std::u16string_view s) {
  // "_xlfn.STDEV.S" passes after the prefix is dropped; "1X" and "_xlfn." alone fail because a
  // letter must come first.
  constexpr std::u16string_view kPrefix = u"_xlfn.";
  if (s.substr(0, kPrefix.size()) == kPrefix) s.remove_prefix(kPrefix.size());
  if (s.empty() || !IsLetter(s[0])) return false;
  for (char16_t c : s)
    if (!IsLetter(c) && !IsDigit(c) && c != u'.' && c != u'_') return false;
  return true;
}

// Only used to skip the text of an unknown error constant, so that it is consumed as a single bad
// piece.
constexpr std::u16string_view kErrorChars = u"#/!?01234567890_ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// kMaxRowNumber is a 1-based row count; kMaxColumn is the last zero-based column.
constexpr int64_t kMaxRowNumber = 1048576;
constexpr int64_t kMaxColumn = 16383;

// Turns a zero-based index into a 1-based position and saturates at 0xFFFF: index 0 gives 1, and
// 70000 gives 0xFFFF. It never yields 0, so 0 keeps meaning "no position yet".
uint16_t Pos16(size_t index) { return static_cast<uint16_t>(index + 1 > 0xFFFF ? 0xFFFF : index + 1); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tokenizer

TXLSTokenizer::TXLSTokenizer(TXLSErrorManager& errors) : FErrors(errors) {}

void TXLSTokenizer::SetFormula(std::u16string_view formula) {
  FFormula.assign(formula);
  FIndex = 0;
}

// In strict mode the separators are '.' and ','. Otherwise the locale decimal is used, and the
// list separator becomes ';' when that decimal is ','. For example, "1,5;2" is a number and a
// separator.
void TXLSTokenizer::SetStrictMode(bool strict, char16_t localeDecimal) {
  FStrictMode = strict;
  FDecimalSep = strict ? u'.' : localeDecimal;
  FListSep = strict ? u',' : (localeDecimal == u',' ? u';' : u',');
}

// Every reported error sets FHadErrors; Parse clears it at its start.
void TXLSTokenizer::Error(int number, std::u16string_view text) {
  FHadErrors = true;
  ReportFormulaError(FErrors, number, text);
}

void TXLSTokenizer::Add(TXLSTokenType type, size_t first) {
  FTokenList->Add(type, {Pos16(first), Pos16(first)});
}

std::unique_ptr<TXLSTokenList> TXLSTokenizer::Parse() {
  FHadErrors = false;
  // A formula whose every unit is at or below ' ', tabs and control characters included, yields no
  // list at all.
  bool allBlank = true;
  for (char16_t c : FFormula)
    if (c > u' ') allBlank = false;
  if (allBlank) return nullptr;

  auto list = std::make_unique<TXLSTokenList>();
  FTokenList = list.get();
  FDepth = 0;
  // The leading blanks become one white-space token and are erased. From here on, indices are
  // relative to the trimmed text, and lead is kept to shift them back at the end.
  size_t lead = 0;
  while (lead < FFormula.size() && IsBlank(FFormula[lead])) ++lead;
  if (lead > 0) {
    list->AddSpace(static_cast<int64_t>(lead), true);
    FFormula.erase(0, lead);
  }
  // The tokens from this index on are the ones whose positions get shifted: 1 when there was a
  // leading blank token, else 0.
  const size_t firstToken = list->Count();
  size_t trail = 0;
  while (trail < FFormula.size() && IsBlank(FFormula[FFormula.size() - 1 - trail])) ++trail;
  FFormula.resize(FFormula.size() - trail);
  FIndex = 0;

  // A blank run at this level is stored as xttSpace and classified later. A character Element
  // cannot read gets error 4006 and an unknown-character token, and is skipped one unit at a time,
  // so the loop always moves forward.
  while (FIndex < FFormula.size()) {
    if (IsBlank(Ch())) {
      const size_t first = FIndex;
      while (IsBlank(Ch())) ++FIndex;
      list->AddSpace(static_cast<int64_t>(FIndex - first), false);
      list->Last()->Pos = {Pos16(first), Pos16(FIndex - 1)};
    } else if (!Element()) {
      Error(4006);
      list->AddUnknown(Ch());
      ++FIndex;
    }
  }

  // A blank run between two tokens is white space next to a separator, a parenthesis, an
  // operator or a function name, and the intersection operator everywhere else.
  for (size_t i = 1; i + 1 < list->Count(); ++i) {
    TXLSToken& t = list->GetItems(i);
    if (t.TokenType != xttSpace) continue;
    const TXLSTokenType before = list->GetItems(i - 1).TokenType;
    const TXLSTokenType after = list->GetItems(i + 1).TokenType;
    const bool white = before == xttComma || before == xttLPar || IsOperatorToken(before) ||
                       before == xttFuncName || after == xttComma || after == xttRPar ||
                       IsOperatorToken(after);
    t.TokenType = white ? xttWhitespace : xttOpISect;
  }
  // Positions count in the text as given, leading blanks included.
  for (size_t i = firstToken; i < list->Count(); ++i) {
    TXLSTokenPos& p = list->GetItems(i).Pos;
    if (p.P1 == 0) continue;
    p = {Pos16(p.P1 - 1 + lead), Pos16(p.P2 - 1 + lead)};
  }
  if (lead > 0) list->GetItems(0).Pos = {Pos16(0), Pos16(lead - 1)};
  // The trailing blank token is added only when the run is shorter than the trimmed text. For "
  // abc  ", lead = 1, the trimmed size is 3 and trail = 2, so it spans 5 to 6.
  if (trail > 0 && trail < FFormula.size()) {
    list->AddSpace(static_cast<int64_t>(trail), false);
    list->Last()->Pos = {Pos16(lead + FFormula.size()), Pos16(lead + FFormula.size() + trail - 1)};
  }
  // The list now belongs to the caller, so the tokenizer drops its pointer to it.
  FTokenList = nullptr;
  return list;
}

// Element recurses through parentheses, signs, separators and operators. The depth guard turns a
// too-deep nesting into error 4006 and a failed read.
bool TXLSTokenizer::Element() {
  if (FDepth >= kMaxNesting) {
    Error(4006);
    return false;
  }
  const size_t first = FIndex;
  const size_t count = FTokenList->Count();
  ++FDepth;
  const bool ok = ElementBody();
  --FDepth;
  // Tokens read without a place of their own (the parts of a reference, table items) take the
  // element's.
  if (FIndex > first)
    for (size_t i = count; i < FTokenList->Count(); ++i) {
      TXLSTokenPos& p = FTokenList->GetItems(i).Pos;
      if (p.P1 == 0) p = {Pos16(first), Pos16(FIndex - 1)};
    }
  return ok;
}

// The order of the tests matters. Parentheses come first. Operands are read before references, so
// numbers, strings, TRUE and row ranges are never taken for names. A sign counts as unary only
// after an operator-like token, and references and names are tried near the end.
bool TXLSTokenizer::ElementBody() {
  const char16_t c = Ch();
  if (c == 0) return false;
  if (c == u'(') {
    const size_t first = FIndex++;
    TXLSToken* last = FTokenList->Last();
    // A '(' right after a name of function form turns that name into xttFuncName instead of adding
    // xttLPar. "SUM(A1)" therefore yields FuncName, the reference, and RPar.
    if (last && last->TokenType == xttName && HasFunctionNameForm(last->vPStr))
      last->TokenType = xttFuncName;
    else
      Add(xttLPar, first);
    while (Element()) {
    }
    if (Ch() == u')')
      Add(xttRPar, FIndex);
    else
      Error(4007, FFormula);
    // Steps past the ')'. After error 4007 it steps past whatever character stopped the inner
    // loop.
    if (FIndex < FFormula.size()) ++FIndex;
    return true;
  }
  if (Operand()) return true;

  const TXLSTokenType lastType = FTokenList->LastTokenType();
  // "2*-3" gives a unary minus because the last token is xttOpMult. In "2-3" the last token is a
  // number, so the '-' is left to BinaryOperator.
  if ((c == u'-' || c == u'+') &&
      (lastType == xttNone || lastType == xttWhitespace || lastType == xttComma || lastType == xttLPar ||
       (lastType >= xttOpHat && lastType <= xttOpGreaterEqual) || lastType == xttFuncName)) {
    Add(c == u'-' ? xttOpUMinus : xttOpUPlus, FIndex);
    ++FIndex;
    // The sign the text holds is named: "1++" is a misused "+", never a "-" that is not there.
    if (!Element()) Error(4008, c == u'-' ? u"-" : u"+");
    return true;
  }
  // The element after a separator is read, but its failure is ignored here.
  if (c == FListSep) {
    Add(xttComma, FIndex);
    ++FIndex;
    Element();
    return true;
  }
  if (BinaryOperator()) {
    if (Element()) return true;
  }
  if (Ch() == u'%') {
    Add(xttOpPercent, FIndex);
    ++FIndex;
    return true;
  }
  if (ReferenceOrName()) return true;
  if (BracketList()) return true;
  return false;
}

bool TXLSTokenizer::BinaryOperator() {
  struct Op {
    std::u16string_view text;
    TXLSTokenType type;
  };
  // The two-character operators come before '<' and '>', so "<=" is never split into '<' and '='.
  static constexpr Op kOps[] = {{u"^", xttOpHat},           {u"*", xttOpMult},      {u"/", xttOpDiv},
                                {u"+", xttOpPlus},          {u"-", xttOpMinus},     {u"&", xttOpAmp},
                                {u"=", xttOpEqual},         {u"<>", xttOpNotEqual}, {u"<=", xttOpLessEqual},
                                {u">=", xttOpGreaterEqual}, {u"<", xttOpLess},      {u">", xttOpGreater},
                                {u":", xttOpRange}};
  std::u16string_view rest(FFormula);
  rest.remove_prefix(FIndex);
  for (const Op& op : kOps) {
    if (rest.substr(0, op.text.size()) == op.text) {
      Add(op.type, FIndex);
      FIndex += op.text.size();
      return true;
    }
  }
  // A single space is also read here, so the blanks inside nested elements become xttSpace tokens.
  // A run of them extends the previous space token's count and end position.
  if (Ch() == u' ') {
    TXLSToken* last = FTokenList->Last();
    if (last && last->TokenType == xttSpace) {
      ++last->vInteger;
      last->Pos.P2 = Pos16(FIndex);
    } else {
      FTokenList->AddSpace(1, false);
      FTokenList->Last()->Pos = {Pos16(FIndex), Pos16(FIndex)};
    }
    ++FIndex;
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Operands

bool TXLSTokenizer::Operand() {
  // ErrorConst and Logical come before the rest, and RowRange before Number, so "1:3" is a row
  // range and not the number 1.
  return ErrorConst() || Logical() || RowRange() || Number() || String() || ArrayConst();
}

// A '#' is always consumed. The known texts for ordinals 1 to 8 are tried in order, and the first
// prefix match wins. Any other text has its run of error characters skipped with error 4001, and
// the method returns true so no other reader retries it.
bool TXLSTokenizer::ErrorConst() {
  if (Ch() != u'#') return false;
  std::u16string_view rest(FFormula);
  rest.remove_prefix(FIndex);
  // The error texts of TXc12CellError 1..8, in that order.
  for (int i = 1; i <= 8; ++i) {
    const std::u16string_view text = Xc12CellErrorNames[i];
    if (rest.substr(0, text.size()) == text) {
      const size_t first = FIndex;
      FIndex += text.size();
      FTokenList->AddConstError(i);
      FTokenList->Last()->Pos = {Pos16(first), Pos16(FIndex - 1)};
      return true;
    }
  }
  size_t n = 0;
  while (n < rest.size() && InSet(rest[n], kErrorChars)) ++n;
  FIndex += n;
  Error(4001, rest.substr(0, n));
  return true;
}

// The match is case-sensitive. "TRUE1" or "TRUEX" is left for the name reader, and "TRUE(" for a
// function call.
bool TXLSTokenizer::Logical() {
  std::u16string_view rest(FFormula);
  rest.remove_prefix(FIndex);
  for (bool value : {true, false}) {
    const std::u16string_view word = value ? u"TRUE" : u"FALSE";
    if (rest.substr(0, word.size()) != word) continue;
    // TRUE and FALSE are words only when they end there: TRUEVALUE is a name, TRUE() a function.
    const char16_t next = ChAt(FIndex + word.size());
    if (IsNameChar(next) || next == u'(') return false;
    const size_t first = FIndex;
    FIndex += word.size();
    FTokenList->AddConstLogical(value);
    FTokenList->Last()->Pos = {Pos16(first), Pos16(FIndex - 1)};
    return true;
  }
  return false;
}

// At most 10 digits are read and more than 9 are rejected, so a long digit run fails instead of
// overflowing. "$12" gives zero-based row 11, absolute. FIndex moves only on success.
bool TXLSTokenizer::ReadRow(int64_t& row, bool& absolute) {
  size_t i = FIndex;
  absolute = ChAt(i) == u'$';
  if (absolute) ++i;
  int64_t value = 0;
  size_t digits = 0;
  while (IsDigit(ChAt(i)) && digits < 10) {
    value = value * 10 + (ChAt(i) - u'0');
    ++digits;
    ++i;
  }
  if (digits == 0 || digits > 9 || value < 1 || value > kMaxRowNumber) return false;
  row = value - 1;
  FIndex = i;
  return true;
}

// "3:5" gives Row 2, Colon, Row 4, and the colon gets its own position. With "0:5", "3:" or a row
// past 1048576, the digits, '$' and colon are skipped with error 4010.
bool TXLSTokenizer::RowRange() {
  // Only the shape "[$]digits:" makes a row range; anything else is left to the number reader.
  size_t i = FIndex;
  if (ChAt(i) == u'$') ++i;
  if (!IsDigit(ChAt(i))) return false;
  while (IsDigit(ChAt(i))) ++i;
  if (ChAt(i) != u':') return false;
  int64_t row1 = 0, row2 = 0;
  bool abs1 = false, abs2 = false;
  if (!ReadRow(row1, abs1) || (++FIndex, !ReadRow(row2, abs2))) {
    // Row 0, a row past the last one or missing second digits.
    FIndex = i + 1;
    while (ChAt(FIndex) == u'$' || IsDigit(ChAt(FIndex))) ++FIndex;
    Error(4010);
    return true;
  }
  FTokenList->AddRow(row1, abs1);
  FTokenList->Add(xttColon, {Pos16(i), Pos16(i)});
  FTokenList->AddRow(row2, abs2);
  return true;
}

// An ASCII copy is built with '.' in place of the decimal separator, for from_chars. ".5" reads as
// 0.5. A lone separator or "1." gives error 4003, and "1e" gives 4002. A value from_chars rejects,
// such as one out of range, is stored as 0.
bool TXLSTokenizer::Number() {
  const size_t first = FIndex;
  size_t i = FIndex;
  std::string text;
  while (IsDigit(ChAt(i))) text.push_back(static_cast<char>(ChAt(i++)));
  const bool leading = !text.empty();
  if (ChAt(i) == FDecimalSep) {
    ++i;
    text.push_back('.');
    if (!IsDigit(ChAt(i))) {
      FIndex = i;
      Error(4003);
      return true;
    }
    while (IsDigit(ChAt(i))) text.push_back(static_cast<char>(ChAt(i++)));
  } else if (!leading) {
    return false;
  }
  if (ChAt(i) == u'E' || ChAt(i) == u'e') {
    ++i;
    text.push_back('e');
    if (ChAt(i) == u'+' || ChAt(i) == u'-') text.push_back(static_cast<char>(ChAt(i++)));
    if (!IsDigit(ChAt(i))) {
      FIndex = i;
      Error(4002);
      return true;
    }
    while (IsDigit(ChAt(i))) text.push_back(static_cast<char>(ChAt(i++)));
  }
  FIndex = i;
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) value = 0;  // does not convert
  FTokenList->AddConstNumber(value);
  FTokenList->Last()->Pos = {Pos16(first), Pos16(FIndex - 1)};
  return true;
}

// A doubled quote stands for one, so "a""b" gives a"b. An unterminated string reports 4004 but
// still adds the text read so far.
bool TXLSTokenizer::String() {
  if (Ch() != u'"') return false;
  const size_t first = FIndex++;
  std::u16string text;
  for (;;) {
    if (FIndex >= FFormula.size()) {
      Error(4004);
      break;
    }
    const char16_t c = FFormula[FIndex++];
    if (c == u'"') {
      if (Ch() != u'"') break;
      ++FIndex;
    }
    text.push_back(c);
  }
  FTokenList->AddConstString(text);
  FTokenList->Last()->Pos = {Pos16(first), Pos16(FIndex - 1)};
  return true;
}

// Items are an optional sign and an operand. FListSep becomes a comma token and ';' a semicolon
// token. Anything else ends the list, and a missing '}' or an item that is not an operand, such as
// a reference, gives error 4005. The text is consumed either way.
bool TXLSTokenizer::ArrayConst() {
  if (Ch() != u'{') return false;
  if (FDepth >= kMaxNesting) {
    Error(4006);
    return false;
  }
  ++FDepth;
  Add(xttConstArrayBegin, FIndex);
  ++FIndex;
  bool ok = true;
  for (;;) {
    if (Ch() == u'-' || Ch() == u'+') {
      Add(Ch() == u'-' ? xttOpUMinus : xttOpUPlus, FIndex);
      ++FIndex;
    }
    if (!Operand()) {
      ok = false;
      break;
    }
    if (Ch() == FListSep) {
      Add(xttComma, FIndex);
      ++FIndex;
    } else if (Ch() == u';') {
      Add(xttSemicolon, FIndex);
      ++FIndex;
    } else {
      break;
    }
  }
  --FDepth;
  if (ok && Ch() == u'}') {
    Add(xttConstArrayEnd, FIndex);
    ++FIndex;
  } else {
    Error(4005);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// References and names

bool TXLSTokenizer::ReadColumn(int64_t& col, bool& absolute) {
  size_t i = FIndex;
  absolute = ChAt(i) == u'$';
  if (absolute) ++i;
  int64_t value = 0;
  size_t letters = 0;
  while (IsLetter(ChAt(i)) && letters < 4) {
    value = value * 26 + (ChAt(i) - (ChAt(i) >= u'a' ? u'a' : u'A') + 1);
    ++letters;
    ++i;
  }
  if (letters == 0 || letters > 3 || value - 1 > kMaxColumn) return false;
  col = value - 1;
  FIndex = i;
  return true;
}

bool TXLSTokenizer::A1Reference() {
  const size_t start = FIndex;
  int64_t col = 0, row = 0;
  bool colAbs = false, rowAbs = false;
  // "A:C" gives whole columns, and a missing second column gives 4010. A column plus a row is a
  // cell unless a name character or '(' follows. For "A1B" FIndex is restored and, since 'A' is no
  // digit or '$', the method returns false.
  if (ReadColumn(col, colAbs)) {
    if (Ch() == u':') {
      // Whole columns.
      const size_t colon = FIndex++;
      int64_t col2 = 0;
      bool col2Abs = false;
      FTokenList->AddCol(col, colAbs);
      FTokenList->Add(xttColon, {Pos16(colon), Pos16(colon)});
      if (ReadColumn(col2, col2Abs))
        FTokenList->AddCol(col2, col2Abs);
      else
        Error(4010);
      return true;
    }
    // A cell, unless a name character follows the row, or "(": LOG10(A1) calls a function.
    if (ReadRow(row, rowAbs) && !IsNameChar(Ch()) && Ch() != u'(') {
      FTokenList->AddCol(col, colAbs);
      FTokenList->AddRow(row, rowAbs);
      return true;
    }
    FIndex = start;
  }
  // Whole rows.
  const size_t save = FIndex;
  if (Ch() != u'$' && !IsDigit(Ch())) return false;
  if (ReadRow(row, rowAbs) && Ch() == u':') {
    ++FIndex;
    int64_t row2 = 0;
    bool row2Abs = false;
    if (ReadRow(row2, row2Abs)) {
      FTokenList->AddRow(row, rowAbs);
      FTokenList->Add(xttColon, {Pos16(FIndex), Pos16(FIndex)});
      FTokenList->AddRow(row2, row2Abs);
      return true;
    }
  }
  // After a sheet prefix, text such as "Sheet1!12" that is neither a cell nor a row range has its
  // digits, '$' and colons skipped with error 4010.
  FIndex = save;
  if (Ch() == u'$') ++FIndex;
  while (IsDigit(Ch()) || Ch() == u':' || Ch() == u'$') ++FIndex;
  Error(4010);
  return true;
}

// "[-3]" gives the relative offset -3, up to 8 digits and within limit; a bad bracket part is
// skipped through its ']' with error 4014. Plain digits are absolute and 1-based, so "R2" gives
// row 1. No digits means relative offset 0, so "R" is the same row.
bool TXLSTokenizer::R1C1Part(int64_t limit, int64_t& value, bool& absolute) {
  absolute = false;
  value = 0;
  if (Ch() == u'[') {
    ++FIndex;
    const bool negative = Ch() == u'-';
    if (Ch() == u'-' || Ch() == u'+') ++FIndex;
    size_t digits = 0;
    while (IsDigit(Ch()) && digits < 8) value = value * 10 + (Ch() - u'0'), ++FIndex, ++digits;
    if (digits == 0 || IsDigit(Ch()) || value > limit || Ch() != u']') {
      while (Ch() != 0 && Ch() != u']') ++FIndex;
      if (Ch() == u']') ++FIndex;
      Error(4014);
      return false;
    }
    ++FIndex;
    if (negative) value = -value;
    return true;
  }
  if (!IsDigit(Ch())) return true;  // offset 0
  size_t digits = 0;
  while (IsDigit(Ch()) && digits < 8) value = value * 10 + (Ch() - u'0'), ++FIndex, ++digits;
  if (IsDigit(Ch()) || value < 1 || value > limit) {
    while (IsDigit(Ch())) ++FIndex;
    Error(4014);
    return false;
  }
  absolute = true;
  value -= 1;
  return true;
}

bool TXLSTokenizer::R1C1Reference() {
  const size_t start = FIndex;
  const size_t count = FTokenList->Count();
  bool any = false;
  int64_t value = 0;
  bool absolute = false;
  if (Ch() == u'R' || Ch() == u'r') {
    ++FIndex;
    // A failed part has already reported 4014 and consumed its text. Returning true keeps the
    // reader from going on to A1 or names.
    if (!R1C1Part(kMaxRowNumber, value, absolute)) return true;
    FTokenList->AddR1C1Row(value, absolute);
    any = true;
  }
  if (Ch() == u'C' || Ch() == u'c') {
    ++FIndex;
    if (!R1C1Part(kMaxColumn + 1, value, absolute)) return true;
    FTokenList->AddR1C1Col(value, absolute);
    any = true;
  }
  // "Rate" or "COS(" are a name and a function, not references.
  if (!any || IsNameChar(Ch()) || Ch() == u'(' || Ch() == u'[') {
    FIndex = start;
    FTokenList->Truncate(count);
    return false;
  }
  return true;
}

bool TXLSTokenizer::Name() {
  if (!IsNameStart(Ch())) return false;
  const size_t first = FIndex++;
  while (IsNameRest(Ch())) ++FIndex;
  FTokenList->AddName(std::u16string_view(FFormula).substr(first, FIndex - first));
  FTokenList->Last()->Pos = {Pos16(first), Pos16(FIndex - 1)};
  // "Tbl[Col]" reads one item through TableItem. "Tbl[[#All],[Col]]" reads a bracket list. A
  // closing ']' adds the table-end token; if it is missing, no end is added.
  if (Ch() == u'[') {
    FTokenList->Last()->TokenType = xttTable;
    ++FIndex;
    if (!BracketList()) TableItem();
    if (Ch() == u']') {
      FTokenList->AddTableEnd();
      ++FIndex;
    }
  }
  return true;
}

// Both the A1 reader and, in R1C1 mode, the R1C1 reader are tried. When only the name reader is
// left, the reference tokens are dropped but the prefix tokens are kept. If the name reader fails
// too, the text and tokens of the prefix are also restored.
bool TXLSTokenizer::ReferenceOrName() {
  const size_t start = FIndex;
  const size_t count = FTokenList->Count();
  const bool prefix = SheetPrefix();
  if (prefix && Ch() == u'#') {
    // ErrorConst always returns true on '#', so "Sheet1!#REF!" is read as a prefix plus an error
    // constant.
    if (ErrorConst()) return true;
  }
  const size_t afterPrefix = FIndex;
  const size_t countAfterPrefix = FTokenList->Count();
  if (FR1C1Mode && R1C1Reference()) {
    // The colon joins a second R1C1 reference only if the first one added tokens.
    if (Ch() == u':' && FTokenList->Count() > countAfterPrefix) {
      FTokenList->Add(xttColon, {Pos16(FIndex), Pos16(FIndex)});
      ++FIndex;
      if (!R1C1Reference()) Error(4014);
    }
    return true;
  }
  if (A1Reference()) {
    const TXLSTokenType last = FTokenList->LastTokenType();
    // Exactly two new tokens ending in a row means a single cell. Only then is ":B2" read as the
    // second corner; whole rows or columns already hold their colon.
    if ((last == xttRelRow || last == xttAbsRow) && Ch() == u':' &&
        FTokenList->Count() == countAfterPrefix + 2) {
      // After a cell: ":" and a second cell of the area.
      FTokenList->Add(xttColon, {Pos16(FIndex), Pos16(FIndex)});
      ++FIndex;
      A1Reference();
    }
    return true;
  }
  FIndex = afterPrefix;
  FTokenList->Truncate(countAfterPrefix);
  if (Name()) return true;
  FIndex = start;
  FTokenList->Truncate(count);
  return false;
}

bool TXLSTokenizer::SheetPrefix() {
  // '[' is in kNotInSheetName, so a "[book]Sheet!" prefix always falls through to BookPrefix.
  if (Ch() == u'\'') return QuotedPrefix();
  if (UnquotedPrefix(FIndex)) return true;
  return BookPrefix();
}

// Accepted forms include 'My Sheet'!, '[Book1]My Sheet'!, 'S1:S2'!, 'S1':S2! and 'S1':'S2'!.
// "'[Book1]My Sheet'!A1" gives WorkbookName "Book1", SheetName "My Sheet", Exclamation. Every
// failure reports 4011, 4012 or 4013 and rolls back the index and tokens.
bool TXLSTokenizer::QuotedPrefix() {
  const size_t start = FIndex;
  const size_t count = FTokenList->Count();
  auto fail = [&](int number, std::u16string_view text) {
    Error(number, text);
    FIndex = start;
    FTokenList->Truncate(count);
    return false;
  };
  ++FIndex;
  std::u16string text;
  for (;;) {
    if (FIndex >= FFormula.size()) return fail(4013, u"'");
    const char16_t c = FFormula[FIndex++];
    if (c == u'\'') {
      if (Ch() != u'\'') break;
      ++FIndex;  // a doubled apostrophe stands for one
    }
    text.push_back(c);
  }
  // A sheet range whose names are quoted apart ('My Sheet':Other! or 'A b':'C d'!), as
  // LibreOffice writes it: the second name, quoted or not, after the colon.
  std::u16string second;
  // The colon after the quote opens a second name only when the quoted text has no colon of its
  // own. 'A:B':C! therefore fails at the '!' check.
  if (Ch() == u':' && text.find(u':') == std::u16string::npos) {
    ++FIndex;
    size_t at = FIndex;
    if (!SecondSheetName(at, second)) return fail(4013, u"!");
    FIndex = at;
  }
  if (Ch() != u'!') return fail(4013, u"!");
  ++FIndex;
  if (text.empty()) return fail(4011, {});
  if (!second.empty()) text += u':' + second;
  std::u16string_view rest(text);
  if (rest[0] == u'[') {
    const size_t close = rest.find(u']');
    // The book part needs a non-empty name and something after its ']'.
    if (close == std::u16string_view::npos || close == 1 || close + 1 == rest.size()) return fail(4012, {});
    FTokenList->AddWorkbookName(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
  }
  const size_t colon = rest.find(u':');
  if (colon != std::u16string_view::npos) {
    if (colon == 0 || colon + 1 == rest.size()) return fail(4011, {});
    FTokenList->AddSheetName(rest.substr(0, colon));
    FTokenList->Add(xttColon);
    rest.remove_prefix(colon + 1);
  }
  if (rest.empty()) return fail(4011, {});
  FTokenList->AddSheetName(rest);
  FTokenList->Add(xttExclamation);
  return true;
}

// Scans to '!', rejecting the forbidden characters and a second colon. "Jan:Mar!B2" gives
// SheetName, Colon, SheetName, Exclamation. A failure adds nothing and reports nothing, so the
// other readers can still try the text.
bool TXLSTokenizer::UnquotedPrefix(size_t from) {
  size_t i = from;
  size_t colon = std::u16string_view::npos;
  for (;; ++i) {
    const char16_t c = ChAt(i);
    // Reaching the end without a '!' means the text is no prefix.
    if (c == 0 && i >= FFormula.size()) return false;
    if (c == u'!') break;
    if (c == u':') {
      if (colon != std::u16string_view::npos) return false;
      colon = i;
      if (ChAt(i + 1) == u'\'') break;  // the second name quoted apart (Other:'My Sheet'!)
      continue;
    }
    if (InSet(c, kNotInSheetName)) return false;
  }
  std::u16string_view f(FFormula);
  // Rejects a '!' at the very start, a leading colon, and a colon right before '!'.
  if (i == from || colon == from || colon + 1 == i) return false;
  if (colon != std::u16string_view::npos) {
    std::u16string second;
    // i equals colon only when the scan stopped at a colon followed by a quote.
    if (i == colon) {
      i = colon + 1;
      if (!SecondSheetName(i, second) || ChAt(i) != u'!') return false;
    } else {
      second = f.substr(colon + 1, i - colon - 1);
    }
    FTokenList->AddSheetName(f.substr(from, colon - from));
    FTokenList->Add(xttColon);
    FTokenList->AddSheetName(second);
  } else {
    FTokenList->AddSheetName(f.substr(from, i - from));
  }
  FTokenList->Add(xttExclamation);
  FIndex = i + 1;
  return true;
}

// The quoted form turns '' into ', must be non-empty and free of colons, and leaves i after the
// closing quote. The unquoted form stops at '!', ':' or a forbidden character. Neither checks for
// '!'; the callers do.
bool TXLSTokenizer::SecondSheetName(size_t& i, std::u16string& name) const {
  name.clear();
  if (ChAt(i) == u'\'') {
    for (++i;; ++i) {
      if (i >= FFormula.size()) return false;
      if (FFormula[i] == u'\'') {
        if (ChAt(i + 1) != u'\'') break;
        ++i;  // a doubled apostrophe stands for one
      }
      name.push_back(FFormula[i]);
    }
    ++i;
    return !name.empty() && name.find(u':') == std::u16string::npos;
  }
  const size_t from = i;
  while (i < FFormula.size() && FFormula[i] != u'!' && FFormula[i] != u':' &&
         !InSet(FFormula[i], kNotInSheetName))
    ++i;
  name.assign(FFormula, from, i - from);
  return !name.empty();
}

// "[1]Sheet1!A1" gives WorkbookName "1", then the unquoted prefix. An empty book, a missing ']' or
// a bad sheet part gives false, and the book token is removed.
bool TXLSTokenizer::BookPrefix() {
  if (Ch() != u'[') return false;
  size_t i = FIndex + 1;
  while (i < FFormula.size() && !InSet(FFormula[i], kNotInBookName)) ++i;
  if (i == FIndex + 1 || ChAt(i) != u']') return false;
  const size_t count = FTokenList->Count();
  FTokenList->AddWorkbookName(std::u16string_view(FFormula).substr(FIndex + 1, i - FIndex - 1));
  if (!UnquotedPrefix(i + 1)) {
    FTokenList->Truncate(count);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Structured references

bool TXLSTokenizer::TableItem() {
  const size_t first = FIndex;
  if (Ch() == u'#') {
    const size_t close = FFormula.find(u']', FIndex);
    if (close == std::u16string::npos) return false;
    FTokenList->AddTableSpecial(std::u16string_view(FFormula).substr(FIndex + 1, close - FIndex - 1));
    FIndex = close;
    return true;
  }
  // An apostrophe escapes one of # ' [ ], and the escape stays in the stored text: "a'#b" is kept
  // as written.
  auto escaped = [&](size_t i) { return ChAt(i) == u'\'' && InSet(ChAt(i + 1), u"#'[]"); };
  size_t i = FIndex;
  if (escaped(i))
    i += 2;
  else if (ChAt(i) > u' ' && !InSet(ChAt(i), u"#+-[]"))
    ++i;
  else
    return false;
  for (;;) {
    if (escaped(i))
      i += 2;
    else if (i < FFormula.size() && ChAt(i) >= u' ' && !InSet(ChAt(i), u"#[]"))
      ++i;
    else
      break;
  }
  FTokenList->AddTableCol(std::u16string_view(FFormula).substr(first, i - first));
  FIndex = i;
  return true;
}

// Reads "[item]" runs joined by ',', ':' or ';', each added as a token. The method stops at ']' or
// the end and leaves them to the caller. If the first item fails, everything is restored; if a
// later one fails, true is returned with what was read so far.
bool TXLSTokenizer::BracketList() {
  const size_t start = FIndex;
  const size_t count = FTokenList->Count();
  while (Ch() == u' ') ++FIndex;
  bool any = false;
  while (Ch() == u'[') {
    // One item and its "]".
    ++FIndex;
    if (!TableItem() || Ch() != u']') {
      if (any) return true;
      FIndex = start;
      FTokenList->Truncate(count);
      return false;
    }
    any = true;
    ++FIndex;
    while (Ch() == u' ') ++FIndex;
    const char16_t c = Ch();
    if (c == u']' || c == 0) return true;
    // Another character after an item is read as the next element. A bare "[Col]+1" thus reads
    // "+1" as an operator and an operand.
    if (c != u',' && c != u':' && c != u';') {
      Element();
      return true;
    }
    Add(c == u',' ? xttComma : c == u':' ? xttColon : xttSemicolon, FIndex);
    ++FIndex;
    if (c == u',')
      while (Ch() == u' ') ++FIndex;
  }
  // When no '[' was found, no tokens were added, so restoring FIndex undoes only the skipped
  // spaces.
  if (any) return true;
  FIndex = start;
  return false;
}

}  // namespace xls

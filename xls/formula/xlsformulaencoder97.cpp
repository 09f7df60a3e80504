/*
 * Turns formula text into a postfix byte array in a caller-supplied buffer in two passes.
 * TXLSTokenizer97 upper-cases the text outside quotes and splits it into typed tokens: references
 * up to column IV and row 65536, names, sheet and book prefixes, numbers, strings, error literals
 * and operators. TEncodeFormula then walks those tokens by recursive descent, one method per
 * precedence level from union down to prefix signs and operands, writing each operand before its
 * operator. Blanks are kept: each parse step pushes a record of the blanks before its token on
 * FWSStack, and writing that token pops it and emits a blank record in front of it. Sheets, books
 * and names resolve through the OnExternName and _OnUnknownName callbacks, functions through the
 * function table, and every numbered error goes through Report.
 */
#include "xls/formula/xlsformulaencoder97.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "xls/formula/xlslegacyfunctable.h"
#include "xls/model/xlscellarea.h"
#include "xls/model/xlscolors.h"
#include "xls/model/xlserrors.h"

namespace xls {

namespace {

using TT = TTokenType;

// Upper case of the ASCII and Latin-1 letters.
char16_t Upper97(char16_t c) {
  // Lower-case a to z and Latin-1 0xE0 to 0xFE sit 0x20 above their capitals, so 0xE9 becomes
  // 0xC9; 0xF7 is the division sign and is left alone.
  return ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) ? char16_t(c - 0x20) : c;
}

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// An error literal as it reads in upper-cased text, with the byte written after the error token;
// ScanError matches these by prefix, Constant by whole text.
struct TErrorLiteral {
  std::u16string_view Text;
  uint8_t Code;
};
constexpr TErrorLiteral kErrorLiterals[] = {{u"#NULL!", 0x00}, {u"#DIV/0!", 0x07}, {u"#VALUE!", 0x0F},
                                            {u"#REF!", 0x17},  {u"#NAME?", 0x1D},  {u"#NUM!", 0x24},
                                            {u"#N/A", 0x2A}};

// Ids 1 to 18 index the table and anything else gives the generic text; Report substitutes the
// first %s with the offending text.
std::u16string_view ErrorText(int32_t id) {
  static constexpr std::u16string_view kTexts[] = {
      u"Invalid constant %s",
      u"Invalid symbol %s",
      u"Closing paranthese missing in function",
      u"Invalid function name %s",
      u"Missing quote characther in string %s",
      u"Strings can have max 255 characthers",
      u"Unknown name %s",
      u"Enclosing characther %s missing",
      u"Invalid filename %s",
      u"To many unary operators",
      u"Missmatching parantheses",
      u"Illegal number",
      u"Illegal character in string %s",
      u"Bad filename %s",
      u"Invalid 3D name %s",
      u"Invalid name %s",
      u"Wrong number of arguments for function %s",
      u"Empty formula",
  };
  return id >= 1 && id <= int32_t(std::size(kTexts)) ? kTexts[id - 1] : u"Error in formula";
}

constexpr uint16_t kColRel = 0x4000;
constexpr uint16_t kRowRel = 0x8000;

// The column sits in the low 14 bits, with 0x4000 set for a relative column and 0x8000 for a
// relative row; column 1 with both parts relative gives 0xC001, with both absolute 0x0001.
uint16_t ColWord(int32_t col, bool colAbs, bool rowAbs) {
  return uint16_t((col & 0x3FFF) | (colAbs ? 0 : kColRel) | (rowAbs ? 0 : kRowRel));
}

// Operand sends these types to reference resolution and every other type to Constant;
// ReferenceStarts uses them to decide whether a list separator or a blank run joins two operands.
bool IsReferenceToken(TT t) {
  return t == TT::ttRef || t == TT::ttArea || t == TT::ttPath || t == TT::ttName || t == TT::ttNameX ||
         t == TT::ttSheetName || t == TT::ttSheetNameX;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tokenizer

void TXLSTokenizer97::Clear() {
  FItems.clear();
  FError = false;
}

// Lets the encoder look past blanks to decide on an operator without moving its own position;
// gives ttNone when only blanks or nothing remain.
TTokenType TXLSTokenizer97::NextToken(size_t index) const {
  for (size_t i = index; i < FItems.size(); ++i)
    if (FItems[i].TokenType != TT::ttSpace) return FItems[i].TokenType;
  return TT::ttNone;
}

// `back` counts from the last token (0: the last one); with fewer tokens the answer is ttNone,
// which matches no case the scanners test.
TTokenType TXLSTokenizer97::Last(size_t back) const {
  return FItems.size() > back ? FItems[FItems.size() - 1 - back].TokenType : TT::ttNone;
}

// FError ends the scan loop; the encoder's event calls Report, which throws unless a formula error
// handler is set.
void TXLSTokenizer97::Fail(int32_t errorId, std::u16string_view text) {
  FError = true;
  if (FTokenErrorEvent) FTokenErrorEvent(errorId, text);
}

void TXLSTokenizer97::Tokenize(std::u16string_view value) {
  Clear();
  // FValue is the working copy that is upper-cased below, so every scanner compares against
  // capitals only; FOrigValue keeps the typed text for the unclosed-string message.
  FOrigValue = value;
  FValue = value;
  // Upper case outside quotes; a quote runs to the next quote of the same kind.
  char16_t quote = 0;
  for (char16_t& c : FValue) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
    } else {
      c = Upper97(c);
    }
  }
  FLen = FValue.size();
  size_t p = 0;
  // Adds the current character as a one-character token of `type` and steps past it.
  const auto one = [&](TT type) {
    Add(std::u16string(1, FValue[p]), type);
    ++p;
  };
  // A scan that fails leaves p where it is; the loop still ends because every failure sets FError.
  while (p < FLen && !FError) {
    const char16_t c = FValue[p];
    switch (c) {
      case u' ':
        one(TT::ttSpace);
        break;
      case u'"':
        ScanString(p);
        break;
      case u'#':
        ScanError(p);
        break;
      case u'%':
        one(TT::ttPercent);
        break;
      case u'&':
        one(TT::ttConcat);
        break;
      case u'*':
        one(TT::ttMul);
        break;
      case u'+':
        one(TT::ttAdd);
        break;
      case u'-':
        one(TT::ttSub);
        break;
      case u'/':
        one(TT::ttDiv);
        break;
      case u'^':
        one(TT::ttPower);
        break;
      case u')':
        one(TT::ttParenR);
        break;
      case u'=':
        one(TT::ttEQ);
        break;
      case u'<':
        if (p + 1 < FLen && (FValue[p + 1] == u'=' || FValue[p + 1] == u'>')) {
          Add(FValue.substr(p, 2), FValue[p + 1] == u'=' ? TT::ttLE : TT::ttNE);
          p += 2;
        } else {
          one(TT::ttLT);
        }
        break;
      case u'>':
        if (p + 1 < FLen && FValue[p + 1] == u'=') {
          Add(u">=", TT::ttGE);
          p += 2;
        } else {
          one(TT::ttGT);
        }
        break;
      case u'(':
        // A name directly before '(' becomes the function token and the parenthesis is dropped, so
        // ttFunc also stands for the opening level; after a blank, as in SUM (, the '(' stays a
        // plain parenthesis.
        if (Last() == TT::ttName) {
          FItems.back().TokenType = TT::ttFunc;
          ++p;
        } else {
          one(TT::ttParenL);
        }
        break;
      // In 'C:\dir\[Book.xls]Sheet'!A1 the path and the [file] are scanned first and the sheet
      // name after them, so the closing apostrophe lands here and is skipped; any other apostrophe
      // starts ScanQuotedName.
      case u'\'':
        // Closes a quoted path: after the sheet name of another book (which may read as a cell).
        if (Last() == TT::ttName || (Last(1) == TT::ttFile && (Last() == TT::ttRef || Last() == TT::ttArea)))
          ++p;
        else
          ScanQuotedName(p);
        break;
      case u'[':
        ScanFile(p);
        break;
      case u'!': {
        const TT last = Last();
        // A sheet named like a cell reads as ttRef or ttArea, so those are retyped too; after a
        // path the '!' is only skipped.
        if (last == TT::ttRef || last == TT::ttArea || last == TT::ttName)
          FItems.back().TokenType = Last(1) == TT::ttFile ? TT::ttSheetNameX : TT::ttSheetName;
        else if (last != TT::ttPath)
          Fail(15, u"");
        ++p;
        break;
      }
      // Braces end the scan with FError set but no numbered error, and Encode then throws its
      // generic message.
      case u'{':
      case u'}':
        FError = true;
        break;
      default:
        // The list and decimal separators are settings, so they are tested here rather than as
        // cases; a decimal separator where a token starts, as in .5 with '.' as decimal, throws.
        if (c == u'$' || c == u'_' || IsLetter(c)) {
          ScanRefOrName(p);
        } else if (IsDigit(c)) {
          ScanNumber(p);
        } else if (c == FSeparators.List) {
          one(TT::ttListSep);
        } else if (c == FSeparators.Decimal) {
          throw XLSRWException("Illegal use of decimal separator");
        } else {
          const size_t start = p;
          ScanName(p);
          if (p == start) throw XLSRWException("Invalid name");
        }
        break;
    }
  }
}

void TXLSTokenizer97::ScanString(size_t& p) {
  // A doubled double quote inside the string is one quote.
  std::u16string text;
  for (size_t i = p + 1; i < FLen; ++i) {
    if (FValue[i] != u'"') {
      text += FValue[i];
    } else if (i + 1 < FLen && FValue[i + 1] == u'"') {
      text += u'"';
      ++i;
    } else {
      // The token holds the text without the enclosing quotes, so "A""B" gives A"B.
      Add(std::move(text), TT::ttString);
      p = i + 1;
      return;
    }
  }
  Fail(5, FOrigValue);
}

// The text is already upper-cased, so #n/a also matches #N/A; an unknown literal reports the run
// of letters, digits, '!', '/' and '?' after '#' as error 2.
void TXLSTokenizer97::ScanError(size_t& p) {
  for (const TErrorLiteral& e : kErrorLiterals) {
    if (FValue.compare(p, e.Text.size(), e.Text) == 0) {
      Add(std::u16string(e.Text), TT::ttError);
      p += e.Text.size();
      return;
    }
  }
  size_t end = p + 1;
  while (end < FLen && (IsLetter(FValue[end]) || IsDigit(FValue[end]) || FValue[end] == u'!' ||
                        FValue[end] == u'/' || FValue[end] == u'?'))
    ++end;
  Fail(2, std::u16string_view(FValue).substr(p, end - p));
}

size_t TXLSTokenizer97::RefLength(size_t s) const {
  static constexpr std::u16string_view kFollow = u" !\"#$%&'()*+-/:<=>[]^{}";
  size_t i = s;
  if (i < FLen && FValue[i] == u'$') ++i;
  if (i + 1 >= FLen || !IsLetter(FValue[i])) return 0;
  const char16_t c1 = Upper97(FValue[i++]);
  if (c1 <= u'I' && IsLetter(FValue[i])) {
    if (c1 == u'I' && Upper97(FValue[i]) >= u'W') return 0;
    ++i;
  }
  if (i < FLen && FValue[i] == u'$') ++i;
  const size_t digits = i;
  int32_t row = 0;
  while (i < FLen && IsDigit(FValue[i])) {
    // Above 65536 the row stops growing, so a long digit run cannot overflow and is still rejected
    // below.
    if (row <= 65536) row = row * 10 + (FValue[i] - u'0');
    ++i;
  }
  if (i == digits) return 0;
  if (i < FLen && kFollow.find(FValue[i]) == std::u16string_view::npos && FValue[i] != FSeparators.List)
    return 0;
  if (row < 1 || row > 65536) return 0;
  return i - s;
}

void TXLSTokenizer97::ScanRefOrName(size_t& p) {
  const size_t len = RefLength(p);
  // RefLength never returns 1, so this means no reference; a '$' that starts none, as in $AB, is
  // error 16.
  if (len < 2) {
    if (FValue[p] == u'$')
      Fail(16, u"");
    else
      ScanName(p);
    return;
  }
  const TT last = Last();
  size_t end = p + len;
  TT type = TT::ttRef;
  // A1:B2 becomes one area token; when no reference follows the colon only A1 is taken.
  if (end < FLen && FValue[end] == u':') {
    if (const size_t len2 = RefLength(end + 1); len2 >= 2) {
      end += 1 + len2;
      type = TT::ttArea;
    }
  }
  if (last == TT::ttSheetName)
    type = type == TT::ttRef ? TT::ttRef3d : TT::ttArea3d;
  else if (last == TT::ttSheetNameX)
    type = type == TT::ttRef ? TT::ttRefX : TT::ttAreaX;
  Add(FValue.substr(p, end - p), type);
  p = end;
}

// Characters above 0xFF never end a name.
bool TXLSTokenizer97::NameStop(char16_t c) const {
  static constexpr std::u16string_view kStops = u" !\"#%&'()*+-./<=>?[\\]^{}";
  return c <= 0xFF && (kStops.find(c) != std::u16string_view::npos || c == FSeparators.List);
}

// A name read right after a path belongs to that book. When the first character is a stop nothing
// is added and p stays, which Tokenize's default branch rejects as an invalid name.
void TXLSTokenizer97::ScanName(size_t& p) {
  const size_t start = p;
  while (p < FLen && !NameStop(FValue[p])) ++p;
  if (p > start) Add(FValue.substr(start, p - start), Last() == TT::ttPath ? TT::ttNameX : TT::ttName);
}

void TXLSTokenizer97::ScanQuotedName(size_t& p) {
  // The text up to the closing apostrophe; a doubled apostrophe inside is one apostrophe.
  const size_t q = p;
  std::u16string text;
  size_t close = FLen;
  for (size_t i = q + 1; i < FLen; ++i) {
    if (FValue[i] != u'\'') {
      text += FValue[i];
    } else if (i + 1 < FLen && FValue[i + 1] == u'\'') {
      text += u'\'';
      ++i;
    } else {
      close = i;
      break;
    }
  }
  // Closed text of at least seven characters with a colon and backslash after its first character
  // is a book path; when a '[' follows inside the quotes, the path stops there and p moves to that
  // bracket so ScanFile reads the file name next.
  if (close < FLen && text.size() >= 7 && text[1] == u':' && text[2] == u'\\') {
    // A drive path; a bracketed file name may follow inside the quotes.
    const size_t bracket = text.find(u'[', 1);
    if (bracket != std::u16string::npos) {
      Add(text.substr(0, bracket), TT::ttPath);
      p = FValue.find(u'[', q + 1);
    } else {
      Add(std::move(text), TT::ttPath);
      p = close + 1;
    }
    return;
  }
  // Otherwise the text is a quoted sheet name; any of these characters is error 13, reported from
  // the opening apostrophe through the bad character.
  static constexpr std::u16string_view kBad = u"*/?[\\]";
  for (size_t i = q + 1; i < close; ++i) {
    if (kBad.find(FValue[i]) != std::u16string_view::npos) {
      Fail(13, std::u16string_view(FValue).substr(q, i - q + 1));
      return;
    }
  }
  Add(std::move(text), TT::ttName);
  // An unclosed quote runs to the end of the text and still gives a name.
  p = close < FLen ? close + 1 : FLen;
}

// A missing ']' reports the whole text and an empty [] reports itself, both as error 14.
void TXLSTokenizer97::ScanFile(size_t& p) {
  const size_t close = FValue.find(u']', p + 1);
  if (close == std::u16string::npos) {
    Fail(14, FValue);
  } else if (close == p + 1) {
    Fail(14, u"[]");
  } else {
    Add(FValue.substr(p + 1, close - p - 1), TT::ttFile);
    p = close + 1;
  }
}

// Digits, at most one decimal separator (only when it differs from the list separator) and an
// optional exponent that ends the number; 'E' matches lower case too because the text is
// upper-cased. So 1.5E+3 is one token, while 1.2.3, 1E and 12A are error 12.
void TXLSTokenizer97::ScanNumber(size_t& p) {
  static constexpr std::u16string_view kStops = u" %&)*+-/<=>^";
  const size_t start = p;
  bool decimal = false;
  while (p < FLen) {
    const char16_t c = FValue[p];
    if (IsDigit(c)) {
      ++p;
    } else if (c == FSeparators.Decimal && c != FSeparators.List) {
      if (decimal) {
        Fail(12, u"");
        return;
      }
      decimal = true;
      ++p;
    } else if (c == u'E') {
      // An exponent: E, an optional sign and digits.
      size_t q = p + 1;
      if (q < FLen && (FValue[q] == u'+' || FValue[q] == u'-')) ++q;
      if (q >= FLen || !IsDigit(FValue[q])) {
        Fail(12, u"");
        return;
      }
      while (q < FLen && IsDigit(FValue[q])) ++q;
      p = q;
      break;
    } else {
      break;
    }
  }
  if (p < FLen && kStops.find(FValue[p]) == std::u16string_view::npos && FValue[p] != FSeparators.List) {
    Fail(12, u"");
    return;
  }
  Add(FValue.substr(start, p - start), TT::ttNumber);
}

// ---------------------------------------------------------------------------------------------
// Encoder

struct TEncodeFormula::TNesting {
  // Bounds the recursion of parentheses and function calls: construction throws once FDepth passes
  // kMaxNesting, and the destructor restores the count also when an exception leaves the level.
  explicit TNesting(TEncodeFormula& e) : FEncoder(e) {
    if (++FEncoder.FDepth > kMaxNesting) throw XLSRWException("Error in formula");
  }
  ~TNesting() { --FEncoder.FDepth; }
  TEncodeFormula& FEncoder;
};

TEncodeFormula::TEncodeFormula() {
  // Tokenizer errors thus take the same message form and the same handler-or-throw choice as the
  // encoder's own.
  FTokenizer.FTokenErrorEvent = [this](int32_t id, std::u16string_view text) { Report(id, text); };
  SetBooleanTexts(xls::StrTRUE(), xls::StrFALSE());
}

// Stored upper-cased because the tokenizer upper-cases unquoted text, so Operand's plain
// comparison matches true, True and TRUE alike.
void TEncodeFormula::SetBooleanTexts(std::u16string_view strTrue, std::u16string_view strFalse) {
  FStrTRUE.clear();
  FStrFALSE.clear();
  for (char16_t c : strTrue) FStrTRUE += Upper97(c);
  for (char16_t c : strFalse) FStrFALSE += Upper97(c);
}

// With OnFormulaError set, the handler gets the id and message and encoding carries on past the
// error; otherwise the message is thrown.
void TEncodeFormula::Report(int32_t errorId, std::u16string_view text) {
  std::u16string message = u"Error in formula " + FFormulaText + u"\r";
  std::u16string_view pattern = ErrorText(errorId);
  if (const size_t at = pattern.find(u"%s"); at != std::u16string_view::npos) {
    message.append(pattern.substr(0, at));
    message.append(text);
    message.append(pattern.substr(at + 2));
  } else {
    message.append(pattern);
  }
  if (OnFormulaError) {
    OnFormulaError(errorId, message);
    return;
  }
  throw XLSRWException(message);
}

// The caller's buffer is never grown, so output that does not fit throws instead of writing past
// its end.
void TEncodeFormula::Put(const void* bytes, size_t n) {
  if (n > FBuffer.size() - FCurrBufSize) throw XLSRWException("Formula buffer overflow.");
  std::memcpy(FBuffer.data() + FCurrBufSize, bytes, n);
  FCurrBufSize += n;
}

// Low byte first: 0x1234 is written 34 12.
void TEncodeFormula::PutU16(uint16_t v) {
  const uint8_t b[2] = {uint8_t(v & 0xFF), uint8_t(v >> 8)};
  Put(b, 2);
}

void TEncodeFormula::PutId(uint8_t id) {
  WriteBlankRecord();
  FLastPtgPos = int64_t(FCurrBufSize);
  PutU8(id);
}

// Emits nothing when the record is 0; otherwise four bytes: 0x19, 0x40, 2 when the blanks stood
// before '(' or 4 before ')' or else 0, and the count. Failure paths that write no token call this
// directly, so the stack stays in step with the tokens still to come.
void TEncodeFormula::WriteBlankRecord() {
  if (FWSStack.empty()) return;
  const uint32_t record = FWSStack.back();
  FWSStack.pop_back();
  if (record == 0) return;
  const TT before = TT(record >> 16);
  const uint8_t attr[4] = {0x19, 0x40,
                           uint8_t(before == TT::ttParenL   ? 2
                                   : before == TT::ttParenR ? 4
                                                            : 0),
                           uint8_t(record & 0xFF)};
  Put(attr, 4);
}

// Pushes the following token's type in the high 16 bits and the blank count, capped at 255, in the
// low byte; 0 for no blanks or blanks that end the text. For 1 + 2 the operand 1 gets 0 and writes
// 1E 01 00; + and 2 each get a one-blank record, giving 19 40 00 01 1E 02 00, then 19 40 00 01 03.
void TEncodeFormula::PushBlanks() {
  uint32_t count = 0;
  while (FPos < FTokenizer.Count() && TypeAt(FPos) == TT::ttSpace) {
    ++FPos;
    if (count < 255) ++count;
  }
  FWSStack.push_back(count == 0 || FPos >= FTokenizer.Count() ? 0 : (uint32_t(TypeAt(FPos)) << 16) | count);
}

// Used where the grammar has no token to attach the blanks to.
void TEncodeFormula::SkipBlanks() {
  while (FPos < FTokenizer.Count() && TypeAt(FPos) == TT::ttSpace) ++FPos;
}

// Past the end these give ttNone and an empty string, so lookahead needs no bounds check.
TTokenType TEncodeFormula::TypeAt(size_t i) const {
  return i < FTokenizer.Count() ? FTokenizer.GetItems(i).TokenType : TT::ttNone;
}

const std::u16string& TEncodeFormula::TextAt(size_t i) const {
  static const std::u16string kEmpty;
  return i < FTokenizer.Count() ? FTokenizer.GetItems(i).Token : kEmpty;
}

// Text of only blanks and control characters is error 18 and writes 0 bytes, and any tokenizer
// error throws. Tokens left over after the top-level union, as the ')' in A1), are error 2.
// Returns the byte count; returnClass 0 means 0x40, the value added to reference and name token
// ids.
int32_t TEncodeFormula::Encode(std::u16string_view formula, uint8_t returnClass, TFormulaVersion version,
                               std::span<uint8_t> buf) {
  FLastSheetIndex = -1;
  FFormulaVersion = version;
  FTokenizer.FFormulaVersion = version;
  FWSStack.clear();
  FDepth = 0;
  FFormulaText = formula;
  if (std::all_of(formula.begin(), formula.end(), [](char16_t c) { return c <= u' '; })) {
    Report(18, u"");
    return 0;
  }
  FTokenizer.Tokenize(formula);
  if (FTokenizer.Error()) {
    FTokenizer.Clear();
    throw XLSRWException("Error in formula");
  }
  FBuffer = buf;
  FCurrBufSize = 0;
  FLastPtgPos = -1;
  FPos = 0;
  FFuncArgClass = returnClass ? returnClass : 0x40;
  Union(true);
  SkipBlanks();
  if (FPos < FTokenizer.Count()) Report(2, TextAt(FPos));
  FTokenizer.Clear();
  return int32_t(FCurrBufSize);
}

// Comparisons joined by list separators into unions, with 0x10 written after both operands.
void TEncodeFormula::Union(bool topLevel) {
  Comparison();
  while (FTokenizer.NextToken(FPos) == TT::ttListSep) {
    // Only references join into a union; an argument list never reaches here.
    size_t after = FPos;
    while (TypeAt(after) != TT::ttListSep) ++after;
    const size_t sep = after++;
    while (TypeAt(after) == TT::ttSpace) ++after;
    // A separator followed by no reference ends the expression at top level, where Encode reports
    // it; inside parentheses it is error 2 and parsing resumes after it.
    if (!ReferenceStarts(after)) {
      FPos = sep;
      if (topLevel) return;  // reported as text after the expression
      Report(2, TextAt(sep));
      FPos = sep + 1;
      continue;
    }
    PushBlanks();
    ++FPos;
    Comparison();
    PutId(0x10);
  }
}

// Parses below the union level, so a list separator ends the argument instead of forming a union.
void TEncodeFormula::ExprWithClass(uint8_t cls) {
  FFuncArgClass = cls ? cls : 0x40;
  Comparison();
}

// Left-associative: each operator is written after its right operand, so 1-2-3 gives 1 2 - 3 -.
// The operator's blank record is pushed before its right operand's and popped after it, keeping
// stack order.
void TEncodeFormula::Binary(void (TEncodeFormula::*next)(),
                            std::span<const std::pair<TTokenType, uint8_t>> ops) {
  (this->*next)();
  for (;;) {
    const TT t = FTokenizer.NextToken(FPos);
    const auto op = std::find_if(ops.begin(), ops.end(), [t](const auto& o) { return o.first == t; });
    if (op == ops.end()) return;
    PushBlanks();
    ++FPos;
    (this->*next)();
    PutId(op->second);
  }
}

// From loosest to tightest binding: comparison, &, + and -, * and /, ^, postfix %, prefix signs;
// so -2^2 parses as (-2)^2 and 2^3% as 2^(3%).
void TEncodeFormula::Comparison() {
  static constexpr std::pair<TT, uint8_t> kOps[] = {{TT::ttGT, 0x0D}, {TT::ttGE, 0x0C}, {TT::ttLT, 0x09},
                                                    {TT::ttLE, 0x0A}, {TT::ttEQ, 0x0B}, {TT::ttNE, 0x0E}};
  Binary(&TEncodeFormula::Concatenation, kOps);
}

void TEncodeFormula::Concatenation() {
  static constexpr std::pair<TT, uint8_t> kOps[] = {{TT::ttConcat, 0x08}};
  Binary(&TEncodeFormula::Additive, kOps);
}

void TEncodeFormula::Additive() {
  static constexpr std::pair<TT, uint8_t> kOps[] = {{TT::ttAdd, 0x03}, {TT::ttSub, 0x04}};
  Binary(&TEncodeFormula::Multiplicative, kOps);
}

void TEncodeFormula::Multiplicative() {
  static constexpr std::pair<TT, uint8_t> kOps[] = {{TT::ttMul, 0x05}, {TT::ttDiv, 0x06}};
  Binary(&TEncodeFormula::Power, kOps);
}

void TEncodeFormula::Power() {
  static constexpr std::pair<TT, uint8_t> kOps[] = {{TT::ttPower, 0x07}};
  Binary(&TEncodeFormula::Percent, kOps);
}

void TEncodeFormula::Percent() {
  Unary();
  while (FTokenizer.NextToken(FPos) == TT::ttPercent) {
    PushBlanks();
    ++FPos;
    PutId(0x14);
  }
}

// The signs are written after the operand in reverse, innermost first: -+A1 gives A1, plus, minus.
// Reversing also pops the signs' blank records opposite to their push order, as the stack needs.
void TEncodeFormula::Unary() {
  std::vector<uint8_t> signs;
  for (TT t = FTokenizer.NextToken(FPos); t == TT::ttAdd || t == TT::ttSub; t = FTokenizer.NextToken(FPos)) {
    PushBlanks();
    signs.push_back(t == TT::ttAdd ? 0x12 : 0x13);
    ++FPos;
  }
  Intersection();
  for (auto it = signs.rbegin(); it != signs.rend(); ++it) PutId(*it);
}

bool TEncodeFormula::ReferenceStarts(size_t i) const {
  const TT t = TypeAt(i);
  return IsReferenceToken(t) || t == TT::ttParenL;
}

void TEncodeFormula::Intersection() {
  Primary();
  // Blanks between two references are the intersection operator.
  while (FLastOperandRef && TypeAt(FPos) == TT::ttSpace) {
    size_t after = FPos;
    while (TypeAt(after) == TT::ttSpace) ++after;
    // A '(' after the blanks makes no intersection, and blanks before anything else are left to
    // the operator levels.
    if (!ReferenceStarts(after) || TypeAt(after) == TT::ttParenL) return;
    FPos = after;
    // The intersection token gets no blank record because the blanks are the operator itself.
    FWSStack.push_back(0);
    Primary();
    if (!FLastOperandRef) return;
    PutId(0x0F);
  }
}

// The contents are a full union, so (A1,B1) is allowed, and the level counts against the nesting
// limit.
void TEncodeFormula::Primary() {
  if (FTokenizer.NextToken(FPos) == TT::ttParenL) {
    const TNesting nesting(*this);
    PushBlanks();
    ++FPos;
    Union(false);
    if (FTokenizer.NextToken(FPos) != TT::ttParenR) {
      Report(11, u"");
      return;
    }
    PushBlanks();
    ++FPos;
    // Both records go in front of 0x15: this takes the ')' record off the top, then PutId takes
    // the '(' one.
    WriteBlankRecord();
    PutId(0x15);
    return;
  }
  OperandAfterBlanks();
}

// When the text ends where an operand belongs, as in 1+, the record is dropped and error 2 is
// reported with empty text.
void TEncodeFormula::OperandAfterBlanks() {
  PushBlanks();
  if (FPos >= FTokenizer.Count()) {
    // The text ends where an operand belongs.
    FWSStack.pop_back();
    Report(2, u"");
    return;
  }
  Operand();
}

void TEncodeFormula::Operand() {
  const TT t = TypeAt(FPos);
  // Tells Intersection whether this operand can take part in an intersection.
  FLastOperandRef = false;
  if (t == TT::ttFunc) {
    FunctionCall();
    return;
  }
  if (!IsReferenceToken(t)) {
    Constant();
    ++FPos;
    return;
  }
  // SheetOperand sets `consumed` even when it fails, so an unresolved prefix is skipped as a whole
  // after error 7.
  size_t consumed = 1;
  if (SheetOperand(consumed)) {
    FPos += consumed;
    FLastOperandRef = true;
    return;
  }
  if (t == TT::ttSheetName || t == TT::ttSheetNameX || t == TT::ttPath) {
    // A sheet or book that is not known: the sheet text is the unknown name.
    WriteBlankRecord();
    Report(7, TextAt(FPos));
    FPos += consumed;
    return;
  }
  const std::u16string& text = TextAt(FPos);
  // A name, or a reference WriteRef rejects, falls through to the boolean texts and then to a
  // defined name.
  if (PlainReference()) {
    FLastOperandRef = true;
  } else if (text == FStrTRUE || text == FStrFALSE) {
    PutId(0x1D);
    PutU8(text == FStrTRUE ? 1 : 0);
  } else {
    DefinedName(text);
    FLastOperandRef = true;
  }
  ++FPos;
}

void TEncodeFormula::Constant() {
  const TXLSToken97& token = FTokenizer.GetItems(FPos);
  // Strings up to 255 characters: 0x17, the length, a flag byte and, if nonempty, the characters
  // as 16-bit little-endian units; "" is written 17 00 00 and "A" 17 01 01 41 00.
  if (token.TokenType == TT::ttString) {
    if (token.Token.size() >= 256) {
      WriteBlankRecord();
      Report(6, u"");
      return;
    }
    PutId(0x17);
    PutU8(uint8_t(token.Token.size()));
    if (token.Token.empty()) {
      PutU8(0);
      return;
    }
    PutU8(1);
    for (char16_t c : token.Token) PutU16(c);
    return;
  }
  if (token.TokenType == TT::ttError) {
    for (const TErrorLiteral& e : kErrorLiterals)
      if (e.Text == token.Token) {
        PutId(0x1C);
        PutU8(e.Code);
        return;
      }
  }
  // The decimal separator maps to '.'; whole values 0 to 65535 take 0x1E and a 16-bit value,
  // others 0x1F and the double's eight bytes low first. So 12 gives 1E 0C 00, while 1,5 with ','
  // as decimal and 70000 take 0x1F.
  if (token.TokenType == TT::ttNumber) {
    std::string ascii;
    for (char16_t c : token.Token) ascii += c == FTokenizer.FSeparators.Decimal ? '.' : char(c);
    double value = 0;
    const auto [end, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (ec == std::errc() && end == ascii.data() + ascii.size() && std::isfinite(value)) {
      if (value >= 0 && value <= 65535 && value == std::floor(value)) {
        PutId(0x1E);
        PutU16(uint16_t(value));
      } else {
        PutId(0x1F);
        const uint64_t bits = std::bit_cast<uint64_t>(value);
        uint8_t b[8];
        for (int i = 0; i < 8; ++i) b[i] = uint8_t(bits >> (8 * i));
        Put(b, 8);
      }
      return;
    }
  }
  // Whatever else reaches here, such as 1E999 or an operator where an operand belongs, is error 1
  // with its text.
  WriteBlankRecord();
  Report(1, token.Token);
}

// Writes FFuncArgClass + base (base 0x04 with class 0x40 gives 0x44), the external index when one
// is given, the first row, the last row for an area, then the column words. Writes nothing and
// returns false when the text does not parse, a column exceeds 255 or a row 65535.
bool TEncodeFormula::WriteRef(uint8_t base, std::u16string_view text, bool area, int32_t extIndex) {
  int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
  bool ca1 = false, ra1 = false, ca2 = false, ra2 = false;
  const bool ok = area ? AreaStrToColRowAbs(text, c1, r1, c2, r2, ca1, ra1, ca2, ra2)
                       : RefStrToColRowAbs(text, c1, r1, ca1, ra1);
  if (!ok || c1 > 255 || r1 > 65535 || (area && (c2 > 255 || r2 > 65535))) return false;
  PutId(uint8_t(FFuncArgClass + base));
  if (extIndex >= 0) PutU16(uint16_t(extIndex));
  PutU16(uint16_t(r1));
  if (area) PutU16(uint16_t(r2));
  PutU16(ColWord(c1, ca1, ra1));
  if (area) PutU16(ColWord(c2, ca2, ra2));
  return true;
}

bool TEncodeFormula::PlainReference() {
  const TT t = TypeAt(FPos);
  if (t != TT::ttRef && t != TT::ttArea) return false;
  return WriteRef(t == TT::ttRef ? 0x04 : 0x05, TextAt(FPos), t == TT::ttArea, -1);
}

// Takes three shapes: Sheet!ref, 'path'!name and 'path[file]sheet'!ref-or-name. OnExternName fills
// both indices, which stay -1 without a handler; any other shape, an unresolved name or indices
// that do not fit return false with nothing written.
bool TEncodeFormula::SheetOperand(size_t& consumed) {
  const TT t0 = TypeAt(FPos), t1 = TypeAt(FPos + 1);
  int32_t extIndex = -1, nameIndex = -1;
  size_t last = 0;
  // A sheet prefix spans itself and the next token; the path, file, sheet shape needs a fourth
  // token after the sheet.
  if (t0 == TT::ttSheetName || t0 == TT::ttSheetNameX) consumed = FPos + 1 < FTokenizer.Count() ? 2 : 1;
  if (t0 == TT::ttPath && t1 == TT::ttNameX) consumed = 2;
  if (t0 == TT::ttPath && t1 == TT::ttFile && TypeAt(FPos + 2) == TT::ttSheetNameX &&
      FPos + 3 < FTokenizer.Count())
    consumed = 4;
  if (t0 == TT::ttSheetName && (t1 == TT::ttRef3d || t1 == TT::ttArea3d)) {
    last = FPos + 1;
    if (OnExternName) OnExternName(u"", u"", TextAt(FPos), TextAt(last), true, extIndex, nameIndex);
  } else if (t0 == TT::ttPath && t1 == TT::ttNameX) {
    last = FPos + 1;
    if (OnExternName) OnExternName(TextAt(FPos), u"", u"", TextAt(last), false, extIndex, nameIndex);
  } else if (consumed == 4) {
    last = FPos + 3;
    if (OnExternName)
      OnExternName(TextAt(FPos), TextAt(FPos + 1), TextAt(FPos + 2), TextAt(last), true, extIndex, nameIndex);
  } else {
    return false;
  }
  if (nameIndex < 0 || extIndex < 0 || extIndex > 0xFFFF) return false;
  const TT lt = TypeAt(last);
  if (lt == TT::ttRef3d || lt == TT::ttRefX || lt == TT::ttArea3d || lt == TT::ttAreaX) {
    const bool area = lt == TT::ttArea3d || lt == TT::ttAreaX;
    if (!WriteRef(area ? 0x1B : 0x1A, TextAt(last), area, extIndex)) return false;
    FLastSheetIndex = nameIndex;
    return true;
  }
  // The limit keeps nameIndex + 1 within 16 bits.
  if (lt != TT::ttNameX || nameIndex >= 0xFFFF) return false;
  PutId(uint8_t(FFuncArgClass + 0x19));
  PutU16(uint16_t(extIndex));
  PutU16(uint16_t(nameIndex + 1));
  PutU16(0);
  return true;
}

// Without a handler, or with an index that would not fit after adding 1, the name is error 7.
// Index 0 with class 0x40 writes 43 01 00 00 00.
void TEncodeFormula::DefinedName(std::u16string_view text) {
  int32_t id = -1;
  if (_OnUnknownName) _OnUnknownName(text, id);
  if (id < 0 || id >= 0xFFFF) {
    WriteBlankRecord();
    Report(7, text);
    return;
  }
  PutId(uint8_t(FFuncArgClass + 0x03));
  PutU16(uint16_t(id + 1));
  PutU16(0);
}

// Arguments come first, then 0x41 and the function number when the table fixes the count, else
// 0x42, the count and the number. An unknown name is error 4; if the handler lets encoding go on,
// the arguments are still written.
void TEncodeFormula::FunctionCall() {
  const std::u16string name = TextAt(FPos);
  const int32_t number = FindExcelFunction(name);
  const TExcelFunction* row = ExcelFunction(number);
  if (!row || row->Min < 0) Report(4, name);
  ++FPos;
  const TNesting nesting(*this);
  int32_t count = 0;
  uint8_t cls = 0;
  const size_t n = FTokenizer.Count();
  for (;;) {
    // Classes are read for the first six positions; a zero entry, or any later argument, keeps the
    // class before it.
    if (row && count <= 5 && row->ArgClass[count] != 0) cls = row->ArgClass[count];
    // The next argument separator of this list.
    size_t sep = n;
    int32_t depth = 0;
    for (size_t j = FPos; j < n; ++j) {
      const TT t = TypeAt(j);
      // ttFunc opens a level because its '(' was folded into it, so in SUM(MAX(A1,B1),C1) only the
      // comma before C1 separates SUM's arguments.
      if (t == TT::ttParenL || t == TT::ttFunc) {
        ++depth;
      } else if (t == TT::ttParenR) {
        if (depth == 0) break;
        --depth;
      } else if (t == TT::ttListSep && depth == 0) {
        sep = j;
        break;
      }
    }
    // A separator right at FPos, as the second comma in IF(A1,,2), is an empty argument, written
    // as 0x16 and counted; that call ends with count 3.
    if (sep == FPos) {
      // A missing argument takes no blank record: records stay with the tokens they precede.
      FLastPtgPos = int64_t(FCurrBufSize);
      PutU8(0x16);
      FPos = sep + 1;
      ++count;
      continue;
    }
    // An argument must end exactly at its separator; leftover text before it is error 2.
    if (sep < n) {
      ExprWithClass(cls);
      SkipBlanks();
      if (FPos != sep) Report(2, TextAt(FPos));
      FPos = sep + 1;
      ++count;
      continue;
    }
    // No separator is left: the list closes now, so F() has count 0, or one last argument runs to
    // this call's ')'.
    if (FTokenizer.NextToken(FPos) == TT::ttParenR) {
      SkipBlanks();
      ++FPos;
      break;
    }
    // The text ended inside the list.
    if (FPos >= n) {
      Report(3, u"");
      break;
    }
    ExprWithClass(cls);
    ++count;
    SkipBlanks();
    if (FPos < n) {
      if (TypeAt(FPos) == TT::ttParenR)
        ++FPos;
      else
        Report(2, TextAt(FPos));
    }
    break;
  }
  if (row) {
    if (row->Min == row->Max) {
      // Error 17; when the handler lets encoding go on, the function token is still written.
      if (count != row->Min) Report(17, name);
      PutId(0x41);
      PutU16(uint16_t(number));
    } else {
      if (count > 0x7F) Report(17, name);
      PutId(0x42);
      PutU8(uint8_t(count));
      PutU16(uint16_t(number));
    }
  } else {
    // No function token is written, so its pending blank record is dropped here.
    WriteBlankRecord();
  }
  // Whatever follows the call is written with class 0x40, not the last argument's class.
  FFuncArgClass = 0x40;
}

}  // namespace xls

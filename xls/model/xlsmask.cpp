/*
 * Parses a number format code into up to four sections of tokens and renders numbers through them
 * as text. SetMask replaces each "general" with "@" and splits the code at unquoted semicolons.
 * ParseSection then turns each section into a TMaskDataList of tokens, with flags, decimal and
 * comma counts and a colour; Finish closes the section by marking its first digit place.
 * FormatNumber picks the section for the value's sign (negative, zero or other) and records that
 * section's colour. FormatSection then hands the value to the text, date-time, scientific or
 * plain-number renderer according to the section's flags, rounding on the value's
 * 15-significant-digit decimal form and taking separators and month and day names from FSettings.
 */
#include "xls/model/xlsmask.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/textcodec.h"
#include "xls/model/xlserrors.h"

namespace xls {

using E = TMaskEntity;

TMaskData* TMaskDataList::Add() { return FItems.emplace_back(std::make_unique<TMaskData>()).get(); }

// An index past the end appends, so Insert never fails; the entries from the clamped index onward
// shift one place.
TMaskData* TMaskDataList::Insert(size_t index) {
  index = std::min(index, FItems.size());
  return FItems.insert(FItems.begin() + std::ptrdiff_t(index), std::make_unique<TMaskData>())->get();
}

namespace {

// SetMask refuses longer codes with an exception rather than cutting them.
constexpr size_t kMaxMaskLen = 255;

// Only ASCII letters fold and every other character comes back unchanged, so date-letter tests
// ignore case for ASCII alone.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; }

bool IsDateLetter(char16_t c) {
  switch (Lower(c)) {
    case u'd':
    case u'h':
    case u'm':
    case u's':
    case u'y':
      return true;
    default:
      return false;
  }
}

bool IsDigitPlace(E e) { return e == E::mePlace || e == E::meSpace || e == E::meZero; }
bool IsHour(E e) {
  return e == E::meHourDig1 || e == E::meHourDig2 || e == E::meHourDig1AmPm || e == E::meHourDig2AmPm ||
         e == E::meHourElapsed;
}
bool IsElapsed(E e) { return e == E::meHourElapsed || e == E::meMinuteElapsed || e == E::meSecondElapsed; }

// Colour names in Windows colour order (blue in the high byte), the spreadsheet palette's values.
struct NamedColor {
  std::u16string_view name;
  uint32_t color;
};
// These names are matched against the upper-cased group text, so [red] and [Red] both find RED.
constexpr NamedColor kColors[] = {
    {u"BLACK", 0x000000}, {u"CYAN", 0xFFFF00},  {u"MAGENTA", 0xFF00FF}, {u"WHITE", 0xFFFFFF},
    {u"BLUE", 0xFF0000},  {u"GREEN", 0x00FF00}, {u"RED", 0x0000FF},     {u"YELLOW", 0x00FFFF},
};

// |a| (finite) as its 15-significant-digit decimal form: digits without trailing zeros ("0" for
// zero) and the decimal exponent of the first digit.
void Digits15(double a, std::string& digits, int& exp) {
  a = std::fabs(a);
  if (a == 0 || !std::isfinite(a)) {  // callers pass finite values; never parse "inf"
    digits = "0";
    exp = 0;
    return;
  }
  char buf[48];
  // Scientific form with 14 decimals gives exactly 15 significant digits as d.dddddddddddddde±xx.
  // For 1234.5 that is 1.23450000000000e+03, so digits become 12345 and exp 3 once the trailing
  // zeros are dropped.
  const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
  digits.assign(1, buf[0]);
  digits.append(buf + 2, 14);
  const char* e = std::find(buf, res.ptr, 'e');
  // The exponent is read after the 'e' and any '+'; from_chars takes a leading '-' itself.
  std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exp);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
}

// Adds one unit in the last place of a digit string; true when it grew by a leading "1".
bool AddOne(std::string& n) {
  // Carries from right to left: 129 becomes 130, while 999 becomes 000 and then 1000, returning
  // true.
  size_t i = n.size();
  while (i > 0 && n[i - 1] == '9') n[--i] = '0';
  if (i == 0) {
    n.insert(n.begin(), '1');
    return true;
  }
  ++n[i - 1];
  return false;
}

// |a| with `decimals` decimals, rounded half away from zero on its 15-digit form: the integer
// digits (at least "0") and exactly `decimals` fraction digits.
void FixedDigits(double a, int decimals, std::string& intPart, std::string& fracPart) {
  std::string d;
  int exp = 0;
  Digits15(a, d, exp);
  // Example: 0.0456 with 2 decimals has digits 456 and exp -2, so keep is 1. n is 4, the next
  // digit 5 rounds it up to 5, and the padding below makes 005, which splits into 0 and 05.
  const long keep = long(exp) + 1 + decimals;  // digits at 10^-decimals or above
  std::string n;
  if (keep <= 0) {
    // Here every digit lies below the last kept place. Only when the first digit is exactly one
    // place below (keep 0) can it round up to one unit, as 0.006 with 2 decimals gives 0.01.
    n = keep == 0 && d[0] >= '5' ? "1" : "0";
  } else {
    const size_t k = size_t(keep);
    n = d.substr(0, std::min(k, d.size()));
    if (k < d.size()) {
      if (d[k] >= '5') AddOne(n);
    } else {
      // The 15-digit form ran out before the last kept place, so zeros fill the rest: 1200 with 1
      // decimal pads 12 to 12000, which splits into 1200 and 0.
      n.append(k - d.size(), '0');
    }
  }
  // Ensures at least one integer digit remains once the last `decimals` digits are split off as
  // the fraction.
  if (n.size() < size_t(decimals) + 1) n.insert(0, size_t(decimals) + 1 - n.size(), '0');
  intPart = n.substr(0, n.size() - size_t(decimals));
  fracPart = n.substr(n.size() - size_t(decimals));
  const size_t first = intPart.find_first_not_of('0');
  // Leading zeros are dropped, but an all-zero integer part keeps a single 0.
  intPart.erase(0, first == std::string::npos ? intPart.size() - 1 : first);
}

bool HasNonZeroDigit(std::string_view s) { return s.find_first_of("123456789") != std::string_view::npos; }

void PutAscii(std::u16string& out, std::string_view s) {
  for (char c : s) out += char16_t(c);
}

// Pads with zeros on the left up to minDigits but never cuts, so a longer number keeps all its
// digits.
void PutNumber(std::u16string& out, int64_t v, int minDigits) {
  char buf[24];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  const int len = int(res.ptr - buf);
  for (int i = len; i < minDigits; ++i) out += u'0';
  PutAscii(out, std::string_view(buf, size_t(len)));
}

// A section that was empty in the code was never parsed, has no list, and counts as absent.
bool HasTokens(const TMaskSection& s) { return s.List && s.List->Count() > 0; }

}  // namespace

void TExcelMask::SetMask(std::u16string_view code) {
  if (code.size() > kMaxMaskLen) throw XLSRWException("Format string more than 255 characthers");
  std::u16string s;
  s.reserve(code.size());
  for (size_t i = 0; i < code.size();) {
    // Each "general", in any ASCII case and even inside quotes, becomes "@", the text placeholder,
    // so a General code renders through FormatGeneral.
    if (i + 7 <= code.size() && kws::AsciiSameText(code.substr(i, 7), u"general")) {
      s += u'@';
      i += 7;
    } else {
      s += code[i++];
    }
  }
  FMask = s;
  // Resetting every section first means a code with fewer sections keeps nothing from the previous
  // code.
  for (TMaskSection& sec : FFormats) sec = TMaskSection{};
  // Sections: split at ";" outside double quotes, at most four.
  size_t start = 0, index = 0;
  bool quoted = false;
  // The loop runs one step past the end so that the last section closes there; text after a fourth
  // semicolon is ignored.
  for (size_t i = 0; i <= s.size() && index < 4; ++i) {
    if (i < s.size() && s[i] == u'"') quoted = !quoted;
    if (i == s.size() || (s[i] == u';' && !quoted)) {
      const std::u16string_view text = std::u16string_view(s).substr(start, i - start);
      // An empty section keeps no list, so FormatNumber falls back from it. The index still
      // advances, keeping positions, so in 0;;0 the third section is the zero section.
      if (!text.empty()) ParseSection(text, FFormats[index], index == 2);
      ++index;
      start = i + 1;
    }
  }
}

namespace {

TMaskData* AddToken(TMaskDataList& list, E e) {
  TMaskData* t = list.Add();
  t->FEntity = e;
  return t;
}

// A bracketed group, upper-cased: a currency ("$€-407": its symbol), an elapsed hour, minute or
// second (prevDate: its token), or a colour name; anything else is left out.
void AddGroup(const std::u16string& g, TMaskSection& sec, long& prevDate) {
  // The group text arrives already upper-cased.
  TMaskDataList& list = *sec.List;
  if (!g.empty() && g[0] == u'$') {
    const size_t dash = g.find(u'-');
    // The symbol is the text between $ and the first dash, so $€-407 gives €; without a dash the
    // whole group, $ included, is kept.
    AddToken(list, E::meString)->FS = dash == std::u16string::npos ? g : g.substr(1, dash - 1);
  } else if (g == u"H" || g == u"HH" || g == u"M" || g == u"MM" || g == u"S" || g == u"SS") {
    AddToken(list, g[0] == u'H' ? E::meHourElapsed : g[0] == u'M' ? E::meMinuteElapsed : E::meSecondElapsed);
    prevDate = long(list.Count()) - 1;
  } else {
    // A group that matches no currency, elapsed unit or colour, such as [>100], adds nothing.
    for (const NamedColor& nc : kColors)
      if (g == nc.name) sec.Color = nc.color, sec.ColorNamed = true;
  }
  // A section made only of elapsed groups, such as [h], has no date-letter run, so this is where
  // it becomes a date-time section.
  if (list.Count() > 0 && IsElapsed(list.Items(list.Count() - 1)->FEntity)) sec.Flags |= kMaskDateTime;
}

// At an "a" or "A": the marker "a/p", "am/pm" or "AM/PM", which turns the last hour before it to
// the 12-hour clock, or else the letter itself. Returns the characters taken.
size_t AddAmPm(std::u16string_view rest, TMaskDataList& list) {
  // The token starts as a literal of the letter itself, which is what stays when no marker
  // follows.
  TMaskData* t = AddToken(list, E::meLitteral);
  t->FC = rest[0];
  size_t taken = 0;
  // The markers match case-sensitively: a/p only in lower case, and am/pm and AM/PM in one case
  // each. Any other spelling leaves a literal letter.
  if (rest.starts_with(u"a/p")) {
    t->FEntity = E::meStrap;
    taken = 3;
  } else if (rest.starts_with(u"am/pm")) {
    t->FEntity = E::meStrAmPmLow;
    taken = 5;
  } else if (rest.starts_with(u"AM/PM")) {
    t->FEntity = E::meStrAmPmUpp;
    taken = 5;
  } else {
    return 1;
  }
  // Starts at the token before the marker and walks back to the nearest 1- or 2-digit hour. Hours
  // further back, and elapsed hours, are left unchanged.
  for (size_t k = list.Count() - 1; k-- > 0;) {
    TMaskData* h = list.Items(k);
    if (h->FEntity == E::meHourDig1 || h->FEntity == E::meHourDig2) {
      h->FEntity = h->FEntity == E::meHourDig1 ? E::meHourDig1AmPm : E::meHourDig2AmPm;
      break;
    }
  }
  return taken;
}

// The token of a run of `run` times the date or time letter l (lower case). "m" after an hour
// is minutes, else a month; "s" turns a month of one or two digits just before it into minutes.
E DateRunEntity(char16_t l, size_t run, TMaskDataList& list, long prevDate) {
  // prevDate is the list index of the previous date run or elapsed group, or -1 when there is
  // none.
  const auto prevIs = [&](E e) { return prevDate >= 0 && list.Items(size_t(prevDate))->FEntity == e; };
  switch (l) {
    case u'd':
      return run == 1 ? E::meDayDig1 : run == 2 ? E::meDayDig2 : run == 3 ? E::meDayShort : E::meDayName;
    case u'h':
      return run == 1 ? E::meHourDig1 : E::meHourDig2;
    case u'm':
      // The previous date run decides the meaning: hh:mm gives minutes, and so does [h]:mm, since
      // IsHour counts an elapsed hour.
      if (prevDate >= 0 && IsHour(list.Items(size_t(prevDate))->FEntity))
        return run == 1 ? E::meMinuteDig1 : E::meMinuteDig2;
      // Runs of five or more m show only the month's first letter.
      return run == 1   ? E::meMonthDig1
             : run == 2 ? E::meMonthDig2
             : run == 3 ? E::meMonthShort
             : run == 4 ? E::meMonthName
                        : E::meMonthChar;
    case u's':
      // Only the immediately previous run is converted, so the leading month in mm:ss becomes
      // minutes, while mm in mm/dd ss stays a month.
      if (prevIs(E::meMonthDig1)) list.Items(size_t(prevDate))->FEntity = E::meMinuteDig1;
      if (prevIs(E::meMonthDig2)) list.Items(size_t(prevDate))->FEntity = E::meMinuteDig2;
      return run == 1 ? E::meSecondDig1 : E::meSecondDig2;
    default:
      // A y run of one or two letters gives a 2-digit year; three or more give a 4-digit year.
      return run <= 2 ? E::meYear2 : E::meYear4;
  }
}

}  // namespace

// Rebuilds `sec` from one section's text. An unterminated quote or bracket ends the section early,
// keeping the tokens read so far.
void TExcelMask::ParseSection(std::u16string_view text, TMaskSection& sec, bool zeroSection) {
  sec = TMaskSection{};
  sec.List = std::make_unique<TMaskDataList>();
  sec.Flags = zeroSection ? kMaskZeroSection : 0;
  TMaskDataList& list = *sec.List;
  auto add = [&](E e) { return AddToken(list, e); };
  auto literal = [&](char16_t c) { add(E::meLitteral)->FC = c; };
  // The token of the previous date or time run (or elapsed group) of this section.
  long prevDate = -1;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const char16_t c = text[i];
    switch (c) {
      case u'"': {
        const size_t end = text.find(u'"', i + 1);
        if (end == std::u16string_view::npos) return Finish(sec);
        add(E::meString)->FS = std::u16string(text.substr(i + 1, end - i - 1));
        i = end + 1;
        continue;
      }
      case u'#':
      case u'0':
      case u'?':
        add(c == u'#' ? E::mePlace : c == u'0' ? E::meZero : E::meSpace);
        // Placeholders after a point are counted as decimals.
        if (sec.Flags & kMaskDecimal) ++sec.Decimals;
        // Only commas after the last placeholder scale the value. #,##0 ends with Commas 0 and
        // just groups thousands, while 0.0,, keeps 2 and divides by a million.
        sec.Commas = 0;
        ++i;
        continue;
      case u'%':
        sec.Flags |= kMaskPercent;
        add(E::mePercentPos);
        ++i;
        continue;
      case u',':
        sec.Flags |= kMaskComma;
        ++sec.Commas;
        ++i;
        continue;
      case u'.':
        sec.Flags |= kMaskDecimal;
        add(E::meDecimalPos);
        // At this point DecimalPos is one past the point's token; Finish's insert before the first
        // placeholder or point moves it onto that token. A second point moves it to the later one.
        sec.DecimalPos = int32_t(list.Count());
        ++i;
        continue;
      case u'@':
        add(E::meNone);
        // The flags are replaced rather than added to, so a text section drops any earlier number,
        // date and zero-section flags.
        sec.Flags = kMaskText;
        ++i;
        continue;
      case u'E':
      case u'e':
        if (i + 1 < n && (text[i + 1] == u'+' || text[i + 1] == u'-')) {
          add(E::meNone);
          // The sign after E is not kept; FormatScientific writes + or - from the exponent either
          // way.
          sec.Flags |= kMaskExponent;
          i += 2;
        } else {
          literal(c);
          ++i;
        }
        continue;
      case u'\\':
      case u'_':
        // _ reserves a space for the next character, while a backslash makes the next character
        // literal. A trailing one adds nothing, and the step of two ends the loop.
        if (i + 1 < n) literal(c == u'_' ? u' ' : text[i + 1]);
        i += 2;
        continue;
      case u'*':
        // Only the asterisk is dropped; the character after it is read next like any other, so it
        // appears once.
        ++i;
        continue;
      case u'[': {
        const size_t end = text.find(u']', i + 1);
        if (end == std::u16string_view::npos) return Finish(sec);
        // Upper-casing the group first lets [red] and [h] match in any case.
        AddGroup(kws::AsciiUpperCopy(text.substr(i + 1, end - i - 1)), sec, prevDate);
        i = end + 1;
        continue;
      }
      case u'a':
      case u'A':
        i += AddAmPm(text.substr(i), list);
        continue;
      default:
        break;
    }
    if (!IsDateLetter(c)) {
      literal(c);
      ++i;
      continue;
    }
    // A run of one date or time letter.
    sec.Flags |= kMaskDateTime;
    const char16_t l = Lower(c);
    size_t run = 0;
    while (i < n && Lower(text[i]) == l) ++i, ++run;
    add(DateRunEntity(l, run, list, prevDate));
    prevDate = long(list.Count()) - 1;
  }
  Finish(sec);
}

// Inserts the first-digit marker before the first digit placeholder or point; the integer pass
// prints every remaining digit at that marker.
void TExcelMask::Finish(TMaskSection& sec) {
  TMaskDataList& list = *sec.List;
  for (size_t k = 0; k < list.Count(); ++k) {
    const E e = list.Items(k)->FEntity;
    if (IsDigitPlace(e) || e == E::meDecimalPos) {
      // Breaking at once is required, since the found token now sits at k+1 and would be met
      // again.
      list.Insert(k)->FEntity = E::meFirstDigitPlace;
      // Digit placeholders before any decimal point make a number section.
      if (e != E::meDecimalPos) sec.Flags &= uint8_t(~kMaskDateTime);
      break;
    }
  }
  // FormatNumberText applies at most four divisions by 1000.
  sec.Commas = std::min(sec.Commas, 4);
}

// Only the first section decides, and an empty first section is not a date.
bool TExcelMask::IsDateTime() const { return FFormats[0].List && (FFormats[0].Flags & kMaskDateTime); }

std::u16string TExcelMask::FormatNumber(double value) {
  const TMaskSection &s0 = FFormats[0], &s1 = FFormats[1], &s2 = FFormats[2];
  // !(value >= 0) sends negatives and NaN to the negative section with their absolute value, so
  // that section's own literals supply any minus.
  if (HasTokens(s1) && !(value >= 0)) {
    FColor = s1.Color;
    FColorNamed = s1.ColorNamed;
    return FormatSection(std::fabs(value), s1);
  }
  // Section 0 serves positive values, negatives when there is no second section, and zero when
  // there is no third.
  if (!HasTokens(s2) || value != 0) {
    FColor = s0.Color;
    FColorNamed = s0.ColorNamed;
    return FormatSection(value, s0);
  }
  FColor = s2.Color;
  FColorNamed = s2.ColorNamed;
  return FormatSection(0, s2);
}

std::u16string TExcelMask::FormatSection(double value, const TMaskSection& sec) const {
  // NaN and infinities always take the general form.
  if (!HasTokens(sec) || !std::isfinite(value)) return FormatGeneral(value, FSettings);
  // A text section shows its single-character literals followed by the general form; quoted
  // strings in it are not shown.
  if (sec.Flags & kMaskText) {
    std::u16string out;
    for (size_t k = 0; k < sec.List->Count(); ++k)
      if (const TMaskData* t = sec.List->Items(k); t->FEntity == E::meLitteral) out += t->FC;
    return out + FormatGeneral(value, FSettings);
  }
  // Date flags take precedence over exponent flags.
  if (sec.Flags & kMaskDateTime) return FormatDateTime(value, sec);
  if (sec.Flags & kMaskExponent) return FormatScientific(value, sec);
  return FormatNumberText(value, sec);
}

std::u16string TExcelMask::FormatNumberText(double value, const TMaskSection& sec) const {
  const TMaskDataList& list = *sec.List;
  // The number text: digits, thousands separators and decimal separator, no sign.
  std::u16string num;
  size_t intLen = 0;
  bool nonZero = false;
  if (!(sec.Flags & kMaskZeroSection)) {
    double a = std::fabs(value);
    // With 0.0,, Commas is 2, so 1234567 becomes 1.234567 and shows as 1.2; a percent then
    // multiplies by 100.
    for (int c = 0; c < sec.Commas; ++c) a /= 1000;
    if (sec.Flags & kMaskPercent) a *= 100;
    if (!std::isfinite(a)) return FormatGeneral(value, FSettings);  // 1E308 as a percentage
    std::string intPart, fracPart;
    FixedDigits(a, sec.Decimals, intPart, fracPart);
    nonZero = HasNonZeroDigit(intPart) || HasNonZeroDigit(fracPart);
    for (size_t k = 0; k < intPart.size(); ++k) {
      // A separator goes before digit k when the digits from k to the end number a multiple of
      // three, so 1234567 gives 1,234,567. intLen counts these separators too.
      if ((sec.Flags & kMaskComma) && k > 0 && (intPart.size() - k) % 3 == 0)
        num += FSettings.ThousandSeparator;
      num += char16_t(intPart[k]);
    }
    intLen = num.size();
    if (sec.Decimals > 0) {
      num += FSettings.DecimalSeparator;
      PutAscii(num, fracPart);
    }
  }
  // Integer part, right to left from the decimal point.
  std::u16string rev;
  size_t p = intLen;
  // Without a point the whole list is walked, so trailing literals end up after the digits once
  // rev is reversed.
  const size_t from = sec.DecimalPos >= 0 ? size_t(sec.DecimalPos) : list.Count() - 1;
  for (size_t k = from + 1; k-- > 0;) {
    const TMaskData& t = *list.Items(k);
    switch (t.FEntity) {
      case E::meLitteral:
        rev += t.FC;
        break;
      case E::meString:
        rev.append(t.FS.rbegin(), t.FS.rend());
        break;
      case E::mePercentPos:
        rev += u'%';
        break;
      case E::meRightIndent:
        rev += u"   ";
        break;
      case E::mePlace:
      case E::meSpace:
      case E::meZero:
        // Placeholders take characters from the right end of num, a separator counting as one.
        // With none left, 0 shows a zero, ? a space and # nothing, so 000 with 5 gives 005.
        if (p > 0)
          rev += num[--p];
        else if (t.FEntity == E::meZero)
          rev += u'0';
        else if (t.FEntity == E::meSpace)
          rev += u' ';
        break;
      // The marker before the leftmost placeholder prints everything that remains, so 0 with 123
      // shows 123 rather than 3.
      case E::meFirstDigitPlace:
        while (p > 0) rev += num[--p];
        break;
      default:
        break;
    }
  }
  std::u16string out(rev.rbegin(), rev.rend());
  // Fraction part, left to right from the decimal point.
  if (sec.DecimalPos >= 0) {
    // q skips the integer text and the separator. With no decimals, or in a zero section, q starts
    // at the end, so every fraction placeholder falls back to its filler.
    size_t q = sec.Decimals > 0 && !num.empty() ? intLen + 1 : num.size();
    for (size_t k = size_t(sec.DecimalPos); k < list.Count(); ++k) {
      const TMaskData& t = *list.Items(k);
      switch (t.FEntity) {
        case E::meDecimalPos:
          out += FSettings.DecimalSeparator;
          break;
        case E::meLitteral:
          out += t.FC;
          break;
        case E::meString:
          out += t.FS;
          break;
        case E::mePercentPos:
          out += u'%';
          break;
        case E::meRightIndent:
          out += u"   ";
          break;
        case E::mePlace:
        case E::meSpace:
        case E::meZero:
          if (q < num.size())
            out += num[q++];
          else if (t.FEntity == E::meZero)
            out += u'0';
          else if (t.FEntity == E::meSpace)
            out += u' ';
          break;
        default:
          break;
      }
    }
  }
  // The sign stands before the whole text, and only when a digit shown is not zero.
  if (value < 0 && nonZero) out.insert(out.begin(), u'-');
  return out;
}

std::u16string TExcelMask::FormatScientific(double value, const TMaskSection& sec) const {
  // Decimals counts every placeholder after the point, exponent digits included. 0.00E+00 has 4,
  // giving precision 3 (d.dd), and its DecimalPos of 2 gives two exponent digits.
  const size_t precision = size_t(std::max(1, sec.Decimals - 1));
  const int expDigits = sec.DecimalPos < 0 ? 2 : std::min(sec.DecimalPos, 4);
  std::string d;
  int exp = 0;
  Digits15(value, d, exp);
  // Rounds half up on the 15-digit form. 9.996 at precision 3 cuts to 999, the carry makes 1000,
  // one digit is dropped and the exponent rises, giving 1.00E+01.
  if (d.size() > precision) {
    const bool up = d[precision] >= '5';
    d.resize(precision);
    if (up && AddOne(d)) {
      d.pop_back();
      ++exp;
    }
  }
  d.append(precision - d.size(), '0');
  if (value == 0) exp = 0;
  std::u16string out;
  // A value that shows only zeros gets no minus.
  if (value < 0 && HasNonZeroDigit(d)) out += u'-';
  out += char16_t(d[0]);
  if (precision > 1) {
    out += FSettings.DecimalSeparator;
    PutAscii(out, std::string_view(d).substr(1));
  }
  out += u'E';
  out += exp < 0 ? u'-' : u'+';
  PutNumber(out, exp < 0 ? -int64_t(exp) : int64_t(exp), expDigits);
  return out;
}

std::u16string TExcelMask::FormatDateTime(double value, const TMaskSection& sec) const {
  const TMaskDataList& list = *sec.List;
  // Fractions of a second are shown rounded: a section that shows them rounds the value to the
  // finest one shown before decoding (so 59.999 seconds under ss.00 show as the next minute).
  // Whole seconds, minutes and hours are cut, as the decoding gives them.
  int shownDecimals = 0;
  // For each point, up to three zero tokens directly after it are counted; the largest count found
  // sets the rounding.
  for (size_t k = 0; k < list.Count(); ++k) {
    if (list.Items(k)->FEntity != E::meDecimalPos) continue;
    int z = 0;
    while (z < 3 && k + 1 + size_t(z) < list.Count() && list.Items(k + 1 + size_t(z))->FEntity == E::meZero)
      ++z;
    shownDecimals = std::max(shownDecimals, z);
  }
  double serial = value;
  // With 2 shown decimals a day holds 8,640,000 hundredths of a second, and the serial is rounded
  // to the nearest one. Serials of 3e6 or more are decoded unrounded.
  if (shownDecimals > 0 && std::fabs(serial) < 3.0e6) {
    const double units = 86400.0 * std::pow(10.0, shownDecimals);
    serial = std::nearbyint(serial * units) / units;
  }
  TDateParts t;
  // 1904-based serials are shifted by 1462 days before decoding; a serial that cannot be decoded
  // falls back to the general form.
  if (!DecodeDateSerial(FDate1904 ? serial + 1462 : serial, t)) return FormatGeneral(value, FSettings);
  // Elapsed units count whole units of the value rounded to milliseconds.
  const int64_t totalMs = int64_t(std::nearbyint(std::fabs(serial) * 86400000.0));
  // A negative value gets its minus once, before the first elapsed token; no other token shows a
  // sign.
  bool signDone = !(serial < 0);
  const FormatSettings& fs = FSettings;
  std::u16string out;
  for (size_t k = 0; k < list.Count(); ++k) {
    const TMaskData& tok = *list.Items(k);
    switch (tok.FEntity) {
      case E::meLitteral:
        // A / or : in the code becomes the locale's date or time separator.
        out += tok.FC == u'/' ? fs.DateSeparator : tok.FC == u':' ? fs.TimeSeparator : tok.FC;
        break;
      case E::meString:
        out += tok.FS;
        break;
      case E::meYear2:
        PutNumber(out, t.Year % 100, 2);
        break;
      case E::meYear4:
        PutNumber(out, t.Year, 4);
        break;
      case E::meMonthDig1:
        PutNumber(out, t.Month, 1);
        break;
      case E::meMonthDig2:
        PutNumber(out, t.Month, 2);
        break;
      case E::meMonthShort:
        // Months and weekdays from the decoding are 1-based, while the name arrays are 0-based.
        out += fs.ShortMonthNames[size_t(t.Month - 1)];
        break;
      case E::meMonthName:
        out += fs.LongMonthNames[size_t(t.Month - 1)];
        break;
      case E::meMonthChar:
        out += fs.ShortMonthNames[size_t(t.Month - 1)].substr(0, 1);
        break;
      case E::meDayDig1:
        PutNumber(out, t.Day, 1);
        break;
      case E::meDayDig2:
        PutNumber(out, t.Day, 2);
        break;
      case E::meDayShort:
        out += fs.ShortDayNames[size_t(t.DayOfWeek - 1)];
        break;
      case E::meDayName:
        out += fs.LongDayNames[size_t(t.DayOfWeek - 1)];
        break;
      case E::meHourDig1:
        PutNumber(out, t.Hour, 1);
        break;
      case E::meHourDig2:
        PutNumber(out, t.Hour, 2);
        break;
      case E::meHourDig1AmPm:
      case E::meHourDig2AmPm: {
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        const int h = t.Hour % 12 == 0 ? 12 : t.Hour % 12;
        PutNumber(out, h, tok.FEntity == E::meHourDig1AmPm ? 1 : 2);
        break;
      }
      case E::meHourElapsed:
      case E::meMinuteElapsed:
      case E::meSecondElapsed: {
        if (!signDone) out += u'-';
        signDone = true;
        const int64_t unit = tok.FEntity == E::meHourElapsed     ? 3600000
                             : tok.FEntity == E::meMinuteElapsed ? 60000
                                                                 : 1000;
        PutNumber(out, totalMs / unit, 1);
        break;
      }
      case E::meMinuteDig1:
        PutNumber(out, t.Minute, 1);
        break;
      case E::meMinuteDig2:
        PutNumber(out, t.Minute, 2);
        break;
      case E::meSecondDig1:
        PutNumber(out, t.Second, 1);
        break;
      case E::meSecondDig2:
        PutNumber(out, t.Second, 2);
        break;
      case E::meStrAmPmUpp:
        out += t.Hour < 12 ? u"AM" : u"PM";
        break;
      case E::meStrAmPmLow:
        out += t.Hour < 12 ? u"am" : u"pm";
        break;
      case E::meStrap:
        out += t.Hour < 12 ? u'a' : u'p';
        break;
      case E::meDecimalPos: {
        int z = 0;
        while (z < 3 && k + 1 < list.Count() && list.Items(k + 1)->FEntity == E::meZero) ++z, ++k;
        if (z > 0) {
          out += fs.DecimalSeparator;
          PutNumber(out, t.Millisecond / int(std::pow(10, 3 - z)), z);
        }
        break;
      }
      default:
        break;
    }
  }
  return out;
}

// Throws, as SetMask does, for a code over 255 characters; the first section alone decides the
// result.
bool NumFmtIsDateTime(std::u16string_view code) {
  TExcelMask mask;
  mask.SetMask(code);
  return mask.IsDateTime();
}

// Turns a date form into a mask code that ParseSection reads as the same date; characters that are
// not date letters or separators are escaped.
std::u16string MaskCodeOfDateForm(std::u16string_view form) {
  std::u16string out;
  for (size_t i = 0; i < form.size(); ++i) {
    const char16_t c = form[i];
    // AMPM in any case becomes AM/PM; the loop's own step covers the fourth character.
    if (i + 4 <= form.size() && kws::AsciiSameText(form.substr(i, 4), u"AMPM")) {
      out += u"AM/PM";
      i += 3;
    } else if (i + 5 <= form.size() && (form.substr(i, 5) == u"am/pm" || form.substr(i, 5) == u"AM/PM")) {
      out += form.substr(i, 5);
      i += 4;
    } else if (Lower(c) == u'n') {
      out += c == u'N' ? u'M' : u'm';
    } else if (IsDateLetter(c) || c == u'/' || c == u':') {
      out += c;
    } else {
      // A backslash makes the parser take the character as a literal, so a lone a is not read as
      // the start of an AM/PM marker.
      out += u'\\';
      out += c;
    }
  }
  return out;
}

}  // namespace xls

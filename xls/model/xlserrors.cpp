/*
 * Turns warning and error numbers into message texts and routes them through the error manager.
 * XLSMessageText finds the number in a table sorted by number and puts the argument at the first
 * %s, and Compose prefixes E or W and the number. Error counts the error, stores it when a list is
 * set, then hands it to the event or, with no list, throws XLSRWException; Warning counts,
 * shortens the line through XLSMessageLine and never throws.
 */
#include "xls/model/xlserrors.h"

#include <algorithm>
#include <array>

#include "platform/textcodec.h"
#include "platform/textline.h"
#include "xls/model/xlsbudgeterror.h"

namespace xls {

namespace {

struct TMessage {
  int32_t Number;
  const char16_t* Text;  // "%s" marks where the argument goes
};

// Sorted by number.
constexpr TMessage kMessages[] = {
    {1002, u"Unknown type of encryption"},
    {1003,
     u"File is encrypted, password missing. If you think the file is unencrypted, try \"VelvetSweatshop\""},
    {1004, u"File is encrypted, password is wrong."},
    {1005, u"Direct write: Cell column and row can not be the same as previous"},
    {2001, u"XML read error: \"%s\""},
    {2002, u"Shared string index %s out of range"},
    {2003, u"Damaged record skipped: %s"},
    {2021, u"External reference record %s dropped: its book or sheet is missing"},
    {2022, u"Load budget reached: %s"},
    {2023, u"Content lost: %s"},
    {2024, u"Content lost: %s"},
    {2025, u"Read past a fault, nothing lost: %s"},
    {2026, u"Checksum mismatch, read whole: %s"},
    {3001, u"Can not find Defined Name \"%s\""},
    {3002, u"Circular formula \"%s\""},
    {3003, u"There is already a sheet with name \"%s\""},
    {3004, u"Invalid cell reference \"%s\""},
    {3005, u"Invalid cell value"},
    {3006, u"Unknown image type \"%s\""},
    {3007, u"Unsupported image type \"%s\" Use JPEG or PNG images"},
    {3008, u"Image error"},
    {3009, u"Can not change part of a merged cell"},
    {3101, u"Can not edit this shape as Text box"},
    {3102, u"Can not edit this shape"},
    {4001, u"Unknown error constant \"%s\""},
    {4002, u"Invalid exponent value"},
    {4003, u"Invalid fractional number"},
    {4004, u"Missing end quote character"},
    {4005, u"Invalid array constant"},
    {4006, u"Error in formula"},
    {4007, u"Missing right parenthesis \"%s\""},
    {4008, u"Invalid use of \"%s\""},
    {4009, u"Missing expression after \"%s\""},
    {4010, u"Invalid cell reference"},
    {4011, u"Invalid sheet name"},
    {4012, u"Invalid workbook name"},
    {4013, u"Missing \"%s\""},
    {4014, u"Invalid R1C1 reference"},
    {4015, u"Missing operand"},
    {4016, u"Unknown sheet name \"%s\""},
    {4017, u"Unknown external sheet \"%s\""},
    {4018, u"Invalid use of operator"},
    {4019, u"Unknown name \"%s\""},
    {4020, u"Missing argument for function \"%s\""},
    {4021, u"To many arguments for function \"%s\""},
    {4022, u"Array constant columns not the same on each row"},
    {4023, u"Error in table \"%s\""},
    {4024, u"Unknown table \"%s\""},
    {4025, u"Unknown table columns \"%s\""},
    {4026, u"Unknown table special \"%s\""},
    {4027, u"Table \"%s\" is missing end bracket\""},
    {4028, u"Invalid use of operator in table"},
    {4029, u"Invalid combination of table specials"},
    {4030, u"Table specials must be first in expression"},
    {4031, u"Name text is empty"},
    {4032, u"Name \"%s\" is already defined"},
    {4033, u"Invalid reference \"%s\" in hyperlink"},
    {5001, u"Unknown built in name \"%s\""},
    {5002, u"Can not find built in name \"%s\""},
    {6001, u"Filename is missing in %s"},
    {6002, u"No XLSBook defined"},
    {6003, u"Workbook not empty. Data will be discarded when changing filetype."},
    {6004, u"%s can not be performed on multiple selected areas"},
    {6005, u"Invalid simple tag \"%s\""},
    {7001, u"Formula result in cell \"%s\" do not match."},
};

// The digits and the sign are ASCII, so widening each char is exact.
std::u16string NumberText(int32_t n) {
  const std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

std::u16string Compose(char16_t prefix, int32_t number, std::u16string_view arg) {
  std::u16string msg(1, prefix);
  msg += NumberText(number);
  msg += u": ";
  // Example: W, 2003 and BOF give "W2003: Damaged record skipped: BOF".
  msg += XLSMessageText(number, arg);
  return msg;
}

}  // namespace

std::u16string XLSMessageText(int32_t number, std::u16string_view arg) {
  // lower_bound needs kMessages kept sorted; a number missing from it yields empty text.
  const auto* it = std::lower_bound(std::begin(kMessages), std::end(kMessages), number,
                                    [](const TMessage& m, int32_t n) { return m.Number < n; });
  if (it == std::end(kMessages) || it->Number != number) return {};
  std::u16string text(it->Text);
  // Only the first %s is replaced, and the argument goes in as it is, so a %s inside it stays.
  if (const auto p = text.find(u"%s"); p != std::u16string::npos) text.replace(p, 2, arg);
  return text;
}

// Numbers with no scope case get 3 and so count as losing nothing.
bool XLSWarningLosesContent(int32_t number) { return XLSLossScope(number) < 3; }

int32_t XLSLossScope(int32_t number) {
  switch (number) {
    case XLSWARN_BUDGET_DROPPED:
    case XLSWARN_CONTENT_LOST:
      return 0;
    case XLSWARN_BIFF_RECORD_SKIPPED:
      return 1;
    case XLSWARN_BIFF_SST_INDEX:
    case XLSWARN_CELL_LOST:
      return 2;
    default:
      return 3;
  }
}

std::u16string XLSMessageLine(std::u16string text) {
  text = kws::OneLine(std::move(text));
  if (text.size() <= kMaxMessageLength) return text;
  // What runs to kilobytes is a name (a part, a path), never the message's own words: each stretch
  // without a blank longer than kLongName code units is cut in its middle first (kws::MiddleCut),
  // so that the words around the names stay whole.
  constexpr size_t kLongName = 64;
  std::u16string names;
  for (size_t at = 0; at < text.size();) {
    // With no further blank, find gives npos and min turns it into the text's end.
    const size_t blank = std::min(text.find(u' ', at), text.size());
    const std::u16string_view stretch = std::u16string_view(text).substr(at, blank - at);
    // MiddleCut works on UTF-8, so a long stretch makes a round trip through it.
    if (stretch.size() > kLongName)
      names += kws::Utf8ToUtf16(kws::MiddleCut(kws::Utf16ToUtf8(stretch), kLongName / 2));
    else
      names += stretch;
    // Each blank is put back, so runs of blanks keep their length.
    if (blank < text.size()) names += u' ';
    at = blank + 1;
  }
  text = std::move(names);
  if (text.size() <= kMaxMessageLength) return text;
  constexpr std::u16string_view kCut = u" ... ";
  constexpr size_t kTail = 160;
  const auto unit = [&](size_t at) {
    // A cut never splits a surrogate pair.
    return at > 0 && at < text.size() && (text[at] & 0xFC00) == 0xDC00 ? at - 1 : at;
  };
  // The result is head units, the five-unit cut mark and the last 160 units, about
  // kMaxMessageLength in all; unit steps a cut that lands on a low surrogate back onto its high
  // one.
  const size_t head = unit(kMaxMessageLength - kTail - kCut.size());
  const size_t tail = unit(text.size() - kTail);
  return text.substr(0, head) + std::u16string(kCut) + text.substr(tail);
}

TXLSErrorManager::TXLSErrorManager()
    : FOwnList(std::make_unique<TXLSErrorList>()), FErrorList(FOwnList.get()) {}

void TXLSErrorManager::SetErrorList(TXLSErrorList* list) {
  // An outside list is not owned and turns storing on; null goes back to an owned list with
  // storing off, so errors throw again unless an event takes them.
  if (list) {
    FErrorList = list;
    FOwnList.reset();
    FSaveToList = true;
  } else {
    FOwnList = std::make_unique<TXLSErrorList>();
    FErrorList = FOwnList.get();
    FSaveToList = false;
  }
}

void TXLSErrorManager::Error(std::u16string_view text, int32_t number) {
  // Ignored errors are neither counted nor stored.
  if (FIgnoreErrors) return;
  FLastError = number;
  ++FErrorCount;
  std::u16string msg = Compose(u'E', number, text);
  // The error is stored before the event runs, so the list holds it even if the event throws.
  if (FSaveToList) FErrorList->push_back({msg, number});
  if (FErrorEvent && !FFilter.Contains(TXLSErrorLevel::xelError)) {
    FErrorEvent(this, TXLSErrorLevel::xelError, msg, number);
    return;
  }
  // Reached when no event is set or the filter holds errors; only then, and only without a list,
  // does the error throw.
  if (!FSaveToList) throw XLSRWException(msg);
}

void TXLSErrorManager::Warning(std::u16string_view text, int32_t number) {
  if (DropsWarning(number)) return;
  ++FWarningCount;
  // Only warnings go through XLSMessageLine; error texts keep their full length and lines.
  std::u16string msg = XLSMessageLine(Compose(u'W', number, text));
  if (FSaveToList) FErrorList->push_back({msg, number});
  if (FErrorEvent && !FFilter.Contains(TXLSErrorLevel::xelWarning))
    FErrorEvent(this, TXLSErrorLevel::xelWarning, msg, number);
}

}  // namespace xls

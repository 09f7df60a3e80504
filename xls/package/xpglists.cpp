/*
 * Turns typed value lists into one delimited string and back. Writing puts the delimiter (a blank
 * for boolean and date-time lists) between items; reading clears the list and hands each piece to
 * the list's own AddPiece, which parses and stores it. String lists instead hold name="value"
 * entries joined by CR LF.
 */
#include "xls/package/xpglists.h"

#include <algorithm>
#include <stdexcept>

#include "platform/textcodec.h"

namespace xls {

void TBaseXpgList::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}

std::u16string TBaseXpgList::GetDelimitedText() const {
  std::u16string s;
  for (int i = 0; i < Count(); ++i) {
    if (i) s += delimiter_;
    s += GetAsString(i);
  }
  return s;
}

void TBaseXpgList::SetDelimitedText(std::u16string_view text) {
  Clear();
  // One pass: each piece is looked at in place (a list of 400,000 pieces costs as much as its
  // text, not the text once per piece).
  size_t at = 0;
  while (at < text.size()) {
    // With delimiter ' ' and "1 2": the first piece ends at 1, then at=2; find gives npos, so end
    // is 3 and the piece is "2".
    const size_t end = std::min(text.find(delimiter_, at), text.size());
    // A piece that fails to parse is dropped and reported, and the pieces after it are still read.
    if (!AddPiece(text.substr(at, end - at)) && OnError) OnError(*this);
    // A trailing delimiter makes at equal the size, so it adds no empty piece; a leading or
    // doubled one hands AddPiece an empty piece.
    at = end + 1;
  }
}

std::u16string TBooleanXpgList::GetDelimitedText() const {
  std::u16string s;
  for (int i = 0; i < Count(); ++i) {
    if (i) s += u' ';
    s += Items(i) ? u"True" : u"False";
  }
  return s;
}

bool TBooleanXpgList::AddPiece(std::u16string_view piece) {
  bool v;
  if (!TryXmlStrToBool(piece, v)) return false;
  items_.push_back(v);
  return true;
}

bool TExtendedXpgList::AddPiece(std::u16string_view piece) {
  double v;
  if (!TryXmlStrToFloat(piece, v)) return false;
  items_.push_back(v);
  return true;
}

void TLongwordXpgList::Add(std::u16string_view text) {
  int32_t v;
  if (!TryXmlStrToInt(text, v))
    throw std::runtime_error("'" + kws::Utf16ToUtf8(text) + "' is not a valid integer value");
  // A negative value keeps its bits: -1 is stored as 0xFFFFFFFF.
  items_.push_back(static_cast<uint32_t>(v));
}

bool TLongwordXpgList::AddPiece(std::u16string_view piece) {
  int32_t v;
  if (!TryXmlStrToInt(piece, v)) return false;
  items_.push_back(static_cast<uint32_t>(v));
  return true;
}

std::u16string TTDateTimeXpgList::GetDelimitedText() const {
  std::u16string s;
  for (int i = 0; i < Count(); ++i) {
    if (i) s += u' ';
    s += XmlFloatToStr(Items(i));
  }
  return s;
}

bool TTDateTimeXpgList::AddPiece(std::u16string_view piece) {
  TXpgDateTime v;
  if (!TryXmlStrToDateTime(piece, v)) return false;
  items_.push_back(v);
  return true;
}

void TStringXpgList::AddNameValue(std::u16string_view name, std::u16string_view value) {
  std::u16string s(name);
  s += u"=\"";
  s += value;
  s += u"\" ";
  items_.push_back(std::move(s));
}

std::u16string TStringXpgList::Text() const {
  std::u16string s;
  for (const auto& i : items_) {
    s += i;
    // Every entry, the last included, is followed by CR LF.
    s += u"\r\n";
  }
  return s;
}

}  // namespace xls

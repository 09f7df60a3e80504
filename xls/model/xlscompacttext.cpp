/*
 * Implements a text kept one byte a unit until Append meets a unit above 255; Widen then copies it
 * once into UTF-16, where it stays until Clear or Assign. Reads widen the bytes on demand, and
 * Reserve notes room for a text known to be wide so that Widen allocates once.
 */
#include "xls/model/xlscompacttext.h"

#include <algorithm>
#include <stdexcept>

namespace xls {

bool AllUnitsNarrow(std::u16string_view text) {
  char16_t high = 0;  // every unit or-ed: above 255 when one is (one pass, no branch a unit)
  for (const char16_t c : text) high |= c;
  return high <= 0xFF;
}

void NarrowUnits(std::u16string_view text, uint8_t* out) {
  char16_t high = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    high |= text[i];
    out[i] = uint8_t(text[i]);
  }
  if (high > 0xFF) throw std::logic_error("a unit above 255 in a text kept a byte a unit");
}

void TCompactText::Clear() {
  // Swapping with an empty string releases the storage, which clear would keep.
  TNarrow().swap(FNarrowText);
  TWide().swap(FWideText);
  FWideRoom = 0;
  FWide = false;
}

void TCompactText::Assign(std::u16string_view text) {
  Clear();
  Reserve(text.size(), AllUnitsNarrow(text));
  Append(text);
}

void TCompactText::Reserve(size_t units, bool narrow) {
  if (FWide)
    FWideText.reserve(units);
  else if (narrow)
    FNarrowText.reserve(units);
  else
    FWideRoom = std::max(FWideRoom, units);  // taken when the first unit above 255 comes
}

void TCompactText::Widen() {
  TWide wide;
  // Example: a Reserve of 1000 units told wide while 10 bytes are held gives 1000 units of room.
  wide.reserve(std::max(FWideRoom, FNarrowText.size()));
  WidenUnits(Bytes(0), FNarrowText.size(), wide);
  TNarrow().swap(FNarrowText);
  FWideText.swap(wide);
  FWideRoom = 0;
  FWide = true;
}

void TCompactText::Append(std::u16string_view part) {
  if (!FWide && !AllUnitsNarrow(part)) Widen();
  if (FWide) {
    FWideText.append(part);
    return;
  }
  const size_t at = FNarrowText.size();
  FNarrowText.resize(at + part.size());
  NarrowUnits(part, reinterpret_cast<uint8_t*>(FNarrowText.data()) + at);
}

std::u16string TCompactText::Substr(size_t pos, size_t n) const {
  if (FWide) return std::u16string(std::u16string_view(FWideText).substr(pos, n));
  // The wide branch gets the same check from substr; the narrow one must make it before
  // subtracting.
  if (pos > FNarrowText.size()) throw std::out_of_range("text position");
  std::u16string s;
  WidenUnits(Bytes(pos), std::min(n, FNarrowText.size() - pos), s);
  return s;
}

bool TCompactText::StartsWith(std::u16string_view prefix) const {
  if (prefix.size() > size()) return false;
  if (FWide) return std::u16string_view(FWideText).starts_with(prefix);
  return std::equal(prefix.begin(), prefix.end(), FNarrowText.begin(),
                    [](char16_t p, char c) { return p == char16_t(static_cast<unsigned char>(c)); });
}

bool TCompactText::operator==(std::u16string_view text) const {
  return text.size() == size() && StartsWith(text);
}

void TCompactText::ForEachPart(const std::function<void(std::u16string_view)>& take) const {
  if (FWide) {
    if (!FWideText.empty()) take(std::u16string_view(FWideText));
    return;
  }
  std::u16string part;
  for (size_t at = 0; at < FNarrowText.size(); at += kPartUnits) {
    // Example: 150000 bytes go out as 65536, 65536 and 18928 units; the one buffer is reused, so a
    // view lasts only within take.
    WidenUnits(Bytes(at), std::min(kPartUnits, FNarrowText.size() - at), part);
    take(part);
  }
}

}  // namespace xls

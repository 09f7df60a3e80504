// Text kept as the shared string table keeps its entries: a byte a unit (Latin-1: the byte is the
// code unit) while every unit is below 256, else UTF-16.
//
// The unit functions below are the one place that narrows and widens units; the shared string
// table writes its entries' texts with them, and TCompactText keeps a text of its own with them
// (a comment's text). Design choice: a compact text that meets a unit above 255 becomes UTF-16
// whole, once, instead of keeping mixed pieces, so that every reading of it is one view or one
// widening; a text of hundreds of megabytes of Latin-1 costs a byte a character, and callers that
// print it take it a part at a time (ForEachPart), never whole as UTF-16. A large text lies on
// pages taken in one batch (huge pages where the system gives them), not on the heap's fresh
// pages faulted in one by one: a quarter of a gigabyte costs a few hundred faults, not 65,000.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/filebytes.h"

namespace xls {

namespace detail {
struct TCompactTextProbe;
}

// Whether every unit of `text` is below 256, so that a byte each holds it.
bool AllUnitsNarrow(std::u16string_view text);
// The units of `text` written a byte each at `out` (its size() bytes); std::logic_error when one
// is above 255, after writing (what was written is then of no use).
void NarrowUnits(std::u16string_view text, uint8_t* out);
// `n` bytes, each one unit, as the UTF-16 text `out` (replacing what it held).
template <class Wide>
void WidenUnits(const uint8_t* bytes, size_t n, Wide& out) {
  out.assign(bytes, bytes + n);
}

class TCompactText {
 public:
  // The most units ForEachPart hands on at a time from an 8-bit text.
  static constexpr size_t kPartUnits = size_t{1} << 16;

  TCompactText() = default;
  explicit TCompactText(std::u16string_view text) { Assign(text); }
  TCompactText& operator=(std::u16string_view text) {
    Assign(text);
    return *this;
  }

  void Clear();
  void Assign(std::u16string_view text);
  // Room for `units` in all, in the form a text whose units are `narrow` (none above 255) takes:
  // a reader that knows the whole length ahead appends its parts without regrowing.
  void Reserve(size_t units, bool narrow);
  // Appends a part; the first unit above 255 turns the kept text into UTF-16.
  void Append(std::u16string_view part);

  size_t size() const { return FWide ? FWideText.size() : FNarrowText.size(); }
  bool empty() const { return size() == 0; }
  // The text is kept as UTF-16 (it holds a unit above 255).
  bool Wide() const { return FWide; }
  char16_t operator[](size_t index) const {
    return FWide ? FWideText[index] : char16_t(static_cast<unsigned char>(FNarrowText[index]));
  }
  // The text as UTF-16, made on demand.
  std::u16string Str() const { return Substr(0); }
  // The units from `pos` on, `n` at most (pos past the end: std::out_of_range).
  std::u16string Substr(size_t pos, size_t n = std::u16string::npos) const;
  bool StartsWith(std::u16string_view prefix) const;
  bool operator==(std::u16string_view text) const;
  // The text as UTF-16 parts, in order: a UTF-16 text as one view, an 8-bit one widened
  // kPartUnits at a time (so no part ends inside a surrogate pair). An empty text hands on none.
  void ForEachPart(const std::function<void(std::u16string_view)>& take) const;

 private:
  void Widen();
  const uint8_t* Bytes(size_t at) const { return reinterpret_cast<const uint8_t*>(FNarrowText.data()) + at; }
  using TNarrow = std::basic_string<char, std::char_traits<char>, kws::PageAllocator<char>>;
  using TWide = std::basic_string<char16_t, std::char_traits<char16_t>, kws::PageAllocator<char16_t>>;
  TNarrow FNarrowText;   // the units a byte each, while !FWide
  TWide FWideText;       // the units, once FWide
  size_t FWideRoom = 0;  // units a Reserve of a text told wide asked for, while !FWide
  bool FWide = false;

  friend struct detail::TCompactTextProbe;
};

}  // namespace xls

/*
 * Folds UTF-16 text one character at a time with generated tables: ASCII by arithmetic, BMP
 * characters through a page index and a per-block delta table, supplementary characters by binary
 * search over ranges. FoldCase rewrites a copy in place, unit for unit, and SameFolded compares
 * folded characters without building either text.
 */
#include "platform/casefold.h"

#include <algorithm>
#include <iterator>

#include "platform/casefold.gen.h"

namespace kws {

namespace {

constexpr bool IsHigh(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLow(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The character at s[i] and the units it takes (a pair of surrogates is one character).
inline char32_t CharAt(std::u16string_view s, size_t i, size_t& units) {
  const char32_t c = s[i];
  // A high surrogate at the end, or one not followed by a low surrogate, stays a single unit; for
  // example D83D DE00 gives 0x1F600.
  if (IsHigh(c) && i + 1 < s.size() && IsLow(s[i + 1])) {
    units = 2;
    return 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
  }
  units = 1;
  return c;
}

}  // namespace

char32_t FoldCaseChar(char32_t c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? c + 32 : c;
  if (c <= 0xFFFF) {
    // Page number zero in kPages means no character of that 256-code-point page folds.
    const uint8_t block = casefold::kPages[c >> 8];
    return block ? char16_t(c + casefold::kDeltas[block][c & 0xFF]) : c;
  }
  const auto* end = std::end(casefold::kSupplementary);
  // upper_bound finds the first range starting after c, so only the range before it can hold c.
  const auto* r = std::upper_bound(std::begin(casefold::kSupplementary), end, c,
                                   [](char32_t v, const casefold::TRange& x) { return v < x.First; });
  if (r == std::begin(casefold::kSupplementary)) return c;
  --r;
  return c <= r->Last ? char32_t(int64_t(c) + r->Delta) : c;
}

std::u16string FoldCase(std::u16string_view s) {
  std::u16string out(s);
  for (size_t i = 0, units = 1; i < out.size(); i += units) {
    const char32_t f = FoldCaseChar(CharAt(out, i, units));
    // The folded character is written back into the same units the original took.
    if (units == 1) {
      out[i] = char16_t(f);
    } else {
      out[i] = char16_t(0xD800 + ((f - 0x10000) >> 10));
      out[i + 1] = char16_t(0xDC00 + ((f - 0x10000) & 0x3FF));
    }
  }
  return out;
}

bool SameFolded(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0, ua = 1, ub = 1; i < a.size(); i += ua) {
    // Equal units outside the surrogate range fold alike, so the table lookup is skipped.
    if (a[i] == b[i] && (a[i] < 0xD800 || a[i] > 0xDFFF)) {
      ua = 1;
      continue;
    }
    const char32_t ca = CharAt(a, i, ua), cb = CharAt(b, i, ub);
    if (ua != ub || FoldCaseChar(ca) != FoldCaseChar(cb)) return false;
  }
  return true;
}

}  // namespace kws

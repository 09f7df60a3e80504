// Decoding of the value texts of a workbook package (numbers, indexes, Booleans, cell references)
// for the readers of its parts: ASCII digits read in place, no objects built.
#pragma once

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/textcodec.h"
#include "xls/model/xlscellarea.h"

namespace xls::xlsxtexts {

// ---- decoding of value texts (ASCII digits; no objects built) ------------------------------

// Eight ASCII digits at p as their value, or -1 when a byte is not a digit: the digit test and
// the conversion of all eight at once (pairs, then fours, then the eight, by multiplying).
inline int64_t EightDigits(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native != std::endian::little) v = __builtin_bswap64(v);
  // Every byte is '0'..'9' when its high nibble is 3 and adding 6 leaves it 3 (a carry out of a
  // byte of 0xFA and above changes the next byte, but that byte's own high nibble fails already).
  if (((v & 0xF0F0F0F0F0F0F0F0ull) | (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) !=
      0x3333333333333333ull)
    return -1;
  const uint64_t d = v - 0x3030303030303030ull;
  uint64_t x = d * 10 + (d >> 8);
  x = (((x & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((x >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return int64_t(uint32_t(x));
}

// Digits from p on, eight at a time while eight are there, into m (modulo 2^64 as one at a time
// would give); returns the position after them.
inline const char* ReadDigits(const char* p, const char* end, uint64_t& m) {
  while (end - p >= 8) {
    const int64_t e = EightDigits(p);
    if (e < 0) break;
    m = m * 100000000u + uint64_t(e);
    p += 8;
  }
  while (p < end && unsigned(*p - '0') < 10) m = m * 10 + unsigned(*p++ - '0');
  return p;
}

// The common case of a number text, [-]digits[.digits] without exponent, of at most 19 digits
// whose value as an integer is below 2^53 and with at most 22 after the point: both the digits
// and the power of ten are exact doubles, so one division gives the correctly rounded value, the
// same as a full conversion. False (nothing decided) for anything else.
inline bool ParsePlainDecimal(const char* p, const char* end, double& out) {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                      1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const bool negative = p < end && *p == '-';
  p += negative;
  const char* start = p;
  uint64_t m = 0;
  p = ReadDigits(p, end, m);
  size_t digits = size_t(p - start), fraction = 0;
  if (digits == 0) return false;
  if (p < end) {
    if (*p != '.') return false;
    const char* f = ++p;
    p = ReadDigits(p, end, m);
    fraction = size_t(p - f);
    if (p != end || fraction == 0) return false;
    digits += fraction;
  }
  if (digits > 19 || fraction > 22 || m > (uint64_t{1} << 53)) return false;
  const double d = fraction ? double(m) / kPow10[fraction] : double(m);
  out = negative ? -d : d;
  return true;
}

// The usual short decimal of a number cell, [-]d{1,4}.d{1,4} (no blanks, no sign +) with a value
// other than 0, as n: the value times 10000 (for the cell store's StoreScaled, which needs no
// division). False for anything else, which ParseNumber reads; where both read a text, the number
// nearest to n / 10000 is what ParseNumber gives.
inline bool ScaledDecimal(std::string_view v, int32_t& n) {
  static constexpr int32_t kScale[] = {0, 1000, 100, 10, 1};  // by the count of decimals
  const size_t size = v.size();
  const bool negative = size != 0 && v[0] == '-';
  size_t i = negative;
  int32_t whole = 0;
  while (i < size && i - negative < 5 && unsigned(v[i] - '0') < 10) whole = whole * 10 + (v[i++] - '0');
  const size_t dot = i, decimals = size - dot - 1;
  if (dot == negative || dot - negative > 4 || dot + 1 >= size || v[dot] != '.' || decimals > 4) return false;
  int32_t fraction = 0;
  for (i = dot + 1; i < size; ++i) {
    if (unsigned(v[i] - '0') >= 10) return false;
    fraction = fraction * 10 + (v[i] - '0');
  }
  const int32_t m = whole * 10000 + fraction * kScale[decimals];
  if (m == 0) return false;  // -0.0 keeps its sign through ParseNumber
  n = negative ? -m : m;
  return true;
}

// A decimal number with "." as separator; false for anything else (blanks around are allowed).
// C is char (UTF-8 bytes) or char16_t.
template <class C>
bool ParseNumber(std::basic_string_view<C> v, double& out) {
  size_t b = 0, e = v.size();
  while (b < e && C(v[b]) <= C(' ')) ++b;
  while (e > b && C(v[e - 1]) <= C(' ')) --e;
  if (b < e && v[b] == C('+')) ++b;
  const size_t n = e - b;
  if (n == 0) return false;
  if constexpr (sizeof(C) == 1) {
    const char* p0 = v.data() + b;
    if (ParsePlainDecimal(p0, p0 + n, out)) return true;
    const auto [p, ec] = std::from_chars(p0, p0 + n, out);
    return ec == std::errc() && p == p0 + n && std::isfinite(out);
  } else {
    char buf[64];
    if (n >= sizeof buf) return false;
    for (size_t i = 0; i < n; ++i) {
      const char16_t c = v[b + i];
      if (c > 0x7F) return false;
      buf[i] = char(c);
    }
    const auto [p, ec] = std::from_chars(buf, buf + n, out);
    return ec == std::errc() && p == buf + n && std::isfinite(out);
  }
}
inline bool ParseNumber(std::string_view v, double& out) { return ParseNumber<char>(v, out); }
inline bool ParseNumber(std::u16string_view v, double& out) { return ParseNumber<char16_t>(v, out); }

// A date value holding a time of day alone (hh:mm:ss, optionally with a decimal fraction of a
// second): the fraction of a day it stands for, as a serial number carries it.
inline bool ParseTimeOfDay(std::u16string_view v, double& out) {
  const auto two = [&v](size_t at, int& n) {
    if (at + 2 > v.size() || v[at] < u'0' || v[at] > u'9' || v[at + 1] < u'0' || v[at + 1] > u'9')
      return false;
    n = (v[at] - u'0') * 10 + (v[at + 1] - u'0');
    return true;
  };
  int h, m, sec;
  if (v.size() < 8 || !two(0, h) || v[2] != u':' || !two(3, m) || v[5] != u':' || !two(6, sec)) return false;
  if (h > 23 || m > 59 || sec > 59) return false;
  double frac = 0;
  if (v.size() > 8) {
    if (v[8] != u'.' || v.size() == 9) return false;
    double scale = 0.1;
    for (size_t i = 9; i < v.size(); ++i, scale /= 10) {
      if (v[i] < u'0' || v[i] > u'9') return false;
      frac += (v[i] - u'0') * scale;
    }
  }
  out = (h * 3600.0 + m * 60.0 + sec + frac) / 86400.0;
  return true;
}

inline double NumberOf(std::u16string_view v) {
  double d = 0;
  return ParseNumber(v, d) ? d : 0;
}

// A non-negative decimal integer up to INT32_MAX; false for anything else.
template <class C>
bool ParseIndex(std::basic_string_view<C> v, int32_t& out) {
  if (v.empty() || v.size() > 10) return false;
  int64_t n = 0;
  for (C c : v) {
    if (c < C('0') || c > C('9')) return false;
    n = n * 10 + (c - C('0'));
  }
  if (n > INT32_MAX) return false;
  out = int32_t(n);
  return true;
}
inline bool ParseIndex(std::string_view v, int32_t& out) { return ParseIndex<char>(v, out); }
inline bool ParseIndex(std::u16string_view v, int32_t& out) { return ParseIndex<char16_t>(v, out); }

// true, 1 and t in any case are true; anything else is false.
template <class C>
bool BoolOf(std::basic_string_view<C> v) {
  if (v.size() == 1) return v[0] == C('1') || v[0] == C('t') || v[0] == C('T');
  if (v.size() != 4) return false;
  static constexpr char kTrue[] = "true";
  for (size_t i = 0; i < 4; ++i)
    if ((v[i] | 0x20) != C(kTrue[i])) return false;
  return true;
}
inline bool BoolOf(std::string_view v) { return BoolOf<char>(v); }
inline bool BoolOf(std::u16string_view v) { return BoolOf<char16_t>(v); }

// Whether v is a Boolean value as a file writes one (0, 1, t, f, true, false, in any case).
template <class C>
bool IsBoolText(std::basic_string_view<C> v) {
  if (v.size() == 1)
    return v[0] == C('0') || v[0] == C('1') || (v[0] | 0x20) == C('t') || (v[0] | 0x20) == C('f');
  static constexpr std::string_view kWords[] = {"true", "false"};
  for (const std::string_view w : kWords) {
    if (v.size() != w.size()) continue;
    size_t i = 0;
    while (i < w.size() && (v[i] | 0x20) == C(w[i])) ++i;
    if (i == w.size()) return true;
  }
  return false;
}
inline bool IsBoolText(std::string_view v) { return IsBoolText<char>(v); }
inline bool IsBoolText(std::u16string_view v) { return IsBoolText<char16_t>(v); }

// A1 reference of one cell inside the sheet's limits (letters in either case, no "$").
template <class C>
bool ParseCellRef(std::basic_string_view<C> r, int32_t& col, int32_t& row) {
  size_t i = 0;
  int32_t c = 0;
  while (i < r.size() && i < 4) {
    C ch = r[i];
    if (ch >= C('a') && ch <= C('z')) ch = C(ch - 32);
    if (ch < C('A') || ch > C('Z')) break;
    c = c * 26 + (ch - C('A') + 1);
    ++i;
  }
  if (i == 0 || c > XLS_MAXCOL + 1) return false;
  int64_t n = 0;
  const size_t digits = i;
  while (i < r.size() && i - digits < 8) {
    const C ch = r[i];
    if (ch < C('0') || ch > C('9')) return false;
    n = n * 10 + (ch - C('0'));
    ++i;
  }
  if (i == digits || i != r.size() || n < 1 || n > XLS_MAXROW + 1) return false;
  col = c - 1;
  row = int32_t(n - 1);
  return true;
}
inline bool ParseCellRef(std::string_view r, int32_t& col, int32_t& row) {
  return ParseCellRef<char>(r, col, row);
}

inline std::u16string Quote(std::u16string_view s) {
  std::u16string r = u"\"";
  r.append(s.substr(0, 64));
  if (s.size() > 64) r += u"...";
  r += u'"';
  return r;
}

inline std::u16string NumText(int64_t n) { return kws::Utf8ToUtf16(std::to_string(n)); }

inline bool InArea(const TXLSCellArea& a, int32_t col, int32_t row) {
  return col >= a.Col1 && col <= a.Col2 && row >= a.Row1 && row <= a.Row2;
}

}  // namespace xls::xlsxtexts

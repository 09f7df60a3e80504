// A text made one line for a report: the messages of the engine, the reasons a file was not read
// or was read only in part, as the search's views show them one a line; and the names in such a
// line cut in the middle for the drivers' console output (NamesCut).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace kws {

namespace detail {

// What a character becomes on one line: kept, a blank, or a blank that a line break before it
// already stands for.
enum class TLineUnit { Keep, Blank, Break };

// A UTF-16 unit: the line breaks (CR, LF, VT, FF, NEL, U+2028, U+2029) and every other control
// character (C0, DEL, C1) and the marks that turn the direction of the text after them (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069), and the zero-width no-break space U+FEFF
// (a byte-order mark kept inside a name or a text, which shows as nothing).
constexpr TLineUnit LineUnit(char32_t c) {
  if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return TLineUnit::Break;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
      (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF)
    return TLineUnit::Blank;
  return TLineUnit::Keep;
}

// The character of the UTF-8 bytes at `i` that LineUnit judges (all of them are of one to three
// bytes), with its length; any other byte is kept as it is (length 1, judged Keep).
inline TLineUnit LineUnitAt(std::string_view s, size_t i, size_t& length) {
  const auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  length = 1;
  if (b(0) < 0x80) return LineUnit(b(0));
  char32_t c = 0;
  if (b(0) == 0xC2 || b(0) == 0xD8) {
    if ((b(1) & 0xC0) != 0x80) return TLineUnit::Keep;
    c = char32_t((b(0) & 0x1F) << 6 | (b(1) & 0x3F));
    length = 2;
  } else if (b(0) == 0xE2 || b(0) == 0xEF) {
    if ((b(1) & 0xC0) != 0x80 || (b(2) & 0xC0) != 0x80) return TLineUnit::Keep;
    c = char32_t((b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F));
    length = 3;
  } else {
    return TLineUnit::Keep;
  }
  const TLineUnit unit = LineUnit(c);
  if (unit == TLineUnit::Keep) length = 1;
  return unit;
}

}  // namespace detail

// The text on one line, shown as it is meant: each run of line breaks (CR, LF, VT, FF, NEL, the
// line and paragraph separators U+2028 and U+2029) becomes one blank, and every other control
// character (TAB, ESC and the rest of C0, DEL, C1), every mark that turns the direction of the
// text after it (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) and the zero-width
// no-break space U+FEFF one blank each, so that a message or a reason never spans two lines of a
// report, never drives a terminal and never shows its words reordered or hidden. No character
// becomes longer: a cut made after this (a line of at most so many characters) holds. For UTF-16
// and for UTF-8 (a byte that is no such character, valid or not, is kept as it is).
inline std::u16string OneLine(std::u16string text) {
  size_t out = 0;
  bool inBreak = false;  // the unit before was a line break
  for (size_t i = 0; i < text.size(); ++i) {
    const detail::TLineUnit unit = detail::LineUnit(text[i]);
    const bool lineBreak = unit == detail::TLineUnit::Break;
    if (!(lineBreak && inBreak)) text[out++] = unit == detail::TLineUnit::Keep ? text[i] : u' ';
    inBreak = lineBreak;
  }
  text.resize(out);
  return text;
}

inline std::string OneLine(std::string text) {
  size_t out = 0;
  bool inBreak = false;
  for (size_t i = 0; i < text.size();) {
    size_t length = 1;
    const detail::TLineUnit unit = detail::LineUnitAt(text, i, length);
    const bool lineBreak = unit == detail::TLineUnit::Break;
    if (!(lineBreak && inBreak)) {
      if (unit == detail::TLineUnit::Keep)
        text[out++] = text[i];
      else
        text[out++] = ' ';
    }
    inBreak = lineBreak;
    i += length;
  }
  text.resize(out);
  return text;
}

// `text` cut in the middle when it is longer than 2 * `keep` bytes: its first and last `keep` bytes
// at most (a UTF-8 character is never parted) and, between them, what was cut, as
// "…(59,800 bytes)…" (the count grouped by thousands with ","). A text no longer is kept whole.
inline std::string MiddleCut(std::string_view text, size_t keep) {
  if (text.size() <= 2 * keep) return std::string(text);
  const auto inside = [&](size_t i) { return (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; };
  size_t head = keep, tail = text.size() - keep;
  for (int k = 0; k < 3 && head > 0 && inside(head); ++k) --head;
  for (int k = 0; k < 3 && tail < text.size() && inside(tail); ++k) ++tail;
  const std::string count = std::to_string(tail - head);
  std::string out(text.substr(0, head));
  out += "\u2026(";
  for (size_t i = 0; i < count.size(); ++i) {
    if (i > 0 && (count.size() - i) % 3 == 0) out += ',';
    out += count[i];
  }
  out += " bytes)\u2026";
  out.append(text.substr(tail));
  return out;
}

// The drivers' rule for the names in a line of what a reading lost (search_tree's and
// office_extract's "read in part" line): what a reader names there (a zip entry, a part, a path)
// is what can run to kilobytes, never the reader's own words. Each stretch of the line without a
// blank longer than kLongName bytes is cut by MiddleCut to its first and last kLongName / 2 bytes;
// a line still longer than kLongLine bytes after that (names that hold blanks) is cut the same way
// to its first and last kLongLine / 2. For a line made one line already (OneLine), before it is
// escaped, so that a cut never parts an escape.
inline constexpr size_t kLongName = 256, kLongLine = 4096;
inline std::string NamesCut(std::string_view line) {
  std::string out;
  for (size_t at = 0; at < line.size();) {
    const size_t blank = std::min(line.find(' ', at), line.size());
    out += MiddleCut(line.substr(at, blank - at), kLongName / 2);
    if (blank < line.size()) out += ' ';
    at = blank + 1;
  }
  return out.size() > kLongLine ? MiddleCut(out, kLongLine / 2) : out;
}

}  // namespace kws

// The one escape rule of the drivers' text output (xls_cells, xls_dump, xls_note_lines,
// search_tree, office_extract) and of the paths the window shows: UTF-8 with backslash, TAB, LF and CR
// written \\, \t, \n, \r; every other character that would break a line, drive a terminal or turn the text
// after it (the rest of C0, DEL, C1, U+2028, U+2029, the direction marks U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069) and U+FEFF written byte by byte as \xHH, and so is a byte that is not UTF-8.
// Every field stays one line, splits at TABs and shows what it holds.
#pragma once

#include <string>
#include <string_view>

#include "platform/textcodec.h"
#include "platform/textline.h"

namespace kws {

// Appends `bytes` escaped. `separator`, when not NUL, is a character that joins the items of a
// list field ('|'): inside an item it is written with a backslash before it, so that "a|b" as
// one item and "a", "b" as two dump apart.
inline void AppendEscapedUtf8(std::string& out, std::string_view bytes, char separator = '\0') {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string s(bytes);  // LineUnitAt reads a std::string
  size_t from = 0;             // the plain bytes from here on are appended in one piece
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b >= 0x20 && b < 0x7F && b != '\\' && b != static_cast<unsigned char>(separator)) {
      ++i;
      continue;
    }
    out.append(s, from, i - from);
    const char code = b == '\t' ? 't' : b == '\n' ? 'n' : b == '\r' ? 'r' : b == '\\' ? '\\' : '\0';
    if (code != '\0' || (separator != '\0' && b == static_cast<unsigned char>(separator))) {
      out += '\\';
      out += code != '\0' ? code : separator;
      from = ++i;
      continue;
    }
    size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    size_t shown = 1;
    if (kws::detail::LineUnitAt(s, i, shown) != kws::detail::TLineUnit::Keep) {
      len = shown;
    } else if (b >= 0x80 && i + len <= s.size() && kws::IsValidUtf8(std::string_view(s).substr(i, len))) {
      out.append(s, i, len);
      from = i += len;
      continue;
    } else {
      len = 1;  // a byte that is not UTF-8
    }
    for (const size_t end = i + len; i < end; ++i) {
      const auto c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    from = i;
  }
  out.append(s, from, std::string::npos);
}

inline std::string EscapedUtf8(std::string_view bytes, char separator = '\0') {
  std::string out;
  out.reserve(bytes.size());
  AppendEscapedUtf8(out, bytes, separator);
  return out;
}

}  // namespace kws

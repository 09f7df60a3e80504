#include "app/keywords.h"

#include <algorithm>

namespace kws::app {

namespace {

constexpr char16_t kFullWidthComma = u'\uFF0C';

// White space of every kind: Unicode's white space (the blank, TAB, the line breaks, the no-break
// and ideographic spaces, the spaces of set widths) and the characters of no width that show as
// nothing (U+200B, U+2060, U+FEFF). A keyword of these alone shows as nothing typed.
constexpr bool IsWhiteSpace(char16_t c) {
  return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x2060 || c == 0x3000 || c == 0xFEFF;
}

std::vector<std::u16string> Split(std::u16string_view text, std::u16string_view separators) {
  std::vector<std::u16string> fields;
  if (text.empty()) return fields;
  size_t i = 0;
  for (;;) {
    std::u16string field;
    if (i < text.size() && text[i] == u'"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == u'"') {
          if (i + 1 < text.size() && text[i + 1] == u'"') {
            field += u'"';
            i += 2;
            continue;
          }
          ++i;  // closing quote
          break;
        }
        field += text[i++];
      }
    }
    const size_t comma = text.find_first_of(separators, i);
    const size_t end = comma == std::u16string_view::npos ? text.size() : comma;
    field.append(text.substr(i, end - i));
    fields.push_back(std::move(field));
    if (comma == std::u16string_view::npos) break;
    i = comma + 1;
  }
  return fields;
}

}  // namespace

std::vector<std::u16string> SplitCommaText(std::u16string_view text) { return Split(text, u","); }

std::vector<std::u16string> SplitKeywords(std::u16string_view findtxt) {
  static constexpr char16_t separators[] = {u',', kFullWidthComma, 0};
  std::vector<std::u16string> keys = Split(findtxt, separators);
  // White space alone is no keyword: such a field is empty, and every routine passes an empty one
  // over (a TAB kept as a keyword made every file holding one a hit).
  for (std::u16string& key : keys)
    if (std::all_of(key.begin(), key.end(), IsWhiteSpace)) key.clear();
  return keys;
}

bool NoKeywords(std::u16string_view findtxt) {
  for (const std::u16string& key : SplitKeywords(RemoveBlanks(findtxt)))
    if (!key.empty()) return false;
  return true;
}

std::u16string QuoteCommaField(std::u16string_view field) {
  if (field.find_first_of(u",\"\r\n") == std::u16string_view::npos) return std::u16string(field);
  std::u16string out;
  out.reserve(field.size() + 2);
  out += u'"';
  for (char16_t c : field) {
    if (c == u'"') out += u'"';
    out += c;
  }
  out += u'"';
  return out;
}

std::u16string RemoveBlanks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text)
    if (c != u' ') out += c;
  return out;
}

}  // namespace kws::app

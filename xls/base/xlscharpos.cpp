/*
 * Searches UTF-16 text for one code unit and splits text at it; positions are 1-based, and -1
 * means none.
 */
#include "xls/base/xlscharpos.h"

namespace xls {

int FindCharPos(char16_t c, std::u16string_view text) {
  const auto p = text.find(c);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p) + 1;
}

int FindLastCharPos(char16_t c, std::u16string_view text) {
  const auto p = text.rfind(c);
  return p == std::u16string_view::npos ? -1 : static_cast<int>(p) + 1;
}

// With ',' and text "a,b,c", head becomes "a" and text becomes "b,c"; the separator itself is
// dropped.
void SplitAtChar(char16_t c, std::u16string& text, std::u16string& head) {
  const auto p = text.find(c);
  if (p == std::u16string::npos) {
    head = std::move(text);
    // The text is cleared after the move because a moved-from string has unspecified contents.
    text.clear();
  } else {
    head = text.substr(0, p);
    text.erase(0, p + 1);
  }
}

}  // namespace xls

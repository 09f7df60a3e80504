/*
 * Parses hexadecimal text into one theme slot of a book's colours and gives the Boolean cell
 * texts, each built once on its first call.
 */
#include "xls/model/xlscolors.h"

namespace xls {

bool TXLSColors::SetThemeColor(int slot, std::u16string_view hex) {
  if (slot < 0 || slot >= XLS_THEME_COLOR_COUNT || hex.empty() || hex.size() > 8) return false;
  uint32_t v = 0;
  for (char16_t c : hex) {
    uint32_t d;
    if (c >= u'0' && c <= u'9')
      d = c - u'0';
    else if (c >= u'a' && c <= u'f')
      d = c - u'a' + 10;
    else if (c >= u'A' && c <= u'F')
      d = c - u'A' + 10;
    else
      return false;
    // Each digit shifts in four bits; only the low 24 bits are stored, so "12345678" keeps 345678.
    v = v << 4 | d;
  }
  // The text is RRGGBB; the model keeps 00BBGGRR.
  Theme[size_t(slot)] = detail::SwapToBgr<1>({v & 0xFFFFFF})[0];
  return true;
}

const std::u16string& StrTRUE() {
  static const std::u16string text = u"TRUE";
  return text;
}
const std::u16string& StrFALSE() {
  static const std::u16string text = u"FALSE";
  return text;
}

}  // namespace xls

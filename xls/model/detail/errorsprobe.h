// What only tests read of the error manager's messages: the number a message's text starts with.
#pragma once

#include <cstdint>
#include <string_view>

#include "xls/model/xlserrors.h"

namespace xls::detail {

// The number of a report's text ("W2023: ..." gives 2023); 0 when the text is not one.
inline int32_t XLSMessageNumber(std::u16string_view text) {
  if (text.size() < 2 || (text[0] != u'W' && text[0] != u'E')) return 0;
  int32_t n = 0;
  size_t i = 1;
  for (; i < text.size() && i < 8 && text[i] >= u'0' && text[i] <= u'9'; ++i) n = n * 10 + (text[i] - u'0');
  return i > 1 && text.substr(i).starts_with(u": ") ? n : 0;
}

}  // namespace xls::detail

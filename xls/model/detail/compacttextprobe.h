// What only tests read of a compact text: the bytes it holds, so that a test can tell what a
// text costs without a clock or a heap counter.
#pragma once

#include <cstddef>

#include "xls/model/xlscompacttext.h"

namespace xls::detail {

struct TCompactTextProbe {
  // The bytes the text's stores hold room for (capacity, not size).
  static size_t HeldBytes(const TCompactText& text) {
    return text.FNarrowText.capacity() + text.FWideText.capacity() * sizeof(char16_t);
  }
};

}  // namespace xls::detail

// Character search and splitting in UTF-16 text, with 1-based positions in code units: the
// XML value helpers of the package layer and the model's routines share them.
#pragma once

#include <string>
#include <string_view>

namespace xls {

// 1-based position of the first `c` in `text`; -1 when absent or the text is empty.
int FindCharPos(char16_t c, std::u16string_view text);
// 1-based position of the last `c` in `text`; -1 when absent.
int FindLastCharPos(char16_t c, std::u16string_view text);
// head := the part before the first `c`, text := the part after it; without `c` head := the
// whole text and text := empty.
void SplitAtChar(char16_t c, std::u16string& text, std::u16string& head);

}  // namespace xls

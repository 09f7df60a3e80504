// The words of a text (split at blanks, line ends and our breaks; a UTF-8 byte-order mark left
// out), so that a peer's layout of paragraphs and lines does not count when texts are compared.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "office/wordtext.h"
#include "platform/cfb.h"
#include "platform/textcodec.h"

namespace kws::test {

inline std::vector<std::string> Words(const std::string& utf8) {
  std::vector<std::string> out;
  std::istringstream in(utf8.rfind("\xEF\xBB\xBF", 0) == 0 ? utf8.substr(3) : utf8);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

inline std::vector<std::string> Words(std::u16string text) {
  for (char16_t& c : text)
    if (c == kWordTextBreak) c = u' ';
  return Words(Utf16ToUtf8(text));
}

// The main text of the Word binary document `file` (the bytes of its compound file), its reading's
// work counted in `counts`.
inline std::u16string DocTextCounted(const std::string& file, WordReadCounts& counts) {
  std::u16string text;
  ReadDocText(
      OpenCompoundData(std::vector<uint8_t>(file.begin(), file.end())),
      [&text](std::u16string_view piece) {
        text += piece;
        return true;
      },
      &counts);
  return text;
}

}  // namespace kws::test

// What only tests need of the text routine: its search of a file with the steps its keyword
// automaton took added to a count the test keeps, so that a test can bound a search's work by the
// bytes of a file, not by the number of keywords.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/findtext.h"

namespace kws::app::detail {

struct TFindTextProbe {
  // findintxt, the automaton's steps over the bytes (the UTF-8 pass) and over the decoded text
  // (UTF-16, GB18030) added to `steps`; none for a few short keywords, searched without the
  // automaton.
  static bool Find(TFindText& routines, const std::filesystem::path& file, std::u16string_view findtxt,
                   uint64_t& steps);
};

}  // namespace kws::app::detail

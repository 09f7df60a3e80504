// What only tests read of the text routine: the steps its keyword automaton took over the files
// searched with the keywords of the last search text, so that a test can bound a search's work
// by the bytes of a file, not by the number of keywords. The count belongs to the routine's
// keywords of one search text (each worker's routines have their own), added to once a chunk.
#pragma once

#include <cstdint>

#include "app/findtext.h"

namespace kws::app::detail {

struct TFindTextProbe {
  // Automaton steps over the bytes (the UTF-8 pass) and over the decoded text (UTF-16, GB18030)
  // since the keywords of the last search text were made; 0 before any search, and for a few
  // short keywords, searched without the automaton.
  static uint64_t Steps(const TFindText& routines);
};

}  // namespace kws::app::detail

// What only tests read of a stream search: the steps its keyword automaton (platform/multifind.h)
// has taken, so that a test can bound a search's work by the text's units, not by the number or
// the length of the keywords. The count belongs to the search object, which one thread uses at a
// time: Step adds its steps once a piece, and the automaton itself, which threads may share, keeps
// none.
#pragma once

#include <cstdint>

#include "platform/textcodec.h"

namespace kws::detail {

struct TStreamSearchProbe {
  // Automaton steps since the search was made (Restart keeps them); 0 for a search of a few short
  // keywords, which goes without the automaton.
  static uint64_t Steps(const TextStreamSearch& search) { return search.steps_; }
};

}  // namespace kws::detail

// How many steps the keyword automaton (platform/multifind.h) has taken in its Find calls since
// the process started. Only tests read it: it bounds a search's work by the text's units, not by
// the number of keywords. A call adds its steps once, when it ends, so the hot loop keeps no
// shared count.
#pragma once

#include <atomic>
#include <cstdint>

namespace kws::detail {
inline std::atomic<uint64_t> gMultiFindSteps{0};
}  // namespace kws::detail

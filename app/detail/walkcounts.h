// What the folder walk did since the process started, for the tests that bound its work: the
// folders opened by their name in a held folder, by a whole path (the searched folder's), and
// through ".." (a held folder's parent, reached again after the walk went deeper than it holds).
// Only tests read them.
#pragma once

#include <atomic>
#include <cstdint>

namespace kws::app::detail {

struct TWalkCounts {
  std::atomic<uint64_t> byName{0};
  std::atomic<uint64_t> byPath{0};
  std::atomic<uint64_t> byParent{0};
};
inline TWalkCounts gWalkCounts;

}  // namespace kws::app::detail

// How many rows of stored cells the text search's walks have entered since the process started.
// Only tests read it: it bounds a search's work by the rows a sheet holds, not by the positions
// its used area spans. A walk adds its rows once, when it ends, so the hot loop keeps no shared
// count.
#pragma once

#include <atomic>
#include <cstdint>

namespace xls::detail {
inline std::atomic<uint64_t> gFindRowsEntered{0};
}  // namespace xls::detail

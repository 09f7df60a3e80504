// How many entry names the zip layer has looked up, and how many stored names those look-ups
// compared, since the process started. Only tests read them: they bound the work of opening a
// package with many parts (each look-up compares the few names of one bucket of the index, never
// the whole directory).
#pragma once

#include <atomic>
#include <cstdint>

namespace xls::detail {
inline std::atomic<uint64_t> gZipNameLookups{0};
inline std::atomic<uint64_t> gZipNamesCompared{0};
}  // namespace xls::detail

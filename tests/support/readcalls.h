// The read system calls this process has made, for tests that count what a piece of work reads
// from a file instead of timing it.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kws::test {

// The read calls so far (Linux counts them in /proc/self/io); 0 when the count cannot be read.
inline uint64_t ReadCallsSoFar() {
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return 0;
  char line[128];
  uint64_t calls = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "syscr: %llu", reinterpret_cast<unsigned long long*>(&calls)) == 1) break;
  std::fclose(f);
  return calls;
}

}  // namespace kws::test

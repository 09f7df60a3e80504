// What a prefetch of a random place in a table costs the thread that issues it, as the table
// grows: the shared-string table's lookups prefetch their line a few cells ahead, so that the
// data itself is never waited for; what the thread still pays for is the prefetch itself (its
// address translation). Each step prefetches a random 8-byte word of a table of MB megabytes
// (laid on huge pages where the system gives them), then writes the word prefetched four steps
// before, with WORK multiply-adds between steps (60 is about 20 ns, 600 about 200 ns, a cell of
// the inline road). Prints the time a step; compare sizes with the same WORK.
//
//   c++ -O2 -std=c++20 -o /tmp/prefetch_cost bench/unique_strings/prefetch_cost.cpp
//   for mb in 32 128; do /tmp/prefetch_cost $mb 600; done
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s MB WORK\n", argv[0]);
    return 2;
  }
  const size_t bytes = size_t(std::atol(argv[1])) << 20;
  const long work = std::atol(argv[2]);
  constexpr size_t kHuge = size_t{1} << 21;
  void* map = ::mmap(nullptr, bytes + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return 1;
  auto* table = reinterpret_cast<uint64_t*>((reinterpret_cast<uintptr_t>(map) + kHuge - 1) & ~(kHuge - 1));
  ::madvise(table, bytes, MADV_HUGEPAGE);
  for (size_t i = 0; i < bytes / 8; i += 512) table[i] = 1;  // every page in before the clock starts
  const size_t words = bytes / 8;
  constexpr int kAhead = 4;
  size_t ahead[kAhead] = {};
  uint64_t x = 88172645463325252ull, sink = 0;
  constexpr long kSteps = 4000000;
  const auto start = std::chrono::steady_clock::now();
  for (long step = 0; step < kSteps; ++step) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    const size_t i = x % words;
    __builtin_prefetch(&table[i], 1);
    table[ahead[step % kAhead]] += 1;
    ahead[step % kAhead] = i;
    for (long w = 0; w < work; ++w) sink += uint64_t(w) * x;
    __asm__ volatile("" : "+r"(sink));
  }
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu MB, work %ld: %.1f ns a step\n", bytes >> 20, work, ns / kSteps);
  return int(sink & 0);
}

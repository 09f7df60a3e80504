/*
 * Hands out hash seeds: one random value per process, mixed with a global count so that each call
 * gets a different input.
 */
#include "xls/base/xlshashseed.h"

#include <atomic>
#include <random>

namespace xls {

uint64_t NewHashSeed() {
  static const uint64_t process = [] {
    std::random_device device;
    return uint64_t(device()) << 32 ^ device();
  }();
  // Relaxed ordering suffices because fetch_add alone makes every count distinct across threads.
  static std::atomic<uint64_t> count{0};
  // splitmix64's finalizer: consecutive counts give unrelated seeds
  uint64_t z = process + (count.fetch_add(1, std::memory_order_relaxed) + 1) * 0x9e3779b97f4a7c15ull;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace xls

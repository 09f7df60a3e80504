// Seeds for hashes whose keys a file chooses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace xls {

// A seed for keys that a file must not be able to crowd into a few places of a hash: a random
// value drawn once a process, mixed with a count of the seeds handed out, so that every table and
// every load gets its own.
uint64_t NewHashSeed();

namespace detail {
// The high and low halves of a 64-by-64-bit product folded together: every bit of either factor
// reaches every bit of the result.
inline uint64_t Fold(uint64_t a, uint64_t b) {
  const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
  return uint64_t(r) ^ uint64_t(r >> 64);
}
}  // namespace detail

// The hash of `n` code units (bytes of 8-bit text or UTF-16 units, the same units giving the same
// hash) under a seed: four units at a time, each 16 bits of a 64-bit word, folded into the state
// by a multiply; the seed and the length go in first, so that texts that differ only in trailing
// zero units differ, and which texts share a place cannot be known ahead.
// With `unit`, each unit is hashed as unit(p[i]) gives it (a table whose keys compare equal but for
// letter case hashes each unit folded).
template <typename Unit, typename UnitOf>
uint64_t SeededHashOfUnits(uint64_t seed, const Unit* p, size_t n, const UnitOf& unit) {
  constexpr uint64_t kMul = 0xe7037ed1a0b428dbull, kLast = 0x8ebc6af09c88c6e3ull;
  uint64_t h = detail::Fold(seed ^ uint64_t(n), kMul);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint64_t w = uint64_t(uint16_t(unit(p[i]))) | uint64_t(uint16_t(unit(p[i + 1]))) << 16 |
                       uint64_t(uint16_t(unit(p[i + 2]))) << 32 | uint64_t(uint16_t(unit(p[i + 3]))) << 48;
    h = detail::Fold(h ^ w, kMul);
  }
  uint64_t w = 0;
  for (unsigned shift = 0; i < n; ++i, shift += 16) w |= uint64_t(uint16_t(unit(p[i]))) << shift;
  return detail::Fold(h ^ w ^ kLast, kMul);
}

template <typename Unit>
uint64_t SeededHashOfUnits(uint64_t seed, const Unit* p, size_t n) {
  return SeededHashOfUnits(seed, p, n, [](Unit u) { return u; });
}

}  // namespace xls

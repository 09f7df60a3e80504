// Keys that crowd a seeded table whose seed is left out: chosen so that their hashes under the
// seed 0 (xls/base/xlskeytable.h's hash of them) share their top bits, which place them in one
// run of places at every size the table grows through, so that finding each walks past most of
// the others. Under a table's own seed they scatter. A test fills a table with them through the
// reader that fills it and reads the walks (xls/base/detail/hashindexwalks.h): a few places a
// key, where the seed dropped (or a table on an unseeded hash) walks about n^2/2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "xls/base/xlskeytable.h"

namespace kws::test {

// `count` keys make(0), make(1), ... kept where the top 4 bits of their hash under the seed 0
// are zero (one in 16 of them).
template <class Key, class Make>
std::vector<Key> KeysCrowdedWithoutSeed(size_t count, const Make& make) {
  std::vector<Key> keys;
  for (uint64_t k = 0; keys.size() < count; ++k) {
    Key key = make(k);
    if (xls::TXLSKeyOf<Key>::Hash(0, key) >> 60 == 0) keys.push_back(std::move(key));
  }
  return keys;
}

}  // namespace kws::test

// Numbers of distinct values in the order first seen, as the Word 6 code pages number a
// document's character properties and its kinds of spans: a list and its look-up, the values
// found by their fields as 16-bit units in the seeded table (xls/base/xlskeytable.h), since a
// file chooses them (fonts, languages, styles). An unordered map under the standard hash, which
// this was, hashes a number to itself and let a file's properties share one bucket.
#pragma once

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "office/word6codepages.h"
#include "xls/base/xlskeytable.h"

namespace kws::detail {

// `Units` makes the units of a value, alike for values alike (by T's ==) and only for them.
template <typename T, typename Units>
class Distinct {
 public:
  using Key = decltype(Units()(std::declval<const T&>()));
  // The value's number; `added` tells whether it was first seen now.
  uint32_t Of(const T& v, bool* added = nullptr) {
    if (added) *added = false;
    if (last_ < list_.size() && list_[last_] == v) return last_;
    list_.push_back(v);
    std::pair<int32_t, bool> at;
    try {
      at = index_.Insert(Units()(v));
    } catch (...) {
      list_.pop_back();
      throw;
    }
    if (!at.second) list_.pop_back();
    if (added) *added = at.second;
    return last_ = uint32_t(at.first);
  }
  std::vector<T>& list() { return list_; }
  // The table, for a test to read its walks (xls/base/detail/keytableprobe.h).
  const xls::TXLSKeySet<Key>& Table() const { return index_; }

 private:
  std::vector<T> list_;
  xls::TXLSKeySet<Key> index_;
  uint32_t last_ = UINT32_MAX;
};

// A run's character properties as units: font, language and style in two each, then deleted.
struct CharPropsUnits {
  std::array<uint16_t, 7> operator()(const Word6CodePages::CharProps& c) const {
    const auto lo = [](int32_t v) { return uint16_t(uint32_t(v)); };
    const auto hi = [](int32_t v) { return uint16_t(uint32_t(v) >> 16); };
    return {lo(c.font),
            hi(c.font),
            lo(c.language),
            hi(c.language),
            lo(c.style),
            hi(c.style),
            uint16_t(c.deleted ? 1 : 0)};
  }
};

}  // namespace kws::detail

// What only tests need of the sets and maps of keys a file chooses (xlskeytable.h): the seeded
// table under them, so that a test can read the walks over keys that crowd
// (hashindexwalks.h), and a map's compare, which may count the keys compared.
#pragma once

#include "xls/base/xlshashindex.h"
#include "xls/base/xlskeytable.h"

namespace xls::detail {

struct TKeyTableProbe {
  template <class Key, class Equal>
  static const TXLSHashIndex& Index(const TXLSKeySet<Key, Equal>& set) {
    return set.FIndex;
  }
  template <class Key, class Value, class Equal>
  static const TXLSHashIndex& Index(const TXLSKeyMap<Key, Value, Equal>& map) {
    return map.FKeys.FIndex;
  }
  // The map's compare of keys (one that counts them).
  template <class Key, class Value, class Equal>
  static const Equal& EqualOf(const TXLSKeyMap<Key, Value, Equal>& map) {
    return map.FKeys.FEqual;
  }
};

}  // namespace xls::detail

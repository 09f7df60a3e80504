// The names of the parts a package names, each once, in the order named, as an archive read
// without its directory lists those it lacks: a list and its look-up, the names found through the
// seeded set of xls/base/xlskeytable.h, since a file chooses them (a list of hundreds of thousands
// of overrides then costs no comparison with every name before it). An unordered set under the
// standard library's unseeded hash, which this was, let a file's names crowd one bucket.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "xls/base/xlskeytable.h"

namespace kws::detail {

struct NamedParts {
  // Adds `name` where it is not empty and not named before.
  void Add(std::u16string name) {
    if (!name.empty() && seen.Insert(name).second) named.push_back(std::move(name));
  }
  std::vector<std::u16string> named;     // in the order named
  xls::TXLSKeySet<std::u16string> seen;  // the same names, found by their hash
};

}  // namespace kws::detail

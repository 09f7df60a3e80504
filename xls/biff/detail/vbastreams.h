// The module streams of a macro project, each read once however many modules name it: found by
// the name folded a to z (as the compound file compares names) in the seeded table
// (xls/base/xlskeytable.h), the names being the file's to choose. An unordered map under the
// standard hash, which this was, let a project's names share one bucket whatever the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "xls/base/xlskeytable.h"

namespace xls::biff::detail {

class TVBAStreamsRead {
 public:
  // The bytes of the stream named `name`, read through read(name) the first time it is named.
  template <class Read>
  const std::vector<uint8_t>& Of(std::u16string_view name, const Read& read) {
    std::u16string key(name);
    for (char16_t& c : key)
      if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    if (const std::vector<uint8_t>* bytes = FByName.Find(key)) return *bytes;
    return FByName.TryEmplace(key, read(name)).first;
  }
  size_t Size() const { return FByName.Size(); }
  // The table, for a test to read its walks (xls/base/detail/keytableprobe.h).
  const TXLSKeyMap<std::u16string, std::vector<uint8_t>>& Table() const { return FByName; }

 private:
  TXLSKeyMap<std::u16string, std::vector<uint8_t>> FByName;
};

}  // namespace xls::biff::detail

// What only tests need of a sheet list's renaming of repeated names: the same renaming with each
// lookup of a name through a function the test gives, so that it can count them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xls/model/xlsworksheetdata.h"

namespace xls::detail {

struct TRepeatedNamesProbe {
  static std::vector<std::pair<size_t, std::u16string>> RenameRepeatedNames(
      TXc12DataWorksheets& sheets, const std::function<int32_t(std::u16string_view)>& find) {
    return sheets.RenameRepeatedNames(find);
  }
};

}  // namespace xls::detail

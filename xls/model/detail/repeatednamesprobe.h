// What only tests need of a sheet list's renaming of repeated names: the same renaming with each
// lookup of a name through a function the test gives, so that it can count them, and with the runs
// of suffixes taken in a table the test gives, so that it can read its walks.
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
  // The runs of suffixes known taken, by folded base (a seeded map whose walks a test reads through
  // xls/base/detail/keytableprobe.h).
  using Runs = TXc12DataWorksheets::TSuffixRuns;
  static std::vector<std::pair<size_t, std::u16string>> RenameRepeatedNames(
      TXc12DataWorksheets& sheets, const std::function<int32_t(std::u16string_view)>& find) {
    Runs runs;
    return sheets.RenameRepeatedNames(find, runs);
  }
  static std::vector<std::pair<size_t, std::u16string>> RenameRepeatedNames(
      TXc12DataWorksheets& sheets, const std::function<int32_t(std::u16string_view)>& find, Runs& runs) {
    return sheets.RenameRepeatedNames(find, runs);
  }
};

}  // namespace xls::detail

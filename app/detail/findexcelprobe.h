// What only tests need of the workbook routine: its search of one file named by its path, as the
// worker's routine answers it (TExcelSearch::Search), with a refusal returned or raised; and the
// same search with the work of its walk over the cells added to a count the test keeps.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/findexcel.h"
#include "xls/base/xlsexception.h"
#include "xls/model/xlsbook.h"

namespace kws::app::detail {

// True when a keyword of `findtxt` is in a cell of `file`; a workbook refused before it is read
// returns false with the reason in `notread`. Other failures raise.
inline bool FindInExcel(TExcelSearch& search, const std::filesystem::path& file, std::u16string_view findtxt,
                        std::optional<std::string>& notread) {
  TFileAnswer answer = search.Search(TFileToSearch(file), findtxt);
  notread = std::move(answer.notread);
  return answer.found;
}

// The same, a refusal raised as XLSRWException with its reason.
inline bool FindInExcel(TExcelSearch& search, const std::filesystem::path& file,
                        std::u16string_view findtxt) {
  std::optional<std::string> notread;
  const bool found = FindInExcel(search, file, findtxt, notread);
  if (notread) throw xls::XLSRWException(std::move(*notread));
  return found;
}

struct TExcelSearchProbe {
  // FindInExcel (a refusal raised), the rows of stored cells entered and the automaton steps over
  // the cells' text added to `work` when the workbook is searched in one walk with all the
  // keywords (kws::SearchedByAutomaton); nothing added for a few short keywords (each searched
  // alone).
  static bool Find(TExcelSearch& search, const std::filesystem::path& file, std::u16string_view findtxt,
                   xls::TXLSFindWork& work);
};

}  // namespace kws::app::detail

// Workbooks (.xls, .xlsx), searched for the worker through the spreadsheet engine.
//
// The object stands for the one spreadsheet component the search keeps from start-up to shutdown;
// each load replaces the previous workbook. Search splits the search text with SplitKeywords
// (blanks kept) and finds the file when one keyword occurs in the text of any cell of any sheet,
// ignoring the case of the letters a to z; an empty keyword never matches. It may throw; the
// worker counts a file that throws or is refused as searched and not containing the keywords. A
// workbook the engine read only in part is searched in what was read; the engine's warnings of
// what it lost go to the worker with the answer, so that "no hit" is never taken for "not read".
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/searchroutine.h"

namespace xls {
struct TXLSFindWork;
}

namespace kws::app {

namespace detail {
struct TExcelSearchProbe;
}

class TExcelSearch final : public TSearchRoutine {
 public:
  TExcelSearch();
  ~TExcelSearch() override;
  TExcelSearch(const TExcelSearch&) = delete;
  TExcelSearch& operator=(const TExcelSearch&) = delete;

  // The routine. A workbook refused before it is read (empty, too short for a signature, of no
  // known kind) is answered as not read with the reason in `notread` instead of raising it, so
  // that a tree of thousands of such files costs no exception each; other failures raise. What
  // the load lost and went on without (a part dropped, cut or unreadable, a sheet or a cell not
  // read, a damaged legacy record skipped, what a load budget dropped) is `lost`, with the losses
  // the engine's cap held back counted as untold. Nothing lost when the whole workbook was read.
  TFileAnswer Search(const TFileToSearch& file, std::u16string_view findtxt) override;

 private:
  // The worker's file, opened by its name in its open folder, its size and time from that open in
  // `facts` when given; the work of a walk with many keywords added to `work` when given (the
  // routine keeps no count).
  bool Find(const TFileToSearch& file, std::u16string_view findtxt, std::optional<std::string>& notread,
            THitFile* facts = nullptr, xls::TXLSFindWork* work = nullptr);
  struct Impl;
  std::unique_ptr<Impl> impl_;
  friend struct detail::TExcelSearchProbe;
};

}  // namespace kws::app

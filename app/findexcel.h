// Workbooks (.xls, .xlsx), searched for the worker through the spreadsheet engine.
//
// The object stands for the one spreadsheet component the search keeps from start-up to shutdown;
// each load replaces the previous workbook. findinexcel splits the search text with
// SplitKeywords (blanks kept) and returns true when one keyword occurs in the text of any cell of
// any sheet, ignoring the case of the letters a to z; an empty keyword never matches. It may
// throw; the worker counts a file that throws or is refused as searched and not containing the
// keywords. A workbook the engine read only in part is searched in what was read; the engine's
// warnings of what it lost are kept for the worker (lost()), so that "no hit" is never taken for
// "not read".
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kws::app {

// One reason of what a load lost, as the engine told it (one line, without its "W2023: " head),
// with the engine's warning number and how often the same text was told in the load.
struct TLostReason {
  std::string what;
  int32_t number = 0;
  int64_t count = 1;
  bool operator==(const TLostReason&) const = default;
};

class TExcelSearch {
 public:
  TExcelSearch();
  ~TExcelSearch();
  TExcelSearch(const TExcelSearch&) = delete;
  TExcelSearch& operator=(const TExcelSearch&) = delete;

  bool findinexcel(const std::filesystem::path& file, std::u16string_view findtxt);
  // The same for the worker, which names every file it could not read: a workbook refused before
  // it is read (empty, too short for a signature, of no known kind) returns false with the reason
  // in `notread` instead of raising it, so that a tree of thousands of such files costs no
  // exception each. Other failures raise as above.
  bool findinexcel(const std::filesystem::path& file, std::u16string_view findtxt,
                   std::optional<std::string>& notread);
  // What the last load lost and went on without (a part dropped, cut or unreadable, a sheet or a
  // cell not read, a damaged legacy record skipped, what a load budget dropped): each reason once
  // with how often it was told, the widest first (a part, a sheet or the rest of one; then a
  // legacy record; then a cell), in the order the engine told them within each; at most
  // kMaxReasons. Empty when the whole workbook was read.
  static constexpr size_t kMaxReasons = 50;
  const std::vector<TLostReason>& lost() const;
  // The losses of the last load that lost() does not hold: those the engine's cap held back
  // unreported and those beyond kMaxReasons, so that lost()'s counts and this make the true total.
  int64_t lostUntold() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kws::app

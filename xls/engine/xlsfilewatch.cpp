#include "xls/engine/xlsfilewatch.h"

#include <filesystem>
#include <system_error>

#include "platform/textcodec.h"

namespace xls {

bool TXLSFileWatch::SetActive(bool on) {
  if (!on || FBook.Filename().empty()) {
    FWatch.Stop();
    return false;
  }
  FClears = FBook.ClearCount();
  return FWatch.Start(std::filesystem::path(kws::Utf16ToUtf8(FBook.Filename())));
}

bool TXLSFileWatch::Active() {
  if (!FWatch.Active()) return false;
  // The component still holds the watched file: not cleared since, and its file name (of the
  // last load) names the watched file.
  bool holds = FBook.ClearCount() == FClears && !FBook.Filename().empty();
  if (holds) {
    std::error_code ec;
    const std::filesystem::path abs =
        std::filesystem::absolute(std::filesystem::path(kws::Utf16ToUtf8(FBook.Filename())), ec);
    holds = !ec && abs.lexically_normal() == FWatch.File().lexically_normal();
  }
  if (!holds) FWatch.Stop();
  return holds;
}

TXLSFileChange TXLSFileWatch::Poll() {
  if (!Active()) return TXLSFileChange::None;
  const TXLSFileChange change = FWatch.Poll();
  if (change != TXLSFileChange::None && FOnChange) {
    const TXLSFileChangeEvent event = FOnChange;  // the handler may replace it, reload or clear
    event(FBook, change);
  }
  return change;
}

}  // namespace xls

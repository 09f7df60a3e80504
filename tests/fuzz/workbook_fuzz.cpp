// Fuzz target over a whole workbook load as the search makes it: a component with the search's
// load options (cells, no drawings, charts or pivot tables) and its handling of warnings reads
// the input, a package or a legacy workbook (chosen by its first bytes as a file's are; bytes of
// no known signature are read as a file named .xls would be, a bare early workbook), and the
// workbook search then walks the text of every cell. Every input must end in a search or the
// load's own clean error (XLSRWException); anything else (a crash, a sanitizer report, another
// exception) is a finding. See README.md.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlserrors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A new component for every input, so that a finding replays alone; the search keeps one for a
  // whole run, which a failed load leaves empty.
  const std::unique_ptr<xls::TXLSBook> book = xls::NewBook(xls::SearchLoadOptions());
  xls::TXLSErrorManager& errors = book->Errors();
  errors.SetFilter(
      {xls::TXLSErrorLevel::xelError, xls::TXLSErrorLevel::xelFatal, xls::TXLSErrorLevel::xelDebug});
  // As the search's: the warnings go to the handler (the search keeps those of lost content),
  // the errors are filtered out of it and end the load.
  errors.SetOnError([](xls::TXLSErrorManager*, xls::TXLSErrorLevel, const std::u16string&, int32_t) {});
  const std::span<const uint8_t> in(data, size);
  try {
    xls::LoadFromBytes(*book, in, xls::DetectFileType(in) == 0);
  } catch (const xls::XLSRWException&) {
    return 0;
  }
  // A text no cell holds: every cell of every sheet is looked at.
  book->BeginFindText();
  if (book->FindText(u"\u2603 no cell holds this \u2603", true)) std::abort();
  return 0;
}

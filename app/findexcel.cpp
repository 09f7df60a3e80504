// Workbooks are loaded by one spreadsheet component made through the engine (xls/engine), kept for
// the whole run, and searched through its workbook search (every cell of every sheet as text,
// ASCII letters folded). The component reads with the search's load options: the cells, no
// drawings, charts or pivot tables. A file the engine cannot read raises from the load (or, for
// the worker, is told back with its reason when the engine refuses it unread); the component is
// then empty, so nothing of an earlier workbook is ever searched in its place. A file of no bytes
// that the search may read is refused by the engine from its status alone, never opened (a folder
// of thousands of empty workbooks costs one look-up each). The engine's file loader reads the file
// and routes it by its content; a file that cannot be opened (no permission, not a regular file)
// is refused with the system's reason, returned to the worker like any refusal; one that is not
// there raises TFileMissing (the worker does not look a workbook up before it is opened).
#include "app/findexcel.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "app/detail/findexcelprobe.h"
#include "app/keywords.h"
#include "platform/filebytes.h"
#include "platform/multifind.h"
#include "platform/textcodec.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"

namespace kws::app {

struct TExcelSearch::Impl {
  Impl() {
    // The warnings go to the event, the errors keep ending the load (they are filtered out of
    // it); of the warnings only those the search tells are kept (NoticeOf: content lost, a part
    // read whole from damaged bytes, faults read past). The component's own switches stay as they
    // are: an XML read warning is still dropped unreported.
    xls::TXLSErrorManager& errors = xlsbook->Errors();
    errors.SetFilter(
        {xls::TXLSErrorLevel::xelError, xls::TXLSErrorLevel::xelFatal, xls::TXLSErrorLevel::xelDebug});
    errors.SetOnError([this](xls::TXLSErrorManager*, xls::TXLSErrorLevel level, const std::u16string& text,
                             int32_t number) {
      if (level == xls::TXLSErrorLevel::xelWarning) Add(text, number);
    });
  }
  // One warning: "W2023: Content lost: ..." is kept without its head.
  void Add(std::u16string_view text, int32_t number) {
    if (!NoticeOfWarning(number)) return;
    const size_t colon = text.find(u": ");
    told.Tell(kws::Utf16ToUtf8(text.substr(colon == text.npos ? 0 : colon + 2)), number,
              xls::XLSLossScope(number));
  }
  // Before a load: nothing told yet.
  void Clear() {
    for (TNotice kind : kReadNotices) told.told(kind).Clear();
    xlsbook->Errors().ResetDropped();
  }
  // After a load: the losses the cap held back are counted, and the widest losses come first.
  void Close() {
    told.lost.AddUntold(xlsbook->Errors().DroppedLost());
    for (TNotice kind : kReadNotices) told.told(kind).Close();
  }
  // The keywords of a search text, made once for all the workbooks searched with it: a few short
  // ones are looked for one after the other; more, or a long one, in one walk over the cells.
  void Keys(std::u16string_view findtxt) {
    if (keysOf && *keysOf == findtxt) return;
    keysOf = std::u16string(findtxt);
    keys.clear();
    many.reset();
    size_t longest = 0;
    for (std::u16string& key : SplitKeywords(findtxt))
      if (!key.empty()) {
        longest = std::max(longest, key.size());
        keys.push_back(std::move(key));
      }
    if (kws::SearchedByAutomaton(keys.size(), longest))
      many = std::make_unique<xls::TXLSFindKeys>(keys, true);
  }
  std::unique_ptr<xls::TXLSBook> xlsbook = xls::NewBook(xls::SearchLoadOptions());
  TFileAnswer told;                         // what the last load told, by kind (lost, damaged, readPast)
  std::optional<std::u16string> keysOf;     // the search text of `keys`
  std::vector<std::u16string> keys;         // its keywords, none empty
  std::unique_ptr<xls::TXLSFindKeys> many;  // above kFewKeywords of them, or a long one
};

TExcelSearch::TExcelSearch() : impl_(std::make_unique<Impl>()) {}
TExcelSearch::~TExcelSearch() = default;

TFileAnswer TExcelSearch::Search(const TFileToSearch& file, std::u16string_view findtxt) {
  TFileAnswer answer;
  answer.found = Find(file, findtxt, answer.notread, &answer.file);
  if (!answer.notread)
    for (TNotice kind : kReadNotices) answer.told(kind) = std::move(impl_->told.told(kind));
  impl_->Clear();
  return answer;
}

bool TExcelSearch::Find(const TFileToSearch& file, std::u16string_view findtxt,
                        std::optional<std::string>& notread, THitFile* facts, xls::TXLSFindWork* work) {
  xls::TXLSBook& book = *impl_->xlsbook;
  // A file of no bytes is refused from a look-up of its status, unopened, as the engine refuses it
  // opened. Else the open is the one look-up of the file: nothing there (or a folder) is skipped as
  // the text routine skips it, anything else the engine reads or refuses.
  const bool empty = kws::IsEmptyReadableFile(file.dir(), file.name());
  std::optional<kws::RegularFile> opened;
  if (!empty) {
    opened.emplace(file.dir(), file.name());
    if (opened->state() == kws::RegularFile::State::Missing ||
        opened->state() == kws::RegularFile::State::Folder)
      throw TFileMissing(file.path());
    if (facts) *facts = HitFileOf(*opened);
  }
  impl_->Clear();
  struct Closer {
    Impl& impl;
    ~Closer() { impl.Close(); }
  } closer{*impl_};
  notread = empty ? xls::LoadEmptyFileUnlessRefused(book, file.path())
                  : xls::LoadFromFileUnlessRefused(book, *opened, file.path());
  if (notread) return false;
  impl_->Keys(findtxt);
  if (impl_->many) return work ? book.FindAnyText(*impl_->many, *work) : book.FindAnyText(*impl_->many);
  for (const std::u16string& key : impl_->keys) {
    book.BeginFindText();
    if (book.FindText(key, true)) return true;
  }
  return false;
}

namespace detail {

bool TExcelSearchProbe::Find(TExcelSearch& search, const std::filesystem::path& file,
                             std::u16string_view findtxt, xls::TXLSFindWork& work) {
  std::optional<std::string> notread;
  const bool found = search.Find(TFileToSearch(file), findtxt, notread, nullptr, &work);
  if (notread) throw xls::XLSRWException(std::move(*notread));
  return found;
}

}  // namespace detail

}  // namespace kws::app

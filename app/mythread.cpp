#include "app/mythread.h"

#include <exception>
#include <limits>
#include <system_error>

#include "app/filelist.h"

namespace kws::app {

TMyThread::TMyThread(std::unique_ptr<TFileList> Flist, std::filesystem::path apath, std::string extnames,
                     std::u16string afindtxt, TFindText& routines, THandOver& handover, TSearchView& view,
                     std::atomic<bool>& stopfind)
    : findtxt(std::move(afindtxt)),
      filelist(std::move(Flist)),
      routines_(routines),
      handover_(handover),
      view_(view),
      stopfind_(stopfind) {
  if (!filelist) {
    path = std::move(apath);
    ext = std::move(extnames);
  }
}

TMyThread::~TMyThread() {
  if (thread_.joinable()) thread_.join();
}

void TMyThread::Start() {
  thread_ = std::thread([this] { Run(); });
}

void TMyThread::Run() {
  Execute();
  filelist.reset();
  TSearchView* view = &view_;
  handover_.Post([view] { view->endfinding(); });
}

void TMyThread::PostBatch(bool withFileCounts) {
  // The batch owns what it carries: the worker goes on (or ends) before the window takes it.
  auto hits = std::make_shared<const TFileList>(std::move(pendingHits_));
  pendingHits_.clear();
  const int32_t counts = filecounts;
  const int32_t done = finishes;
  const bool newFinishes = done != postedFinishes_;
  TSearchView* view = &view_;
  handover_.Post([view, hits, withFileCounts, counts, newFinishes, done] {
    if (withFileCounts) view->showfilecounts(counts);
    if (!hits->empty()) view->addlists(*hits);
    if (newFinishes) view->showfinishes(done);
  });
  postedFinishes_ = done;
  lastPost_ = std::chrono::steady_clock::now();
}

TMyThread::TVisit TMyThread::SearchOne(const std::filesystem::path& file) {
  const std::string e = UpperExtension(file);
  const bool text = e == ".TXT" || e == ".PAS";
  const bool workbook = e == ".XLS" || e == ".XLSX";
  if (!text && !workbook) {
    std::error_code ec;
    const auto st = std::filesystem::status(file, ec);
    if (ec && st.type() != std::filesystem::file_type::not_found) {
      // There, but not to be looked up (a path longer than the system takes, no permission on
      // the way): searched without being read, and the view hears why.
      handover_.Post([view = &view_, file, why = ec.message()] { view->notsearched(file, why); });
      return TVisit::NotFound;
    }
    if (!std::filesystem::exists(st) || std::filesystem::is_directory(st)) return TVisit::Missing;
  }
  // Text files and workbooks, the bulk of many trees, are not looked up before they are opened:
  // their routine's own open tells whether the file is there (TFileMissing).
  TOfficeSearchState& office = routines_.office;
  bool found = false;
  try {
    if (e == ".DOC" || e == ".DOCX")
      found = office.hasword ? findinword(file, findtxt, office) : findinwps(file, findtxt, office);
    if (e == ".WPS" && office.haswps) found = findinwps(file, findtxt, office);
    if (e == ".XLS" || e == ".XLSX") found = routines_.findinexcel(file, findtxt);
    if (e == ".PDF") found = routines_.findinpdf(file, findtxt);
    if (text) found = routines_.findintxt(file, findtxt);
  } catch (const TFileMissing&) {
    return TVisit::Missing;
  } catch (const std::exception& x) {
    // An unreadable or damaged file is a miss, never the end of the run; the view hears why.
    const std::string why = x.what();
    handover_.Post([view = &view_, file, why] { view->notsearched(file, why); });
    found = false;
  } catch (...) {
    found = false;
  }
  return found ? TVisit::Found : TVisit::NotFound;
}

void TMyThread::Execute() {
  if (!filelist) {
    filelist = std::make_unique<TFileList>();
    std::vector<TUnlisted> unlisted;
    try {
      *filelist = getfilelist(path, ext, &unlisted);
    } catch (...) {
      // A listing that fails leaves nothing to search; the run still ends normally.
      filelist->clear();
    }
    for (TUnlisted& u : unlisted)
      handover_.Post([view = &view_, u = std::move(u)] { view->notlisted(u.folder, u.why); });
  }
  const size_t total = filelist->size();
  filecounts = total > size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                   : static_cast<int32_t>(total);
  finishes = 0;
  postedFinishes_ = 0;
  pendingHits_.clear();
  PostBatch(true);
  TOfficeSearchState& office = routines_.office;
  office.hasword = true;
  office.haswps = true;
  office.showmessage = [this](const std::u16string& text) {
    PostBatch(false);
    handover_.Run([this, &text] { view_.showmessage(text); });
  };

  for (size_t i = 0; i < total; ++i) {
    const std::filesystem::path& file = (*filelist)[i];
    const TVisit visit = SearchOne(file);
    if (visit != TVisit::Missing) ++finishes;
    if (visit == TVisit::Found) {
      filename = file;
      pendingHits_.push_back(file);
    }
    if (finishes != postedFinishes_ && std::chrono::steady_clock::now() - lastPost_ >= handoverInterval)
      PostBatch(false);
    if (stopfind_.load()) break;
  }
  if (finishes != postedFinishes_ || !pendingHits_.empty()) PostBatch(false);
  office.showmessage = nullptr;
}

}  // namespace kws::app

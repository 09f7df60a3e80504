#include "app/mythread.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>

#include "app/filelist.h"

namespace kws::app {

TQueuedHandOver::TQueuedHandOver() : owner_(std::this_thread::get_id()) {}

void TQueuedHandOver::Post(std::function<void()> work) {
  bool wake = false;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(work));
    wake = !std::exchange(wakePending_, true);
  }
  if (wake) Wake();
}

void TQueuedHandOver::Run(const std::function<void()>& work) {
  if (std::this_thread::get_id() == owner_) {
    work();
    return;
  }
  bool done = false;
  Post([this, &work, &done] {
    work();
    const std::lock_guard<std::mutex> lock(mutex_);
    done = true;
    ran_.notify_all();
  });
  std::unique_lock<std::mutex> lock(mutex_);
  ran_.wait(lock, [&done] { return done; });
}

void TQueuedHandOver::Drain() {
  std::vector<std::function<void()>> batch;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    batch.swap(queue_);
    wakePending_ = false;
  }
  // Work queued meanwhile (a Run's work may open a dialog whose event loop drains again) comes
  // after this batch: nothing is queued behind a Run's work until it has run.
  for (std::function<void()>& work : batch) {
    work();
    work = nullptr;  // what the batch carried is freed on this thread, in order
  }
}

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

void TMyThread::NotSearched(const std::filesystem::path& file, std::string why) {
  pendingUnread_.emplace_back(file, std::move(why));
}

namespace {

// What a load lost, as one text: the first few reasons joined by "; " (the widest first, a reason
// told more than once with its count), then how many more losses there were in all.
std::string LostText(const std::vector<TLostReason>& lost, int64_t untold) {
  constexpr size_t kShown = 5;
  std::string text;
  int64_t more = untold;
  for (size_t i = 0; i < lost.size(); ++i) {
    if (i >= kShown) {
      more += lost[i].count;
      continue;
    }
    if (i > 0) text += "; ";
    text += lost[i].what;
    if (lost[i].count > 1) text += " (" + std::to_string(lost[i].count) + " times)";
  }
  if (more > 0) text += "; and " + std::to_string(more) + " more";
  return text;
}

}  // namespace

void TMyThread::PostBatch(bool withFileCounts) {
  // The batch owns what it carries: the worker goes on (or ends) before the window takes it.
  auto hits = std::make_shared<const TFileList>(std::move(pendingHits_));
  pendingHits_.clear();
  auto unread = std::make_shared<const decltype(pendingUnread_)>(std::move(pendingUnread_));
  pendingUnread_.clear();
  auto partial = std::make_shared<const decltype(pendingPartial_)>(std::move(pendingPartial_));
  pendingPartial_.clear();
  const int32_t counts = filecounts;
  const int32_t done = finishes;
  const bool newFinishes = done != postedFinishes_;
  TSearchView* view = &view_;
  handover_.Post([view, hits, unread, partial, withFileCounts, counts, newFinishes, done] {
    if (withFileCounts) view->showfilecounts(counts);
    for (const auto& [file, why] : *unread) view->notsearched(file, why);
    for (const auto& [file, what] : *partial) view->readinpart(file, what);
    if (!hits->empty()) view->addlists(*hits);
    if (newFinishes) view->showfinishes(done);
  });
  postedFinishes_ = done;
  lastPost_ = clock();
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
      NotSearched(file, ec.message());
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
    if (workbook) {
      // A workbook refused unread (an empty file among thousands) is told without an exception.
      std::optional<std::string> notread;
      found = routines_.findinexcel(file, findtxt, notread);
      if (notread)
        NotSearched(file, std::move(*notread));
      else if (!routines_.xlsbook.lost().empty())
        pendingPartial_.emplace_back(file,
                                     LostText(routines_.xlsbook.lost(), routines_.xlsbook.lostUntold()));
    }
    if (e == ".PDF") found = routines_.findinpdf(file, findtxt);
    if (text) found = routines_.findintxt(file, findtxt);
  } catch (const TFileMissing&) {
    return TVisit::Missing;
  } catch (const std::exception& x) {
    // An unreadable or damaged file is a miss, never the end of the run; the view hears why.
    NotSearched(file, x.what());
    found = false;
  } catch (...) {
    NotSearched(file, "unknown error");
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
  pendingUnread_.clear();
  pendingPartial_.clear();
  PostBatch(true);
  TOfficeSearchState& office = routines_.office;
  office.hasword = true;
  office.haswps = true;
  office.showmessage = [this](const std::u16string& text) {
    PostBatch(false);
    handover_.Run([this, &text] { view_.showmessage(text); });
  };
  // A Word or WPS document that could not be read is a miss like a workbook that fails, and the
  // view hears why the same way, in the batch with the others.
  office.notread = [this](const std::filesystem::path& file, const std::string& why) {
    NotSearched(file, why);
  };
  // One read only in part is told as a workbook read in part is.
  office.readinpart = [this](const std::filesystem::path& file, const std::vector<std::string>& lost) {
    std::vector<TLostReason> reasons;
    for (const std::string& what : lost) {
      auto same =
          std::find_if(reasons.begin(), reasons.end(), [&](const TLostReason& r) { return r.what == what; });
      if (same != reasons.end())
        ++same->count;
      else
        reasons.push_back({what});
    }
    pendingPartial_.emplace_back(file, LostText(reasons, 0));
  };

  for (size_t i = 0; i < total; ++i) {
    const std::filesystem::path& file = (*filelist)[i];
    const TVisit visit = SearchOne(file);
    if (visit == TVisit::Missing) {
      // Not counted, but not passed over in silence either: gone, or not a file.
      std::error_code ec;
      NotSearched(file, std::make_error_code(std::filesystem::is_directory(file, ec)
                                                 ? std::errc::is_a_directory
                                                 : std::errc::no_such_file_or_directory)
                            .message());
    } else {
      ++finishes;
    }
    if (visit == TVisit::Found) {
      filename = file;
      pendingHits_.push_back(file);
    }
    if ((finishes != postedFinishes_ || !pendingUnread_.empty() || !pendingPartial_.empty()) &&
        clock() - lastPost_ >= handoverInterval)
      PostBatch(false);
    if (stopfind_.load()) break;
  }
  if (finishes != postedFinishes_ || !pendingHits_.empty() || !pendingUnread_.empty() ||
      !pendingPartial_.empty())
    PostBatch(false);
  office.showmessage = nullptr;
  office.notread = nullptr;
  office.readinpart = nullptr;
}

}  // namespace kws::app

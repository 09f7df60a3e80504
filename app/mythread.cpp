#include "app/mythread.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>

#include "platform/filebytes.h"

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
  listing_ = TListing();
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

TMyThread::TVisit TMyThread::SearchOne(const std::filesystem::path& file, const std::string& e, int dir,
                                       const char* name) {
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
    if (text) found = routines_.findintxt(file, findtxt, dir, name);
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

namespace {

// The open folder of the listed files in hand: a file is opened or looked up by its name in it,
// not by its whole path, and the folder is opened once for the files of it that follow each other.
// Where the folder cannot be opened, or a path would pass what the system takes (its whole path is
// then refused as before), there is none and the file goes by its whole path.
class TOpenFolder {
 public:
  TOpenFolder() = default;
  TOpenFolder(const TOpenFolder&) = delete;
  TOpenFolder& operator=(const TOpenFolder&) = delete;
  ~TOpenFolder() { Close(); }
  // The folder's descriptor for the i-th file, or AT_FDCWD.
  int For(const TListing& listing, size_t i) {
    const uint32_t folder = listing.folderIndex(i);
    if (!open_ || folder != folder_) {
      Close();
      folder_ = folder;
      open_ = true;
      fd_ = ::open(listing.folder(i).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd_ < 0 || listing.folderPathSize(i) + 1 + std::strlen(listing.name(i)) >= PATH_MAX) return AT_FDCWD;
    return fd_;
  }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool open_ = false;
  uint32_t folder_ = 0;
  int fd_ = -1;
};

}  // namespace

void TMyThread::Execute() {
  listing_ = TListing();
  if (!filelist) {
    std::vector<TUnlisted> unlisted;
    try {
      listing_ = ListFiles(path, ext, &unlisted);
    } catch (...) {
      // A listing that fails leaves nothing to search; the run still ends normally.
      listing_ = TListing();
    }
    for (TUnlisted& u : unlisted)
      handover_.Post([view = &view_, u = std::move(u)] { view->notlisted(u.folder, u.why); });
  }
  const size_t total = filelist ? filelist->size() : listing_.size();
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

  TOpenFolder folder;
  std::filesystem::path made;  // the full path of a listed file, made when it is needed
  for (size_t i = 0; i < total; ++i) {
    // The file as it is opened: its name in its open folder, else its whole path.
    int dir = AT_FDCWD;
    const std::filesystem::path* file = filelist ? &(*filelist)[i] : nullptr;
    const char* name = file ? file->c_str() : nullptr;
    if (!file) {
      dir = folder.For(listing_, i);
      if (dir == AT_FDCWD) {
        made = listing_.path(i);
        file = &made;
        name = made.c_str();
      } else {
        name = listing_.name(i);
      }
    }
    const auto fullPath = [&]() -> const std::filesystem::path& {
      if (!file) {
        made = listing_.path(i);
        file = &made;
      }
      return *file;
    };
    const std::string e = UpperExtension(name);
    // An empty text file the search may read holds no keyword: counted from one look-up of its
    // status, neither opened nor named in full (the bulk of a tree of thousands of empty files).
    const TVisit visit = (e == ".TXT" || e == ".PAS") && kws::IsEmptyReadableFile(dir, name)
                             ? TVisit::NotFound
                             : SearchOne(fullPath(), e, dir, name);
    if (visit == TVisit::Missing) {
      // Not counted, but not passed over in silence either: gone, or not a file.
      std::error_code ec;
      NotSearched(fullPath(), std::make_error_code(std::filesystem::is_directory(fullPath(), ec)
                                                       ? std::errc::is_a_directory
                                                       : std::errc::no_such_file_or_directory)
                                  .message());
    } else {
      ++finishes;
    }
    if (visit == TVisit::Found) {
      filename = fullPath();
      pendingHits_.push_back(fullPath());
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

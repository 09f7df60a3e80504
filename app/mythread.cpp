#include "app/mythread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "platform/filebytes.h"
#include "platform/textline.h"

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
  pendingUnread_.emplace_back(file, kws::OneLine(std::move(why)));
}

void TMyThread::NotListed(std::filesystem::path folder, std::string why) {
  handover_.Post([view = &view_, folder = std::move(folder), why = kws::OneLine(std::move(why))] {
    view->notlisted(folder, why);
  });
}

void TMyThread::PostBatch(bool withFileCounts) {
  // The batch owns what it carries: the worker goes on (or ends) before the window takes it.
  auto hits = std::make_shared<const THitList>(std::move(pendingHits_));
  pendingHits_.clear();
  auto unread = std::make_shared<const decltype(pendingUnread_)>(std::move(pendingUnread_));
  pendingUnread_.clear();
  auto told = std::make_shared<const decltype(pendingTold_)>(std::move(pendingTold_));
  pendingTold_.clear();
  const int32_t counts = filecounts;
  const int32_t done = finishes;
  const bool newFinishes = done != postedFinishes_;
  TSearchView* view = &view_;
  handover_.Post([view, hits, unread, told, withFileCounts, counts, newFinishes, done] {
    if (withFileCounts) view->showfilecounts(counts);
    for (const auto& [file, why] : *unread) view->notsearched(file, why);
    for (const auto& [kind, file, what] : *told) view->readtold(kind, file, what);
    if (!hits->empty()) view->addlists(*hits);
    if (newFinishes) view->showfinishes(done);
  });
  postedFinishes_ = done;
  lastPost_ = clock();
}

TMyThread::TVisit TMyThread::SearchOne(const TFileToSearch& file, TSearchRoutine& routine, THitFile& facts) {
  TFileAnswer answer;
  try {
    answer = routine.Search(file, findtxt);
  } catch (const TFileMissing&) {
    return TVisit::Missing;
  } catch (const std::exception& x) {
    // An unreadable or damaged file is a miss, never the end of the run; the view hears why.
    NotSearched(file.path(), x.what());
    return TVisit::NotFound;
  } catch (...) {
    NotSearched(file.path(), "unknown error");
    return TVisit::NotFound;
  }
  if (answer.notread) NotSearched(file.path(), std::move(*answer.notread));
  for (TNotice kind : kReadNotices)
    if (const TLostReasons& told = answer.told(kind); !told.empty())
      pendingTold_.emplace_back(kind, file.path(), kws::OneLine(told.Text()));
  facts = answer.file;
  return answer.found ? TVisit::Found : TVisit::NotFound;
}

namespace {

// The open folder of the listed files in hand: a file is opened or looked up by its name in it,
// not by its whole path, and the folder is had once for the files of it that follow each other,
// itself opened by its name in the folder above it (TListedFolders), never through a link in its
// place and only when it is the folder listed. Where a path would pass what the system takes,
// the file goes by its whole path, which the system then refuses as before. A folder that cannot
// be opened is tried once: its files are not searched.
class TOpenFolder {
 public:
  static constexpr int kNotOpened = -1;
  explicit TOpenFolder(const TListing& listing) : folders_(listing, O_PATH) {}
  // The folder's descriptor for the i-th file, AT_FDCWD (its whole path), or kNotOpened, with
  // `error` set the first time a folder is not opened.
  int For(const TListing& listing, size_t i, int& error) {
    const uint32_t folder = listing.folderIndex(i);
    if (!open_ || folder != folder_) {
      folder_ = folder;
      open_ = true;
      if (failed_.contains(folder)) {
        fd_ = kNotOpened;
      } else if ((fd_ = folders_.Open(folder)) < 0) {
        fd_ = kNotOpened;
        error = errno;
        failed_.insert(folder);
      }
    }
    if (fd_ >= 0 && listing.folderPathSize(i) + 1 + std::strlen(listing.name(i)) >= PATH_MAX) return AT_FDCWD;
    return fd_;
  }

 private:
  TListedFolders folders_;
  std::unordered_set<uint32_t> failed_;
  bool open_ = false;
  uint32_t folder_ = 0;
  int fd_ = kNotOpened;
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
    for (TUnlisted& u : unlisted) NotListed(std::move(u.folder), std::move(u.why));
  }
  const size_t total = filelist ? filelist->size() : listing_.size();
  filecounts = total > size_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                   : static_cast<int32_t>(total);
  finishes = 0;
  postedFinishes_ = 0;
  pendingHits_.clear();
  pendingUnread_.clear();
  pendingTold_.clear();
  PostBatch(true);
  // An office routine's message box goes after the batch in hand, and the worker waits for it.
  routines_.BeginRun([this](const std::u16string& text) {
    PostBatch(false);
    handover_.Run([this, &text] { view_.showmessage(text); });
  });

  TOpenFolder folder(listing_);
  std::filesystem::path made;  // the full path of a listed file, made when it is needed
  for (size_t i = 0; i < total; ++i) {
    // The file as it is opened: its name in its open folder, else its whole path.
    const std::filesystem::path* given = filelist ? &(*filelist)[i] : nullptr;
    int error = 0;
    const int dir = given ? AT_FDCWD : folder.For(listing_, i, error);
    if (dir == TOpenFolder::kNotOpened) {
      // Gone, or changed since it was listed (a link in its place): its files are not searched.
      if (error != 0) NotListed(listing_.folder(i), WalkReason(error));
      if (stopfind_.load()) break;
      continue;
    }
    if (!given && dir == AT_FDCWD) {
      made = listing_.path(i);
      given = &made;
    }
    const TFileToSearch file = given ? TFileToSearch(*given) : TFileToSearch(dir, listing_, i, made);
    THitFile facts;
    const TVisit visit = SearchOne(file, routines_.RoutineFor(UpperExtension(file.name())), facts);
    if (visit == TVisit::Missing) {
      // Not counted, but not passed over in silence either: gone, or not a file.
      struct stat st {};
      const bool folder = ::fstatat(file.dir(), file.name(), &st, 0) == 0 && S_ISDIR(st.st_mode);
      NotSearched(file.path(), std::make_error_code(folder ? std::errc::is_a_directory
                                                           : std::errc::no_such_file_or_directory)
                                   .message());
    } else {
      ++finishes;
    }
    if (visit == TVisit::Found) {
      filename = file.path();
      pendingHits_.push_back({file.path(), facts});
    }
    if ((finishes != postedFinishes_ || !pendingUnread_.empty() || !pendingTold_.empty()) &&
        clock() - lastPost_ >= handoverInterval)
      PostBatch(false);
    if (stopfind_.load()) break;
  }
  if (finishes != postedFinishes_ || !pendingHits_.empty() || !pendingUnread_.empty() ||
      !pendingTold_.empty())
    PostBatch(false);
  routines_.EndRun();
}

}  // namespace kws::app

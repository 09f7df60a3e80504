// The search worker: one run over a folder tree or a given list of files.
//
// The worker lists the files (or takes the given list; a folder that could not be listed is
// told to the view, `notlisted`), then visits each once: a file that no longer exists is skipped; any other
// is handed to the routine of its upper-cased extension (TFindText::RoutineFor, searchroutine.h),
// counted as searched and, when a keyword was found, reported as a hit. A listed file is opened (or looked
// up) by its name in its open folder, not by its whole path, and that folder by its name in the folder above
// it (TListedFolders: a few held open, however deep the tree), refusing a link in its place and checked by
// its device and inode against what was listed: a folder changed during the run (swapped for a link to a
// folder outside the tree, or for another folder) or gone is told to the view (`notlisted`, once) and its
// files are not searched. An empty file that the process may read is never opened: it holds no keyword. An
// empty text file (.txt, .pas) is counted as searched from one look-up of its status, and an empty workbook
// or Word or WPS document is refused by its reader from that look-up, in the words the reader refuses any
// file of no known start with (a folder of thousands of empty files costs one system call a file, and the
// listing keeps a file's name, not its path: the routine asks for the whole path only when it needs it,
// TFileToSearch). The stop request is read after each file. An error raised by a routine counts the file as
// searched and not containing the keywords; the run goes on with the next file. Every file that was not read,
// whether counted (an error) or skipped (gone by its turn), is told to the view with the reason
// (`notsearched`). Every routine answers alike: found or not, not read (and why: told by `notsearched`), read
// only in part (a workbook, a Word document: searched in what was read and told to the view with what was
// lost), read whole from damaged bytes or read past faults with nothing lost (told so: `readtold`, one kind
// of notice for every file type, NoticeOf), in the same batches. Every reason reaches the view on one line
// (kws::OneLine).
//
// The worker never touches the window and never waits for it: the file count, the hits, the files
// not read and the searched count go over in batches (THandOver::Post): the file
// count as soon as the listing is done, then what was found (each hit with its size and time as
// its routine opened or looked it up, THit) at most once
// per `handoverInterval`, and what is left at the end, followed by the return to the idle state.
// A window that takes its batches in order therefore shows the same rows in the same order and the
// same final counters as one that took every file on its own, at a cost that does not grow with
// the number of files searched. Only the message boxes of the office routines wait for the user
// (THandOver::Run); the batch in hand goes first, so that they come in order.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "app/filelist.h"
#include "app/findtext.h"
#include "app/hitrow.h"
#include "app/searchroutine.h"

namespace kws::app {

// Hands work over to the window's thread.
class THandOver {
 public:
  virtual ~THandOver() = default;
  // Runs the work on the window's thread and returns once it has run.
  virtual void Run(const std::function<void()>& work) = 0;
  // Queues the work for the window's thread and returns at once; queued work runs in the order
  // it was posted.
  virtual void Post(std::function<void()> work) = 0;
};

// Runs the work at once on the calling thread (no window, or tests that drive the worker inline).
class TInlineHandOver final : public THandOver {
 public:
  void Run(const std::function<void()>& work) override { work(); }
  void Post(std::function<void()> work) override { work(); }
};

// Hands work to one thread (the owner, the window's) through a queue that both threads take one
// lock for: the worker's Post puts its batch in under the lock, the owner's Drain takes what is
// queued under the same lock and runs it. The lock is what publishes each batch to the owner, so
// the hand-over is ordered for every tool that follows locks (ThreadSanitizer among them), not
// only for the event loop that wakes the owner. Wake tells the owner that work is waiting; it
// carries nothing, and is called once for the first work queued after a Drain.
class TQueuedHandOver : public THandOver {
 public:
  // The calling thread becomes the owner.
  TQueuedHandOver();
  // From the owner, runs the work at once; from any other thread, queues it, wakes the owner and
  // waits until the owner has run it.
  void Run(const std::function<void()>& work) override;
  void Post(std::function<void()> work) override;
  // Runs all work queued so far, in order. Called on the owner.
  void Drain();

 protected:
  virtual void Wake() = 0;

 private:
  std::thread::id owner_;
  std::mutex mutex_;
  std::condition_variable ran_;  // a Run's work has run
  std::vector<std::function<void()>> queue_;
  bool wakePending_ = false;  // woken, not drained yet
  uint64_t runsDone_ = 0;     // Runs whose work has run, counted under the lock
};

using TFileList = std::vector<std::filesystem::path>;

// A hit as the worker hands it over: the file's path and what its row shows of it (its size and
// last-write time as the routine that found it opened or looked it up), so that the view makes
// its row without a call to the file system.
struct THit {
  std::filesystem::path file;
  THitFile facts;
};
using THitList = std::vector<THit>;

// The window changes the worker asks for; each is called through the hand-over.
class TSearchView {
 public:
  virtual ~TSearchView() = default;
  virtual void showfilecounts(int32_t filecounts) = 0;
  virtual void showfinishes(int32_t finishes) = 0;
  virtual void addlist(const THit& hit) = 0;
  // The hits of one batch, in order; one addlist each unless the view appends them at once.
  virtual void addlists(const THitList& hits) {
    for (const THit& hit : hits) addlist(hit);
  }
  virtual void showmessage(const std::u16string& text) = 0;
  virtual void endfinding() = 0;
  // A file that was not read, and why (on one line): counted as searched when it was there and
  // could not be read (the error's message, with the part and place where the engine says it
  // failed), skipped when it was gone by its turn (deleted during the run, or a listed path naming
  // no file; the system's reason). A view that does not show it ignores it.
  virtual void notsearched(const std::filesystem::path& file, const std::string& why) {
    (void)file;
    (void)why;
  }
  // A file that was searched and what its reader told of it, by kind (TNotice: read in part, and
  // what was not read; read whole from damaged bytes; read past faults with nothing lost), once
  // for each kind told of it, on one line: the reader's reasons of that kind joined by "; " (each
  // names the part, or the record of a legacy stream, and what was lost or what was met; the first
  // few, then how many more: TLostReasons::Text). Counted as searched, and a hit when a keyword
  // was in what was read.
  virtual void readtold(TNotice kind, const std::filesystem::path& file, const std::string& what) {
    (void)kind;
    (void)file;
    (void)what;
  }
  // A folder under the searched one whose files could not be listed (no permission, a path
  // longer than the system takes), and why (on one line): the files it holds are not searched. Told after the
  // listing, before the first file is searched; a folder changed or gone by the time its files are searched
  // (kFolderChanged, or the system's reason) is told when its turn comes.
  virtual void notlisted(const std::filesystem::path& folder, const std::string& why) {
    (void)folder;
    (void)why;
  }
};

class TMyThread {
 public:
  // With a list, exactly those files are searched; without one, `apath` is listed with the masks
  // `extnames` ("*.doc,*.pdf"). `afindtxt` is the search text as typed. `routines` and `stopfind`
  // outlive the worker.
  TMyThread(std::unique_ptr<TFileList> Flist, std::filesystem::path apath, std::string extnames,
            std::u16string afindtxt, TFindText& routines, THandOver& handover, TSearchView& view,
            std::atomic<bool>& stopfind);
  // Waits for the thread when one was started (it has normally ended already: see Start()).
  ~TMyThread();
  TMyThread(const TMyThread&) = delete;
  TMyThread& operator=(const TMyThread&) = delete;

  // Starts the run on a thread of its own. Its last act is the endfinding hand-over.
  void Start();
  // The whole run on the calling thread: Execute, then free the list and hand over endfinding.
  void Run();
  // The search itself.
  void Execute();

  // Least time between two batches handed to the window (0: one batch per file).
  std::chrono::steady_clock::duration handoverInterval = std::chrono::milliseconds(50);
  // The clock the interval is measured by: the steady clock; tests give one that advances by a
  // fixed step per reading, so that the batches follow from the files searched, not the machine.
  std::function<std::chrono::steady_clock::time_point()> clock = [] {
    return std::chrono::steady_clock::now();
  };

  std::filesystem::path filename;  // the last hit found
  std::filesystem::path path;
  std::string ext;
  std::u16string findtxt;
  std::unique_ptr<TFileList> filelist;
  int32_t filecounts = 0;
  int32_t finishes = 0;

 private:
  enum class TVisit { Missing, Found, NotFound };
  // Searches one file with its routine and keeps what the view is to hear of it; Missing when no
  // file is there any more. A hit's size and time as the routine found them go in `facts`.
  TVisit SearchOne(const TFileToSearch& file, TSearchRoutine& routine, THitFile& facts);
  // Queues the hits and the files not read since the last batch and the searched count (and the
  // file count when asked) for the window.
  void PostBatch(bool withFileCounts);
  // A file not read, told with the next batch.
  void NotSearched(const std::filesystem::path& file, std::string why);
  // A folder whose files are not searched (not listed, or not opened to search them), told at once.
  void NotListed(std::filesystem::path folder, std::string why);

  TListing listing_;  // the files of the folder searched, without a given list
  THitList pendingHits_;
  std::vector<std::pair<std::filesystem::path, std::string>> pendingUnread_;
  // Files read with something told (read in part, read whole from damaged bytes, read past faults).
  std::vector<std::tuple<TNotice, std::filesystem::path, std::string>> pendingTold_;
  int32_t postedFinishes_ = 0;
  std::chrono::steady_clock::time_point lastPost_;

  TFindText& routines_;
  THandOver& handover_;
  TSearchView& view_;
  std::atomic<bool>& stopfind_;
  std::thread thread_;
};

}  // namespace kws::app

// The one interface of the per-format search routines: the worker hands a routine one file and
// the search text as typed, and the routine answers whether a keyword was found, whether the file
// was not read (and why), and what it lost when it read the file only in part. The worker routes
// a file by its extension to a routine (TFindText::RoutineFor) and never looks into a routine's
// own state; what a routine keeps from file to file (the PDF document, the spreadsheet component,
// the Word and WPS flags of a run) stays inside it.
//
// A routine raises TFileMissing when the path names no file (nothing there, or a folder), so
// that the worker skips it without looking it up first; any other exception it raises is taken
// by the worker as "not read", with the exception's message as the reason.
//
// A routine that finds a keyword also says what the hit's row shows of the file (its size and
// last-write time), taken from the status it looked up or opened the file with: the worker hands
// it over with the hit, so that neither the worker nor the window looks the file up again.
#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "app/filelist.h"
#include "app/hitrow.h"
#include "office/wordtext.h"

namespace kws::app {

// Raised by a routine when the path names no file (nothing there, or a folder).
class TFileMissing : public std::runtime_error {
 public:
  explicit TFileMissing(const std::filesystem::path& file)
      : std::runtime_error("no such file: " + file.string()) {}
};

// One reason of what a read lost, as the reader told it (one line; an engine warning without its
// "W2023: " head), with the engine's warning number (0 for other readers) and how often the same
// text was told in the read.
struct TLostReason {
  std::string what;
  int32_t number = 0;
  int64_t count = 1;
  bool operator==(const TLostReason&) const = default;
};

// What one read of one file lost (or, of another kind, what else it told: TFileAnswer): each reason
// once with how often it was told, the widest first
// (by the scope its reader gives: 0 for a part, a sheet or the rest of one, more for narrower
// losses), in the order told within each scope; at most kMaxReasons, a wider loss pushing out the
// last narrowest one, and the losses not kept counted in untold(), so that the counts and untold()
// make the true total.
class TLostReasons {
 public:
  static constexpr size_t kMaxReasons = 50;
  // One loss told by the reader.
  void Add(std::string what, int32_t number, int32_t scope);
  // Losses the reader held back unreported (they are only counted).
  void AddUntold(int64_t n) { untold_ += n; }
  // Once the read is over: the widest losses come first.
  void Close();
  void Clear();

  bool empty() const { return reasons_.empty() && untold_ == 0; }
  const std::vector<TLostReason>& reasons() const { return reasons_; }
  int64_t untold() const { return untold_; }
  // As one text: the first few reasons joined by "; ", a reason told more than once with its
  // count, then how many more losses there were in all.
  std::string Text() const;

 private:
  std::vector<TLostReason> reasons_;
  std::vector<int32_t> scopes_;  // of reasons_, one each
  int64_t untold_ = 0;
};

// The kinds of what the search tells of a file, one set for every file type (workbooks, Word and
// WPS documents, PDF, text): the worker hands each file's notices over by kind, and search_tree -v
// and the window's after-run message tell each kind in their words (NoticeWords), whatever the
// reader that gave it.
enum class TNotice : uint8_t {
  NotRead,      // not searched: the file could not be read, and why
  ReadInPart,   // read in part: what was lost was not searched
  ReadDamaged,  // read whole from damaged bytes: all of it searched as it inflated, where it may
                // differ from what was written (a zip entry whose CRC-32 alone does not match)
  ReadPast,     // read past faults with nothing lost: all of it searched, the faults stepped over
};
inline constexpr TNotice kNotices[] = {TNotice::NotRead, TNotice::ReadInPart, TNotice::ReadDamaged,
                                       TNotice::ReadPast};
// Those told of a file that was read, the widest first.
inline constexpr TNotice kReadNotices[] = {TNotice::ReadInPart, TNotice::ReadDamaged, TNotice::ReadPast};

// How a kind of notice is told: `label` heads a line of search_tree -v ("read in part"), `head`
// (UTF-8, "%1" the number of files) the group of the window's after-run message.
struct TNoticeWords {
  const char* label;
  const char* head;
};
const TNoticeWords& NoticeWords(TNotice kind);

// The kind of one reason a reader told of a file it read (never NotRead): a workbook's by the
// engine's warning number (NoticeOfWarning), another reader's (`number` 0: Word, WPS and RTF
// documents) by the kind its reader handed with it (Lost read in part, Damaged read whole from
// damaged bytes, Past read past faults), never by its words.
std::optional<TNotice> NoticeOf(int32_t number, WordToldKind kind);
// An engine warning's: W2025 read past, W2026 read whole from damaged bytes, a warning that loses
// content read in part; nothing for a warning the search does not tell (an XML element passed
// over, an external reference dropped) or for no number.
std::optional<TNotice> NoticeOfWarning(int32_t number);

// What a routine says of one file.
struct TFileAnswer {
  bool found = false;                  // a keyword is in what was read
  std::optional<std::string> notread;  // the file was not read, and why (then never found)
  TLostReasons lost;                   // the file was read only in part: what was not read
  TLostReasons damaged;                // read whole from damaged bytes (ReadDamaged)
  TLostReasons readPast;               // read past faults with nothing lost (ReadPast)
  THitFile file;  // its size and time when it was opened or looked up (a hit's row shows them)

  // One warning the engine told, kept with those of its kind (NoticeOfWarning); `scope` orders the
  // losses (TLostReasons::Add). False when it is of no kind the search tells.
  bool Tell(std::string what, int32_t number, int32_t scope);
  // What a document reader told, each reason kept with those of its kind (NoticeOf), in the
  // order told: the one road of the Word and WPS routines and of the drivers that tell as they do.
  void Tell(const WordTextLost& told);
  // The reasons of a kind told of a file read (not NotRead).
  TLostReasons& told(TNotice kind) { return Of(*this, kind); }
  const TLostReasons& told(TNotice kind) const { return Of(*this, kind); }

 private:
  template <class Answer>
  static auto Of(Answer& answer, TNotice kind) -> decltype((answer.lost)) {
    return kind == TNotice::ReadDamaged ? answer.damaged
           : kind == TNotice::ReadPast  ? answer.readPast
                                        : answer.lost;
  }
};

// One file as the worker hands it to a routine: its name in its open folder (a listed file) or
// its whole path (a given one), and its whole path, made only when a routine asks for it, so that
// a file a routine passes over from one look-up (an empty text file) never costs a path.
class TFileToSearch {
 public:
  // A file known by its whole path, opened as it is named.
  explicit TFileToSearch(const std::filesystem::path& path) : name_(path.c_str()), path_(&path) {}
  // The listed file `i`, opened as its name in the open folder `dir` (AT_FDCWD: by its whole
  // path); the whole path is made in `made` when it is first asked for.
  TFileToSearch(int dir, const TListing& listing, size_t i, std::filesystem::path& made)
      : dir_(dir), name_(listing.name(i)), listing_(&listing), index_(i), made_(&made) {}

  // The folder the name is opened in, and the name there.
  int dir() const { return dir_; }
  const char* name() const { return name_; }
  // Its whole path.
  const std::filesystem::path& path() const {
    if (!path_) {
      *made_ = listing_->path(index_);
      path_ = made_;
    }
    return *path_;
  }

 private:
  int dir_ = AT_FDCWD;
  const char* name_;
  const TListing* listing_ = nullptr;
  size_t index_ = 0;
  std::filesystem::path* made_ = nullptr;
  mutable const std::filesystem::path* path_ = nullptr;
};

class TSearchRoutine {
 public:
  virtual ~TSearchRoutine() = default;
  // Searches the file for the keywords of `findtxt` (the search text as typed).
  virtual TFileAnswer Search(const TFileToSearch& file, std::u16string_view findtxt) = 0;
};

// For the routines that do not open the file themselves before anything else: raises
// TFileMissing when nothing (or a folder) is there; returns the system's reason when the file is
// there but cannot be looked up (a path longer than the system takes, no permission on the way).
std::optional<std::string> LookUpFile(const std::filesystem::path& file);
// The same for a file as the worker hands it: a listed file looked up by its name in its open
// folder, its whole path made only for TFileMissing; with `facts`, the file's size and time from
// the same look-up.
std::optional<std::string> LookUpFile(const TFileToSearch& file, THitFile* facts = nullptr);

// A file of a type no routine reads (a listed file of any other extension): counted as searched,
// never read.
class TUnreadRoutine final : public TSearchRoutine {
 public:
  TFileAnswer Search(const TFileToSearch& file, std::u16string_view findtxt) override;
};

}  // namespace kws::app

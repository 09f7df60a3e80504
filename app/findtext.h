// The per-format search routines the worker runs inside the process, each behind the one routine
// interface (searchroutine.h), and the objects they keep for the whole life of the program: the
// one PDF document, the one spreadsheet component and the Word/WPS flags of the current run.
//
// findintxt reads the file up to its size at open (a file whose size reads as 0, as those of proc,
// sysfs and FUSE file systems do, until a read finds its end: at most 256 MiB, and a file that
// holds more and misses is raised), in chunks: a byte-order mark says UTF-8, UTF-16 LE
// or UTF-16 BE; without one the bytes are UTF-8 when they are valid UTF-8, else GB18030. Each
// keyword of the blank-free search text is then looked for as an exact, case-sensitive substring
// of the decoded text; an empty keyword never matches. Valid UTF-8 is searched in place (a UTF-8
// substring test is a character substring test), so the usual file is never converted; it is
// streamed in chunks, so memory does not grow with the file. An ASCII keyword needs no
// validation when its bytes are missing or follow an ASCII byte (see Scan). The holes of a sparse
// file are not read: they hold only zeros, which are no text (a 3 GB file of holes costs no more
// than its data). Line
// ends are searched as they stand in the file; keywords come from a one-line field.
//
// Every routine reads regular files only (kws::RegularFile): a FIFO, socket or device file whose
// name matches is counted as searched and not read, and the routine raises why, in the words every
// reader uses (kws::CannotOpenText: `Cannot open file "NAME": not a regular file`).
//
// findinpdf opens the file, and for each page in turn looks for each keyword of the blank-free
// search text as a whole word without regard to letter case. A PDF that cannot be opened (with the
// system's reason), is damaged or is locked raises; the worker counts that as a miss.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/findexcel.h"
#include "app/findoffice.h"
#include "app/searchroutine.h"
#include "platform/pdfdoc.h"

namespace kws::app {

namespace detail {
struct TFindTextProbe;
}

// Text routine on a buffer: true when a keyword of `findtxt` (blanks removed, split at "," and "，")
// occurs in the decoded bytes. Exposed for tests and the benchmark.
bool FindInTextBytes(std::string_view bytes, std::u16string_view findtxt);

// True when the bytes are valid UTF-8, by the rules of IsValidUtf8; the fast form used on file
// contents.
bool IsUtf8Text(std::string_view bytes);

// The bytes of a text file decoded by the rules above (the byte-order mark itself dropped).
std::u16string DecodeText(std::string_view bytes);

class TFindText {
 public:
  TFindText();
  ~TFindText();
  TFindText(const TFindText&) = delete;
  TFindText& operator=(const TFindText&) = delete;

  bool findintxt(const std::filesystem::path& file, std::u16string_view findtxt);
  // The same for a file opened as its name in its open folder (TFileToSearch), its whole path made
  // only for a message.
  bool findintxt(const TFileToSearch& file, std::u16string_view findtxt);
  bool findinpdf(const std::filesystem::path& file, std::u16string_view findtxt);
  // The same for a file opened as its name in its open folder.
  bool findinpdf(const TFileToSearch& file, std::u16string_view findtxt);

  // The routine of the files with the upper-cased extension `ext` (".TXT"): text (.TXT, .PAS),
  // PDF, Word (.DOC, .DOCX), WPS (.WPS), workbooks (.XLS, .XLSX); a file of any other extension
  // is counted as searched without being read.
  TSearchRoutine& RoutineFor(std::string_view ext);
  // A run starts: Word and WPS may be had again, and the office routines' message boxes go to
  // `showmessage` (empty: none is shown) until the run ends.
  void BeginRun(std::function<void(const std::u16string&)> showmessage);
  void EndRun();

  TPdfDocument pdfdoc;
  TExcelSearch xlsbook;
  TOfficeSearchState office;  // hasword, haswps, the message box hand-over, the automation used

 private:
  struct TTextKeys;
  class TTextRoutine;
  // findintxt, the automaton's steps over the bytes and over the decoded text added to `steps`
  // (the routine keeps no count), the file's size and time from its open in `facts` when given.
  bool Find(const TFileToSearch& file, std::u16string_view findtxt, uint64_t& steps,
            THitFile* facts = nullptr);
  class TPdfRoutine;
  std::unique_ptr<TTextKeys> keys_;  // keywords of the last search text
  std::string buffer_;               // file bytes, reused from file to file
  std::unique_ptr<TSearchRoutine> text_, pdf_;
  TOfficeRoutine word_{office, TOfficeRoutine::TKind::Word};
  TOfficeRoutine wps_{office, TOfficeRoutine::TKind::Wps};
  TUnreadRoutine other_;
  friend struct detail::TFindTextProbe;
};

}  // namespace kws::app

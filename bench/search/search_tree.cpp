// Runs the search worker over a folder (or a list file of paths) without a window and prints,
// in UTF-8, "files N" after the listing, "hit K<TAB>path<TAB>size text<TAB>time text" for every
// hit in order, then "searched N" and "hits N". Paths and reasons are escaped as xls_dump escapes
// text (backslash, TAB, LF and CR as \\, \t, \n, \r), a byte that is not UTF-8 as \xHH, and each
// byte of any other control character (ESC, DEL, C1, U+2028, U+2029), of a mark that turns the
// direction of the text after it (U+202E and its kin) or of U+FEFF as \xHH too, so that every hit
// is one line of four fields whatever its name holds, drives no terminal and shows no name
// reordered. With -v first, every file that could not be read gives "not searched<TAB>path<TAB>why"
// on standard error, and every file read with something told of it a line of each kind told, in the
// words and kinds of the window's after-run message (kws::app::NoticeWords): "read in part<TAB>path<TAB>
// what was lost", "read whole from damaged bytes<TAB>path<TAB>what" (every byte searched as it
// inflated, where it may differ from what was written), "read past faults<TAB>path<TAB>what" (nothing
// lost), beside its hit line when what was read held a keyword (each name in what was told a few
// hundred bytes at most, cut in the middle by the drivers' rule, kws::NamesCut); and every folder whose
// files could not be listed (no permission, a path longer than the system takes) "not
// listed<TAB>path<TAB>why": there the reason comes as one line already (kws::OneLine) and the path
// is made one line by the same rule, as the window's after-run message shows them (a line break a
// blank, a direction mark a blank), then escaped as above (a backslash, a byte that is not UTF-8).
//
//   search_tree [-v] FOLDER MASKS KEYWORDS        MASKS comma-joined ("*.txt,*.pdf")
//   search_tree [-v] --list LISTFILE KEYWORDS     LISTFILE: a list the window saved, or one full path a line
//
// A line of the list file that holds something but gives no row (fewer than four fields, a quote
// not closed) is told on stderr with its number and why, and the rest of the list is searched.
// A folder that is not there or cannot be read, or a list file that cannot be read (a named pipe,
// socket or device is never opened for reading) or is not a list (no line of either form, or the
// bytes of a binary file), is reported on stderr with the system's reason and exit status 1.
#include <atomic>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/filelist.h"
#include "app/hitrow.h"
#include "app/listfile.h"
#include "app/mythread.h"
#include "platform/filebytes.h"
#include "platform/textcodec.h"
#include "platform/textline.h"

namespace {

class TConsoleView final : public kws::app::TSearchView {
 public:
  void showfilecounts(int32_t n) override { std::printf("files %d\n", n); }
  void showfinishes(int32_t n) override { finishes = n; }
  void addlist(const kws::app::THit& hit) override {
    ++hits;
    const kws::app::THitFile& facts = hit.facts;  // as the routine that found it opened it
    std::printf("hit %d\t%s\t%s\t%s\n", hits, kws::app::EscapedPath(hit.file.native()).c_str(),
                kws::app::FileSizeText(facts.size).c_str(),
                facts.hasTime ? kws::app::LastWriteTimeText(facts.lastWriteMs).c_str() : "");
  }
  void showmessage(const std::u16string& text) override {
    std::fprintf(stderr, "%s\n", kws::Utf16ToUtf8(text).c_str());
  }
  void endfinding() override { std::printf("searched %d\nhits %d\n", finishes, hits); }
  void notsearched(const std::filesystem::path& file, const std::string& why) override {
    if (verbose)
      std::fprintf(stderr, "%s\t%s\t%s\n", kws::app::NoticeWords(kws::app::TNotice::NotRead).label,
                   kws::app::ShownPath(file.native()).c_str(), kws::app::EscapedPath(why).c_str());
  }
  void readtold(kws::app::TNotice kind, const std::filesystem::path& file, const std::string& what) override {
    if (verbose)
      std::fprintf(stderr, "%s\t%s\t%s\n", kws::app::NoticeWords(kind).label,
                   kws::app::ShownPath(file.native()).c_str(),
                   kws::app::EscapedPath(kws::NamesCut(what)).c_str());
  }
  void notlisted(const std::filesystem::path& folder, const std::string& why) override {
    if (verbose)
      std::fprintf(stderr, "not listed\t%s\t%s\n", kws::app::ShownPath(folder.native()).c_str(),
                   kws::app::EscapedPath(why).c_str());
  }

  bool verbose = false;
  int32_t finishes = 0;
  int32_t hits = 0;
};

int Usage() {
  std::fprintf(
      stderr,
      "usage: search_tree [-v] FOLDER MASKS KEYWORDS\n       search_tree [-v] --list LISTFILE KEYWORDS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const bool verbose = argc > 1 && std::string(argv[1]) == "-v";
  if (verbose) --argc, ++argv;
  if (argc != 4) return Usage();
  std::unique_ptr<kws::app::TFileList> list;
  std::filesystem::path folder;
  std::string masks;
  if (std::string(argv[1]) == "--list") {
    // Opened without waiting and read only when it is a regular file, as the window reads it: a
    // FIFO without a writer would block for ever.
    // Read into a page buffer that is not zeroed first (as Qt's readAll reads for the window).
    const kws::RegularFile in(argv[2]);
    const size_t size = in.ok() ? static_cast<size_t>(in.size()) : 0;
    kws::PageBuffer buffer(size, kws::PageBuffer::Unzeroed{});
    const int64_t got = in.ok() ? in.ReadAt(buffer.data(), size, 0) : -1;
    if (got < 0) {
      std::fprintf(stderr, "search_tree: cannot read %s: %s\n", argv[2],
                   in.ok() ? "read error" : in.reason().c_str());
      return 1;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(got));
    std::vector<kws::app::TSkippedLine> skipped;
    size_t skippedLines = 0;
    std::optional<kws::app::TFileList> paths = kws::app::ListFilePaths(bytes, &skipped, &skippedLines);
    if (!paths) {
      std::fprintf(stderr, "search_tree: not a list file: %s\n", argv[2]);
      return 1;
    }
    size_t toldLines = 0;
    for (const kws::app::TSkippedLine& line : skipped) {
      std::fprintf(stderr, "search_tree: %s: line %d passed over: %s\n", argv[2], line.line,
                   kws::app::SkippedLineReason(line).c_str());
      toldLines += static_cast<size_t>(line.lines);
    }
    // Only the first few are told line by line; the rest by their count.
    if (skippedLines > toldLines)
      std::fprintf(stderr, "search_tree: %s: %zu more lines passed over\n", argv[2],
                   skippedLines - toldLines);
    list = std::make_unique<kws::app::TFileList>(std::move(*paths));
  } else {
    folder = argv[1];
    masks = argv[2];
    std::string why;
    switch (kws::app::CheckFolder(folder, &why)) {
      case kws::app::TFolderState::Readable:
        break;
      case kws::app::TFolderState::Missing:
        std::fprintf(stderr, "search_tree: no such folder: %s\n", argv[1]);
        return 1;
      case kws::app::TFolderState::NotAFolder:
        std::fprintf(stderr, "search_tree: not a folder: %s\n", argv[1]);
        return 1;
      case kws::app::TFolderState::Unreadable:
        std::fprintf(stderr, "search_tree: cannot read folder %s: %s\n", argv[1], why.c_str());
        return 1;
    }
  }
  kws::app::TFindText routines;
  kws::app::TInlineHandOver handover;
  TConsoleView view;
  view.verbose = verbose;
  std::atomic<bool> stopfind{false};
  kws::app::TMyThread worker(std::move(list), folder, masks, kws::Utf8ToUtf16(argv[3]), routines, handover,
                             view, stopfind);
  worker.Run();
  std::fflush(stdout);
  return 0;
}

// A PDF document opened for text search, in place of the PDF component the search relied on.
//
// It offers what the search needs and nothing more: open a file by name (no password), the page
// count, selecting the current page by its 1-based number, and finding a text on that page. It is
// a thin layer over poppler-cpp, which extracts each page's text in reading order with the fonts'
// ToUnicode maps, so CJK text is found like any other. poppler lives in a module of ours
// (pdfmodule.h) loaded when the first document is opened: a run without PDF files never loads it.
//
// Finding ignores letter case (ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters fold
// to lower case) and, with `wholeWord`, takes a match only when it neither continues a word
// before it nor runs on into one after it. Word characters are letters and digits of alphabetic
// scripts; CJK ideographs, kana and hangul are not, since those scripts put no spaces between
// words and any run of them may be a word.
//
// One object is used by one thread at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kws {

class RegularFile;

class TPdfDocument {
 public:
  TPdfDocument();
  ~TPdfDocument();
  TPdfDocument(const TPdfDocument&) = delete;
  TPdfDocument& operator=(const TPdfDocument&) = delete;

  // Opens the file, closing any document open before. Throws std::runtime_error when the file
  // cannot be read as a PDF, when its pages cannot be found (poppler finds none and says why: a
  // file cut short before its page tree), or it is locked by a user password, or when the PDF
  // module cannot be loaded.
  // A file of up to 32 MiB is read once, and poppler reads it from memory; a larger one is read
  // again by poppler from the file.
  void Open(const std::filesystem::path& file);
  // The same for a file its caller opened (a search opens it by its name in its open folder, not
  // by its whole path); `file` names it in messages, and names it to poppler for a larger file
  // where the process has no /proc to name the open file by.
  void Open(const RegularFile& opened, const std::filesystem::path& file);
  // What Open throws for a file of no bytes (nullopt should poppler open one), asked of poppler
  // once a process (an anonymous file of no bytes), so that a search of thousands of empty PDFs
  // opens none of them.
  static std::optional<std::string> NoBytesReason();
  void Close();
  bool Active() const { return doc_ != nullptr; }

  // Number of pages of the open document (0 when none is open).
  int PageCount() const;
  // Selects the current page (1-based) and extracts its text. Throws std::out_of_range for a
  // number outside 1..PageCount().
  void SetPageNumber(int page);
  int PageNumber() const { return page_; }

  // Position (in UTF-16 code units of the page text) of the first occurrence of `text` on the
  // current page at or after `start`, or -1. An empty text is never found.
  int FindFirst(std::u16string_view text, bool wholeWord, int start = 0) const;

  // The current page's text as extracted (for diagnostics and tests).
  const std::u16string& PageText() const { return text_; }

 private:
  void* doc_ = nullptr;      // the module's document
  std::vector<char> bytes_;  // the file's bytes poppler reads, when it was read whole
  int page_ = 0;
  std::u16string text_;    // current page text
  std::u16string folded_;  // the same, case-folded, same length
};

}  // namespace kws

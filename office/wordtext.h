// The main text of word-processing documents, read from the file itself.
//
// Two formats: the Word binary format (MS-DOC; .doc, and WPS Office's .wps,
// which is the same compound file; also the older Word 6.0 and Word 95 files,
// and Word 2.0 files, which are no compound file) and WordprocessingML packages
// (ECMA-376; .docx and any zip package whose main part is a word-processing
// document).
// Only the main story is read (no headers, footnotes or comments), as the word
// processors' find over a document's content does.
//
// The text is UTF-16, in which paragraph ends, table cell ends, tabs, line, page and column breaks
// and inline objects are each one kWordTextBreak, so that a search for a text never matches
// across them. Field codes (the instruction part of a field) are left out and field results kept;
// text in a deleted revision is left out. A package's readings over base text (ruby: furigana,
// pinyin) are kept apart from it: the base text runs on unbroken, and each reading follows at the
// next break, between breaks of its own.
//
// The readers hand the text over piece by piece as they decode it (WordTextSink), so that a
// search holds only the piece in hand, however long the document's text; the forms that return
// one string collect the pieces (tools and tests).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "office/keptbuffer.h"
#include "platform/cfb.h"

namespace kws {

// Separates runs of text that no match may cross.
inline constexpr char16_t kWordTextBreak = 0;

// Longest main text read: 32 Mi code units, the text of the largest document Word itself opens
// (32 MB of text), so that a document whose text would be longer (a package part that inflates to
// a huge text, a piece table that names the same characters over and over) ends in an error
// instead of taking the time of gigabytes of text.
inline constexpr size_t kWordMainTextLimit = size_t(32) << 20;

// Most elements of a package's main part read (any element, text or not, skipped or not), as
// the workbook reader bounds the elements of a load: 10 million, several times what a document
// of the longest main text holds, so that a part of millions of empty or nested runs, breaks or
// deleted runs ends after a bounded amount of work. The text before the bound is handed on (and
// searched) before the error.
inline constexpr int64_t kWordElementLimit = 10'000'000;

// A document that cannot be read: not a word-processing file, damaged, or
// encrypted.
class WordTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Receives the main text piece by piece, in order; returns false when it needs no more, and the
// reading then stops at once.
using WordTextSink = std::function<bool(std::u16string_view piece)>;

// The work of one reading of a binary document, counted so that tests can tell how it grows with
// what the document holds, whatever the machine.
struct WordReadCounts {
  uint64_t characters = 0;   // characters of the main story taken from its pieces
  uint64_t fieldLevels = 0;  // open field levels looked at (a character of text looks at none)
  uint64_t sprms = 0;        // property changes read to tell Word 6.0/95 runs' code pages
  // Searches of those runs, and of a Word 97 document's deleted ranges (text read in order needs
  // none a run or a range).
  uint64_t runSearches = 0;
  uint64_t conversions = 0;  // calls of a code page's converter (a stretch of text each)
};

// The kind of a reason a reading told of a document.
enum class WordToldKind : uint8_t {
  Lost,     // content not read: the document was read in part
  Damaged,  // read whole from damaged bytes (a part whose checksum alone failed, read to its end)
  Past,     // read past faults, nothing lost
};
// One reason, with its kind as the reader that told it knows it: never guessed from its words (a
// part's name may hold any words).
struct WordTold {
  std::string what;
  WordToldKind kind = WordToldKind::Lost;
  bool operator==(const WordTold&) const = default;
};

// What a reading of a document told of it, one text each in the form of the readers' errors
// ("Word document: why (stream, byte offset N of the stream)"), each with its kind. Lost:
// characters of the main text past the end of their stream or in no piece (told also when the
// sink stopped the reading before them), the formatting that tells a Word 6.0/95 run's code page
// past the end of the stream, a Word 2.0 document's formatting past the end of the file; a
// package's parts that an archive without its directory does not hold ("package: ..."). Damaged:
// a package's main part whose checksum alone failed, its text read whole as it inflated. Past: a
// package's main part read past faults of its XML, a legacy document's fields without an end read
// as text, an RTF document's limits that cost no text. Empty when the whole document was read
// without a fault.
using WordTextLost = std::vector<WordTold>;

// Reads a document, choosing the format by its first bytes (compound file, zip package, Word 2.0
// or RTF: rtftext.h).
// `lost`, when given, receives what the reading went on without.
void ReadWordText(const std::filesystem::path& file, const WordTextSink& sink, WordTextLost* lost = nullptr);
// The binary format: a compound file with a "WordDocument" stream. `counts`, when given, adds up
// the work done.
void ReadDocText(const CfbStorage& root, const WordTextSink& sink, WordReadCounts* counts = nullptr,
                 WordTextLost* lost = nullptr);
// A Word 2.0 document (first bytes 0xDB 0xA5): the document stream as a plain file.
void ReadWord2Text(std::string_view bytes, const WordTextSink& sink, WordTextLost* lost = nullptr);
// A package held in memory. `lost`, when given, receives what the reading went on without: the
// parts the package names that an archive cut short or with a damaged directory does not hold.
void ReadDocxText(std::string_view bytes, const WordTextSink& sink, WordTextLost* lost = nullptr);

// Checks, without reading any text, that a container holds a document the readers above take:
// a "WordDocument" stream with a file information block they know, not encrypted; a package
// with a word-processing main part. Raises WordTextError (or the zip layer's error) otherwise.
void CheckDocFile(const CfbStorage& root);
void CheckDocxFile(std::string_view bytes);

// The same, the whole text in one string.
std::u16string ReadWordText(const std::filesystem::path& file);
std::u16string ReadDocText(const CfbStorage& root);
std::u16string ReadDocxText(std::string_view bytes);

// Gathers the text a reader decodes into pieces of at most kPiece units for a sink, and stops the
// reader once the sink needs no more.
class WordTextWriter {
 public:
  static constexpr size_t kPiece = 32768;
  explicit WordTextWriter(const WordTextSink& sink) : sink_(sink) {
    if (room_.text.size() != kPiece) room_.text.resize(kPiece);  // once a thread: the room is kept
    piece_ = room_.text.data();
  }
  void Put(char16_t c) {
    if (stopped_) return;
    piece_[used_++] = c;
    last_ = c;
    ++total_;
    if (used_ == kPiece) Flush();
  }
  void Put(std::u16string_view text) {
    for (char16_t c : text) Put(c);
  }
  // One break, unless the text so far is empty or already ends with one.
  void Break() {
    if (total_ > 0 && last_ != kWordTextBreak) Put(kWordTextBreak);
    broken_ = used_;
  }
  // Takes back the text written since the last break when the sink has not had it yet: true when
  // there was some (false: none, or some of it went out with a full piece and it all stays).
  bool DropSinceBreak() {
    if (broken_ < 0 || used_ == size_t(broken_)) return false;
    total_ -= used_ - size_t(broken_);
    used_ = size_t(broken_);
    last_ = kWordTextBreak;
    return true;
  }
  // Hands the piece in hand to the sink.
  void Flush() {
    if (stopped_ || used_ == 0) return;
    stopped_ = !sink_(std::u16string_view(piece_, used_));
    broken_ = used_ == size_t(broken_) ? 0 : -1;
    used_ = 0;
  }
  // The sink needs no more text.
  bool stopped() const { return stopped_; }
  // Units written so far.
  size_t total() const { return total_; }

 private:
  const WordTextSink& sink_;
  KeptText<WordTextWriter> room_;  // kPiece units, kept for the thread's next documents
  char16_t* piece_ = nullptr;      // the piece in hand: its first used_ units
  size_t used_ = 0;
  std::ptrdiff_t broken_ = 0;  // where the text since the last break begins in the piece; -1: gone out
  char16_t last_ = kWordTextBreak;
  size_t total_ = 0;
  bool stopped_ = false;
};

}  // namespace kws

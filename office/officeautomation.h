// Our layer in place of the word processors' automation servers (Word,
// "Word.application", and WPS Office, "Kwps.application"): open a document
// read-only and hidden, find a text in its content, close it.
//
// The search routines see only the three interfaces below, so that tests can
// put a fake in place of a server (one that cannot be had, a document that
// fails to open, a find that fails). OwnOfficeAutomation serves both programs
// from our own readers (wordtext.h): opening reads the file and checks its
// container (so that what is not a document of a known kind fails to open,
// without reading its text; a file known to be empty fails so unopened); a find reads the main text once, as
// it is decoded, a piece at a time, and stops at the first match, so that memory does not grow with the text.
// A document whose text cannot be read (damaged, beyond a bound) makes the find raise, after the text before
// the fault has been searched. Find is a literal search that keeps blanks and ignores letter case (Latin,
// Greek, Cyrillic and full-width letters fold to one case); a match never crosses a paragraph end, table
// cell, tab, break or inline object.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "office/wordtext.h"

namespace kws {

enum class OfficeProgram { Word, Wps };

// An open document. Find and Close may raise std::exception (a server's
// failure).
class OfficeDocument {
 public:
  virtual ~OfficeDocument() = default;
  virtual bool Find(std::u16string_view text) = 0;
  // True when one of the texts is found; the same as Find for each in turn, which is what it
  // does unless a document can look for all of them at once.
  virtual bool FindAny(const std::vector<std::u16string>& texts) {
    for (const std::u16string& text : texts)
      if (Find(text)) return true;
    return false;
  }
  // What the last find's reading told of the document, one text each with its kind (text or
  // formatting not read, bytes read whole though damaged, faults read past); empty when it read all
  // it looked at without a fault.
  virtual WordTextLost lost() const { return {}; }
  virtual void Close() = 0;
};

// A running application. Open raises std::exception when the document cannot be
// opened (missing, password-protected or encrypted, unreadable format).
class OfficeApplication {
 public:
  virtual ~OfficeApplication() = default;
  virtual void SetVisible(bool visible) = 0;
  virtual std::unique_ptr<OfficeDocument> Open(const std::filesystem::path& file) = 0;
  // The document `name` in the open folder `dir` (a search opens a listed file so, not by its
  // whole path), named `file` in messages; an application that takes only a path opens `file`.
  virtual std::unique_ptr<OfficeDocument> OpenIn(int dir, const char* name,
                                                 const std::filesystem::path& file) {
    (void)dir;
    (void)name;
    return Open(file);
  }
  // A document its caller knows to hold no bytes (a look-up of its status told it): opened as
  // any other unless the application can answer for it without opening it, as our readers do.
  virtual std::unique_ptr<OfficeDocument> OpenEmpty(const std::filesystem::path& file) { return Open(file); }
  // Why every document of no bytes is refused, where the application tells it without a document
  // (our readers refuse any file of no known start, so one empty file is refused as the next): the
  // words OpenEmpty raises, had without raising them a document. Nothing: ask OpenEmpty.
  virtual std::optional<std::string> EmptyReason() { return std::nullopt; }
};

// Where the applications come from: nothing when the program's application
// object cannot be had.
class OfficeAutomation {
 public:
  virtual ~OfficeAutomation() = default;
  virtual std::unique_ptr<OfficeApplication> Connect(OfficeProgram program) = 0;
};

// Our readers, for both programs; always available.
class OwnOfficeAutomation : public OfficeAutomation {
 public:
  std::unique_ptr<OfficeApplication> Connect(OfficeProgram program) override;
};

// The find used by our documents, over text from wordtext.h: true when `text`
// (non-empty, without a kWordTextBreak) occurs in `content` ignoring letter
// case. Exposed for tests and benchmarks.
bool OfficeFindText(std::u16string_view content, std::u16string_view text);
// The case folding of that find.
char16_t OfficeFoldCase(char16_t c);

}  // namespace kws

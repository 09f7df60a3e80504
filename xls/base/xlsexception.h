// The engine's exception type and the place it carries: what every reader raises, from the zip
// and XML layers up to the workbook readers, and what the Word readers raise too.
//
// `XLSRWException` is a std::runtime_error whose what() is the UTF-8 form of the engine's UTF-16
// message, followed by the place where a load failed when it is known: " (xl/worksheets/
// sheet1.xml, line 2, column 10)". It is the one exception type that leaves a component's load:
// the load turns any other (the XML tokenizer's, the zip and compound-file layers', a bounds
// check's) into it with the same message (`RethrowAsXLSRWException`). The form of a place's text
// is in the README at the top.
// Design choice: the place is kept as fields beside the message (`Message()`, `Place()`), so that
// a host shows or filters by the part without parsing what(), and what() still reads whole.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace xls {

// What TXLSErrorPlace::Offset counts, said with it in the place's text.
enum class TXLSOffsetOf : uint8_t {
  Stream,      // bytes of the part's stream (a legacy stream): "byte offset N of the stream"
  EntryData,   // bytes of a zip entry's data as read, inflated: "byte offset N of the entry's inflated data"
  Archive,     // bytes of the zip archive: "byte offset N of the archive"
  File,        // bytes of the file (a compound file): "byte offset N of the file"
  Sector,      // a compound file's sector id: "sector N"
  MiniSector,  // a compound file's mini sector id: "mini sector N"
  DirectoryEntry  // a compound file's directory entry id: "directory entry N"
};

// Where a load failed or warned: the part (a package part's name, or a legacy file's stream) and
// the line and column in the part's XML (line counted from 1, column from 0 in bytes of the text
// with its line ends normalised, as expat counts them) or a position that `OffsetOf` tells the
// unit of. -1 where not known. The form of every reader's error is in the README at the top.
struct TXLSErrorPlace {
  std::u16string Part;
  int64_t Line = -1;
  int64_t Column = -1;
  int64_t Offset = -1;
  TXLSOffsetOf OffsetOf = TXLSOffsetOf::Stream;
  // The message states the place in its own words already (the legacy reader's "Offs:"), so
  // what() does not repeat it.
  bool InMessage = false;
  bool Known() const { return !Part.empty() || Line >= 0 || Offset >= 0; }
  // "xl/worksheets/sheet1.xml, line 2, column 10", "xl/workbook.xml, byte offset 0 of the
  // entry's inflated data", "sector 7"; empty when unknown.
  std::u16string Text() const;
};

// The engine's exception: the system's message text and, when known, where a load failed.
class XLSRWException : public std::runtime_error {
 public:
  explicit XLSRWException(std::u16string_view message, TXLSErrorPlace place = {});
  explicit XLSRWException(const std::string& utf8Message, TXLSErrorPlace place = {});
  explicit XLSRWException(const char* utf8Message) : XLSRWException(std::string(utf8Message)) {}

  // The message as engine text, without the place.
  const std::u16string& Message() const noexcept { return FMessage; }
  const TXLSErrorPlace& Place() const noexcept { return FPlace; }

 private:
  std::u16string FMessage;
  TXLSErrorPlace FPlace;
};

// An error of a file's bytes that knows its place but keeps the meaning of the plain
// std::runtime_error it stands for (the XML tokenizer's and the part streams'), so that readers
// that catch one kind and not the other go on as before; the component's load turns it into
// XLSRWException. what() is the message followed by the place, as for XLSRWException.
class XLSPlacedError : public std::runtime_error {
 public:
  XLSPlacedError(const std::string& utf8Message, TXLSErrorPlace place);
  const std::string& Message() const noexcept { return FMessage; }
  const TXLSErrorPlace& Place() const noexcept { return FPlace; }

 private:
  std::string FMessage;
  TXLSErrorPlace FPlace;
};

// Rethrows the exception in flight as XLSRWException: an XLSRWException as it is, an
// XLSPlacedError with its message and place, a compound file's error with its reason and its
// position as the place (what() reads the same), any other exception with its what() as the
// message and `part` (when not empty) as its place. Call only inside a catch block.
[[noreturn]] void RethrowAsXLSRWException(std::u16string_view part = {});

}  // namespace xls

// The result-list file, read without the window: the rows the window saves and loads, and the
// paths a list names for a search of listed files only. The window and search_tree read lists
// with the same routine (ReadListBytes).
//
// A list file is text (its bytes decoded by DecodeText: a byte-order mark, else UTF-8 when valid,
// else GB18030); lines end at CR LF, LF or CR, and a last line without its end still counts. Lines
// are numbered from 1 as a text editor numbers them: every CR LF, LF and lone CR ends one, inside a
// quoted field as anywhere else, and nothing else does (not VT, FF, NEL, U+2028 or U+2029). Two
// forms of row, each numbered by the line it starts on:
// - a line that starts with "/" is a full path on its own, whatever commas or quotes it holds (a
//   list of one path a line, as `find` writes it);
// - any other row of at least four comma-separated fields: number, full path, size text, time
//   text, as the window saves them; field 0 is not used and fields after the fourth are dropped.
//   A field that starts with a double quote runs to its closing quote, which is not one of a
//   doubled pair (a doubled quote inside is one quote), and may hold commas and line breaks: a row
//   goes on over the lines its quoted fields hold. Text after a closing quote up to the next comma
//   is kept as it stands, except in a field that held a line break, where it means the quote was
//   not closed where it should be.
// A path field is the path's bytes as UTF-8 text, or, when it starts with "file://", a file URL:
// what follows, with each "%HH" (two hexadecimal digits) the byte it names; the window writes a
// path in that form when its bytes are not UTF-8 or it holds a control character the list may not
// hold (ListPathField), so that a list keeps every name's bytes and stays text. A path is bytes: a
// line of one path in a list read as GB18030 (not UTF-8 and no byte-order mark, as `find` prints
// names in GBK) is the line's own bytes when they name a file or link that is there, whether or
// not its text names one too; else its text's UTF-8, as before (a list that another program wrote
// in GB18030 text for a name that is UTF-8 on disk, or a name that is nowhere). A saved row's path
// field is always text, as the window writes it in UTF-8.
// A line that is empty or blank (blanks and tabs) is passed over. Any other line that starts no
// row is told (TSkippedLine): a row of fewer than four fields, one whose path field is empty
// (",,,"), or one whose quote is not closed (reading goes on at the next line, so that a broken
// line costs only itself). Every such line is counted, each line of a row that spans several; the
// first kToldSkipped rows or lines passed over are kept, by line, and the rest only counted, so
// that what a list costs follows the rows it gives. A text is a list
// only when it gives at least one row and holds a control character other than tab, CR and LF
// only where the window once wrote one as it stood, before it wrote such paths as file URLs: in
// the path field of a line whose number field is digits, and, after such a line that gives no row,
// anywhere in the lines that follow it and give no row (the pieces of a name that a line break
// split, saved before the window quoted line breaks); such a path is its characters' UTF-8. The
// bytes of a binary file, random bytes among them, hold control characters elsewhere: anything
// else is not a list, and reading it gives no rows at all.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kws::app {

struct TListRow {
  int line = 0;      // 1-based number of the line it starts on
  std::string path;  // the path's bytes
  std::u16string size, time;
  bool pathOnly = false;  // a line of one full path: no size or time text of its own
};

// A line that holds something but starts no row, and why.
struct TSkippedLine {
  // NulInPath: a row whose path holds a NUL byte ("%00" in a file URL), which no file name holds:
  // the path up to it would name another file.
  // EmptyPath: a row whose path field is empty, which names no file.
  enum class TWhy { TooFewFields, QuoteNotClosed, NulInPath, EmptyPath };
  int line = 0;  // 1-based, the first it spans
  TWhy why = TWhy::TooFewFields;
  size_t fields = 0;  // the fields it has (TooFewFields: fewer than 4)
  int lines = 1;      // the lines it spans (a quoted field may hold line breaks)
};

// The lines passed over that a list's reading tells one by one; the others are counted.
inline constexpr size_t kToldSkipped = 50;

struct TListText {
  std::vector<TListRow> rows;
  std::vector<TSkippedLine> skipped;  // the first kToldSkipped, in the order of their lines
  size_t skippedLines = 0;            // every line passed over, those of `skipped` with them
};

// The rows of a list file's bytes and the lines passed over; none when they are not a list.
std::optional<TListText> ReadListBytes(std::string_view bytes);

// The rows of a decoded list text, each path its text's UTF-8 (ReadListBytes without the bytes of
// a path line read as GB18030).
std::optional<TListText> ParseListText(std::u16string_view text);

// The files a list file's bytes name, in order (the path of each row of ReadListBytes); none when
// they are not a list. The lines that start no row go to `skipped` when given (the first
// kToldSkipped of them), and their count, every line, to `skippedLines`.
std::optional<std::vector<std::filesystem::path>> ListFilePaths(std::string_view bytes,
                                                                std::vector<TSkippedLine>* skipped = nullptr,
                                                                size_t* skippedLines = nullptr);

// Why a line was passed over, in English (search_tree): "3 fields where a row has 4 (number,
// path, size, time)", "a quoted field is not closed", "its path field is empty".
std::string SkippedLineReason(const TSkippedLine& skipped);

// The text of a path field for the path's bytes: the bytes themselves when they are UTF-8, hold no
// control character other than tab, LF and CR and do not start with "file:"; else a file URL,
// "file://" and the path with "%", every control character and each byte that is not UTF-8 as
// "%HH" ("file:///data/%D6%D0%CE%C4.doc" for a name in GBK).
std::u16string ListPathField(std::string_view path);

// The bytes a path field names: a file URL decoded, any other field's UTF-8.
std::string PathOfListField(std::u16string_view field);

// One line of a saved list in UTF-8, CR LF after it: the number, the path (ListPathField), the
// size and the time joined by ",", each field that holds a comma, a double quote or a line break
// quoted (QuoteCommaField).
std::string ListFileLine(std::u16string_view number, std::string_view path, std::u16string_view size,
                         std::u16string_view time);

}  // namespace kws::app

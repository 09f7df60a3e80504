// The result-list file, read without the window: the rows the window saves and loads, and the
// paths a list names for a search of listed files only.
//
// A list file is text (its bytes decoded by DecodeText: a byte-order mark, else UTF-8 when valid,
// else GB18030); lines end at CR LF, LF or CR, and a last line without its end still counts. A row
// is a line of at least four comma-separated fields (SplitCommaText): number, full path, size
// text, time text; field 0 is not used and fields after the fourth are dropped, and a row is
// numbered by its line (1-based). Lines with fewer fields are passed over.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kws::app {

struct TListRow {
  int line = 0;  // 1-based line number in the file
  std::u16string path, size, time;
};

// The rows of a decoded list text.
std::vector<TListRow> ParseListText(std::u16string_view text);

// The files a list names, in order: the path of each row; a line that starts with "/" is a full
// path on its own (a list of one path a line, as `find` writes it), whatever commas it holds.
std::vector<std::filesystem::path> ListFilePaths(std::u16string_view text);

}  // namespace kws::app

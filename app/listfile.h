// The result-list file, read without the window: the rows the window saves and loads, and the
// paths a list names for a search of listed files only. The window and search_tree read lists
// with the same routine.
//
// A list file is text (its bytes decoded by DecodeText: a byte-order mark, else UTF-8 when valid,
// else GB18030); lines end at CR LF, LF or CR, and a last line without its end still counts. Two
// forms of line make a row, numbered by its line (1-based):
// - a line that starts with "/" is a full path on its own, whatever commas it holds (a list of one
//   path a line, as `find` writes it);
// - any other line of at least four comma-separated fields (SplitCommaText): number, full path,
//   size text, time text, as the window saves them; field 0 is not used and fields after the
//   fourth are dropped.
// Other lines are passed over. A text is a list only when it gives at least one row and holds no
// control character other than tab, CR and LF (the bytes of a binary file, random bytes among
// them, always hold some): anything else is not a list, and reading it gives no rows at all.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kws::app {

struct TListRow {
  int line = 0;  // 1-based line number in the file
  std::u16string path, size, time;
  bool pathOnly = false;  // a line of one full path: no size or time text of its own
};

// The rows of a decoded list text; none when the text is not a list.
std::optional<std::vector<TListRow>> ParseListText(std::u16string_view text);

// The files a list names, in order (the path of each row); none when the text is not a list.
std::optional<std::vector<std::filesystem::path>> ListFilePaths(std::u16string_view text);

}  // namespace kws::app

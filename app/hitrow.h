// The texts of a hit row that do not depend on the window: the file's size and its size text,
// its last-write time and its time text, and how its path is shown.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

struct stat;

namespace kws {
class RegularFile;
}

namespace kws::app {

// Size in bytes of a file opened for reading; 0 when it cannot be opened.
uint64_t HitFileSize(const std::filesystem::path& file);

// What a hit row shows of a file, from one open: its size as HitFileSize gives it and its
// last-write time (milliseconds since 1970, UTC), taken from the open file or, when it cannot be
// opened, from the path; no time when neither can be examined. For a row of a list of paths alone:
// a run's hits come with theirs (THit), from the routine that found them.
struct THitFile {
  uint64_t size = 0;
  bool hasTime = false;
  int64_t lastWriteMs = 0;
};
THitFile HitFileFacts(const std::filesystem::path& file);
// The same from a status the caller already has (a look-up of the file), or from a file it
// opened (the status it was opened with): no call to the system.
THitFile HitFileOf(const struct stat& st);
THitFile HitFileOf(const kws::RegularFile& opened);

// "1023 B", then two decimals with the given separator: "1.00 KB" from 1024 bytes, "MB" from
// 1048576, "GB" from 1073741824.
std::string FileSizeText(uint64_t n, char decimalSeparator = '.');

// A last-write time (milliseconds since 1970, UTC) in local time as "yyyy/M/d H:mm:ss"
// ("2026/12/13 7:32:23"), the time left out at exactly midnight: the one form of the time column
// in the window, its saved lists and search_tree, whatever the user's locale (lists saved with
// another form still load: their time text is taken as it stands).
std::string LastWriteTimeText(int64_t lastWriteMs);

// A path's bytes (a name is bytes, as the file system holds it) as UTF-8 text that keeps every
// name apart and drives no terminal: each UTF-8 character as it is, a backslash as \\, TAB, LF
// and CR as \t, \n and \r, and each byte of what does not show as itself as \xHH: a byte that is
// not UTF-8 (a name in GBK from an archive made on Windows: "\xD6\xD0\xCE\xC4.doc"), ESC, DEL and
// the other control characters, U+2028, U+2029, the marks that turn the direction of the text after
// them (U+202E and its kin) and U+FEFF. search_tree's hit lines print it.
std::string EscapedPath(std::string_view bytes);

// A path as the window shows it, in the grid's row and in every message, and as search_tree -v
// names a file beside its reason: made one line by the rule of reasons (kws::OneLine: a run of
// line breaks a blank, another control character or a direction mark a blank each), then
// escaped (EscapedPath), so that a byte that is not UTF-8 shows as \xHH and a backslash as \\.
// What is shown is text only: the row, the list and the opener keep the path's bytes.
std::string ShownPath(std::string_view bytes);

// The bytes of a path written as EscapedPath writes it, read back by the same rule: \\, \t, \n, \r
// and \xHH (either case of hexadecimal digit) the byte each stands for, every other character
// itself. EscapedPath writes a backslash of the path only as \\, so that UnescapedPath(EscapedPath(b))
// is b for every b (a name holding the text \x41 is written \\x41); a backslash that starts none of
// these escapes (typed, not written by the rule: "a\b") stands for itself. The path field reads what
// it holds so, and shows a path by EscapedPath: a folder whose name is not UTF-8 is typed or pasted
// as the grid shows it.
std::string UnescapedPath(std::string_view text);

}  // namespace kws::app

// The texts of a hit row that do not depend on the window: the file's size and its size text,
// its last-write time and its time text.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

namespace kws::app {

// Size in bytes of a file opened for reading; 0 when it cannot be opened.
uint64_t HitFileSize(const std::filesystem::path& file);

// What a hit row shows of a file, from one open: its size as HitFileSize gives it and its
// last-write time (milliseconds since 1970, UTC), taken from the open file or, when it cannot be
// opened, from the path; no time when neither can be examined.
struct THitFile {
  uint64_t size = 0;
  bool hasTime = false;
  int64_t lastWriteMs = 0;
};
THitFile HitFileFacts(const std::filesystem::path& file);

// "1023 B", then two decimals with the given separator: "1.00 KB" from 1024 bytes, "MB" from
// 1048576, "GB" from 1073741824.
std::string FileSizeText(uint64_t n, char decimalSeparator = '.');

// A last-write time (milliseconds since 1970, UTC) in local time as "yyyy/M/d H:mm:ss"
// ("2026/12/13 7:32:23"), the time left out at exactly midnight: the one form of the time column
// in the window, its saved lists and search_tree, whatever the user's locale (lists saved with
// another form still load: their time text is taken as it stands).
std::string LastWriteTimeText(int64_t lastWriteMs);

}  // namespace kws::app

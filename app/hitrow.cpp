/*
 * Builds what a hit row shows of a file and converts its path between bytes and shown text.
 * HitFileFacts opens or examines the file once, and HitFileOf takes the facts from a status or an
 * open file already in hand. FileSizeText and LastWriteTimeText turn those numbers into the column
 * texts. ShownPath and EscapedPath write a path's bytes as text, and UnescapedPath reads that text
 * back; no state is shared.
 */
#include "app/hitrow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/escape.h"
#include "platform/filebytes.h"
#include "platform/textcodec.h"
#include "platform/textline.h"

namespace kws::app {

uint64_t HitFileSize(const std::filesystem::path& file) { return HitFileFacts(file).size; }

THitFile HitFileFacts(const std::filesystem::path& file) {
  THitFile facts;
  struct stat st {};
  // Not blocking: a hit replaced by a FIFO since it was searched must not hold the caller.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // An fstat of the open file is used when the open worked; otherwise a stat of the path still
  // gives the time.
  const bool examined = fd >= 0 ? ::fstat(fd, &st) == 0 : ::stat(file.c_str(), &st) == 0;
  if (fd >= 0) {
    // Size is taken only from an opened file, so an unopenable one reports 0 like HitFileSize; a
    // size of 0 or less also stays 0.
    if (examined && st.st_size > 0) facts.size = static_cast<uint64_t>(st.st_size);
    ::close(fd);
  }
  if (examined) {
    facts.hasTime = true;
    facts.lastWriteMs = kws::LastWriteMs(st);
  }
  return facts;
}

THitFile HitFileOf(const struct stat& st) {
  return {st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0, true, kws::LastWriteMs(st)};
}

THitFile HitFileOf(const kws::RegularFile& opened) {
  // A failed open gives size 0 and no time.
  if (!opened.ok()) return {};
  return {opened.size(), true, opened.lastWriteMs()};
}

std::string FileSizeText(uint64_t n, char decimalSeparator) {
  // 1536 bytes gives 1.5, printed "1.50 KB", or "1,50 KB" with ','.
  if (n < 1024) return std::to_string(n) + " B";
  double value;
  const char* unit;
  if (n < 1048576ull) {
    value = double(n) / 1024.0;
    unit = " KB";
  } else if (n < 1073741824ull) {
    value = double(n) / 1048576.0;
    unit = " MB";
  } else {
    value = double(n) / 1073741824.0;
    unit = " GB";
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", value);  // no locale is ever set: the point is '.'
  std::string text(buf);
  // "%.2f" writes exactly one '.', and only that one is swapped.
  if (const size_t dot = text.find('.'); dot != std::string::npos) text[dot] = decimalSeparator;
  return text + unit;
}

std::string LastWriteTimeText(int64_t lastWriteMs) {
  // Whole seconds, rounded down also before 1970.
  const int64_t seconds = lastWriteMs / 1000 - (lastWriteMs % 1000 < 0 ? 1 : 0);
  std::tm tm{};
  const std::time_t t = static_cast<std::time_t>(seconds);
  // A time localtime_r cannot convert gives an empty text.
  if (!::localtime_r(&t, &tm)) return {};
  char buf[64];
  if (tm.tm_hour == 0 && tm.tm_min == 0 && tm.tm_sec == 0)
    std::snprintf(buf, sizeof buf, "%d/%d/%d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
  else
    std::snprintf(buf, sizeof buf, "%d/%d/%d %d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string EscapedPath(std::string_view bytes) { return kws::EscapedUtf8(bytes); }
// OneLine runs first, so line breaks become blanks before escaping could turn them into \n.
std::string ShownPath(std::string_view bytes) { return EscapedPath(kws::OneLine(std::string(bytes))); }

std::string UnescapedPath(std::string_view text) {
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                  : -1;
  };
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A backslash at the very end has no next character and is copied as itself.
    const char next = text[i] == '\\' && i + 1 < text.size() ? text[i + 1] : '\0';
    const char named = next == '\\'  ? '\\'
                       : next == 't' ? '\t'
                       : next == 'n' ? '\n'
                       : next == 'r' ? '\r'
                                     : '\0';
    if (named != '\0') {
      bytes += named;
      ++i;
    } else if (next == 'x' && i + 3 < text.size() && hex(text[i + 2]) >= 0 && hex(text[i + 3]) >= 0) {
      bytes += char(hex(text[i + 2]) << 4 | hex(text[i + 3]));
      i += 3;
    } else {
      // Any other character, including a backslash that starts no escape ("a\b"), is kept as it
      // stands.
      bytes += text[i];
    }
  }
  return bytes;
}

}  // namespace kws::app

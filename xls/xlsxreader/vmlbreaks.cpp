#include "xls/xlsxreader/detail/vmlbreaks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "xls/base/xlsexception.h"

namespace xls::detail {

namespace {

constexpr bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// Where the tag whose attributes start at `from` ends (its ">", outside quoted values), or npos
// when `text` ends before it.
size_t TagEnd(const std::string& text, size_t from) {
  char quote = 0;
  for (size_t k = from; k < text.size(); ++k) {
    const char c = text[k];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return k;
    }
  }
  return std::string::npos;
}

}  // namespace

size_t TVmlBreaksStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<char*>(buffer);
  size_t n = 0;
  while (n < count) {
    if (FAt == FOut.size()) {
      if (!Fill()) break;
      continue;
    }
    const size_t k = std::min(count - n, FOut.size() - FAt);
    std::memcpy(out + n, FOut.data() + FAt, k);
    FAt += k;
    n += k;
  }
  FHanded += int64_t(n);
  return n;
}

int64_t TVmlBreaksStream::Seek(int64_t offset, TXLSSeekOrigin origin) {
  if (offset == 0 && origin == TXLSSeekOrigin::soCurrent) return FHanded;
  throw XLSRWException("Stream seek error");
}

bool TVmlBreaksStream::Fill() {
  FOut.clear();
  FAt = 0;
  if (!FEnded) {
    char chunk[65536];
    const size_t got = FPart.Read(chunk, sizeof chunk);
    if (got == 0)
      FEnded = true;
    else
      FIn.append(chunk, got);
  }
  if (FIn.empty() && FEnded) {
    if (FOpen.empty()) return false;
    FOut = "</" + FOpen + ">";  // a break open at the part's end
    FOpen.clear();
    return true;
  }
  size_t done = 0;                  // FIn before it is in FOut
  size_t at = 0;                    // where the next "<" is looked for
  size_t keep = std::string::npos;  // an undecided tag starts here: kept for the next read
  size_t searched = 0;              // of a comment or CDATA section kept, the bytes searched
  while ((at = FIn.find('<', at)) != std::string::npos) {
    if (FIn.size() - at < 2) {
      if (!FEnded) keep = at;
      break;
    }
    const char first = FIn[at + 1];
    if (first == '!') {
      // A comment or a CDATA section is passed over whole: a "<br>" inside is no tag.
      const std::string_view rest(FIn.data() + at, FIn.size() - at);
      const char* close = rest.starts_with("<!--") ? "-->" : rest.starts_with("<![CDATA[") ? "]]>" : nullptr;
      if (!close &&
          (std::string_view("<!--").starts_with(rest) || std::string_view("<![CDATA[").starts_with(rest))) {
        if (!FEnded) keep = at;  // too short to tell yet
        break;
      }
      // A section kept from the last read was searched for its end up to FSearched bytes in.
      const size_t from = at + std::max<size_t>(4, at == 0 ? FSearched : 0);
      const size_t stop = close ? FIn.find(close, from) : std::string::npos;
      if (close)
        FBytesSearched += (stop == std::string::npos ? FIn.size() : stop + 3) - std::min(from, FIn.size());
      if (close && stop == std::string::npos && !FEnded && FIn.size() - at <= kMaxSkipped) {
        keep = at;
        searched = FIn.size() - at - 2;  // its end may still start in the last two bytes
        break;
      }
      at = stop == std::string::npos ? at + 1 : stop + 3;
      continue;
    }
    if (first == '?' || Blank(first)) {  // no tag: character data
      ++at;
      continue;
    }
    const bool end = first == '/';
    const size_t name = at + (end ? 2 : 1);
    size_t gt = std::string::npos;  // the ">" of a break tag
    if (FIn.size() - name < 3) {
      if (!FEnded) {
        keep = at;
        break;
      }
    } else if (Lower(FIn[name]) == 'b' && Lower(FIn[name + 1]) == 'r' &&
               (Blank(FIn[name + 2]) || FIn[name + 2] == '/' || FIn[name + 2] == '>')) {
      gt = TagEnd(FIn, name + 2);
      if (gt == std::string::npos || gt - at > kMaxTag) {
        if (!FEnded && FIn.size() - at <= kMaxTag) {
          keep = at;
          break;
        }
        gt = std::string::npos;  // passes as it is
      }
    }
    FOut.append(FIn, done, at - done);
    done = at;
    if (gt != std::string::npos && end) {
      // Closes the open break, or goes.
      if (!FOpen.empty()) FOut.append(FIn, at, gt + 1 - at);
      FOpen.clear();
      done = at = gt + 1;
      continue;
    }
    if (!FOpen.empty()) {
      FOut += "</" + FOpen + ">";
      FOpen.clear();
    }
    if (gt != std::string::npos) {
      size_t last = gt;
      while (last > name + 2 && Blank(FIn[last - 1])) --last;
      if (FIn[last - 1] != '/') FOpen = FIn.substr(name, 2);
      FOut.append(FIn, at, gt + 1 - at);
      done = at = gt + 1;
      continue;
    }
    at = name;  // another tag: passes
  }
  const size_t decided = keep == std::string::npos ? FIn.size() : keep;
  FOut.append(FIn, done, decided - done);
  FIn.erase(0, decided);
  FSearched = searched;
  return true;
}

}  // namespace xls::detail

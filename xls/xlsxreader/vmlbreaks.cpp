#include "xls/xlsxreader/detail/vmlbreaks.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "xls/base/xlsexception.h"

namespace xls::detail {

namespace {

constexpr bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// Where the break tag whose attributes start at `from` ends, looking at [from, stop): the position
// of its ">" (outside quoted values), of a "<" before it, or `stop` when neither comes. A "<" has
// no place in a tag, quoted or not, so it ends the look: the bytes up to it are no tag, and no
// byte is looked at again by the tags that start after it.
size_t TagEnd(std::string_view text, size_t from, size_t stop) {
  char quote = 0;
  for (size_t k = from; k < stop; ++k) {
    const char c = text[k];
    if (c == '<') return k;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return k;
    }
  }
  return stop;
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
  // What was kept undecided is decided once FNeed bytes are in: read until then.
  do {
    if (FEnded) break;
    char chunk[65536];
    const size_t got = FPart.Read(chunk, sizeof chunk);
    if (got == 0)
      FEnded = true;
    else
      FIn.append(chunk, got);
  } while (FIn.size() < FNeed);
  FNeed = 0;
  if (FWork) FWork->MostHeld = std::max<uint64_t>(FWork->MostHeld, FIn.size());
  if (FIn.empty() && FEnded) {
    if (FOpen.empty()) return false;
    FOut = "</" + FOpen + ">";  // a break open at the part's end
    FOpen.clear();
    return true;
  }
  const std::string_view in(FIn);
  size_t done = 0;                  // FIn before it is in FOut
  size_t at = 0;                    // where the next "<" (or a section's end) is looked for
  size_t keep = std::string::npos;  // undecided from here: kept for the next read
  uint64_t looked = 0;              // bytes looked at, added to the caller's count at the end
  for (;;) {
    if (!FClose.empty()) {
      // Inside a comment or CDATA section: its bytes pass as they are, up to its end.
      const size_t stop = in.find(FClose, at);
      looked += (stop == std::string::npos ? in.size() : stop + FClose.size()) - at;
      if (stop == std::string::npos) {
        // Its end may start in the last bytes.
        if (!FEnded) keep = in.size() - std::min(in.size() - at, FClose.size() - 1);
        break;
      }
      at = stop + FClose.size();
      FClose = {};
      continue;
    }
    const size_t lt = in.find('<', at);
    looked += (lt == std::string::npos ? in.size() : lt + 1) - at;
    if (lt == std::string::npos) break;
    at = lt;
    if (in.size() - at < 2) {
      if (!FEnded) keep = at;
      break;
    }
    const char first = in[at + 1];
    if (first == '!') {
      // A comment or a CDATA section is passed over whole, however long: a "<br>" inside is no
      // tag.
      const std::string_view rest = in.substr(at);
      if (rest.starts_with("<!--")) {
        FClose = "-->";
        at += 4;
      } else if (rest.starts_with("<![CDATA[")) {
        FClose = "]]>";
        at += 9;
      } else if (std::string_view("<!--").starts_with(rest) ||
                 std::string_view("<![CDATA[").starts_with(rest)) {
        if (!FEnded) keep = at;  // too short to tell yet
        break;
      } else {
        ++at;  // another "<!" construct: its bytes are read as any
      }
      continue;
    }
    if (first == '?' || Blank(first)) {  // no tag: character data
      ++at;
      continue;
    }
    const bool end = first == '/';
    const size_t name = at + (end ? 2 : 1);
    size_t gt = std::string::npos;  // the ">" of a break tag
    if (in.size() - name < 3) {
      if (!FEnded) {
        keep = at;
        break;
      }
    } else if (Lower(in[name]) == 'b' && Lower(in[name + 1]) == 'r' &&
               (Blank(in[name + 2]) || in[name + 2] == '/' || in[name + 2] == '>')) {
      // Looked for within kMaxTag bytes of its "<", and only up to the next "<".
      const size_t stop = std::min(in.size(), at + kMaxTag + 1);
      const size_t k = TagEnd(in, name + 2, stop);
      looked += std::min(k + 1, stop) - (name + 2);
      if (k < stop && in[k] == '>') {
        gt = k;
      } else if (k == in.size() && !FEnded && in.size() - at <= kMaxTag) {
        keep = at;  // cut by the read: decided with more bytes
        break;
      }  // else no tag: passes as it is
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
      while (last > name + 2 && Blank(in[last - 1])) --last;
      if (in[last - 1] != '/') FOpen = FIn.substr(name, 2);
      FOut.append(FIn, at, gt + 1 - at);
      done = at = gt + 1;
      continue;
    }
    at = name;  // another tag: passes
  }
  if (FWork) FWork->BytesLooked += looked;
  const size_t decided = keep == std::string::npos ? FIn.size() : keep;
  FOut.append(FIn, done, decided - done);
  FIn.erase(0, decided);
  // A kept tag or opener is decided within kMaxTag bytes of its start; a section's end within
  // its own length.
  if (keep != std::string::npos) FNeed = kMaxTag + 2;
  return true;
}

}  // namespace xls::detail

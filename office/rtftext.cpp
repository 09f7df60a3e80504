#include "office/rtftext.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <vector>

#include "office/detail/rtfprobe.h"
#include "office/word6codepages.h"
#include "platform/filebytes.h"
#include "platform/textcodec.h"

namespace kws {

namespace {

// What a control word does to the reading.
enum class Act : uint8_t {
  None,       // not known, or nothing to do for text
  Keep,       // a destination whose text is read (\shppict, \fldrslt), also after \*
  Skip,       // a destination left out
  SkipBreak,  // a destination left out that stands for an inline object: a break
  Break,      // paragraph, line, tab, cell, row, section, page, column; a note's reference
  Char,       // one character (\emdash, \lquote, ...)
  ObjectBreak,
  FontTable,
  Font,
  FontCharset,
  FontCodePage,
  AnsiCodePage,
  Ansi,
  Mac,
  Pc,
  Pca,
  DefaultFont,
  Unicode,
  UnicodeSkip,
  Bin,
  Plain,
  Deleted,
  Upr,
  Ud,
};

struct Known {
  std::string_view name;
  Act act;
  char16_t c = 0;
};

// Sorted by name (checked below), looked up by a binary search.
constexpr Known kKnown[] = {
    {"aftncn", Act::Skip},
    {"aftnsep", Act::Skip},
    {"aftnsepc", Act::Skip},
    {"annotation", Act::Skip},
    {"ansi", Act::Ansi},
    {"ansicpg", Act::AnsiCodePage},
    {"atnauthor", Act::Skip},
    {"atnid", Act::Skip},
    {"atrfend", Act::Skip},
    {"atrfstart", Act::Skip},
    {"bin", Act::Bin},
    {"bkmkend", Act::Skip},
    {"bkmkstart", Act::Skip},
    {"bullet", Act::Char, u'\u2022'},
    {"cell", Act::Break},
    {"chatn", Act::Break},
    {"chftn", Act::Break},
    {"colorschememapping", Act::Skip},
    {"colortbl", Act::Skip},
    {"column", Act::Break},
    {"cpg", Act::FontCodePage},
    {"datastore", Act::Skip},
    {"deff", Act::DefaultFont},
    {"deleted", Act::Deleted},
    {"do", Act::SkipBreak},
    {"docvar", Act::Skip},
    {"emdash", Act::Char, u'\u2014'},
    {"emspace", Act::Char, u'\u2003'},
    {"endash", Act::Char, u'\u2013'},
    {"enspace", Act::Char, u'\u2002'},
    {"f", Act::Font},
    {"fchars", Act::Skip},
    {"fcharset", Act::FontCharset},
    {"filetbl", Act::Skip},
    {"fldinst", Act::Skip},
    {"fldrslt", Act::Keep},
    {"fonttbl", Act::FontTable},
    {"footer", Act::Skip},
    {"footerf", Act::Skip},
    {"footerl", Act::Skip},
    {"footerr", Act::Skip},
    {"footnote", Act::Skip},
    {"ftncn", Act::Skip},
    {"ftnsep", Act::Skip},
    {"ftnsepc", Act::Skip},
    {"generator", Act::Skip},
    {"header", Act::Skip},
    {"headerf", Act::Skip},
    {"headerl", Act::Skip},
    {"headerr", Act::Skip},
    {"info", Act::Skip},
    {"keycode", Act::Skip},
    {"latentstyles", Act::Skip},
    {"lchars", Act::Skip},
    {"ldblquote", Act::Char, u'\u201C'},
    {"line", Act::Break},
    {"listoverridetable", Act::Skip},
    {"listtable", Act::Skip},
    {"listtext", Act::Skip},
    {"lquote", Act::Char, u'\u2018'},
    {"ltrmark", Act::Char, u'\u200E'},
    {"mac", Act::Mac},
    {"nestcell", Act::Break},
    {"nestrow", Act::Break},
    {"nonesttables", Act::Skip},
    {"nonshppict", Act::Skip},
    {"objdata", Act::Skip},
    {"object", Act::ObjectBreak},
    {"page", Act::Break},
    {"par", Act::Break},
    {"pc", Act::Pc},
    {"pca", Act::Pca},
    {"pgdsctbl", Act::Skip},
    {"pict", Act::SkipBreak},
    {"plain", Act::Plain},
    {"pn", Act::Skip},
    {"pntext", Act::Skip},
    {"pntxta", Act::Skip},
    {"pntxtb", Act::Skip},
    {"qmspace", Act::Char, u'\u2005'},
    {"rdblquote", Act::Char, u'\u201D'},
    {"result", Act::Keep},
    {"revtbl", Act::Skip},
    {"row", Act::Break},
    {"rquote", Act::Char, u'\u2019'},
    {"rsidtbl", Act::Skip},
    {"rtlmark", Act::Char, u'\u200F'},
    {"rxe", Act::Skip},
    {"sect", Act::Break},
    {"shp", Act::SkipBreak},
    {"shppict", Act::Keep},
    {"shprslt", Act::Skip},
    {"softline", Act::Break},
    {"stylesheet", Act::Skip},
    {"tab", Act::Break},
    {"tc", Act::Skip},
    {"tcn", Act::Skip},
    {"template", Act::Skip},
    {"themedata", Act::Skip},
    {"txe", Act::Skip},
    {"u", Act::Unicode},
    {"uc", Act::UnicodeSkip},
    {"ud", Act::Ud},
    {"upr", Act::Upr},
    {"userprops", Act::Skip},
    {"xe", Act::Skip},
    {"xmlnstbl", Act::Skip},
    {"zwj", Act::Char, u'\u200D'},
    {"zwnj", Act::Char, u'\u200C'},
};
static_assert(std::is_sorted(std::begin(kKnown), std::end(kKnown),
                             [](const Known& a, const Known& b) { return a.name < b.name; }));

const Known* Find(std::string_view name) {
  const auto it = std::lower_bound(std::begin(kKnown), std::end(kKnown), name,
                                   [](const Known& k, std::string_view n) { return k.name < n; });
  return it != std::end(kKnown) && it->name == name ? it : nullptr;
}

bool IsLetter(uint8_t c) { return uint8_t((c | 0x20) - 'a') < 26; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }
int HexValue(uint8_t c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The iconv name of a code page an RTF document may name; nullptr for one not known.
const char* CharsetOf(uint32_t codePage) {
  if (codePage == 10000) return "MACINTOSH";  // \mac, and \fcharset77
  return CharsetOfCodePage(codePage);
}

// A decoder of `codePage`, made when first needed and kept for the thread's next documents
// (opening a converter loads its module); nullptr for a code page iconv does not know. The code
// pages are few (those CharsetOf knows) and have no shift states, so a decoder's last use leaves
// nothing behind for the next.
CharsetDecoder* DecoderOf(uint32_t codePage) {
  struct Kept {
    uint32_t codePage;
    std::unique_ptr<CharsetDecoder> decoder;
  };
  thread_local std::vector<Kept> kept;
  for (Kept& k : kept)
    if (k.codePage == codePage) return k.decoder.get();
  const char* charset = CharsetOf(codePage);
  if (!charset) return nullptr;  // kept only for the few code pages named: a file names any number
  std::unique_ptr<CharsetDecoder> made = std::make_unique<CharsetDecoder>(charset);
  if (!made->ok()) made.reset();
  kept.push_back({codePage, std::move(made)});
  return kept.back().decoder.get();
}

enum class Dest : uint8_t { Text, Skip, FontTable, Upr };

// The state a group holds and its inner groups inherit.
struct Group {
  Dest dest = Dest::Text;
  Dest resume = Dest::Text;  // an \upr group's: what its \ud group reads as
  bool deleted = false;      // in a deleted revision
  bool starred = false;      // \* read: the next control word names a destination to leave out
  uint16_t uc = 1;           // fallback characters after \uN
  int32_t font = -1;         // \f in effect; in the font table, the font being defined
};

// Something the reading went on without: how often, and where first.
struct Tally {
  uint64_t count = 0, first = 0;
  void Add(uint64_t at) {
    if (count++ == 0) first = at;
  }
};

// How a byte reads in running text.
enum class ByteKind : uint8_t {
  Text,     // 8-bit text
  Newline,  // CR, LF: no text, and no fallback character after \uN
  Control,  // the other control bytes: no text, though a fallback character
  Tab,      // a tab: a break
  Syntax,   // '{', '}', '\': where running text ends
};

constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (size_t c = 0; c < 0x20; ++c) kinds[c] = ByteKind::Control;
  kinds['\r'] = kinds['\n'] = ByteKind::Newline;
  kinds['\t'] = ByteKind::Tab;
  kinds['{'] = kinds['}'] = kinds['\\'] = ByteKind::Syntax;
  return kinds;
}();

// Eight bytes at a time: a high bit in each byte of the word that is `c` (and perhaps in bytes
// after one that is), none where no byte is.
constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
inline uint64_t Holds(uint64_t word, uint8_t c) {
  const uint64_t x = word ^ (kOnes * c);
  return (x - kOnes) & ~x & kHighs;
}

// The first '{', '}' or '\' in [p, end), or end: eight bytes a step over text left out (pictures'
// hex data), then byte by byte.
const uint8_t* NextSyntax(const uint8_t* p, const uint8_t* end) {
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (Holds(word, '{') | Holds(word, '}') | Holds(word, '\\')) break;
    p += 8;
  }
  while (p < end && kByteKinds[*p] != ByteKind::Syntax) ++p;
  return p;
}

// The first byte in [p, end) that is no control byte, or a tab, or end: eight bytes a step over a
// run of them (NUL bytes, a sparse file's holes), which is no text.
const uint8_t* PastControls(const uint8_t* p, const uint8_t* end) {
  // A high bit where a byte is 0x20 or more (or past 0x7F), or a tab.
  const auto other = [](uint64_t word) {
    return ((((word & ~kHighs) + kOnes * (0x80 - 0x20)) | word) & kHighs) | Holds(word, '\t');
  };
  while (end - p >= 32) {  // four words a step: a run of them is long where it is
    uint64_t words[4];
    std::memcpy(words, p, 32);
    if (other(words[0]) | other(words[1]) | other(words[2]) | other(words[3])) break;
    p += 32;
  }
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    if (other(word)) break;
    p += 8;
  }
  return p;
}

// A control character of a \uN or an 8-bit character: a break where the binary reader reads that
// mark as one (paragraph and cell ends, line, page and column breaks, tabs, inline objects), and
// the line feed; else no text.
bool IsBreakMark(char16_t c) {
  switch (c) {
    case 0x01:
    case 0x02:
    case 0x05:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x0E:
      return true;
    default:
      return false;
  }
}

// A document's bytes a window at a time: where they lie in memory all of them at once, else
// `chunk` bytes of the file at a time, read into a page buffer kept for the next documents,
// so that what is held is the window, whatever the file's size. Bytes passed over (\bin) are
// never read.
class Input {
 public:
  Input(const ByteSource& source, size_t chunk) : source_(source), size_(source.size()) {
    if (source.inMemory() && chunk == 0) {
      const std::span<const uint8_t> all = source.memory();
      start_ = p_ = all.data();
      end_ = all.data() + all.size();
      next_ = all.size();
    } else {
      chunk_ = chunk ? chunk : kChunk;
    }
  }

  // True when the window holds a byte at p(), the next window read if need be: false at the end
  // of the bytes (or where they cannot be read: failed()).
  bool More() { return p_ < end_ || Fill(); }
  const uint8_t* p() const { return p_; }
  const uint8_t* end() const { return end_; }
  uint8_t Peek() const { return *p_; }
  uint8_t Take() { return *p_++; }
  void Advance() { ++p_; }
  void Seek(const uint8_t* p) { p_ = p; }
  // The offset in the document of p(), and of `p` in the window.
  uint64_t Offset() const { return OffsetOf(p_); }
  uint64_t OffsetOf(const uint8_t* p) const { return base_ + uint64_t(p - start_); }
  // Bytes after p() as far as the size goes.
  uint64_t Left() const { return uint64_t(end_ - p_) + (size_ - next_); }
  uint64_t size() const { return size_; }
  // Passes over `n` bytes, at most Left(), without reading those past the window.
  void Skip(uint64_t n) {
    const uint64_t in = uint64_t(end_ - p_);
    if (n <= in) {
      p_ += n;
      return;
    }
    next_ += n - in;
    base_ = next_;
    start_ = p_ = end_ = buffer_.data();
  }
  // The system's reason where the bytes could not be read; empty where they could.
  const std::string& failed() const { return failed_; }
  uint64_t read() const { return read_; }
  size_t held() const { return buffer_.size(); }

 private:
  static constexpr size_t kChunk = size_t(128) << 10;

  bool Fill() {
    if (chunk_ == 0 || next_ >= size_ || !failed_.empty()) return false;
    if (buffer_.size() == 0)
      buffer_ = PageBuffer(PageBuffer::ReusableSize(size_t(std::min<uint64_t>(chunk_, size_))),
                           PageBuffer::Unzeroed{});
    const size_t want = size_t(std::min<uint64_t>(std::min(chunk_, buffer_.size()), size_ - next_));
    const int64_t got = source_.ReadAt(buffer_.data(), want, next_);
    if (got < 0) {
      failed_ = std::generic_category().message(errno);
      return false;
    }
    if (size_t(got) < want) size_ = next_ + uint64_t(got);  // the file shrank since its open
    base_ = next_;
    start_ = p_ = buffer_.data();
    end_ = p_ + got;
    next_ += uint64_t(got);
    read_ += uint64_t(got);
    return got > 0;
  }

  const ByteSource& source_;
  uint64_t size_;
  size_t chunk_ = 0;  // 0: the bytes lie in memory, all in the window
  PageBuffer buffer_;
  const uint8_t* start_ = nullptr;  // the window, which begins at offset base_
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  uint64_t base_ = 0;
  uint64_t next_ = 0;  // the offset of the byte after the window
  uint64_t read_ = 0;
  std::string failed_;
};

class RtfReader {
 public:
  RtfReader(Input& in, const WordTextSink& sink) : in_(in), out_(sink) {}

  void Read(WordTextLost* lost, detail::RtfReadCounts* counts) {
    bool closed = false;
    stack_.reserve(64);
    while (!out_.stopped() && in_.More()) {
      const uint8_t c = in_.Peek();
      if (c == '{') {
        const uint64_t at = in_.Offset();
        in_.Advance();
        Open(at);
      } else if (c == '}') {
        in_.Advance();
        if (Close()) {
          closed = true;
          break;
        }
      } else if (c == '\\') {
        Control();
      } else {
        Run();
      }
    }
    const uint64_t end = in_.Offset();
    Flush();
    out_.Flush();
    if (!in_.failed().empty())
      throw WordTextError("RTF document: cannot read the file: " + in_.failed() + " (byte offset " +
                          std::to_string(end) + " of the file)");
    if (counts) {
      counts->bytes += end - binSkipped_;
      counts->read += in_.read();
      counts->held = std::max<uint64_t>(counts->held, in_.held());
      counts->deepest = std::max<uint64_t>(counts->deepest, deepest_);
    }
    if (!lost) return;
    // A limit that costs no text (a word or a number ignored, a code page read as Windows-1252, a
    // deep group in a destination left out anyway) is a fault read past; the rest are losses.
    const auto tell = [&](WordToldKind kind, const std::string& why, uint64_t at) {
      lost->push_back(
          {"RTF document: " + why + " (byte offset " + std::to_string(at) + " of the file)", kind});
    };
    const auto many = [](uint64_t count, const char* one, const char* more) {
      return std::to_string(count) + (count == 1 ? one : more);
    };
    if (deep_.count)
      tell(WordToldKind::Lost,
           many(deep_.count, " group", " groups") + " nested deeper than " + std::to_string(kRtfDepthLimit) +
               " left out, the first at its start",
           deep_.first);
    if (deepSkipped_.count)
      tell(WordToldKind::Past,
           many(deepSkipped_.count, " group", " groups") + " nested deeper than " +
               std::to_string(kRtfDepthLimit) +
               " passed over in a destination left out, the first at its start",
           deepSkipped_.first);
    if (longWords_.count)
      tell(WordToldKind::Past,
           many(longWords_.count, " control word", " control words") + " longer than " +
               std::to_string(kRtfWordLetters) + " letters ignored, the first at its start",
           longWords_.first);
    if (longNumbers_.count)
      tell(WordToldKind::Past,
           many(longNumbers_.count, " control word", " control words") + " with a number longer than " +
               std::to_string(kRtfNumberDigits) + " digits ignored, the first at its start",
           longNumbers_.first);
    if (unknownPage_.count)
      tell(WordToldKind::Past,
           many(unknownPage_.count, " stretch", " stretches") +
               " of text in a code page not known read as Windows-1252, the first in code page " +
               std::to_string(unknownPageNumber_),
           unknownPage_.first);
    if (binPast_)
      tell(WordToldKind::Lost,
           "binary data (\\bin) of " + std::to_string(binClaimed_) +
               " bytes runs past the end of the file, the rest of the file taken as its data",
           binAt_);
    if (out_.stopped()) return;  // the sink needed no more: what lies past it was not looked at
    if (!closed && (!stack_.empty() || deepLevel_ > 0))
      tell(WordToldKind::Lost,
           "cut short, " + many(stack_.size() + deepLevel_, " group", " groups") + " open at its end", end);
    if (closed && !RestBlank())
      tell(WordToldKind::Lost,
           "its outermost group closed before the end of the file, the " + std::to_string(in_.size() - end) +
               " bytes after it not read",
           end);
  }

 private:
  // Whether the bytes after the outermost group are blank (spaces, line ends, NUL bytes), as far
  // as the first that is not.
  bool RestBlank() {
    while (in_.More()) {
      const uint8_t* p = in_.p();
      for (; p < in_.end(); ++p)
        if (*p != ' ' && *p != 0 && (*p < '\t' || *p > '\r')) return false;
      in_.Seek(p);
    }
    return true;
  }

  // A group begins at `at`.
  void Open(uint64_t at) {
    Flush();
    skip_ = 0;
    if (deepLevel_ > 0) {
      ++deepLevel_;
      return;
    }
    if (stack_.size() >= kRtfDepthLimit) {
      // Nested past the bound: left out whole, its inner groups counted, nothing held for them.
      (top().dest == Dest::Skip ? deepSkipped_ : deep_).Add(at);  // in a destination left out: no text lost
      deepLevel_ = 1;
      return;
    }
    stack_.push_back(stack_.empty() ? Group{} : stack_.back());
    stack_.back().starred = false;
    deepest_ = std::max<uint64_t>(deepest_, stack_.size());
  }

  // True when the outermost group closed: the document ends there.
  bool Close() {
    Flush();
    skip_ = 0;
    if (deepLevel_ > 0) {
      --deepLevel_;
      return false;
    }
    if (stack_.empty()) return true;
    stack_.pop_back();
    return stack_.empty();
  }

  Group& top() { return stack_.empty() ? outside_ : stack_.back(); }
  bool Reading() {
    const Group& g = top();
    return deepLevel_ == 0 && g.dest == Dest::Text && !g.deleted;
  }

  // Running text up to the next '{', '}' or '\' (or the end of the window).
  void Run() {
    const uint8_t* p = in_.p();
    const uint8_t* const end = in_.end();
    if (!Reading()) {
      skip_ = 0;
      in_.Seek(NextSyntax(p, end));
      return;
    }
    for (; p < end; ++p) {
      if (*p < 0x20 && skip_ == 0 && (p = PastControls(p, end)) == end) break;
      const ByteKind kind = kByteKinds[*p];
      if (kind == ByteKind::Syntax) break;
      if (kind != ByteKind::Newline) TextByte(*p, kind, in_.OffsetOf(p));
    }
    in_.Seek(p);
  }

  // A byte of running text (neither CR nor LF) at `at`, in a group whose text is read.
  void TextByte(uint8_t c, ByteKind kind, uint64_t at) {
    if (skip_ > 0) {
      --skip_;
    } else if (kind == ByteKind::Tab) {
      Break();
    } else if (kind == ByteKind::Text) {
      Byte(c, at);
    }
  }

  // One byte of 8-bit text, in the code page of the font in effect.
  void Byte(uint8_t c, uint64_t at) {
    const uint32_t page = CodePage();
    if (page != pendingPage_) Flush();
    if (pending_.empty()) pendingAt_ = at;
    pendingPage_ = page;
    pending_.push_back(char(c));
    if (c >= 0x80) pendingHigh_ = true;
    if (pending_.size() >= 4096) Decode(false);
  }

  void Flush() {
    if (!pending_.empty()) Decode(true);
  }

  void Decode(bool last) {
    if (!pendingHigh_) {
      for (char c : pending_) Emit(char16_t(uint8_t(c)));
      pending_.clear();
      return;
    }
    CharsetDecoder* decoder = DecoderOf(pendingPage_);
    if (!decoder) {
      if (unknownPage_.count == 0) unknownPageNumber_ = pendingPage_;
      unknownPage_.Add(pendingAt_);
      decoder = DecoderOf(1252);
    }
    decoded_.clear();
    const size_t used = decoder ? decoder->Decode(pending_, last, decoded_) : 0;
    if (!decoder) {
      for (char c : pending_) decoded_.push_back(char16_t(uint8_t(c)));
    }
    for (char16_t u : decoded_) Emit(u);
    pending_.erase(0, decoder ? used : pending_.size());
    pendingHigh_ = std::any_of(pending_.begin(), pending_.end(), [](char c) { return uint8_t(c) >= 0x80; });
  }

  // A character of the text; a control character as the binary reader reads the same mark.
  void Emit(char16_t c) {
    if (c < 0x20) {
      if (IsBreakMark(c)) out_.Break();
      return;
    }
    if (out_.total() >= kWordMainTextLimit) {
      out_.Flush();
      throw WordTextError("RTF document: main text too large");
    }
    out_.Put(c);
  }
  void Break() {
    Flush();
    out_.Break();
  }

  // The code page of 8-bit text: the font's in effect (the document's default font's where none
  // is chosen), else the document's.
  uint32_t CodePage() {
    const int32_t font = top().font >= 0 ? top().font : defaultFont_;
    if (font != lastFont_) {
      lastFont_ = font;
      lastFontPage_ = 0;
      const auto it = fonts_.find(font);
      if (it != fonts_.end()) lastFontPage_ = it->second;
    }
    return lastFontPage_ ? lastFontPage_ : documentPage_;
  }

  // A font's code page, its last definition taking the place of those before; past kFontLimit
  // fonts a new one is left to the document's.
  void AddFont(int32_t id, uint32_t codePage) {
    const auto it = fonts_.find(id);
    if (it != fonts_.end()) {
      it->second = codePage;
    } else if (fonts_.size() < kFontLimit) {
      fonts_.emplace(id, codePage);
    }
    lastFont_ = INT32_MIN;
  }

  // A control word or symbol at p() (a backslash). A group left out for its depth is read by the
  // same rules, so that \bin's data and escaped braces end nothing, though nothing in it acts but
  // \bin.
  void Control() {
    const uint64_t at = in_.Offset();
    in_.Advance();
    if (!in_.More()) return;
    const uint8_t c = in_.Take();
    if (c == '\'') return Hex(at);
    if (!IsLetter(c)) return Symbol(c, at);
    char name[kRtfWordLetters];
    size_t letters = 0;
    name[letters++] = char(c);
    // The letters as the window holds them, the next window read where it ends among them.
    while (in_.More()) {
      const uint8_t* from = in_.p();
      const uint8_t* to = from;
      while (to < in_.end() && IsLetter(*to)) ++to;
      const size_t kept =
          letters < kRtfWordLetters ? std::min<size_t>(kRtfWordLetters - letters, to - from) : 0;
      std::memcpy(name + letters, from, kept);
      letters += size_t(to - from);
      in_.Seek(to);
      if (to < in_.end()) break;
    }
    // A minus sign is the number's only before a digit; else it is text after the word.
    bool negative = false;
    bool dash = false;  // a minus sign at dashAt that is text
    uint64_t dashAt = 0;
    if (in_.More() && in_.Peek() == '-') {
      dashAt = in_.Offset();
      in_.Advance();
      negative = in_.More() && IsDigit(in_.Peek());
      dash = !negative;
    }
    uint64_t magnitude = 0;  // held at UINT64_MAX past it
    size_t digits = 0;
    for (; in_.More() && IsDigit(in_.Peek()); ++digits) {
      const uint64_t d = in_.Take() - '0';
      magnitude = magnitude > (UINT64_MAX - d) / 10 ? UINT64_MAX : magnitude * 10 + d;
    }
    if (!dash && in_.More() && in_.Peek() == ' ') in_.Advance();
    // In a group left out for its depth only \bin acts: no other word is looked up.
    const std::string_view word(name, std::min(letters, kRtfWordLetters));
    const Known* known = letters > kRtfWordLetters ? nullptr
                         : deepLevel_ == 0         ? Find(word)
                         : word == "bin"           ? Find(word)
                                                   : nullptr;
    Flush();
    if (known && known->act == Act::Bin) {
      // Its count is never too long: a count past the bytes left takes them all.
      PassBinary(digits > 0 && !negative ? magnitude : 0, at);
    } else if (deepLevel_ == 0) {
      const bool tooLong = letters > kRtfWordLetters || digits > kRtfNumberDigits;
      if (tooLong) (letters > kRtfWordLetters ? longWords_ : longNumbers_).Add(at);
      Word(tooLong ? nullptr : known, digits > 0, negative ? -int64_t(magnitude) : int64_t(magnitude));
    }
    if (dash) Alone('-', dashAt);
  }

  // A byte of running text at `at` met alone, outside a run.
  void Alone(uint8_t c, uint64_t at) {
    if (Reading()) {
      TextByte(c, kByteKinds[c], at);
    } else {
      skip_ = 0;
    }
  }

  // \'hh at `at`: one byte of 8-bit text. Without two hex digits after it, "\'" is no text and a
  // hex digit after it text as it stands.
  void Hex(uint64_t at) {
    if (!in_.More() || HexValue(in_.Peek()) < 0) return;
    const uint64_t digitAt = in_.Offset();
    const uint8_t first = in_.Take();
    if (!in_.More() || HexValue(in_.Peek()) < 0) return Alone(first, digitAt);
    const int value = HexValue(first) * 16 + HexValue(in_.Take());
    if (skip_ > 0) {
      --skip_;
    } else if (Reading()) {
      Byte(uint8_t(value), at);
    }
  }

  // The control word `known` (nullptr: one not known), its number `value` if `hasNumber`.
  void Word(const Known* known, bool hasNumber, int64_t value) {
    const Act act = known ? known->act : Act::None;
    if (skip_ > 0) {
      --skip_;
      return;
    }
    Group& g = top();
    if (g.starred) {
      g.starred = false;
      if (act != Act::Keep && act != Act::Ud && act != Act::Skip && act != Act::SkipBreak &&
          act != Act::FontTable) {
        g.dest = Dest::Skip;
        return;
      }
    }
    const auto number = [&](int64_t low, int64_t high) -> std::optional<int64_t> {
      if (!hasNumber || value < low || value > high) return std::nullopt;
      return value;
    };
    switch (act) {
      case Act::None:
      case Act::Keep:
      case Act::Bin:
        break;
      case Act::Skip:
        if (g.dest != Dest::Upr) g.dest = Dest::Skip;
        break;
      case Act::SkipBreak:
        if (Reading()) Break();
        if (g.dest != Dest::Upr) g.dest = Dest::Skip;
        break;
      case Act::Break:
      case Act::ObjectBreak:
        if (Reading()) Break();
        break;
      case Act::Char:
        if (Reading()) Emit(known->c);
        break;
      case Act::FontTable:
        g.dest = Dest::FontTable;
        break;
      case Act::Font:
        if (auto f = number(0, INT32_MAX)) g.font = int32_t(*f);
        break;
      case Act::FontCharset:
        if (auto c = number(0, 255); c && g.dest == Dest::FontTable && g.font >= 0)
          AddFont(g.font, *c == 0 ? 1252 : CodePageOfFontCharset(uint8_t(*c)));
        break;
      case Act::FontCodePage:
        if (auto c = number(1, 65535); c && g.dest == Dest::FontTable && g.font >= 0)
          AddFont(g.font, uint32_t(*c));
        break;
      case Act::AnsiCodePage:
        if (auto c = number(1, 65535)) documentPage_ = uint32_t(*c);
        break;
      case Act::Ansi:
        documentPage_ = 1252;
        break;
      case Act::Mac:
        documentPage_ = 10000;
        break;
      case Act::Pc:
        documentPage_ = 437;
        break;
      case Act::Pca:
        documentPage_ = 850;
        break;
      case Act::DefaultFont:
        if (auto f = number(0, INT32_MAX)) defaultFont_ = int32_t(*f);
        lastFont_ = INT32_MIN;
        break;
      case Act::Unicode:
        if (auto u = number(-32768, 65535)) {
          if (Reading()) Emit(char16_t(*u < 0 ? *u + 65536 : *u));
          skip_ = g.uc;
        }
        break;
      case Act::UnicodeSkip:
        if (auto u = number(0, 65535)) g.uc = uint16_t(*u);
        break;
      case Act::Plain:
        g.deleted = false;
        g.font = -1;
        break;
      case Act::Deleted:
        g.deleted = !hasNumber || value != 0;
        break;
      case Act::Upr:
        if (g.dest != Dest::Upr) g.resume = g.dest;
        g.dest = Dest::Upr;
        break;
      case Act::Ud:
        if (g.dest == Dest::Upr) g.dest = g.resume;
        break;
    }
  }

  // \binN at `at` (`count`: N, 0 for none or a negative one), its delimiter read: N bytes of data
  // follow, passed over without being read; a count past the bytes left takes them all.
  void PassBinary(uint64_t count, uint64_t at) {
    if (skip_ > 0) --skip_;
    if (count == 0) return;
    const uint64_t left = in_.Left();
    if (count > left) {
      binPast_ = true;
      binClaimed_ = count;
      binAt_ = at;
      count = left;
    }
    binSkipped_ += count;
    in_.Skip(count);
  }

  void Symbol(uint8_t c, uint64_t at) {
    if (deepLevel_ > 0) return;
    if (c == '*') {
      top().starred = true;
      return;
    }
    if (skip_ > 0) {
      --skip_;
      return;
    }
    if (!Reading()) return;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        Byte(c, at);
        return;
      case '\r':
      case '\n':
        Break();
        return;
      case '~':
        Flush();
        Emit(u'\u00A0');
        return;
      case '_':  // a non-breaking hyphen, as the binary reader gives it
        Flush();
        Emit(u'-');
        return;
      default:  // \- (an optional hyphen: not shown), \:, \| and the rest: no text
        return;
    }
  }

  static constexpr size_t kFontLimit = 65536;

  Input& in_;
  WordTextWriter out_;
  std::vector<Group> stack_;
  Group outside_{Dest::Skip};  // before the first group: nothing there is text (the file begins "{")
  uint64_t deepLevel_ = 0;     // groups open inside the one left out for its depth, itself counted
  uint64_t skip_ = 0;
  std::map<int32_t, uint32_t> fonts_;  // a font's number and code page (0: the document's)
  int32_t defaultFont_ = -1;
  int32_t lastFont_ = INT32_MIN;
  uint32_t lastFontPage_ = 0;
  uint32_t documentPage_ = 1252;
  std::string pending_;  // 8-bit text not yet decoded, all in pendingPage_
  uint32_t pendingPage_ = 0;
  bool pendingHigh_ = false;
  uint64_t pendingAt_ = 0;
  std::u16string decoded_;
  uint64_t deepest_ = 0, binSkipped_ = 0;
  // Groups left out for their depth, and those of them in a destination left out.
  Tally deep_, deepSkipped_, longWords_, longNumbers_, unknownPage_;
  uint32_t unknownPageNumber_ = 0;
  bool binPast_ = false;
  uint64_t binClaimed_ = 0, binAt_ = 0;
};

void Read(const ByteSource& source, const WordTextSink& sink, WordTextLost* lost,
          detail::RtfReadCounts* counts, size_t chunk) {
  Input in(source, chunk);
  RtfReader(in, sink).Read(lost, counts);
}

}  // namespace

bool IsRtfData(std::string_view head) { return head.substr(0, 5) == "{\\rtf"; }

void ReadRtfText(const ByteSource& source, const WordTextSink& sink, WordTextLost* lost) {
  Read(source, sink, lost, nullptr, 0);
}

void ReadRtfText(std::string_view bytes, const WordTextSink& sink, WordTextLost* lost) {
  ReadRtfText(ByteSource({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}), sink, lost);
}

std::u16string ReadRtfText(std::string_view bytes) {
  std::u16string text;
  ReadRtfText(bytes, [&text](std::u16string_view piece) {
    text += piece;
    return true;
  });
  return text;
}

void detail::RtfProbe::Read(const ByteSource& source, const WordTextSink& sink, WordTextLost* lost,
                            RtfReadCounts& counts, size_t chunk) {
  kws::Read(source, sink, lost, &counts, chunk);
}

std::string NotAWordDocumentText(std::string_view head) {
  std::string told = "not a word-processing document";
  if (head.empty()) return told;
  if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) return told + ": plain text (UTF-16)";
  std::string_view h = head;
  if (h.starts_with("\xEF\xBB\xBF")) h.remove_prefix(3);
  while (!h.empty() && (h[0] == ' ' || h[0] == '\t' || h[0] == '\r' || h[0] == '\n')) h.remove_prefix(1);
  std::string lower(h);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  const std::string_view l = lower;
  const auto blanks = [](std::string_view& v) {
    while (!v.empty() && (v[0] == ' ' || v[0] == '\t' || v[0] == '\r' || v[0] == '\n')) v.remove_prefix(1);
  };
  // An HTML page: its <html> tag, or a tag <html> follows within the bytes (an XML declaration
  // before it); a declaration of HTML; or, as a page may leave out its <html> tag, a tag of its
  // head or body first, after comments (an XML declaration before them).
  const bool html = [&] {
    if (!l.starts_with("<")) return false;
    if (l.find("<html") != std::string_view::npos) return true;
    std::string_view v = l;
    if (v.starts_with("<?xml")) {
      if (v.find("?>") == std::string_view::npos) return false;
      v.remove_prefix(v.find("?>") + 2);
      blanks(v);
    }
    while (v.starts_with("<!--")) {
      if (v.find("-->") == std::string_view::npos) return false;
      v.remove_prefix(v.find("-->") + 3);
      blanks(v);
    }
    if (v.starts_with("<!doctype html")) return true;
    for (const std::string_view tag : {"<head", "<body", "<meta", "<title", "<link", "<style", "<script"}) {
      const std::string_view after = v.starts_with(tag) ? v.substr(tag.size(), 1) : "x";
      if (after.empty() || after.find_first_of(" \t\r\n/>") == 0) return true;
    }
    return false;
  }();
  // A web archive: a MIME message's headers, lines "Name: value" (a line that begins with a
  // blank goes on with the one before) up to a blank line or the end of the bytes, "MIME-Version:"
  // the first, as Word writes them, or among them beside a "Content-Type: multipart/related" (the
  // page and its parts), as a browser writes them after "From:", "Subject:" and "Date:" (a mail
  // is no web archive).
  const bool mime = [&] {
    if (l.starts_with("mime-version:")) return true;
    bool version = false, related = false;
    for (std::string_view v = l; !v.empty() && !(version && related);) {
      std::string_view line = v.substr(0, v.find('\n'));
      v.remove_prefix(std::min(line.size() + 1, v.size()));
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.empty()) break;  // the headers end
      if (line[0] == ' ' || line[0] == '\t') continue;
      const size_t colon = line.find(':');
      if (colon == 0 || colon == std::string_view::npos) return false;
      for (const char c : line.substr(0, colon))  // a header's name: printable, no blank
        if (uint8_t(c) <= 0x20 || uint8_t(c) >= 0x7F) return false;
      std::string_view value = line.substr(colon + 1);
      blanks(value);
      version = version || line.starts_with("mime-version:");
      related = related || (line.starts_with("content-type:") && value.starts_with("multipart/related"));
    }
    return version && related;
  }();
  if (html) return told + ": an HTML page";
  if (l.starts_with("<?xml")) return told + ": an XML document";
  if (mime) return told + ": a web archive (MIME)";
  if (l.starts_with("%pdf-")) return told + ": a PDF document";
  // Text: no control character but tabs, line and page ends (a byte above 0x7F may be a code
  // page's or UTF-8's).
  const bool text = std::none_of(head.begin(), head.end(), [](char ch) {
    const uint8_t c = uint8_t(ch);
    return (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f') || c == 0x7F;
  });
  return text ? told + ": plain text" : told;
}

}  // namespace kws

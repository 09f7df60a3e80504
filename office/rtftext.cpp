#include "office/rtftext.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "office/word6codepages.h"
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

bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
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

class RtfReader {
 public:
  RtfReader(std::string_view bytes, const WordTextSink& sink) : b_(bytes), out_(sink) {}

  void Read(WordTextLost* lost, RtfReadCounts* counts) {
    const size_t n = b_.size();
    size_t i = 0;
    bool closed = false;
    stack_.reserve(64);
    while (i < n && !out_.stopped()) {
      const uint8_t c = uint8_t(b_[i]);
      if (c == '{') {
        i = Open(i);
      } else if (c == '}') {
        ++i;
        if (Close()) {
          closed = true;
          break;
        }
      } else if (c == '\\') {
        i = Control(i);
      } else {
        size_t j = i;
        while (j < n && b_[j] != '{' && b_[j] != '}' && b_[j] != '\\') ++j;
        Text(i, j);
        i = j;
      }
    }
    Flush();
    out_.Flush();
    if (counts) {
      counts->bytes += i - binSkipped_;
      counts->deepest = std::max<uint64_t>(counts->deepest, deepest_);
    }
    if (!lost) return;
    // A limit that costs no text (a word or a number ignored, a code page read as Windows-1252, a
    // deep group in a destination left out anyway) is a fault read past; the rest are losses.
    const auto tell = [&](const std::string& why, uint64_t at, WordToldKind kind = WordToldKind::Lost) {
      lost->push_back(
          {"RTF document: " + why + " (byte offset " + std::to_string(at) + " of the file)", kind});
    };
    const auto many = [](uint64_t count, const char* one, const char* more) {
      return std::to_string(count) + (count == 1 ? one : more);
    };
    if (deep_.count)
      tell(many(deep_.count, " group", " groups") + " nested deeper than " + std::to_string(kRtfDepthLimit) +
               " left out, the first at its start",
           deep_.first);
    if (deepSkipped_.count)
      tell(many(deepSkipped_.count, " group", " groups") + " nested deeper than " +
               std::to_string(kRtfDepthLimit) +
               " passed over in a destination left out, the first at its start",
           deepSkipped_.first, WordToldKind::Past);
    if (longWords_.count)
      tell(many(longWords_.count, " control word", " control words") + " longer than " +
               std::to_string(kRtfWordLetters) + " letters ignored, the first at its start",
           longWords_.first, WordToldKind::Past);
    if (longNumbers_.count)
      tell(many(longNumbers_.count, " control word", " control words") + " with a number longer than " +
               std::to_string(kRtfNumberDigits) + " digits ignored, the first at its start",
           longNumbers_.first, WordToldKind::Past);
    if (unknownPage_.count)
      tell(many(unknownPage_.count, " stretch", " stretches") +
               " of text in a code page not known read as Windows-1252, the first in code page " +
               std::to_string(unknownPageNumber_),
           unknownPage_.first, WordToldKind::Past);
    if (binPast_)
      tell("binary data (\\bin) of " + std::to_string(binClaimed_) +
               " bytes runs past the end of the file, the rest of the file taken as its data",
           binAt_);
    if (out_.stopped()) return;  // the sink needed no more: what lies past it was not looked at
    if (!closed && i >= n && !stack_.empty())
      tell("cut short, " + many(stack_.size() + deepOpen_, " group", " groups") + " open at its end", n);
    if (closed) {
      const std::string_view rest = b_.substr(i);
      if (rest.find_first_not_of(std::string_view(" \t\r\n\f\v\0", 7)) != std::string_view::npos)
        tell("its outermost group closed before the end of the file, the " + std::to_string(rest.size()) +
                 " bytes after it not read",
             i);
    }
  }

 private:
  // A group begins at `at`; returns where reading goes on.
  size_t Open(size_t at) {
    Flush();
    skip_ = 0;
    if (stack_.size() >= kRtfDepthLimit) return PassDeepGroup(at);
    stack_.push_back(stack_.empty() ? Group{} : stack_.back());
    stack_.back().starred = false;
    deepest_ = std::max<uint64_t>(deepest_, stack_.size());
    return at + 1;
  }

  // True when the outermost group closed: the document ends there.
  bool Close() {
    Flush();
    skip_ = 0;
    if (stack_.empty()) return true;
    stack_.pop_back();
    return stack_.empty();
  }

  // A group nested past the bound, from its brace at `at` to its end, left out whole: its braces
  // counted (a brace after a backslash is text), nothing held for it.
  size_t PassDeepGroup(size_t at) {
    // In a destination left out, the group costs no text.
    (stack_.back().dest == Dest::Skip ? deepSkipped_ : deep_).Add(at);
    uint64_t level = 0;
    for (size_t k = at; k < b_.size(); ++k) {
      const char c = b_[k];
      if (c == '\\') {
        ++k;
      } else if (c == '{') {
        ++level;
      } else if (c == '}' && --level == 0) {
        return k + 1;
      }
    }
    deepOpen_ = level;
    return b_.size();
  }

  Group& top() { return stack_.empty() ? outside_ : stack_.back(); }
  bool Reading() {
    const Group& g = top();
    return g.dest == Dest::Text && !g.deleted;
  }

  void Text(size_t from, size_t to) {
    const Group& g = top();
    if (g.dest != Dest::Text || g.deleted) {
      skip_ = 0;
      return;
    }
    for (size_t k = from; k < to; ++k) {
      const uint8_t c = uint8_t(b_[k]);
      if (c == '\r' || c == '\n') continue;
      if (skip_ > 0) {
        --skip_;
        continue;
      }
      if (c == '\t') {
        Break();
      } else if (c >= 0x20) {
        Byte(c, k);
      }
    }
  }

  // One byte of 8-bit text, in the code page of the font in effect.
  void Byte(uint8_t c, size_t at) {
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

  void Emit(char16_t c) {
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

  // A control word or symbol at `at` (a backslash); returns where reading goes on.
  size_t Control(size_t at) {
    const size_t n = b_.size();
    if (at + 1 >= n) return n;
    const uint8_t c = uint8_t(b_[at + 1]);
    if (c == '\'') {
      const int hi = at + 2 < n ? HexValue(uint8_t(b_[at + 2])) : -1;
      const int lo = at + 3 < n ? HexValue(uint8_t(b_[at + 3])) : -1;
      if (hi < 0 || lo < 0) return at + 2;
      if (skip_ > 0) {
        --skip_;
      } else if (Reading()) {
        Byte(uint8_t(hi * 16 + lo), at);
      }
      return at + 4;
    }
    if (!IsLetter(c)) {
      Symbol(c, at);
      return at + 2;
    }
    size_t k = at + 1;
    while (k < n && IsLetter(uint8_t(b_[k]))) ++k;
    const std::string_view name = b_.substr(at + 1, k - at - 1);
    bool negative = false, hasNumber = false, tooLong = false;
    if (k + 1 < n && b_[k] == '-' && IsDigit(uint8_t(b_[k + 1]))) {
      negative = true;
      ++k;
    }
    int64_t value = 0;
    size_t digits = 0;
    for (; k < n && IsDigit(uint8_t(b_[k])); ++k, ++digits)
      if (digits < kRtfNumberDigits) value = value * 10 + (b_[k] - '0');
    hasNumber = digits > 0;
    if (negative) value = -value;
    if (k < n && b_[k] == ' ') ++k;
    if (name.size() > kRtfWordLetters) {
      longWords_.Add(at);
      tooLong = true;
    } else if (digits > kRtfNumberDigits) {
      longNumbers_.Add(at);
      tooLong = true;
    }
    Flush();
    return Word(tooLong ? nullptr : Find(name), hasNumber, value, at, k);
  }

  // The control word `known` (nullptr: one not known), its number `value` if `hasNumber`; it began
  // at `at` and its delimiter ended at `end`.
  size_t Word(const Known* known, bool hasNumber, int64_t value, size_t at, size_t end) {
    const Act act = known ? known->act : Act::None;
    if (act == Act::Bin) return PassBinary(hasNumber ? value : -1, at, end);
    if (skip_ > 0) {
      --skip_;
      return end;
    }
    Group& g = top();
    if (g.starred) {
      g.starred = false;
      if (act != Act::Keep && act != Act::Ud && act != Act::Skip && act != Act::SkipBreak &&
          act != Act::FontTable) {
        g.dest = Dest::Skip;
        return end;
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
    return end;
  }

  // \binN at `at`, its delimiter ending at `end`: N bytes of data follow, within the file.
  size_t PassBinary(int64_t count, size_t at, size_t end) {
    if (skip_ > 0) --skip_;
    if (count <= 0) return end;
    const size_t left = b_.size() - end;
    if (uint64_t(count) > left) {
      binPast_ = true;
      binClaimed_ = uint64_t(count);
      binAt_ = at;
      binSkipped_ += left;
      return b_.size();
    }
    binSkipped_ += size_t(count);
    return end + size_t(count);
  }

  void Symbol(uint8_t c, size_t at) {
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

  std::string_view b_;
  WordTextWriter out_;
  std::vector<Group> stack_;
  Group outside_{Dest::Skip};  // before the first group: nothing there is text (the file begins "{")
  uint64_t skip_ = 0;
  std::map<int32_t, uint32_t> fonts_;  // a font's number and code page (0: the document's)
  int32_t defaultFont_ = -1;
  int32_t lastFont_ = INT32_MIN;
  uint32_t lastFontPage_ = 0;
  uint32_t documentPage_ = 1252;
  std::string pending_;  // 8-bit text not yet decoded, all in pendingPage_
  uint32_t pendingPage_ = 0;
  bool pendingHigh_ = false;
  size_t pendingAt_ = 0;
  std::u16string decoded_;
  uint64_t deepest_ = 0, binSkipped_ = 0, deepOpen_ = 0;
  Tally deep_, deepSkipped_, longWords_, longNumbers_, unknownPage_;
  uint32_t unknownPageNumber_ = 0;
  bool binPast_ = false;
  uint64_t binClaimed_ = 0, binAt_ = 0;
};

}  // namespace

bool IsRtfData(std::string_view head) { return head.substr(0, 5) == "{\\rtf"; }

void ReadRtfText(std::string_view bytes, const WordTextSink& sink, WordTextLost* lost,
                 RtfReadCounts* counts) {
  RtfReader(bytes, sink).Read(lost, counts);
}

std::u16string ReadRtfText(std::string_view bytes) {
  std::u16string text;
  ReadRtfText(bytes, [&text](std::u16string_view piece) {
    text += piece;
    return true;
  });
  return text;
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

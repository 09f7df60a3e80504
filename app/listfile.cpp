#include "app/listfile.h"

#include <algorithm>
#include <array>
#include <system_error>
#include <type_traits>

#include "app/findtext.h"
#include "app/keywords.h"
#include "platform/textcodec.h"

namespace kws::app {
namespace {

constexpr std::string_view kUrlHead = "file://";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes a path field's UTF-8 names: a file URL decoded, any other field as it is.
std::string PathOfUrlBytes(std::string bytes) {
  if (!bytes.starts_with(kUrlHead)) return bytes;
  std::string path;
  path.reserve(bytes.size() - kUrlHead.size());
  for (size_t i = kUrlHead.size(); i < bytes.size(); ++i) {
    const int hi = bytes[i] == '%' && i + 2 < bytes.size() ? HexDigit(bytes[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigit(bytes[i + 2]) : -1;
    if (lo >= 0) {
      path += char(hi << 4 | lo);
      i += 2;
    } else {
      path += bytes[i];
    }
  }
  return path;
}

bool IsBreak(char32_t c) { return c == u'\r' || c == u'\n'; }

// The control characters a text holds only as a name's bytes: C0 but tab, CR and LF, and DEL.
bool IsListControl(char32_t c) { return (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0x7F; }

// A text's unit as a character to compare: a UTF-8 byte of a longer sequence is 0x80 or more, and
// so never one of the ASCII characters a list is told by.
char32_t UnitOf(char u) { return static_cast<unsigned char>(u); }
char32_t UnitOf(char16_t u) { return u; }

template <class Unit>
bool IsBlank(std::basic_string_view<Unit> line) {
  return std::all_of(line.begin(), line.end(), [](Unit c) { return c == Unit(' ') || c == Unit('\t'); });
}

template <class Unit>
bool IsNumber(std::basic_string_view<Unit> field) {
  return !field.empty() &&
         std::all_of(field.begin(), field.end(), [](Unit c) { return c >= Unit('0') && c <= Unit('9'); });
}

// The rows of a text. Where a quoted field closes is the last quote of the first run of an odd
// number of quotes after its opening quote (a doubled quote is one quote), and that search is
// remembered from where it started: a quote that never closes costs one search, however often the
// lines after a broken row are read again, and reading asks its way forward, so that the searches
// pass over each byte once. The control characters are checked against the row or line they fall
// in as reading passes them. Reading keeps nothing per quote, control character or field beyond a
// row's first four: what it holds follows the rows it gives.
// Over UTF-16 units, or over the bytes of valid UTF-8 as they lie: every character a row is told
// by is ASCII, so that the rows and lines are the same, and a list of tens of megabytes is read
// without a UTF-16 copy of itself (twice its size, first touched page by page).
template <class Unit>
class TListReader {
 public:
  using TView = std::basic_string_view<Unit>;
  explicit TListReader(TView text) : t_(text) {}

  // The rows, or none when a control character stands where the window never wrote one.
  std::optional<TListText> Read() {
    TListText out;
    const auto skip = [&out](const TSkippedLine& skipped) {
      out.skippedLines += static_cast<size_t>(skipped.lines);
      if (out.skipped.size() < kToldSkipped) out.skipped.push_back(skipped);
    };
    size_t at = 0;
    int line = 1;
    // The line before was the head of a row the window once saved with a line break in its name
    // unquoted, or a piece of one: a line after it that gives no row may hold the name's control
    // characters anywhere.
    bool inSplitRow = false;
    while (at < t_.size()) {
      const size_t lineEnd = BreakFrom(at);
      const TView first = t_.substr(at, lineEnd - at);
      if (IsBlank(first) || first[0] == Unit('/')) {
        if (!IsBlank(first)) {
          if (!ControlsOnlyIn(lineEnd, 0, 0)) return std::nullopt;
          TListRow row;
          row.line = line;
          if constexpr (std::is_same_v<Unit, char>)
            row.path = first;
          else
            row.path = Utf16ToUtf8(first);
          row.pathOnly = true;
          out.rows.push_back(std::move(row));
          inSplitRow = false;
        }
        at = After(lineEnd);
        ++line;
        continue;
      }
      TFields fields;
      const size_t end = Fields(at, fields);
      if (end == npos) {
        if (!ControlsOnlyIn(lineEnd, 0, 0)) return std::nullopt;
        skip({line, TSkippedLine::TWhy::QuoteNotClosed, 0, 1});
        inSplitRow = false;
        at = After(lineEnd);
        ++line;
        continue;
      }
      // A control character may stand in the path field of a numbered line, as the window once
      // saved it, and anywhere in the pieces of a split row.
      const bool numbered = fields.count >= 2 && IsNumber(t_.substr(at, fields.first[0].tailEnd - at));
      const bool piece = fields.count < 4 && inSplitRow;
      if (!(piece ? ControlsOnlyIn(end, at, end)
                  : ControlsOnlyIn(end, numbered ? fields.first[1].begin : 0,
                                   numbered ? fields.first[1].tailEnd : 0)))
        return std::nullopt;
      const int lines = 1 + Breaks(at, end);
      if (fields.count >= 4) {
        std::string path = Path(fields.first[1]);
        // A name never holds a NUL byte (a "%00" of a URL, or the byte itself): the path up to it
        // would stand for another file. An empty path names none.
        if (path.find('\0') != std::string::npos)
          skip({line, TSkippedLine::TWhy::NulInPath, fields.count, lines});
        else if (path.empty())
          skip({line, TSkippedLine::TWhy::EmptyPath, fields.count, lines});
        else
          out.rows.push_back({line, std::move(path), Text(fields.first[2]), Text(fields.first[3]), false});
      } else {
        skip({line, TSkippedLine::TWhy::TooFewFields, fields.count, lines});
      }
      inSplitRow = fields.count < 4 && (piece || numbered);
      line += lines;
      at = After(end);
    }
    return out;
  }

 private:
  static constexpr size_t npos = TView::npos;
  static constexpr Unit kQuote = Unit('"');
  // A field: its quoted part (between its quotes, doubled quotes not yet made one) and what
  // follows up to the separator.
  struct TField {
    size_t begin = 0;  // where the field starts (its opening quote, when it has one)
    size_t quoteBegin = 0, quoteEnd = 0, tailBegin = 0, tailEnd = 0;
  };
  // A row's first four fields (those a row uses) and how many it has.
  struct TFields {
    std::array<TField, 4> first;
    size_t count = 0;
  };

  // True when every control character before `end` not yet passed lies in [from, to); passes them.
  bool ControlsOnlyIn(size_t end, size_t from, size_t to) {
    for (end = std::min(end, t_.size()); passed_ < end; ++passed_)
      if (IsListControl(UnitOf(t_[passed_])) && (passed_ < from || passed_ >= to)) return false;
    return true;
  }

  size_t BreakFrom(size_t i) const {
    while (i < t_.size() && !IsBreak(UnitOf(t_[i]))) ++i;
    return i;
  }
  // Where the line after the break at `i` starts (a CR LF is one break).
  size_t After(size_t i) const {
    if (i >= t_.size()) return t_.size();
    return i + (t_[i] == Unit('\r') && i + 1 < t_.size() && t_[i + 1] == Unit('\n') ? 2 : 1);
  }
  // The end of the run of quotes at `at`.
  size_t RunEnd(size_t at) const {
    while (at < t_.size() && t_[at] == kQuote) ++at;
    return at;
  }
  // The closing quote of the field opened by the quote at `open`, or npos.
  size_t CloseOf(size_t open) {
    size_t from = open + 1;
    if (from < t_.size() && t_[from] == kQuote) {  // the rest of the opening quote's run
      const size_t end = RunEnd(from);
      if ((end - from) % 2 == 1) return end - 1;
      from = end;
    }
    return OddRunFrom(from);
  }
  // The last quote of the first run of an odd number of quotes at or after `from` (where no quote
  // stands, or the text's end), or npos. The last answer is kept with the span of starts it holds
  // for: those from where its search started up to its run (any start, when there was none).
  size_t OddRunFrom(size_t from) {
    if (from >= oddFrom_ && from <= oddRun_) return oddLast_;
    oddFrom_ = from;
    for (size_t at = from;;) {
      const size_t q = t_.find(kQuote, at);
      if (q == npos) {
        oddRun_ = t_.size();
        return oddLast_ = npos;
      }
      const size_t end = RunEnd(q);
      if ((end - q) % 2 == 1) {
        oddRun_ = q;
        return oddLast_ = end - 1;
      }
      at = end;
    }
  }
  // The fields of the row at `at`: where the row ends (its line break, or the text's end), or npos
  // when a quote is not closed.
  size_t Fields(size_t at, TFields& fields) {
    size_t i = at;
    size_t lineEnd = BreakFrom(at);  // the first break at or after i, found once a line
    for (;;) {
      TField f;
      f.begin = i;
      if (i < t_.size() && t_[i] == kQuote) {
        const size_t close = CloseOf(i);
        if (close == npos) return npos;
        const bool spans = lineEnd < close;
        f.quoteBegin = i + 1;
        f.quoteEnd = close;
        i = close + 1;
        if (spans) {
          if (i < t_.size() && t_[i] != Unit(',') && !IsBreak(UnitOf(t_[i]))) return npos;
          lineEnd = BreakFrom(i);
        }
      }
      // A unit's compare, not a search of a set for each unit (find_first_of's way).
      size_t stop = i;
      while (stop < t_.size() && t_[stop] != Unit(',') && !IsBreak(UnitOf(t_[stop]))) ++stop;
      f.tailBegin = i;
      f.tailEnd = stop;
      if (fields.count < fields.first.size()) fields.first[fields.count] = f;
      ++fields.count;
      i = stop;
      if (i < t_.size() && t_[i] == Unit(',')) {
        ++i;
        continue;
      }
      return i;
    }
  }
  // A field's units, each doubled quote of its quoted part one quote: the stretches between runs
  // of quotes taken whole, a run (of pairs) as half its quotes.
  std::basic_string<Unit> Unquoted(const TField& f) const {
    std::basic_string<Unit> out;
    out.reserve(f.quoteEnd - f.quoteBegin + f.tailEnd - f.tailBegin);
    for (size_t i = f.quoteBegin; i < f.quoteEnd;) {
      const size_t q = std::min(t_.find(kQuote, i), f.quoteEnd);
      out.append(t_.substr(i, q - i));
      const size_t run = std::min(RunEnd(q), f.quoteEnd);
      out.append((run - q) / 2, kQuote);
      i = run;
    }
    out.append(t_.substr(f.tailBegin, f.tailEnd - f.tailBegin));
    return out;
  }
  std::u16string Text(const TField& f) const {
    if constexpr (std::is_same_v<Unit, char>)
      return Utf8ToUtf16(Unquoted(f));  // whole sequences: a field starts and ends at ASCII characters
    else
      return Unquoted(f);
  }
  // The bytes a path field names (PathOfListField), without a UTF-16 copy of bytes read as UTF-8.
  std::string Path(const TField& f) const {
    if constexpr (std::is_same_v<Unit, char>)
      return PathOfUrlBytes(Unquoted(f));
    else
      return PathOfListField(Unquoted(f));
  }
  // The line breaks between `from` and `to` (a CR LF is one).
  int Breaks(size_t from, size_t to) const {
    int n = 0;
    for (size_t i = from; i < to; ++i)
      if (t_[i] == Unit('\n') || (t_[i] == Unit('\r') && !(i + 1 < to && t_[i + 1] == Unit('\n')))) ++n;
    return n;
  }

  TView t_;
  size_t passed_ = 0;  // the control characters before it are checked
  // The last search for a run of an odd number of quotes (OddRunFrom): where it started, where
  // the run starts (the text's end when none), and its last quote (npos when none).
  size_t oddFrom_ = npos, oddRun_ = 0, oddLast_ = npos;
};

// True when DecodeText reads the bytes as GB18030: no byte-order mark, and not valid UTF-8.
bool ReadAsGb18030(std::string_view bytes) {
  for (const std::string_view mark : {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"})
    if (bytes.starts_with(mark)) return false;
  return !IsUtf8Text(bytes);
}

// The lines of the bytes as the reader numbers them: each ends at CR LF, LF or CR.
std::vector<std::string_view> Lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (size_t at = 0; at < bytes.size();) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end + (bytes.substr(end, 2) == "\r\n" ? 2 : 1);
  }
  return lines;
}

}  // namespace

std::optional<TListText> ParseListText(std::u16string_view text) {
  std::optional<TListText> list = TListReader<char16_t>(text).Read();
  if (!list || list->rows.empty()) return std::nullopt;
  return list;
}

std::optional<TListText> ReadListBytes(std::string_view bytes) {
  // Bytes that DecodeText reads as UTF-8 are read as they lie, after their mark.
  const std::string_view utf8 = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
  if (!bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF") && IsUtf8Text(utf8)) {
    std::optional<TListText> list = TListReader<char>(utf8).Read();
    if (!list || list->rows.empty()) return std::nullopt;
    return list;
  }
  std::optional<TListText> list = ParseListText(DecodeText(bytes));
  if (!list || !ReadAsGb18030(bytes)) return list;
  // GB18030 never makes a CR or LF byte part of a character, and the decoder replaces a byte it
  // cannot read on its own: the bytes' lines are the text's, by the same numbers.
  std::vector<std::string_view> lines;
  for (TListRow& row : list->rows) {
    if (!row.pathOnly) continue;
    if (lines.empty()) lines = Lines(bytes);
    const size_t k = static_cast<size_t>(row.line) - 1;
    if (k >= lines.size()) break;
    const std::string_view own = lines[k];
    std::error_code ec;
    if (own != row.path && std::filesystem::exists(std::filesystem::symlink_status(std::string(own), ec)))
      row.path = own;
  }
  return list;
}

std::optional<std::vector<std::filesystem::path>> ListFilePaths(std::string_view bytes,
                                                                std::vector<TSkippedLine>* skipped,
                                                                size_t* skippedLines) {
  std::optional<TListText> list = ReadListBytes(bytes);
  if (!list) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  paths.reserve(list->rows.size());
  for (TListRow& row : list->rows) paths.emplace_back(std::move(row.path));
  if (skipped) *skipped = std::move(list->skipped);
  if (skippedLines) *skippedLines = list->skippedLines;
  return paths;
}

std::string SkippedLineReason(const TSkippedLine& skipped) {
  if (skipped.why == TSkippedLine::TWhy::QuoteNotClosed) return "a quoted field is not closed";
  if (skipped.why == TSkippedLine::TWhy::NulInPath) return "its path holds a NUL byte, which no name holds";
  if (skipped.why == TSkippedLine::TWhy::EmptyPath) return "its path field is empty";
  return std::to_string(skipped.fields) + (skipped.fields == 1 ? " field" : " fields") +
         " where a row has 4 (number, path, size, time)";
}

std::u16string ListPathField(std::string_view path) {
  bool asText = IsValidUtf8(path) && !path.starts_with("file:");
  for (size_t i = 0; asText && i < path.size(); ++i)
    asText = !IsListControl(static_cast<unsigned char>(path[i]));
  if (asText) return Utf8ToUtf16(path);
  static const char kHex[] = "0123456789ABCDEF";
  std::string url(kUrlHead);
  for (size_t i = 0; i < path.size();) {
    const auto b = static_cast<unsigned char>(path[i]);
    const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (b >= 0x80 && i + len <= path.size() && IsValidUtf8(path.substr(i, len))) {
      url.append(path.substr(i, len));
      i += len;
    } else if (b >= 0x80 || b == '%' || b < 0x20 || b == 0x7F) {
      url += '%';
      url += kHex[b >> 4];
      url += kHex[b & 15];
      ++i;
    } else {
      url += char(b);
      ++i;
    }
  }
  return Utf8ToUtf16(url);
}

std::string PathOfListField(std::u16string_view field) { return PathOfUrlBytes(Utf16ToUtf8(field)); }

std::string ListFileLine(std::u16string_view number, std::string_view path, std::u16string_view size,
                         std::u16string_view time) {
  std::u16string line = QuoteCommaField(number);
  for (const std::u16string& field : {ListPathField(path), std::u16string(size), std::u16string(time)}) {
    line += u',';
    line += QuoteCommaField(field);
  }
  line += u"\r\n";
  return Utf16ToUtf8(line);
}

}  // namespace kws::app

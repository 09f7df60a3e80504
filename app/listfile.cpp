#include "app/listfile.h"

#include <algorithm>

#include "app/keywords.h"
#include "platform/textcodec.h"

namespace kws::app {
namespace {

constexpr std::u16string_view kBreaks = u"\r\n";
constexpr std::string_view kUrlHead = "file://";

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// The control characters a list may not hold (it is text): C0 but tab, CR and LF, and DEL.
bool IsListControl(char32_t c) { return (c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0x7F; }

bool HoldsControlCharacter(std::u16string_view text) {
  for (char16_t c : text)
    if (IsListControl(c)) return true;
  return false;
}

bool IsBlank(std::u16string_view line) { return line.find_first_not_of(u" \t") == std::u16string_view::npos; }

// The rows of a text. Where each quoted field closes is worked out once for every quote of the text
// (from its end), so that a quote that never closes costs one look-up, however often the lines after
// a broken row are read again.
class TListReader {
 public:
  explicit TListReader(std::u16string_view text) : t_(text) {
    for (size_t i = t_.find(u'"'); i != npos; i = t_.find(u'"', i + 1)) quotes_.push_back(i);
    closes_.resize(quotes_.size(), npos);
    for (size_t k = quotes_.size(); k-- > 0;) {
      const bool doubled = k + 1 < quotes_.size() && quotes_[k + 1] == quotes_[k] + 1;
      closes_[k] = !doubled ? quotes_[k] : k + 2 < quotes_.size() ? closes_[k + 2] : npos;
    }
  }

  TListText Read() {
    TListText out;
    size_t at = 0;
    int line = 1;
    while (at < t_.size()) {
      const size_t lineEnd = BreakFrom(at);
      const std::u16string_view first = t_.substr(at, lineEnd - at);
      if (IsBlank(first) || first[0] == u'/') {
        if (!IsBlank(first)) {
          TListRow row;
          row.line = line;
          row.path = Utf16ToUtf8(first);
          row.pathOnly = true;
          out.rows.push_back(std::move(row));
        }
        at = After(lineEnd);
        ++line;
        continue;
      }
      std::vector<TField> fields;
      const size_t end = Fields(at, fields);
      if (end == npos) {
        out.skipped.push_back({line, TSkippedLine::TWhy::QuoteNotClosed, 0});
        at = After(lineEnd);
        ++line;
        continue;
      }
      if (fields.size() >= 4) {
        out.rows.push_back({line, PathOfListField(Text(fields[1])), Text(fields[2]), Text(fields[3]), false});
      } else {
        out.skipped.push_back({line, TSkippedLine::TWhy::TooFewFields, fields.size()});
      }
      line += 1 + Breaks(at, end);
      at = After(end);
    }
    return out;
  }

 private:
  static constexpr size_t npos = std::u16string_view::npos;
  // A field: its quoted part (between its quotes, doubled quotes not yet made one) and what
  // follows up to the separator.
  struct TField {
    size_t quoteBegin = 0, quoteEnd = 0, tailBegin = 0, tailEnd = 0;
  };

  size_t BreakFrom(size_t i) const {
    const size_t b = t_.find_first_of(kBreaks, i);
    return b == npos ? t_.size() : b;
  }
  // Where the line after the break at `i` starts (a CR LF is one break).
  size_t After(size_t i) const {
    if (i >= t_.size()) return t_.size();
    return i + (t_[i] == u'\r' && i + 1 < t_.size() && t_[i + 1] == u'\n' ? 2 : 1);
  }
  // The closing quote of the field opened by the quote at `open`, or npos.
  size_t CloseOf(size_t open) const {
    const auto k = size_t(std::lower_bound(quotes_.begin(), quotes_.end(), open) - quotes_.begin());
    return k + 1 < quotes_.size() ? closes_[k + 1] : npos;
  }
  // The fields of the row at `at`: where the row ends (its line break, or the text's end), or npos
  // when a quote is not closed.
  size_t Fields(size_t at, std::vector<TField>& fields) const {
    size_t i = at;
    size_t lineEnd = BreakFrom(at);  // the first break at or after i, found once a line
    for (;;) {
      TField f;
      if (i < t_.size() && t_[i] == u'"') {
        const size_t close = CloseOf(i);
        if (close == npos) return npos;
        const bool spans = lineEnd < close;
        f.quoteBegin = i + 1;
        f.quoteEnd = close;
        i = close + 1;
        if (spans) {
          if (i < t_.size() && t_[i] != u',' && !IsBreak(t_[i])) return npos;
          lineEnd = BreakFrom(i);
        }
      }
      size_t stop = t_.find_first_of(u",\r\n", i);
      if (stop == npos) stop = t_.size();
      f.tailBegin = i;
      f.tailEnd = stop;
      fields.push_back(f);
      i = stop;
      if (i < t_.size() && t_[i] == u',') {
        ++i;
        continue;
      }
      return i;
    }
  }
  std::u16string Text(const TField& f) const {
    std::u16string out;
    for (size_t i = f.quoteBegin; i < f.quoteEnd; ++i) {
      out += t_[i];
      if (t_[i] == u'"') ++i;  // the first of a doubled pair
    }
    out.append(t_.substr(f.tailBegin, f.tailEnd - f.tailBegin));
    return out;
  }
  // The line breaks between `from` and `to` (a CR LF is one).
  int Breaks(size_t from, size_t to) const {
    int n = 0;
    for (size_t i = from; i < to; ++i)
      if (t_[i] == u'\n' || (t_[i] == u'\r' && !(i + 1 < to && t_[i + 1] == u'\n'))) ++n;
    return n;
  }

  std::u16string_view t_;
  std::vector<size_t> quotes_;  // where each quote stands
  // For each quote met inside a quoted field: the quote that closes the field (the first after it
  // that is not one of a doubled pair), or npos.
  std::vector<size_t> closes_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::optional<TListText> ParseListText(std::u16string_view text) {
  if (HoldsControlCharacter(text)) return std::nullopt;
  TListText list = TListReader(text).Read();
  if (list.rows.empty()) return std::nullopt;
  return list;
}

std::optional<std::vector<std::filesystem::path>> ListFilePaths(std::u16string_view text,
                                                                std::vector<TSkippedLine>* skipped) {
  std::optional<TListText> list = ParseListText(text);
  if (!list) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  paths.reserve(list->rows.size());
  for (TListRow& row : list->rows) paths.emplace_back(std::move(row.path));
  if (skipped) *skipped = std::move(list->skipped);
  return paths;
}

std::string SkippedLineReason(const TSkippedLine& skipped) {
  if (skipped.why == TSkippedLine::TWhy::QuoteNotClosed) return "a quoted field is not closed";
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

std::string PathOfListField(std::u16string_view field) {
  std::string bytes = Utf16ToUtf8(field);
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

#include "app/listfile.h"

#include "app/keywords.h"
#include "platform/textcodec.h"

namespace kws::app {
namespace {

// Calls `line(k, text)` for every line of `text`, k counting from 1.
template <class F>
void ForEachLine(std::u16string_view text, F&& line) {
  size_t start = 0;
  int k = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of(u"\r\n", start);
    if (end == std::u16string_view::npos) end = text.size();
    line(++k, text.substr(start, end - start));
    if (end + 1 < text.size() && text[end] == u'\r' && text[end + 1] == u'\n') ++end;
    start = end + 1;
  }
}

bool HoldsControlCharacter(std::u16string_view text) {
  for (char16_t c : text)
    if ((c < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') || c == 0x7F) return true;
  return false;
}

}  // namespace

std::optional<std::vector<TListRow>> ParseListText(std::u16string_view text) {
  if (HoldsControlCharacter(text)) return std::nullopt;
  std::vector<TListRow> rows;
  ForEachLine(text, [&rows](int k, std::u16string_view line) {
    if (!line.empty() && line[0] == u'/') {
      TListRow row;
      row.line = k;
      row.path = line;
      row.pathOnly = true;
      rows.push_back(std::move(row));
      return;
    }
    std::vector<std::u16string> fields = SplitCommaText(line);
    if (fields.size() >= 4)
      rows.push_back({k, std::move(fields[1]), std::move(fields[2]), std::move(fields[3]), false});
  });
  if (rows.empty()) return std::nullopt;
  return rows;
}

std::optional<std::vector<std::filesystem::path>> ListFilePaths(std::u16string_view text) {
  std::optional<std::vector<TListRow>> rows = ParseListText(text);
  if (!rows) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  paths.reserve(rows->size());
  for (const TListRow& row : *rows) paths.emplace_back(Utf16ToUtf8(row.path));
  return paths;
}

}  // namespace kws::app

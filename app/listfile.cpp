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

}  // namespace

std::vector<TListRow> ParseListText(std::u16string_view text) {
  std::vector<TListRow> rows;
  ForEachLine(text, [&rows](int k, std::u16string_view line) {
    std::vector<std::u16string> fields = SplitCommaText(line);
    if (fields.size() >= 4)
      rows.push_back({k, std::move(fields[1]), std::move(fields[2]), std::move(fields[3])});
  });
  return rows;
}

std::vector<std::filesystem::path> ListFilePaths(std::u16string_view text) {
  std::vector<std::filesystem::path> paths;
  ForEachLine(text, [&paths](int, std::u16string_view line) {
    if (!line.empty() && line[0] == u'/') {
      paths.emplace_back(Utf16ToUtf8(line));
      return;
    }
    const std::vector<std::u16string> fields = SplitCommaText(line);
    if (fields.size() >= 4) paths.emplace_back(Utf16ToUtf8(fields[1]));
  });
  return paths;
}

}  // namespace kws::app

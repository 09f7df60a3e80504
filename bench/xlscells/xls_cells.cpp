// xls_cells FILE [PASSWORD] (xls_cells --help prints this usage): loads FILE with the spreadsheet component
// and prints, for every cell whose text is not empty, one UTF-8 line "sheet<TAB>A1 reference<TAB>text",
// sheets in order, rows then columns in order. A workbook read only in part exits 0 as well, and what was
// lost goes to standard error as xls_dump says it ("lost<TAB>text", one line each). A load error prints the
// exception's message to standard error, escaped as cell text is (one line), and exits 1. The component is
// made through the engine (xls/engine), as the window's and xls_dump's are, so it reads every file the way
// they do.
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "bench/common/celltext.h"
#include "platform/textcodec.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsworksheetdata.h"

namespace {

// A string cell (the walk's cell, its type read by the caller), written from its shared-string
// entry a part at a time as the sheet shows it (the entry read once, no copy of the text: a text
// at the bound is never whole beside the model); nothing for an empty text.
void StringCell(xls::TXLSBook& book, xls::TXLSCellMMU& cells, const std::string& name, int32_t col,
                int32_t row, std::string& line) {
  const xls::TXc12DataSST& sst = book.Manager().SST();
  const int32_t index = cells.GetStringSST(cells.IterCell());
  const xls::PXLSString entry = index >= 0 ? sst.GetItems(index) : nullptr;
  if (!entry || entry->Len == 0) return;
  line = name;
  line += '\t';
  line += kws::Utf16ToUtf8(xls::ColRowToRefStr(col, row));
  line += '\t';
  xls::ForEachShownPart(*entry, !sst.IsExcel97(), [&line](std::u16string_view part) {
    kws::bench::AppendEscapedText(line, part);
    if (line.size() < xls::kShownPart) return;
    std::fwrite(line.data(), 1, line.size(), stdout);
    line.clear();
  });
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  static constexpr char kUsage[] = "usage: xls_cells FILE [PASSWORD]\n";
  // Asked for: the usage on standard output, and success. A file named "--help" is "./--help".
  if (argc == 2 && std::string_view(argv[1]) == "--help") return std::fputs(kUsage, stdout) >= 0 ? 0 : 1;
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  try {
    xls::TXLSBook book{xls::Engine()};
    // What the load lost goes to standard error as xls_dump tells it; other warnings are not said.
    kws::bench::TellWarnings(book, false);
    if (argc == 3) book.SetPassword(kws::Utf8ToUtf16(argv[2]));
    xls::LoadFromFile(book, argv[1]);
    kws::bench::TellDroppedLosses(book);
    std::string line;
    for (size_t s = 0; s < book.Count(); ++s) {
      xls::TXLSWorksheet& sheet = *book.Items(s);
      const std::string name = kws::bench::EscapedText(sheet.Name());
      if (!sheet.Xc12Sheet().MadeCells()) continue;  // a sheet without a cell store holds no cell
      xls::TXLSCellMMU& cells = sheet.Cells();
      cells.BeginIterateRow(-1);
      while (cells.IterateNextRow()) {
        const int32_t row = cells.IterCellRow();
        cells.BeginIterateCol();
        while (cells.IterateNextCol()) {
          const int32_t col = cells.IterCellCol();
          // The cell's type read once: a string cell takes its own road, any other is the
          // sheet's text of the cell the walk stands on, not looked up again.
          const xls::TXLSCellItem& cell = cells.IterCell();
          if (cells.CellType(cell) == xls::TXLSCellType::xctString) {
            StringCell(book, cells, name, col, row, line);
            continue;
          }
          const std::u16string text = sheet.GetAsString(cell, col, row);
          if (text.empty()) continue;
          line = name;
          line += '\t';
          line += kws::Utf16ToUtf8(xls::ColRowToRefStr(col, row));
          line += '\t';
          kws::bench::AppendEscapedText(line, text);
          line += '\n';
          std::fwrite(line.data(), 1, line.size(), stdout);
        }
      }
    }
  } catch (const std::exception& e) {
    std::fflush(stdout);
    // Escaped as cell text is, so that whatever the message holds it stays one line.
    std::fprintf(stderr, "%s\n", kws::bench::EscapedText(kws::Utf8ToUtf16(e.what())).c_str());
    return 1;
  }
  return 0;
}

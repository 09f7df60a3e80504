// xlsx_sheet_work FILE [direct]: loads the package FILE through the package reader (into the store,
// or with `direct` through the read-cell event) and prints the reader's work over the sheet parts,
// one "name value" line each: cells (cell elements read), rows (row elements read), one_by_one
// (cells handed to the per-cell step one at a time), tokens (read by the XML tokenizer). The
// hostile inputs' checks count with it (bench/hostile: a count of work, not a time); it is built
// with the tests. A load error prints its message and exits 1.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "xls/engine/xlsengine.h"
#include "xls/model/xlsbook.h"
#include "xls/package/xlsstream.h"
#include "xls/xlsxreader/xlsreadxlsx.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string_view(argv[2]) != "direct")) {
    std::fputs("usage: xlsx_sheet_work FILE [direct]\n", stderr);
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot open ") + argv[1]);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    xls::TXLSBook book{xls::Engine()};
    book.SetDirectRead(argc == 3);
    unsigned long long cells = 0, rows = 0, oneByOne = 0, tokens = 0;
    book.Read(xls::TExcelVersion::xvExcel2007, [&] {
      xls::TXLSViewStream zip(bytes);
      xls::TXLSReadXLSX reader(book.Manager(), nullptr);
      xls::TXLSXSheetWork work;
      reader.LoadFromStream(zip, &work);
      cells = static_cast<unsigned long long>(reader.TotCells());
      rows = static_cast<unsigned long long>(reader.TotRows());
      oneByOne = work.CellsOneByOne;
      tokens = work.Xml.TokensRead;
    });
    std::printf("cells %llu\nrows %llu\none_by_one %llu\ntokens %llu\n", cells, rows, oneByOne, tokens);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}

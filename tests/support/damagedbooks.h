// Workbooks damaged in one place each, for the tests of what a search tells of a file it read
// only in part: written with the tests' zip and record writers, never with the product's code.
// Each holds the keyword "needle" only where the table says, so that a test can tell a hit read
// in part from a miss read in part.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kws::test {

struct DamagedWorkbook {
  std::string name;   // file name, with the extension the search routes by
  std::string bytes;  // the whole file
  std::string lost;   // a text the engine's report of what was lost must hold (part and what)
  bool hit = false;   // "needle" is in the part that is read
};

// A damaged sheet entry (its deflated data cut), a sheet cut short, a sheet whose CRC-32 does not
// match, a damaged style sheet, a legacy workbook with a damaged cell record, one with a record whose length
// runs past the stream's end, one whose cells lost to a bad shared-string index come before a sheet cut
// inside a record, cells outside the sheet before a sheet cut short, a sheet whose part is not in the zip, a
// shared-string index past the shared-strings part, a shared-strings part whose deflated data is cut, a
// shared formula whose master is not compiled, a cell outside the sheet, a legacy cell whose shared-string
// index is past the table, and a bare BIFF2 workbook whose last record claims more bytes than there are;
// made once. Each `lost` is the whole text of its loss (a cell's names its sheet and cell), or for the cut
// shared strings its head: how many strings the cut data still holds is the inflater's to say.
const std::vector<DamagedWorkbook>& DamagedWorkbooks();
// Workbooks whose loss lies in a part the search does not load (a VML drawing beyond the load's
// budget, a VML drawing named by a relationship that is not there): a whole load (xls_dump,
// xls_cells, the reader) tells the loss, a search reads the cells and tells nothing.
const std::vector<DamagedWorkbook>& DamagedWorkbooksOfWholeLoads();
// A workbook whose second sheet's entry fails only its CRC-32, every byte there ("needle" in it):
// read whole, told as such (`lost` holds the warning's text, W2026), not as a loss.
DamagedWorkbook CrcOnlyWorkbook();

// A whole package of two sheets whose first cell holds "needle"; the first sheet's VML drawing
// holds a form button whose caption is written, as Excel writes it, with HTML's unclosed <br>.
std::string GoodWorkbook();
// That VML drawing alone.
std::string ButtonVml();
// A whole package whose number cell A1 holds the text "needle" in place of a number.
std::string NumberTextWorkbook();
// A whole Strict Open XML package (its own relationship types and namespaces) whose first cell
// holds "needle": a form of the format the engine does not read.
std::string StrictWorkbook();
// A legacy workbook whose one sheet is listed as a chart sheet and whose BOF gives the type
// 0x8000, holding a LABEL of `text` at B1 and a NUMBER at B2.
std::string ChartBofWorkbook(std::string_view text);

}  // namespace kws::test

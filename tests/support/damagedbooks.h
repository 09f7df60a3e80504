// Workbooks damaged in one place each, for the tests of what a search tells of a file it read
// only in part: written with the tests' zip and record writers, never with the product's code.
// Each holds the keyword "needle" only where the table says, so that a test can tell a hit read
// in part from a miss read in part.
#pragma once

#include <string>
#include <vector>

namespace kws::test {

struct DamagedWorkbook {
  std::string name;   // file name, with the extension the search routes by
  std::string bytes;  // the whole file
  std::string lost;   // a text the engine's report of what was lost must hold (part and what)
  bool hit = false;   // "needle" is in the part that is read
};

// A damaged sheet entry (its deflated data cut), a sheet cut short, a sheet whose CRC-32 does not
// match, a damaged style sheet, a VML drawing beyond the load's budget, and a legacy workbook with
// a damaged cell record; made once.
const std::vector<DamagedWorkbook>& DamagedWorkbooks();

// A whole package of two sheets whose first cell holds "needle".
std::string GoodWorkbook();

}  // namespace kws::test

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
// match, a damaged style sheet, a VML drawing beyond the load's budget, a legacy workbook with a
// damaged cell record, one with a record whose length runs past the stream's end, one whose
// cells lost to a bad shared-string index come before a sheet cut inside a record, a VML drawing
// named by a relationship that is not there, and cells outside the sheet before a sheet cut
// short; made once.
const std::vector<DamagedWorkbook>& DamagedWorkbooks();

// A whole package of two sheets whose first cell holds "needle".
std::string GoodWorkbook();

}  // namespace kws::test

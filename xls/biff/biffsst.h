// The shared-string table of a legacy workbook: the SST record and its CONTINUE records (layout
// in biffcells.cpp) read into the model's table on the record loop's thread.
//
// Design choice: the table is read where the loop meets it, in line. A thread reading it ahead
// while the loop went on saved under 5% of a load and made the table and the error manager wait
// for it; the strings are copied once, into the table, and the continuation bodies read before
// are let go, so a long table is read in the memory of a few records.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xls/model/xlssst.h"

namespace xls {
class TXc12Font;
class TXc12Fonts;
}  // namespace xls

namespace xls::biff {

// Where the records of a table come from and where its warnings go.
class TSSTRecords {
 public:
  // The body of the next record when it is a CONTINUE: where it lies, or copied into `part`
  // (then `body` views it); false when the next record is another or none. The bodies given
  // before are not looked at again.
  virtual bool NextContinue(std::span<const uint8_t>& body, std::vector<uint8_t>& part) = 0;
  // The bytes of the stream behind the records taken so far.
  virtual uint64_t BytesLeft() const = 0;
  virtual void Warning(std::u16string_view text, int32_t number) = 0;

 protected:
  ~TSSTRecords() = default;
};

// The model font of a rich-text run's font index.
using TSSTFontOf = std::function<TXc12Font*(uint16_t)>;

// Reads the strings of the table whose SST body is `body` into `sst`: texts, rich-text runs
// (fonts by `fontOf`), phonetic data passed over. A table that ends early or splits a string
// wrongly keeps the strings before and warns; a string of an unknown kind raises. The table's
// CONTINUE records are all taken, also then.
void ReadSharedStrings(std::span<const uint8_t> body, TSSTRecords& records, TXc12DataSST& sst,
                       const TSSTFontOf& fontOf);

}  // namespace xls::biff

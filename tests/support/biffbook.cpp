/*
 * Builds BIFF record bodies and whole legacy workbooks as byte strings for test fixtures. A
 * BiffBody collects little-endian fields in FBytes, and each method returns *this so calls chain
 * and the body converts straight to a string. The free functions wrap bodies in records through
 * BiffRecord and the BOF and BOUNDSHEET body helpers of the record writer. BiffWorkbookStream lays
 * out the globals sub-stream and then one sub-stream per sheet, and BiffCompoundFile stores the
 * result as a single stream of a compound file.
 */
#include "tests/support/biffbook.h"

#include <cstring>

#include "tests/support/cfbwriter.h"

namespace kws::test {

BiffBody& BiffBody::U8(uint8_t v) {
  FBytes.push_back(char(v));
  return *this;
}
BiffBody& BiffBody::U16(uint16_t v) { return Bytes(Le16(v)); }
BiffBody& BiffBody::U32(uint32_t v) { return Bytes(Le32(v)); }
BiffBody& BiffBody::F64(double v) { return Bytes(LeF64(v)); }
BiffBody& BiffBody::Bytes(std::string_view b) {
  FBytes.append(b);
  return *this;
}
BiffBody& BiffBody::Units(std::u16string_view s) {
  for (char16_t c : s) U16(uint16_t(c));
  return *this;
}
// The count is the number of bytes, each byte one character, with flag 0 before them.
BiffBody& BiffBody::Str8(std::string_view latin1) { return U16(uint16_t(latin1.size())).U8(0).Bytes(latin1); }
// The count is the number of UTF-16 units, so a character outside the BMP counts two.
BiffBody& BiffBody::Str16(std::u16string_view s) { return U16(uint16_t(s.size())).U8(1).Units(s); }

std::string BiffBOF(uint16_t type, bool biff8) {
  return BiffRecord(0x0809, biff8 ? Bof8Body(type) : Bof5Body(type));
}

std::string BiffEOF() { return BiffRecord(0x000A, ""); }

std::string BiffBoundSheet(std::string_view name, bool biff8, uint8_t visibility, uint8_t type) {
  return BiffRecord(
      0x0085, biff8 ? BoundSheet8Body(name, visibility, type) : BoundSheet5Body(name, visibility, type));
}

// The name's length goes in one byte, then a flag byte 0 for 8-bit characters, then the name's
// bytes.
std::string BiffFont(std::string_view name, uint16_t height, uint16_t weight) {
  return BiffRecord(0x0031, BiffBody()
                                .U16(height)
                                .U16(0)
                                .U16(0x7FFF)
                                .U16(weight)
                                .U16(0)
                                .U8(0)
                                .U8(0)
                                .U8(0)
                                .U8(0)
                                .U8(uint8_t(name.size()))
                                .U8(0)
                                .Bytes(name));
}

// Globals use sub-stream type 5 and each sheet type 0x10, in the order of `sheets`.
std::string BiffWorkbookStream(std::string_view globals, const std::vector<std::string>& sheets, bool biff8) {
  std::string s = BiffBOF(0x0005, biff8) + std::string(globals) + BiffEOF();
  for (const std::string& sheet : sheets) s += BiffBOF(0x0010, biff8) + sheet + BiffEOF();
  return s;
}

std::string BiffCompoundFile(std::string_view stream, bool biff8) {
  CfbWriter w;
  w.AddStream(biff8 ? u"Workbook" : u"Book", stream);
  return w.Build().bytes;
}

std::string BiffBareFile(int version, std::string_view records) {
  // Version 2 gives 0x0009, 3 gives 0x0209, any other gives 0x0409. The body gets version << 8, so
  // version 2 yields 0x0200, plus sub-stream type 0x10.
  const uint16_t bof = version == 2 ? 0x0009 : version == 3 ? 0x0209 : 0x0409;
  return BiffRecord(bof, Bof2Body(uint16_t(version << 8), 0x0010)) + std::string(records) + BiffEOF();
}

BiffBody Biff2Cell(uint16_t row, uint16_t col) {
  // The chained calls return a reference to the temporary, so std::move moves its bytes into the
  // returned body rather than copying them.
  return std::move(BiffBody().U16(row).U16(col).U8(0).U8(0).U8(0));
}

std::string BiffSupbooksOwnAndOther() {
  // The length is passed explicitly so the string holds exactly these 15 bytes.
  const std::string encoded(
      "\x01\x01"
      "Cdir\x03"
      "book.xls",
      15);
  // The second SUPBOOK writes its path string by hand: u16 count, flag 0, the bytes. Then comes
  // the sheet name "Data" as an 8-bit string.
  return BiffRecord(0x01AE, BiffBody().U16(3).U16(0x0401)) +
         BiffRecord(0x01AE,
                    BiffBody().U16(1).U16(uint16_t(encoded.size())).U8(0).Bytes(encoded).Str8("Data"));
}

std::string BiffNameTotal() {
  // Options, key, name length 5, formula size 7, two zero words (global), four text lengths, the
  // name as 8-bit text; then PtgRef3d: EXTERNSHEET entry 0, row 0, column 0 (absolute).
  return BiffRecord(0x0018, BiffBody()
                                .U16(0)
                                .U8(0)
                                .U8(5)
                                .U16(7)
                                .U16(0)
                                .U16(0)
                                .U32(0)
                                .U8(0)
                                .Bytes("Total")
                                .U8(0x3A)
                                .U16(0)
                                .U16(0)
                                .U16(0));
}

}  // namespace kws::test

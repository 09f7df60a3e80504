// Small value helpers of the legacy (BIFF) record handlers: bounded reads from a record body, RK
// numbers, error codes, the character runs of BIFF strings and the text code page.
//
// Format facts (MS-XLS): a record body is little-endian. An RkNumber keeps in bit 0 "divide by
// 100" and in bit 1 "30-bit integer"; otherwise its upper 30 bits are the upper bits of a double.
// Error codes: 0x00 #NULL!, 0x07 #DIV/0!, 0x0F #VALUE!, 0x17 #REF!, 0x1D #NAME?, 0x24 #NUM!,
// 0x2A #N/A. A BIFF8 string is a character count, a flag byte whose bit 0 says UTF-16 (else one
// byte per character, which is the character's code: "compressed" UTF-16, i.e. Latin-1), then the
// characters. Files of BIFF5 and earlier store 8-bit text in the code page their CODEPAGE record
// names (Windows code page numbers; 32768 is Mac Roman, 32769 Windows-1252).
//
// Design choice: a body is always read through `TBIFFBody` (the frame's bounded view), whose
// accessors give 0 for bytes past the end and whose `Need` raises a clean error, so that no count
// read from a file can make a handler read outside the record; character counts are cut to the
// bytes the record holds.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xls/biff/biffrecordview.h"
#include "xls/model/xlscellarea.h"

namespace xls::biff {

// A record body with bounded little-endian reads (the frame's view) and a clean failure for a
// body shorter than its layout.
class TBIFFBody : public TRecordView {
 public:
  TBIFFBody() = default;
  explicit TBIFFBody(std::span<const uint8_t> data) : TRecordView(data) {}
  // Raises "Record too short" when the body holds fewer than `size` bytes.
  void Need(size_t size) const {
    if (Size() < size) TooShort();
  }

 private:
  [[noreturn]] static void TooShort();
};

// The value of an RkNumber.
double DecodeRK(uint32_t rk);
TXc12CellError ErrorCodeToCellError(uint8_t code);
// Indexes above 64 become 64 (automatic).
inline int32_t ClampColorIndex(int32_t index) { return index > 64 ? 64 : index; }

// "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A" by their error codes; any
// other code "#???".
std::u16string ErrorCodeToText(uint8_t code);

// A raw text of the legacy side: a flag byte (0: 8-bit characters, 1: UTF-16LE), then the
// characters as stored.
using TRawText = std::vector<uint8_t>;
// Each byte one character of that code.
std::u16string WidenBytes(std::span<const uint8_t> bytes);
// Flag 0: the 8-bit characters after it (Latin-1, as BIFF8 stores them); flag 1: the UTF-16 code
// units after it (an odd last byte dropped); any other first byte: all bytes as 8-bit characters.
std::u16string FlaggedBytesToText(const TRawText& raw);
// The byte 1, then the text's UTF-16 code units.
TRawText TextToFlaggedUTF16(std::u16string_view text);
// The flag byte at `offset` and `count` characters after it in the width it names (bit 0), as a
// raw text, cut to the body (an odd byte of a cut UTF-16 run dropped); the flag is stored as 1 or
// 0. `consumed` (when given) receives the bytes taken. An offset past the body gives an empty text.
TRawText CharsToFlaggedBytes(const TBIFFBody& body, size_t offset, size_t count, size_t* consumed = nullptr);
// The text of a short string (a byte count of characters) at `offset`: CharsToFlaggedBytes, then
// FlaggedBytesToText; count <= 0 gives an empty text.
std::u16string ReadShortBIFF8Chars(const TBIFFBody& body, size_t offset, int32_t count);
// Upper case of every letter with a one-unit capital (Latin, Greek, Cyrillic and the rest;
// kws::WideUpperCopy): legacy file names compare without regard to case through it (names and
// sheet names by kws::SameFolded, platform/casefold.h).
std::u16string XLSUpperCase(std::u16string_view text);
// Clips an area to the legacy sheet (columns 0..255, rows 0..65535): false, bounds unchanged,
// when it lies wholly outside (Col1 > 255, Row1 > 65535, Col2 < 0 or Row2 < 0); else negative
// first bounds become 0 and last bounds beyond the sheet its last column or row.
bool ClipAreaToBIFF8(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2);

// Decodes the 8-bit text of a legacy file: BIFF8 bytes are Latin-1, earlier versions use the code
// page of the file's CODEPAGE record (iconv), Windows-1252 when it names none that is known.
class TBIFFTextCodec {
 public:
  // BIFF8 (Latin-1) or not.
  void SetBIFF8(bool v) { FBIFF8 = v; }
  bool BIFF8() const { return FBIFF8; }
  // The value of a CODEPAGE record.
  void SetCodePage(uint16_t codePage);
  uint16_t CodePage() const { return FCodePage; }
  std::u16string Decode8(std::span<const uint8_t> bytes) const;

 private:
  bool FBIFF8 = true;
  uint16_t FCodePage = 1252;
  const char* FCharset = "CP1252";
};

// UTF-16LE code units of `bytes` (an odd last byte is dropped).
std::u16string UTF16Units(std::span<const uint8_t> bytes);

// A BIFF8 string's characters at `offset` (the flag byte) with `count` characters, cut to the
// body: flag bit 0 UTF-16, else 8-bit through `codec`. `consumed` (when given) receives the bytes
// taken, flag included. count <= 0 gives an empty text and consumes nothing.
std::u16string ReadBIFF8Chars(const TBIFFBody& body, size_t offset, int32_t count,
                              const TBIFFTextCodec& codec, size_t* consumed = nullptr);
// The UTF-16 characters of `byteCount` bytes at `offset` up to the first null character.
std::u16string ReadUTF16Bytes(const TBIFFBody& body, size_t offset, int32_t byteCount);

}  // namespace xls::biff

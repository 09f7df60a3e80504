/*
 * Implements the BIFF value helpers: RK numbers, error codes, the flagged raw-text form, the
 * readers of BIFF8 character runs and the 8-bit code-page decoder. Every reader takes bytes only
 * through TBIFFBody's bounded accessors, so counts read from the file are cut to the record.
 * CharsToFlaggedBytes builds a raw text that FlaggedBytesToText turns into a string.
 * ReadBIFF8Chars decodes in one step and sends 8-bit runs through TBIFFTextCodec::Decode8, which
 * follows the code page that SetCodePage last set and Windows-1252 before that.
 */
#include "xls/biff/biffvalues.h"

#include <algorithm>

#include "platform/textcodec.h"
#include "xls/formula/xlsformuladecoder97.h"
#include "xls/model/xlserrors.h"

namespace xls::biff {

void TBIFFBody::TooShort() { throw XLSRWException("Record too short"); }

double DecodeRK(uint32_t rk) {
  double v;
  // Bit 1 set: the upper 30 bits are a signed integer, kept negative by the arithmetic shift; e.g.
  // 0x196 gives 406 >> 2 = 101, and 0x197 also has bit 0, giving 1.01.
  if (rk & 2) {
    v = double(int32_t(rk) >> 2);
  } else {
    // Otherwise the 30 bits become the top of a double whose low 32 bits are zero.
    const uint64_t bits = uint64_t(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (rk & 1) ? v / 100 : v;
}

TXc12CellError ErrorCodeToCellError(uint8_t code) {
  switch (code) {
    case 0x00:
      return TXc12CellError::errNull;
    case 0x07:
      return TXc12CellError::errDiv0;
    case 0x0F:
      return TXc12CellError::errValue;
    case 0x17:
      return TXc12CellError::errRef;
    case 0x1D:
      return TXc12CellError::errName;
    case 0x24:
      return TXc12CellError::errNum;
    case 0x2A:
      return TXc12CellError::errNA;
    default:
      return TXc12CellError::errUnknown;
  }
}

std::u16string ErrorCodeToText(uint8_t code) { return std::u16string(ErrorCodeText(code)); }

std::u16string WidenBytes(std::span<const uint8_t> bytes) {
  return std::u16string(bytes.begin(), bytes.end());
}

std::u16string FlaggedBytesToText(const TRawText& raw) {
  if (raw.empty()) return {};
  // The flag byte is skipped for flag 1 and flag 0; any other first byte is taken as a character
  // itself.
  if (raw[0] == 1) return UTF16Units(std::span(raw).subspan(1));
  return WidenBytes(std::span(raw).subspan(raw[0] == 0 ? 1 : 0));
}

TRawText TextToFlaggedUTF16(std::u16string_view text) {
  TRawText raw;
  raw.reserve(1 + 2 * text.size());
  raw.push_back(1);
  for (char16_t c : text) {
    raw.push_back(uint8_t(c & 0xFF));
    raw.push_back(uint8_t(c >> 8));
  }
  return raw;
}

TRawText CharsToFlaggedBytes(const TBIFFBody& body, size_t offset, size_t count, size_t* consumed) {
  if (consumed) *consumed = 0;
  TRawText raw;
  // With no flag byte there is nothing to read: empty raw text, consumed stays 0.
  if (!body.Available(offset)) return raw;
  const bool wide = body.U8(offset) & 1;
  const auto chars = body.Bytes(offset + 1, wide ? 2 * count : count);
  // Sized once, then filled: the flag byte and the characters.
  raw.resize(1 + chars.size());
  raw[0] = wide ? 1 : 0;
  std::copy(chars.begin(), chars.end(), raw.begin() + 1);
  if (wide && raw.size() % 2 == 0) raw.pop_back();  // an odd byte left by a cut body
  if (consumed) *consumed = 1 + chars.size();
  return raw;
}

std::u16string ReadShortBIFF8Chars(const TBIFFBody& body, size_t offset, int32_t count) {
  if (count <= 0) return {};
  return FlaggedBytesToText(CharsToFlaggedBytes(body, offset, size_t(count)));
}

std::u16string XLSUpperCase(std::u16string_view text) { return kws::WideUpperCopy(text); }

bool ClipAreaToBIFF8(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2) {
  constexpr int32_t kLastCol = 255, kLastRow = 65535;
  // A partly outside area is clipped, e.g. columns -3..300 become 0..255.
  if (col1 > kLastCol || row1 > kLastRow || col2 < 0 || row2 < 0) return false;
  col1 = std::max(col1, 0);
  row1 = std::max(row1, 0);
  col2 = std::min(col2, kLastCol);
  row2 = std::min(row2, kLastRow);
  return true;
}

void TBIFFTextCodec::SetCodePage(uint16_t codePage) {
  FCodePage = codePage;
  const char* cs = nullptr;
  if (codePage == 32768)
    cs = "MACINTOSH";
  else if (codePage != 1200 && codePage != 32769)
    cs = kws::CharsetOfCodePage(codePage);
  // UTF-16 cannot decode single bytes; 32769 is Windows-1252 by another number.
  FCharset = cs ? cs : "CP1252";
}

std::u16string TBIFFTextCodec::Decode8(std::span<const uint8_t> bytes) const {
  const std::string_view sv(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (FBIFF8) return kws::Latin1ToUtf16(sv);
  // Pure 7-bit bytes decode the same in every supported code page, so iconv is skipped; a failing
  // charset falls back to CP1252, then to Latin-1.
  if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b < 0x80; }))
    return kws::Latin1ToUtf16(sv);
  if (auto s = kws::DecodeCharset(sv, FCharset)) return std::move(*s);
  if (auto s = kws::DecodeCharset(sv, "CP1252")) return std::move(*s);
  return kws::Latin1ToUtf16(sv);
}

std::u16string UTF16Units(std::span<const uint8_t> bytes) {
  std::u16string s(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return s;
}

std::u16string ReadBIFF8Chars(const TBIFFBody& body, size_t offset, int32_t count,
                              const TBIFFTextCodec& codec, size_t* consumed) {
  if (consumed) *consumed = 0;
  if (count <= 0 || offset >= body.Size()) return {};
  const bool wide = (body.U8(offset) & 1) != 0;
  const auto chars = body.Bytes(offset + 1, wide ? size_t(count) * 2 : size_t(count));
  // Only whole UTF-16 units count: 3 wide characters with 5 bytes left in the body consume 1 + 4 =
  // 5.
  if (consumed) *consumed = 1 + (wide ? chars.size() & ~size_t(1) : chars.size());
  return wide ? UTF16Units(chars) : codec.Decode8(chars);
}

std::u16string ReadUTF16Bytes(const TBIFFBody& body, size_t offset, int32_t byteCount) {
  if (byteCount <= 0) return {};
  std::u16string s = UTF16Units(body.Bytes(offset, size_t(byteCount)));
  // Everything from the first null unit on is dropped, so a padded field yields only its text.
  const size_t nul = s.find(u'\0');
  if (nul != std::u16string::npos) s.resize(nul);
  return s;
}

}  // namespace xls::biff

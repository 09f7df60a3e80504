// Fixtures of the legacy record handler tests (records_test.cpp, records_damaged_test.cpp,
// records_lengths_test.cpp): record writers, the component to read into, and the readings
// compared with python3-xlrd's.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/cfb.h"
#include "platform/textcodec.h"
#include "tests/support/biffbook.h"
#include "tests/support/cfbwriter.h"
#include "tests/support/mutator.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"
#include "xls/biff/biff5.h"
#include "xls/biff/biffreader.h"
#include "xls/biff/biffrecords.h"
#include "xls/biff/sheetrules.h"
#include "xls/biff/xlsstream.h"
#include "xls/crypto/md5.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/formula/xlsformulabinding.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls::biff::records_test {

using kws::test::BiffBody;
using kws::test::BiffBOF;
using kws::test::BiffBoundSheet;
using kws::test::BiffCompoundFile;
using kws::test::BiffEOF;
using kws::test::BiffNameTotal;
using kws::test::BiffRecord;
using kws::test::BiffSupbooksOwnAndOther;
using kws::test::BiffWorkbookStream;

inline constexpr uint16_t kSST = 0x00FC, kCONTINUE = 0x003C, kLABELSST = 0x00FD, kFORMULA = 0x0006,
                          kSTRING = 0x0207;

// A cell record head: row, column, XF.
inline BiffBody Cell(uint16_t row, uint16_t col, uint16_t xf = 0) {
  return std::move(BiffBody().U16(row).U16(col).U16(xf));
}

inline std::string Number(uint16_t row, uint16_t col, double v) {
  return BiffRecord(0x0203, Cell(row, col).F64(v));
}
inline std::string LabelSst(uint16_t row, uint16_t col, uint32_t i) {
  return BiffRecord(kLABELSST, Cell(row, col).U32(i));
}

// FORMULA with 8 cached bytes, flags and tokens.
inline std::string Formula(uint16_t row, uint16_t col, std::string cached, uint16_t flags,
                           std::string tokens) {
  return BiffRecord(
      kFORMULA, Cell(row, col).Bytes(cached).U16(flags).U32(0).U16(uint16_t(tokens.size())).Bytes(tokens));
}
inline std::string Cached(double v) { return BiffBody().F64(v); }
inline std::string Special(uint8_t type, uint8_t value) {
  return BiffBody().U8(type).U8(0).U8(value).U8(0).U16(0).U16(0xFFFF);
}
// PtgInt 1 and the PtgExp of a shared or array formula at (row, col).
inline const std::string kTokInt = std::string("\x1E\x01\x00", 3);
inline std::string TokExp(uint16_t row, uint16_t col) { return BiffBody().U8(0x01).U16(row).U16(col); }

// The stream with the offset of each sheet's BOF in its sheet-list entry, in order (other readers
// find the sheets by them).
inline std::string WithSheetOffsets(std::string s) {
  std::vector<size_t> entries, bofs;
  for (size_t p = 0; p + 4 <= s.size(); p += 4 + size_t(uint8_t(s[p + 2]) | uint8_t(s[p + 3]) << 8)) {
    if (s[p] == '\x85' && s[p + 1] == 0) entries.push_back(p + 4);
    if (s[p] == '\x09' && p > 0) bofs.push_back(p);
  }
  for (size_t i = 0; i < std::min(entries.size(), bofs.size()); ++i)
    for (size_t k = 0; k < 4; ++k) s[entries[i] + k] = char(uint8_t(bofs[i] >> (8 * k)));
  return s;
}

// The worksheets of a BIFF8 workbook with one sheet list entry per sheet.
inline std::string Book8(std::string globals, const std::vector<std::string>& sheets) {
  std::string g;
  for (size_t i = 0; i < sheets.size(); ++i) g += BiffBoundSheet("Sheet" + std::to_string(i + 1));
  return BiffCompoundFile(WithSheetOffsets(BiffWorkbookStream(globals + g, sheets)));
}

// A bold FONT and a cell XF over it.
inline std::string Font(uint16_t height, std::string_view name) {
  return kws::test::BiffFont(name, height, 700);
}
inline std::string XF(uint16_t font, uint16_t fmt) {
  return BiffRecord(
      0x00E0, BiffBody().U16(font).U16(fmt).U16(1).U16(0x0B).U16(0).U16(0).U16(0xC000).U32(0).U16(0x3FFF));
}

class Reader : public ::testing::Test {
 protected:
  Reader() : book(xls::Engine(), Settings()) {}
  static xls::FormatSettings Settings() { return xls::FormatSettings(); }
  void Load(const std::string& file) {
    xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
  }
  std::u16string Text(int col, int row, size_t sheet = 0) { return book.Items(sheet)->GetAsString(col, row); }
  xls::TXc12DataStyleSheet& Styles() { return book.Manager().StyleSheet(); }
  xls::TXLSCellMMU& Cells(size_t sheet = 0) { return book.Items(sheet)->Cells(); }
  std::string LoadError(const std::string& file) {
    try {
      Load(file);
    } catch (const xls::XLSRWException& e) {
      return e.what();
    }
    return "(no error)";
  }
  xls::TXLSBook book{xls::Engine()};
};

inline std::string Escaped(std::u16string_view text) {
  std::string out;
  for (const char c : kws::Utf16ToUtf8(text)) {
    const char* code = c == '\\'   ? "\\\\"
                       : c == '\t' ? "\\t"
                       : c == '\n' ? "\\n"
                       : c == '\r' ? "\\r"
                                   : nullptr;
    out += code ? std::string(code) : std::string(1, c);
  }
  return out;
}

// xlrd's reading of `file` in the lines of xlrd_cells.py.
inline std::string XlrdReading(const std::string& file) {
  kws::test::TempDir dir;
  const std::filesystem::path path = dir.Write("fixture.xls", file);
  const std::string cmd = kws::test::Python() + " '" +
                          (kws::test::SourceDir() / "tests/xls/biff/xlrd_cells.py").string() + "' '" +
                          path.string() + "' 2>&1";
  std::string text;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return "cannot run " + cmd;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) text.append(buf, n);
  pclose(pipe);
  return text;
}

class PeerReader : public Reader {
 protected:
  // The component's reading of `file` in the same lines; an error line when the load fails.
  std::string Reading(const std::string& file) {
    const std::string error = LoadError(file);
    if (error != "(no error)") return "error\t" + error + "\n";
    std::string out = "sheets\t" + std::to_string(book.Count()) + "\n";
    for (size_t s = 0; s < book.Count(); ++s) {
      xls::TXLSCellMMU& cells = Cells(s);
      cells.BeginIterate(0);
      while (cells.IterateNext()) {
        const int32_t col = cells.IterCellCol(), row = cells.IterCellRow();
        const std::u16string text = Text(col, row, s);
        if (text.empty()) continue;
        out += "cell\t" + Escaped(book.Items(s)->Name()) + "\t" +
               kws::Utf16ToUtf8(xls::ColRowToRefStr(col, row)) + "\t" + Escaped(text) + "\n";
      }
    }
    return out;
  }
};

// The workbook stream of a legacy file.
inline std::string WorkbookStreamOf(const std::string& file) {
  auto root = kws::OpenCompoundData(std::vector<uint8_t>(file.begin(), file.end()));
  const std::vector<uint8_t> d = root.OpenStream(u"Workbook")->ReadAll();
  return std::string(d.begin(), d.end());
}

// Offsets of the records of `stream` with id `id`, in order.
inline std::vector<size_t> RecordsOf(const std::string& stream, uint16_t id) {
  std::vector<size_t> at;
  for (size_t p = 0; p + 4 <= stream.size(); p += 4 + uint8_t(stream[p + 2]) + 256 * uint8_t(stream[p + 3]))
    if (uint8_t(stream[p]) + 256 * uint8_t(stream[p + 1]) == id) at.push_back(p);
  return at;
}

inline std::string RealFile(const char* dir, const char* name) {
  return kws::test::ReadFileBytes(kws::test::DataDir() / dir / name);
}

// The lines of a reading in order (the store may give a sheet's cells in another order than
// xlrd), a cell of an empty text (a line of xlrd's only) left out.
inline std::vector<std::string> SortedLines(const std::string& reading) {
  std::vector<std::string> lines;
  for (size_t p = 0, n; p < reading.size(); p = n + 1) {
    n = reading.find('\n', p);
    if (n == std::string::npos) n = reading.size();
    if (n > p && reading[n - 1] != '\t') lines.push_back(reading.substr(p, n - p));
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace xls::biff::records_test

// What the package reader's tests share: a book that keeps its warnings, loads of packages made
// by the tests' zip writer, and the texts, types and warnings that reached it.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/damagedbooks.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlsimages.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"
#include "xls/package/xlsstream.h"
#include "xls/xlsxreader/xlsreadxlsx.h"

namespace kws::test {

class ReadXLSX : public ::testing::Test {
 protected:
  void SetUp() override {
    book = std::make_unique<xls::TXLSBook>(xls::Engine());
    book->Errors().SetIgnoreXMLWarnings(false);
    book->Errors().SetSaveToList(true);
  }
  void Load(const TPackageBuilder& b) {
    bytes = b.Bytes();
    xls::LoadFromBytes(*book, AsSpan(bytes));
  }
  // A package of one sheet "S" with these rows (and shared strings when given).
  void LoadRows(std::string_view rows, std::vector<std::string> sst = {}, std::string_view after = {}) {
    TPackageBuilder b;
    b.Sheet("S", WorksheetXml(rows, after));
    if (!sst.empty()) b.SharedStrings(SharedStringsXml(sst));
    Load(b);
  }
  xls::TXLSWorksheet& Sheet(size_t i = 0) { return *book->Items(i); }
  std::u16string Text(std::u16string_view ref, size_t sheet = 0) {
    int32_t c, r;
    EXPECT_TRUE(xls::RefStrToColRow(ref, c, r)) << std::string(ref.begin(), ref.end());
    return Sheet(sheet).GetAsString(c, r);
  }
  xls::TXLSCellType Type(std::u16string_view ref) {
    int32_t c, r;
    xls::RefStrToColRow(ref, c, r);
    return Sheet().GetCellType(c, r);
  }
  // The texts of the warnings of that number the loads reported.
  std::vector<std::u16string> Told(int32_t number) {
    std::vector<std::u16string> w;
    for (const auto& e : book->Errors().ErrorList())
      if (e.Number == number) w.push_back(e.Text);
    return w;
  }
  bool Warned(std::u16string_view part) {
    for (const auto& w : kws::test::WarningTexts(*book))
      if (w.find(part) != std::u16string::npos) return true;
    return false;
  }

  std::unique_ptr<xls::TXLSBook> book;
  std::string bytes;
};

}  // namespace kws::test

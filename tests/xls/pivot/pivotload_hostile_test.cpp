// A records part of eleven million "x" values (128 MB inflated) passes the load's budget of record
// values: the records before the cap stay, the rest are dropped with one warning of its own
// number, the cache definition and the sheet stay; a second cache's records, met with the budget
// spent, are dropped unread with a warning that says so. Outside CI (label hostile): it takes seconds
// and some hundred megabytes.
#include <gtest/gtest.h>

#include <string>

#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/pivot/xpgpivotroots.h"
#include "xls/xlsxreader/xlsreadxlsx.h"

namespace {

using namespace kws::test;

TEST(PivotLoad_Hostile, RecordValuesBeyondTheBudgetAreDroppedWithAWarning) {
  const std::string rel = kRelNs;
  std::string records = "<pivotCacheRecords xmlns=\"" + std::string(kMainNs) + "\" count=\"1100000\">";
  const std::string r = "<r>" + [] {
    std::string x;
    for (int i = 0; i < 10; ++i) x += "<x v=\"0\"/>";
    return x;
  }() + "</r>";
  records.reserve(records.size() + r.size() * 1100000 + 32);
  for (int i = 0; i < 1100000; ++i) records += r;
  records += "</pivotCacheRecords>";
  // A cache definition of one field (a part "pivotCache/<n>.xml") whose records part is `records`.
  TPackageBuilder b;
  const auto cache = [&](const std::string& rId, const std::string& n, const std::string& recordsXml) {
    b.WorkbookRel(rId, "pivotCacheDefinition", "pivotCache/" + n + ".xml")
        .Part("xl/pivotCache/" + n + ".xml",
              "<pivotCacheDefinition xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + rel +
                  "\" r:id=\"rId1\"><cacheFields count=\"1\"><cacheField name=\"f" + n +
                  "\"><sharedItems><s "
                  "v=\"a\"/></sharedItems></cacheField></cacheFields></pivotCacheDefinition>")
        .Part("xl/pivotCache/_rels/" + n + ".xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Type=\"" +
                  rel + "/pivotCacheRecords\" Target=\"rec" + n + ".xml\"/></Relationships>")
        .Part("xl/pivotCache/rec" + n + ".xml", recordsXml);
  };
  b.Sheet("S", WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>still here</t></is></c></row>"))
      .WorkbookTail(
          "<pivotCaches><pivotCache cacheId=\"1\" r:id=\"rIdC\"/>"
          "<pivotCache cacheId=\"2\" r:id=\"rIdD\"/></pivotCaches>");
  cache("rIdC", "1", records);
  cache("rIdD", "2",
        "<pivotCacheRecords xmlns=\"" + std::string(kMainNs) +
            "\" count=\"1\"><r><x v=\"0\"/></r></pivotCacheRecords>");
  records.clear();
  records.shrink_to_fit();
  const std::string bytes = b.Bytes();
  xls::TXLSBook book{xls::Engine()};
  book.Errors().SetIgnoreXMLWarnings(false);
  book.Errors().SetSaveToList(true);
  xls::LoadFromBytes(book, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  EXPECT_EQ(book.Items(0)->GetAsString(0, 0), u"still here");
  int warned = 0;
  for (const auto& w : WarningTexts(book))
    warned += w.find(
                  u"W2022: Load budget reached: pivot cache records rId1 of cache definition rIdC read up to "
                  u"the budget, the rest dropped (Too many pivot elements)") != std::u16string::npos;
  EXPECT_EQ(warned, 1);
  // The second cache's records come after the budget is spent: dropped unread, and told so.
  int unread = 0;
  for (const auto& w : WarningTexts(book))
    unread += w ==
              u"W2022: Load budget reached: pivot cache records rId1 of cache definition rIdD dropped unread "
              u"(the load's budget was spent before them)";
  EXPECT_EQ(unread, 1);
  auto* caches =
      dynamic_cast<xls::xpgpivot::TCT_PivotCacheDefinitions*>(book.Manager().Workbook().PivotCaches());
  ASSERT_NE(caches, nullptr);
  ASSERT_EQ(caches->Count(), 2);
  EXPECT_EQ(caches->GetItems(1)->Records()->RecordCount(), 0);
  // Ten values a record: a million records fill the budget of ten million values.
  EXPECT_EQ(caches->GetItems(0)->Records()->RecordCount(), 1000000);
}

}  // namespace

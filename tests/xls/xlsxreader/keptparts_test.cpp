// Parts the model keeps without reading them (core properties, connections) that inflate to tens
// or hundreds of megabytes from a few kilobytes: a load holds no more of them than its budget of
// kept parts, a part past it is dropped and told, a part whose bytes are damaged is told, and the
// sheets load either way. The heap is counted, not the clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "tests/support/heapcount.h"
#include "tests/xls/xlsxreader/readxlsx_fixtures.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlsbudgeterror.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsworkbookdata.h"

namespace {

using kws::test::RepeatedDeflate;
using kws::test::RepeatedText;
using kws::test::TPackageBuilder;

constexpr int64_t kMiB = int64_t{1} << 20;

const std::string kCoreHead =
    "<?xml version=\"1.0\"?><cp:coreProperties "
    "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator>Ann</dc:creator>";
const std::string kCoreTail = "</cp:coreProperties>";
const std::string kConnectionsHead =
    "<?xml version=\"1.0\"?><connections "
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
const std::string kConnectionsTail = "</connections>";

// `count` elements of `units` letters each, between `head` and `tail`, deflated.
RepeatedText Texts(const std::string& head, const std::string& open, const std::string& close, int64_t units,
                   uint64_t count, const std::string& tail) {
  return RepeatedDeflate(head, open + std::string(size_t(units), 'a') + close, count, tail);
}
RepeatedText CoreTexts(int64_t units, uint64_t count) {
  return Texts(kCoreHead, "<cp:keywords>", "</cp:keywords>", units, count, kCoreTail);
}
RepeatedText ConnectionTexts(int64_t units, uint64_t count) {
  return Texts(kConnectionsHead, "<connection id=\"1\" name=\"", "\" type=\"1\"/>", units, count,
               kConnectionsTail);
}

// The packed bytes changed in the middle: the inflater stops there.
RepeatedText Damaged(RepeatedText p) {
  for (size_t i = p.packed.size() / 2; i < p.packed.size() / 2 + 16; ++i) p.packed[i] ^= 0x5A;
  return p;
}

struct Loaded {
  std::unique_ptr<xls::TXLSBook> book;
  int64_t heapPeak = 0;  // above what was live before the load
  xls::TXc12Manager& Hub() { return book->Manager(); }
  std::u16string A1() { return book->Count() > 0 ? book->Items(0)->GetAsString(0, 0) : u""; }
  // The warnings of that number whose text holds `part`.
  int Told(int32_t number, std::u16string_view part) {
    int n = 0;
    for (const auto& e : book->Errors().ErrorList())
      n += e.Number == number && e.Text.find(part) != std::u16string::npos;
    return n;
  }
};

// A workbook of one sheet whose A1 holds "kw", with these core properties and connections parts.
// With `app`, the application-properties part too.
Loaded Load(const std::optional<RepeatedText>& core, const std::optional<RepeatedText>& connections,
            const xls::TXLSLoadOptions& options = {}, const std::optional<RepeatedText>& app = {}) {
  TPackageBuilder b;
  b.Sheet("S",
          kws::test::WorksheetXml("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>kw</t></is></c></row>"));
  if (core || app) {
    b.RootRels(
        "<?xml version=\"1.0\"?><Relationships "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
        std::string(kws::test::kRelNs) + "/officeDocument\" Target=\"xl/workbook.xml\"/>" +
        (core ? "<Relationship Id=\"rId2\" "
                "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
                "core-properties\" "
                "Target=\"docProps/core.xml\"/>"
              : "") +
        (app ? "<Relationship Id=\"rId3\" Type=\"" + std::string(kws::test::kRelNs) +
                   "/extended-properties\" Target=\"docProps/app.xml\"/>"
             : "") +
        "</Relationships>");
    if (core) b.PackedPart("docProps/core.xml", *core);
    if (app) b.PackedPart("docProps/app.xml", *app);
  }
  if (connections) {
    b.WorkbookRel("rIdC", "connections", "connections.xml");
    b.PackedPart("xl/connections.xml", *connections);
  }
  const std::string bytes = b.Bytes();
  Loaded l;
  l.book = xls::NewBook(options);
  l.book->Errors().SetIgnoreXMLWarnings(false);
  l.book->Errors().SetSaveToList(true);
  kws::test::ResetHeapPeak();
  const int64_t before = kws::test::HeapLive();
  xls::LoadFromBytes(*l.book, kws::test::AsSpan(bytes));
  l.heapPeak = kws::test::HeapPeak() - before;
  return l;
}

TEST(KeptParts, PastTheBudgetDroppedAtTheBudgetsCost) {
  struct Case {
    const char* name;
    std::optional<RepeatedText> core, connections;
    const char16_t* part;
  };
  const Case cases[] = {
      // One text of 192 MiB: the reader's largest token stops it.
      {"one text in the core properties",
       RepeatedDeflate(kCoreHead + "<cp:keywords>", std::string(64 * 1024, 'a'), 3 * 1024,
                       "</cp:keywords>" + kCoreTail),
       std::nullopt, u"Part docProps/core.xml dropped"},
      // 200 texts of 1 MiB: the load's budget of kept parts stops it.
      {"texts in the core properties", CoreTexts(kMiB, 200), std::nullopt, u"Part docProps/core.xml dropped"},
      {"attribute values of connections", std::nullopt, ConnectionTexts(kMiB, 200),
       u"Part connections dropped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = Load(c.core, c.connections);
    EXPECT_EQ(l.A1(), u"kw");
    EXPECT_EQ(l.Told(xls::XLSWARN_BUDGET_DROPPED, c.part), 1);
    EXPECT_TRUE(l.Hub().FileData().FDocPropsCore.FBytes.empty());
    EXPECT_TRUE(l.Hub().Workbook().Connections().Empty());
    // The budget's 16 MiB and what reading it takes; the part read whole, copied and widened took
    // over 400 MB.
    EXPECT_LT(l.heapPeak, 32 * kMiB) << l.heapPeak;
  }
}

TEST(KeptParts, PartsOfOneLoadShareTheBudget) {
  // The core properties keep 3 x 2 MiB units (12 MiB as a tree); the connections' 3 x 2 MiB are
  // more than is left, as a tree and as bytes. Alone, the connections are kept.
  Loaded both = Load(CoreTexts(2 * kMiB, 3), ConnectionTexts(2 * kMiB, 3));
  EXPECT_EQ(both.Hub().DocProps().Creator(), u"Ann");
  EXPECT_EQ(both.Told(xls::XLSWARN_BUDGET_DROPPED, u"Part connections dropped"), 1);
  EXPECT_TRUE(both.Hub().Workbook().Connections().Empty());
  EXPECT_EQ(both.A1(), u"kw");

  Loaded alone = Load(std::nullopt, ConnectionTexts(2 * kMiB, 3));
  ASSERT_NE(alone.Hub().Workbook().Connections().Find(u"connections/connection"), nullptr);
  EXPECT_EQ(
      alone.Hub().Workbook().Connections().Find(u"connections/connection")->NodeAttribute(u"name").size(),
      size_t(2 * kMiB));
  EXPECT_EQ(alone.Told(xls::XLSWARN_BUDGET_DROPPED, u"Part"), 0);
}

TEST(KeptParts, SearchReadsNone) {
  Loaded l = Load(CoreTexts(kMiB, 200), ConnectionTexts(kMiB, 200), xls::SearchLoadOptions());
  EXPECT_EQ(l.A1(), u"kw");
  EXPECT_EQ(l.Told(xls::XLSWARN_BUDGET_DROPPED, u"Part"), 0);
  EXPECT_EQ(l.Hub().DocProps().Creator(), u"");  // the template's
  EXPECT_TRUE(l.Hub().Workbook().Connections().Empty());
  EXPECT_LT(l.heapPeak, 8 * kMiB) << l.heapPeak;
}

TEST(KeptParts, DamagedBytesToldAndTheSheetsLoad) {
  // The load read the part whole before it parsed it and the inflater's error ended the load.
  Loaded l = Load(Damaged(CoreTexts(100, 2000)), Damaged(ConnectionTexts(100, 2000)));
  EXPECT_EQ(l.A1(), u"kw");
  EXPECT_EQ(l.Told(xls::XLSWARN_CONTENT_LOST, u"Part docProps/core.xml not read"), 1);
  EXPECT_EQ(l.Told(xls::XLSWARN_CONTENT_LOST, u"Part connections not read"), 1);
  EXPECT_TRUE(l.Hub().FileData().FDocPropsCore.FBytes.empty());
  EXPECT_EQ(l.Hub().DocProps().Creator(), u"");  // the template's
  EXPECT_TRUE(l.Hub().Workbook().Connections().Empty());
}

// The application properties hold nothing of the workbook's content. A whole load reads them; one
// that cannot be read is told as an XML read warning, as a missing one is, so a workbook whose
// every cell was read is never told as read in part for it. A search reads them not at all.
TEST(KeptParts, ApplicationPropertiesLostNothingAndAreNotSearched) {
  const RepeatedText app = RepeatedDeflate(
      "<?xml version=\"1.0\"?><Properties "
      "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">",
      "<Application>Maker</Application>", 2000, "</Properties>");
  struct Case {
    const char* name;
    bool search, damaged;
    int told;     // XML read warnings naming the part
    bool loaded;  // the document holds the part
  };
  const Case cases[] = {
      {"whole load", false, false, 0, true},
      {"whole load, damaged", false, true, 1, false},
      {"search", true, false, 0, false},
      {"search, damaged", true, true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Loaded l = Load(std::nullopt, std::nullopt, c.search ? xls::SearchLoadOptions() : xls::TXLSLoadOptions{},
                    c.damaged ? Damaged(app) : app);
    EXPECT_EQ(l.A1(), u"kw");
    EXPECT_EQ(l.Told(xls::XLSWARN_XML_READ, u"Application properties not read"), c.told);
    for (const auto& e : l.book->Errors().ErrorList())
      EXPECT_FALSE(xls::XLSWarningLosesContent(e.Number)) << kws::Utf16ToUtf8(e.Text);
    auto* doc = l.Hub().FileData().DocPropsApp();
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->Loaded(), c.loaded);
  }
}

}  // namespace

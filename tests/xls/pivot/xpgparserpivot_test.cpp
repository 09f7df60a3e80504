// The pivot unit: its enumeration table, the cache definition, records and table definition
// parts read from inline XML, the shared-item collector and the root lists with their failures.
#include "xls/pivot/xpgparserpivot.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "xls/model/xlsbudgeterror.h"
#include "xls/model/xlserrors.h"
#include "xls/package/xlsstream.h"
#include "xls/pivot/xpgpivotroots.h"

namespace xls::xpgpivot {
namespace {

constexpr const char* kNs =
    " xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

std::string CacheXml(const std::string& attrs, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<pivotCacheDefinition" +
         std::string(kNs) + attrs + ">" + body + "</pivotCacheDefinition>";
}

std::string TableXml(const std::string& attrs, const std::string& body) {
  return "<pivotTableDefinition" + std::string(kNs) + attrs + ">" + body + "</pivotTableDefinition>";
}

// The interfaces the package reader uses take streams.
std::u16string LoadDefinition(TCT_PivotCacheDefinitions& caches, const std::string& xml, int32_t id) {
  TXLSViewStream s(xml);
  return caches.LoadDefinition(s, id);
}
void LoadTable(TCT_pivotTableDefinitions& tables, const std::string& xml, TCT_PivotCacheDefinitions* caches) {
  TXLSViewStream s(xml);
  tables.LoadTable(s, caches);
}

std::string Fields(const std::string& items) {
  return "<cacheFields count=\"1\"><cacheField name=\"f\">" + items + "</cacheField></cacheFields>";
}

// ---- enumeration table ----------------------------------------------------------------------

TEST(PivotEnums_Table, CountsOrdinalsAndOwnTypeLookup) {
  EXPECT_EQ(kEnumNameCount, 134);
  EXPECT_EQ(std::size(kTST_PivotFilterTypeNames), 66u);
  EXPECT_EQ(std::size(kTST_PivotAreaTypeNames), 7u);  // no "topEnd" in the first edition
  std::set<std::string> seen;
  for (const auto& e : kEnumNames) {
    std::string lower;
    for (char c : e.Identifier) lower += char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(seen.insert(lower).second) << e.Identifier;
  }
  EXPECT_EQ(StrToEnum("ststAscending"), 1);
  EXPECT_EQ(StrToEnum("stpftM12"), 65);
  EXPECT_EQ(StrToEnum("nothing"), 0);

  // A source type is looked up among the source types only: "ascending" (a sort type sharing
  // the prefix) is no external source but an unknown value, ordinal 0.
  TCT_PivotCacheDefinitions caches;
  TCT_pivotCacheDefinition* d = caches.LoadFromBytes(CacheXml("", "<cacheSource type=\"ascending\"/>"));
  EXPECT_EQ(d->CacheSource()->Type(), ststWorksheet);
  d = caches.LoadFromBytes(CacheXml("", "<cacheSource type=\"EXTERNAL\"/>"));
  EXPECT_EQ(d->CacheSource()->Type(), ststExternal);
  d = caches.LoadFromBytes(CacheXml("", "<cacheSource/>"));
  EXPECT_EQ(d->CacheSource()->Type(), TST_SourceType(65535));
}

// ---- cache definitions ------------------------------------------------------------------------

TEST(PivotCache_Definition, AttributesDefaultsAndKeptRootAttributes) {
  TCT_PivotCacheDefinitions caches;
  TCT_pivotCacheDefinition* d = caches.LoadFromBytes(CacheXml(
      " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" mc:Ignorable=\"x14\""
      " r:id=\"rId1\" saveData=\"maybe\" invalid=\"maybe\" enableRefresh=\"0\" refreshedDate=\"41234.5\""
      " recordCount=\"3\" tupleCache=\"1\"",
      "<cacheSource type=\"worksheet\"><worksheetSource ref=\"A1:C4\" sheet=\"Data\"/></cacheSource>"
      "<tupleCache/>"));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->R_Id(), u"rId1");
  EXPECT_EQ(d->SaveData(), 1);  // other text: the default true
  EXPECT_EQ(d->Invalid(), 0);   // other text: the default false
  EXPECT_EQ(d->EnableRefresh(), 0);
  EXPECT_DOUBLE_EQ(d->RefreshedDate(), 41234.5);
  EXPECT_EQ(d->RecordCount(), 3);
  EXPECT_EQ(d->CreatedVersion(), 3);
  EXPECT_EQ(d->RefreshedVersion(), 3);
  EXPECT_EQ(d->MissingItemsLimit(), 2147483632);
  EXPECT_EQ(d->TupleCache(), 1);
  EXPECT_NE(d->TupleCache_Dup(), nullptr);
  EXPECT_EQ(d->CacheSource()->WorksheetSource()->Ref(), u"A1:C4");
  EXPECT_EQ(d->CacheSource()->WorksheetSource()->Sheet(), u"Data");
  EXPECT_EQ(d->CacheSource()->ConnectionId(), 0);
  // Unknown attributes and namespace declarations, in document order.
  std::u16string all;
  for (int i = 0; i < d->RootAttributes().Count(); ++i) all += d->RootAttributes().GetItems(i) + u" ";
  EXPECT_NE(all.find(u"mc:Ignorable=\"x14\""), std::u16string::npos) << std::string(all.begin(), all.end());
  EXPECT_NE(all.find(u"xmlns:r="), std::u16string::npos);
  EXPECT_EQ(all.find(u"saveData"), std::u16string::npos);

  d = caches.LoadFromBytes(CacheXml("", ""));
  EXPECT_TRUE(std::isnan(d->RefreshedDate()));
  EXPECT_EQ(d->CacheSource(), nullptr);
  EXPECT_EQ(d->Records()->RecordCount(), 0);
  EXPECT_EQ(d->Records()->Count(), 0);
}

TEST(PivotCache_Definition, FieldsGroupingAndOlapParts) {
  TCT_PivotCacheDefinitions caches;
  TCT_pivotCacheDefinition* d = caches.LoadFromBytes(CacheXml(
      "",
      "<cacheFields count=\"2\">"
      "<cacheField name=\"a\" name=\"b\" uniqueList=\"maybe\" sqlType=\"12abc\"><sharedItems/></cacheField>"
      "<cacheField name=\"Date\" numFmtId=\"14\">"
      "<sharedItems containsSemiMixedTypes=\"0\" containsNonDate=\"0\" count=\"2\">"
      "<d v=\"2020-01-01T00:00:00\"/><d v=\"2020-02-01T00:00:00\"/></sharedItems>"
      "<fieldGroup base=\"1\"><rangePr groupBy=\"months\" startDate=\"2020-01-01T00:00:00\" "
      "endDate=\"2020-03-01T00:00:00\"/>"
      "<groupItems count=\"3\"><s v=\"&lt;1/1/2020\"/><n v=\"2\"/><s "
      "v=\"Jan\"/><m/></groupItems></fieldGroup>"
      "</cacheField></cacheFields>"
      "<cacheHierarchies count=\"1\"><cacheHierarchy uniqueName=\"[x]\" unbalanced=\"1\"/></cacheHierarchies>"
      "<kpis count=\"1\"><kpi uniqueName=\"k\" value=\"v1\" trend=\"t1\"/></kpis>"
      "<calculatedItems count=\"1\"><calculatedItem field=\"3\" "
      "formula=\"a*2\"><pivotArea/></calculatedItem></calculatedItems>"
      "<maps><map measureGroup=\"0\" dimension=\"2\"/><map/></maps>"
      "<extLst><ext uri=\"{A}\"><x14:pivotCacheDefinition xmlns:x14=\"urn:x14\" "
      "pivotCacheId=\"1\"><x14:in/></x14:pivotCacheDefinition></ext>"
      "<ext uri=\"{B}\"><x14:more xmlns:x14=\"urn:x14\"/></ext></extLst>"));
  const TCT_CacheFields* f = d->CacheFields();
  ASSERT_EQ(f->Count(), 2);
  const TCT_CacheField* a = f->GetItems(0);
  EXPECT_EQ(a->Name(), u"b");  // the later of a repeated attribute wins
  EXPECT_EQ(a->NumFmtId(), u"0");
  EXPECT_EQ(a->UniqueList(), 1);
  EXPECT_EQ(a->SqlType(), 0);
  EXPECT_FALSE(a->SharedItems()->Values().Used());
  EXPECT_TRUE(a->SharedItems()->Values().IsNumeric());
  const TCT_CacheField* date = f->GetItems(1);
  EXPECT_EQ(date->NumFmtId(), u"14");
  EXPECT_EQ(date->SharedItems()->ContainsSemiMixedTypes(), 0);
  EXPECT_EQ(date->SharedItems()->Values().DateCount(), 2);
  EXPECT_DOUBLE_EQ(date->SharedItems()->Values().MinDate(), 43831.0);
  const TCT_FieldGroup* g = date->FieldGroup();
  EXPECT_EQ(g->Base(), 1);
  EXPECT_EQ(g->Par(), 2147483632);
  EXPECT_EQ(g->RangePr()->GroupBy(), stgbMonths);
  EXPECT_EQ(g->RangePr()->AutoStart(), 1);
  EXPECT_DOUBLE_EQ(g->RangePr()->GroupInterval(), 1.0);
  EXPECT_TRUE(std::isnan(g->RangePr()->StartNum()));
  EXPECT_DOUBLE_EQ(g->RangePr()->EndDate(), 43891.0);
  EXPECT_EQ(g->GroupItems()->Count(), 3);
  ASSERT_EQ(g->GroupItems()->SXpgList()->Count(), 2);
  EXPECT_EQ(g->GroupItems()->SXpgList()->GetItems(0)->V(), u"<1/1/2020");
  EXPECT_DOUBLE_EQ(g->GroupItems()->NXpgList()->GetItems(0)->V(), 2.0);
  EXPECT_EQ(g->GroupItems()->MXpgList()->Count(), 1);
  EXPECT_EQ(g->GroupItems()->BXpgList(), nullptr);

  const TCT_CacheHierarchy* h = d->CacheHierarchies()->CacheHierarchyXpgList()->GetItems(0);
  EXPECT_EQ(h->UniqueName(), u"[x]");
  EXPECT_EQ(h->Unbalanced(), 1);
  EXPECT_EQ(h->UnbalancedGroup(), 2);
  const TCT_PCDKPI* k = d->Kpis()->KpiXpgList()->GetItems(0);
  EXPECT_EQ(k->Value(), u"v1");
  EXPECT_EQ(k->Trend(), u"t1");
  const TCT_CalculatedItem* ci = d->CalculatedItems()->CalculatedItemXpgList()->GetItems(0);
  EXPECT_EQ(ci->Field(), 3);
  EXPECT_NE(ci->PivotArea(), nullptr);
  EXPECT_EQ(ci->PivotArea()->Type(), stpatNormal);
  EXPECT_EQ(d->Maps()->MapXpgList()->GetItems(0)->Dimension(), 2);
  EXPECT_EQ(d->Maps()->MapXpgList()->GetItems(1)->MeasureGroup(), 2147483632);
  // The list keeps one extension: the second "ext" joins the first, its uri winning, and the
  // foreign elements of both keep their names in document order.
  TCT_Extension* e = d->ExtLst()->EG_ExtensionList()->Ext();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->Uri(), u"{B}");
  ASSERT_EQ(e->AnyElements().Count(), 2);
  EXPECT_EQ(e->AnyElements().GetItems(0)->FElementName, u"x14:pivotCacheDefinition");
  EXPECT_EQ(e->AnyElements().GetItems(1)->FElementName, u"x14:more");
  d = caches.LoadFromBytes(CacheXml("", "<extLst/>"));
  EXPECT_EQ(d->ExtLst()->EG_ExtensionList()->Ext(), nullptr);
}

// The grouping interval reads 1 for text that is no number (the other doubles read 0); the two
// mixed-type flags of shared items read false when absent and true for any text but the false
// words, and are written when they differ from that reading.
TEST(PivotCache_Definition, GroupIntervalAndSharedItemFlags) {
  struct Case {
    const char* attr;
    double interval, start;
  };
  const Case cases[] = {{"", 1, NAN},
                        {" groupInterval=\"7\" startNum=\"2.5\"", 7, 2.5},
                        {" groupInterval=\"abc\" startNum=\"abc\"", 1, 0},
                        {" groupInterval=\"\"", 1, NAN},
                        {" groupInterval=\"0\"", 0, NAN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attr);
    TCT_PivotCacheDefinitions caches;
    TCT_pivotCacheDefinition* d = caches.LoadFromBytes(
        CacheXml("", Fields("<fieldGroup base=\"0\"><rangePr" + std::string(c.attr) + "/></fieldGroup>")));
    const TCT_RangePr* r = d->CacheFields()->GetItems(0)->FieldGroup()->RangePr();
    EXPECT_DOUBLE_EQ(r->GroupInterval(), c.interval);
    if (std::isnan(c.start))
      EXPECT_TRUE(std::isnan(r->StartNum()));
    else
      EXPECT_DOUBLE_EQ(r->StartNum(), c.start);
  }

  struct Flags {
    const char* attr;
    uint8_t semiMixed, nonDate;
    int written;  // attributes CheckAssigned counts
  };
  const Flags flags[] = {{"", 0, 0, 1},
                         {" containsSemiMixedTypes=\"0\" containsNonDate=\"0\"", 0, 0, 1},
                         {" containsSemiMixedTypes=\"yes\" containsNonDate=\"1\"", 1, 1, 1},
                         {" containsSemiMixedTypes=\"true\" containsNonDate=\"maybe\"", 1, 1, 1},
                         {" containsSemiMixedTypes=\"F\" containsNonDate=\"T\"", 0, 1, 0}};
  for (const Flags& f : flags) {
    SCOPED_TRACE(f.attr);
    TCT_PivotCacheDefinitions caches;
    TCT_pivotCacheDefinition* d =
        caches.LoadFromBytes(CacheXml("", Fields("<sharedItems" + std::string(f.attr) + "/>")));
    TCT_SharedItems* s = d->CacheFields()->GetItems(0)->SharedItems();
    EXPECT_EQ(s->ContainsSemiMixedTypes(), f.semiMixed);
    EXPECT_EQ(s->ContainsNonDate(), f.nonDate);
    EXPECT_EQ(s->ContainsMixedTypes(), 0);  // no attribute sets it
    EXPECT_EQ(s->CheckAssigned(), f.written);
    s->SetContainsMixedTypes(1);
    EXPECT_EQ(s->CheckAssigned(), f.written + 1);
  }
}

// ---- shared items -------------------------------------------------------------------------------

TCT_pivotCacheDefinition* WithItems(TCT_PivotCacheDefinitions& caches, const std::string& items) {
  return caches.LoadFromBytes(CacheXml("", Fields("<sharedItems>" + items + "</sharedItems>")));
}

const TXLSSharedItemsValuesHash& ValuesOf(TCT_pivotCacheDefinition* d) {
  return d->CacheFields()->GetItems(0)->SharedItems()->Values();
}

TEST(PivotCache_SharedItems, DistinctValuesAndStatistics) {
  TCT_PivotCacheDefinitions caches;
  const TXLSSharedItemsValuesHash& s =
      ValuesOf(WithItems(caches, "<s v=\"a\"/><s v=\"b\"/><s v=\"a\"/><s/>"));
  EXPECT_EQ(s.StringCount(), 2);
  ASSERT_EQ(s.ValueList().Count(), 2);
  EXPECT_EQ(s.ValueList().GetItems(0)->AsString(), u"a");
  EXPECT_EQ(s.ValueList().GetItems(1)->AsString(), u"b");
  EXPECT_FALSE(s.IsNumeric());

  const TXLSSharedItemsValuesHash& n =
      ValuesOf(WithItems(caches,
                         "<n v=\"1\"/><n v=\"2.5\"/><n v=\"-3\"/><n v=\"1\"/><n v=\"2147483648\"/>"
                         "<n v=\"-2147483647\"/>"));
  EXPECT_EQ(n.NumericCount(), 5);
  EXPECT_EQ(n.IntegerCount(), 3);  // 1, -3, -2147483647; 2147483648 is no integer
  EXPECT_DOUBLE_EQ(n.MinValue(), -2147483647.0);
  EXPECT_DOUBLE_EQ(n.MaxValue(), 2147483648.0);
  EXPECT_TRUE(n.IsNumeric());

  const TXLSSharedItemsValuesHash& neg = ValuesOf(WithItems(caches, "<n v=\"-5\"/><n v=\"-2\"/>"));
  EXPECT_DOUBLE_EQ(neg.MaxValue(), -2.0);

  const TXLSSharedItemsValuesHash& m =
      ValuesOf(WithItems(caches, "<m/><m u=\"1\"/><b v=\"1\"/><e v=\"#N/A\"/>"));
  EXPECT_EQ(m.BlankCount(), 1);
  EXPECT_EQ(m.BooleanCount(), 1);
  EXPECT_EQ(m.ErrorCount(), 1);
  // The second blank added nothing; its unused flag is the blank's, the last value then.
  EXPECT_TRUE(m.ValueList().GetItems(0)->Unused());
  EXPECT_EQ(m.ValueList().GetItems(2)->AsError(), TXc12CellError::errNA);
  EXPECT_EQ(m.Count(), 3);

  const TXLSSharedItemsValuesHash& u = ValuesOf(WithItems(caches, "<m u=\"1\"/><s v=\"x\" u=\"true\"/>"));
  EXPECT_TRUE(u.ValueList().GetItems(0)->Unused());
  EXPECT_TRUE(u.ValueList().GetItems(1)->Unused());

  // Only value elements right under sharedItems add values: an x below one adds none.
  const TXLSSharedItemsValuesHash& x = ValuesOf(WithItems(caches, "<s v=\"a\"><x v=\"0\"/></s>"));
  EXPECT_EQ(x.StringCount(), 1);
  EXPECT_EQ(x.ValueList().Count(), 1);

  const TXLSSharedItemsValuesHash& l =
      ValuesOf(WithItems(caches, "<s v=\"" + std::string(256, 'z') + "\"/><s v=\"short\"/>"));
  EXPECT_TRUE(l.LongText());
  const TXLSSharedItemsValuesHash& l2 =
      ValuesOf(WithItems(caches, "<s v=\"" + std::string(255, 'z') + "\"/>"));
  EXPECT_FALSE(l2.LongText());
}

// A repeated value's unused flag is that value's: the last value's when the repeated one is
// the last, no other value's otherwise.
TEST(PivotCache_SharedItems, UnusedFlagOfRepeatedValues) {
  struct Case {
    const char* items;
    std::vector<bool> unused;
  } cases[] = {
      {"<s v=\"a\"/><s v=\"a\" u=\"1\"/>", {true}},
      {"<n v=\"1\"/><n v=\"2\"/><n v=\"1\" u=\"1\"/>", {false, false}},
      {"<b v=\"1\" u=\"1\"/><b v=\"1\" u=\"0\"/>", {false}},
      {"<m/><s v=\"x\"/><m u=\"1\"/>", {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    TCT_PivotCacheDefinitions caches;
    const TXLSSharedItemsValuesHash& v = ValuesOf(WithItems(caches, c.items));
    ASSERT_EQ(v.ValueList().Count(), int(c.unused.size()));
    for (size_t i = 0; i < c.unused.size(); ++i)
      EXPECT_EQ(v.ValueList().GetItems(int(i))->Unused(), c.unused[i]);
  }
}

// The attributes of sharedItems other than the two it keeps are reported; an element that is no
// value element is not reported and stays with the kind in hand.
TEST(PivotCache_SharedItems, UnknownAttributesReportedUnknownChildrenKeepTheKind) {
  TCT_PivotCacheDefinitions caches;
  std::vector<std::u16string> reports;
  caches.Document().Errors().OnError = [&](TXpgPErrors& e) { reports.push_back(e.LastErrorText()); };
  const TXLSSharedItemsValuesHash& v = ValuesOf(WithItems(caches, ""));  // an empty field: nothing to report
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(v.Count(), 0);
  TCT_pivotCacheDefinition* d = caches.LoadFromBytes(
      CacheXml("", Fields("<sharedItems count=\"3\" containsString=\"1\" containsNonDate=\"0\">"
                          "<n v=\"1\"/><foo v=\"2\"/><s v=\"a\"/><bar/></sharedItems>")));
  const TXLSSharedItemsValuesHash& w = ValuesOf(d);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0].find(u"count"), std::u16string::npos);
  EXPECT_NE(reports[1].find(u"containsString"), std::u16string::npos);
  // foo read a number, as the n before it; bar (no attributes) added nothing.
  EXPECT_EQ(w.NumericCount(), 2);
  EXPECT_EQ(w.StringCount(), 1);
  EXPECT_DOUBLE_EQ(w.MaxValue(), 2.0);
  EXPECT_TRUE(w.Used());
  // A field whose only child is no value element has started its values.
  TCT_pivotCacheDefinition* e =
      caches.LoadFromBytes(CacheXml("", Fields("<sharedItems><bar/></sharedItems>")));
  EXPECT_TRUE(ValuesOf(e).Used());
  EXPECT_EQ(ValuesOf(e).Count(), 0);
}

TEST(PivotCache_SharedItems, NonBooleanTextDropsThePart) {
  for (const char* items : {"<b v=\"yes\"/>", "<s v=\"a\" u=\"maybe\"/>", "<b u=\"0\" v=\"\"/>"}) {
    TCT_PivotCacheDefinitions caches;
    WithItems(caches, "<s v=\"kept\"/>");
    try {
      WithItems(caches, items);
      ADD_FAILURE() << items;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("Invalid boolean value"), std::string::npos) << e.what();
    }
    // The part read in part is gone; the earlier definition stays.
    EXPECT_EQ(caches.Count(), 1) << items;
  }
}

// ---- records ----------------------------------------------------------------------------------

TEST(PivotCache_Records, ValuesInDocumentOrderAndRootAttributes) {
  TCT_PivotCacheDefinitions caches;
  TCT_pivotCacheDefinition* d = caches.LoadFromBytes(CacheXml(" r:id=\"rId1\"", ""));
  TCT_PivotCacheRecords* r = d->Records();
  r->LoadFromBytes(std::string("<pivotCacheRecords") + kNs +
                   " count=\"2\"><r><x v=\"0\"/><n v=\"5.5\"/><x v=\"2\"/><s v=\"a\"/></r>"
                   "<r><b v=\"yes\"/><e v=\"#DIV/0!\"/><d v=\"1900-01-01T00:00:00\"/><m/><n v=\"1,5\"/><n/>"
                   "<y v=\"1\"/></r><extLst><ext uri=\"u\"/></extLst></pivotCacheRecords>");
  EXPECT_EQ(r->Count(), 2);
  EXPECT_EQ(r->RootAttributes().Count(), 2);  // the two namespace declarations
  ASSERT_EQ(r->RecordCount(), 2);
  ASSERT_EQ(r->ValueCount(0), 4);
  EXPECT_EQ(r->Value(0, 0).Kind, TPivotRecordKind::Index);
  EXPECT_EQ(r->Value(0, 0).Index, 0);
  EXPECT_EQ(r->Value(0, 1).Kind, TPivotRecordKind::Number);
  EXPECT_DOUBLE_EQ(r->Value(0, 1).Number, 5.5);
  EXPECT_EQ(r->Value(0, 2).Index, 2);
  EXPECT_EQ(r->Value(0, 3).Text, u"a");
  ASSERT_EQ(r->ValueCount(1), 6);  // the unknown "y" is no value
  EXPECT_EQ(r->Value(1, 0).Kind, TPivotRecordKind::Boolean);
  EXPECT_EQ(r->Value(1, 0).Index, 0);  // "yes" is no true
  EXPECT_EQ(r->Value(1, 1).Text, u"#DIV/0!");
  EXPECT_DOUBLE_EQ(r->Value(1, 2).Number, 2.0);
  EXPECT_EQ(r->Value(1, 3).Kind, TPivotRecordKind::Missing);
  EXPECT_DOUBLE_EQ(r->Value(1, 4).Number, 0.0);
  EXPECT_TRUE(std::isnan(r->Value(1, 5).Number));
  EXPECT_NE(r->ExtLst(), nullptr);
  EXPECT_THROW(r->Value(2, 0), std::exception);

  r->LoadFromBytes(std::string("<pivotCacheRecords") + kNs + "/>");
  EXPECT_EQ(r->Count(), 0);
  EXPECT_EQ(r->RecordCount(), 0);
}

// What a value element holds stays with the value: its "x" references (every kind) and its
// "tpls" tuple sets with their tuples (an error value has one set that further "tpls" add to);
// a "tpls" in a Boolean or a date value is reported and dropped.
TEST(PivotCache_Records, ValueChildrenKeptBesideTheValues) {
  TCT_PivotCacheDefinitions caches;
  std::vector<std::u16string> reports;
  caches.Document().Errors().OnError = [&](TXpgPErrors& e) { reports.push_back(e.LastErrorText()); };
  TCT_pivotCacheDefinition* d = caches.LoadFromBytes(CacheXml(" r:id=\"rId1\"", ""));
  TCT_PivotCacheRecords* r = d->Records();
  r->LoadFromBytes(std::string("<pivotCacheRecords") + kNs +
                   "><r><x v=\"0\"/><n v=\"5\"><x v=\"3\"/><x/><tpls c=\"2\"><tpl fld=\"1\" hier=\"2\" "
                   "item=\"3\"/><tpl item=\"4\"/></tpls><tpls><tpl fld=\"9\"/></tpls></n>"
                   "<e v=\"#N/A\"><tpls c=\"1\"><tpl fld=\"5\"/></tpls><x v=\"7\"/><tpls c=\"4\">"
                   "<tpl fld=\"6\"/></tpls></e><b v=\"1\"><tpls c=\"1\"/><x v=\"8\"/></b>"
                   "<s v=\"a\"/></r></pivotCacheRecords>");
  ASSERT_EQ(r->ValueCount(0), 5);
  EXPECT_TRUE(r->Children(0, 0).empty());  // an index holds nothing
  auto lines = [&](int index) {
    std::vector<std::string> out;
    for (const TPivotRecordChild& c : r->Children(0, index))
      out.push_back(std::to_string(int(c.Kind)) + ":" + std::to_string(c.Set) + ":" + std::to_string(c.A) +
                    "," + std::to_string(c.B) + "," + std::to_string(c.C));
    return out;
  };
  const std::string ng = std::to_string(TPivotRecordChild::kNotGiven);
  EXPECT_EQ(lines(1), (std::vector<std::string>{
                          "0:0:3," + ng + "," + ng,  // x v=3
                          "0:0:0," + ng + "," + ng,  // x without v: 0
                          "1:0:2," + ng + "," + ng,  // tpls c=2
                          "2:0:1,2,3",
                          "2:0:" + ng + "," + ng + ",4",
                          "1:1:" + ng + "," + ng + "," + ng,  // a second set
                          "2:1:9," + ng + "," + ng,
                      }));
  EXPECT_EQ(lines(2), (std::vector<std::string>{
                          "1:0:4," + ng + "," + ng,  // one set, its count the last one read
                          "2:0:5," + ng + "," + ng,
                          "0:0:7," + ng + "," + ng,
                          "2:0:6," + ng + "," + ng,
                      }));
  EXPECT_EQ(lines(3), (std::vector<std::string>{"0:0:8," + ng + "," + ng}));
  EXPECT_TRUE(r->Children(0, 4).empty());
  EXPECT_EQ(r->Value(0, 1).Number, 5.0);
  EXPECT_EQ(r->Value(0, 2).Text, u"#N/A");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(u"tpls"), std::u16string::npos);
}

// Every value but an index keeps the attributes its element has, in the records' compact storage;
// a value without them reads the defaults.
TEST(PivotCache_Records, ValueAttributes) {
  TCT_PivotCacheDefinitions caches;
  TCT_pivotCacheDefinition* d = caches.LoadFromBytes(CacheXml("", ""));
  TCT_PivotCacheRecords* r = d->Records();
  r->LoadFromBytes(
      std::string("<pivotCacheRecords") + kNs +
      "><r>"
      "<s v=\"a\" u=\"1\" st=\"1\" bc=\"FF0000\" c=\"A &amp; B\"/>"
      "<n v=\"2\" bc=\"zz\" fc=\"00ff00\" in=\"4\" cp=\"x\" i=\"maybe\" un=\"T\" b=\"1\" f=\"0\"/>"
      "<x v=\"1\" u=\"1\"/><n v=\"3\"/></r>"
      "<r><b u=\"0\" in=\"4\" bc=\"FF\" b=\"1\" cp=\"5\"/><d v=\"1900-01-01T00:00:00\" f=\"1\" st=\"1\"/>"
      "<m c=\"gone\" i=\"1\"/><e v=\"#N/A\" fc=\"0000FF\"/><s v=\"plain\" other=\"1\"/></r>"
      "</pivotCacheRecords>");
  ASSERT_EQ(r->RecordCount(), 2);
  const TPivotRecordAttributes none;
  const TPivotRecordValue s = r->Value(0, 0);
  EXPECT_EQ(s.Text, u"a");
  EXPECT_EQ(s.Attributes.U, 1);
  EXPECT_EQ(s.Attributes.St, 1);
  EXPECT_EQ(s.Attributes.Bc, 16711680);
  EXPECT_EQ(s.Attributes.C, u"A & B");
  EXPECT_EQ(s.Attributes.F, 2);
  EXPECT_EQ(s.Attributes.Fc, -16);
  const TPivotRecordValue n = r->Value(0, 1);
  EXPECT_DOUBLE_EQ(n.Number, 2);
  EXPECT_EQ(n.Attributes.Bc, 0);  // no hexadecimal number
  EXPECT_EQ(n.Attributes.Fc, 0x00FF00);
  EXPECT_EQ(n.Attributes.In, 4);
  EXPECT_EQ(n.Attributes.Cp, 0);
  EXPECT_EQ(n.Attributes.I, 0);  // other text than the Boolean words
  EXPECT_EQ(n.Attributes.Un, 1);
  EXPECT_EQ(n.Attributes.B, 1);
  EXPECT_EQ(n.Attributes.F, 0);
  EXPECT_EQ(n.Attributes.U, 2);
  EXPECT_TRUE(n.Attributes.C.empty());
  // An index has no attributes; a value without any reads the defaults.
  for (int i : {2, 3}) {
    const TPivotRecordAttributes& a = r->Value(0, i).Attributes;
    EXPECT_EQ(a.U, none.U);
    EXPECT_EQ(a.Cp, none.Cp);
    EXPECT_EQ(a.Bc, none.Bc);
    EXPECT_EQ(a.St, 0);
  }
  EXPECT_EQ(none.U, 2);
  EXPECT_EQ(none.Cp, 2147483632);
  EXPECT_EQ(none.In, 2147483632);

  // Booleans and dates take "u", "f", "c" and "cp" only; a Boolean without "v" holds 2.
  const TPivotRecordValue b = r->Value(1, 0);
  EXPECT_EQ(b.Index, 2);
  EXPECT_EQ(b.Attributes.U, 0);
  EXPECT_EQ(b.Attributes.Cp, 5);
  EXPECT_EQ(b.Attributes.In, 2147483632);
  EXPECT_EQ(b.Attributes.Bc, -16);
  EXPECT_EQ(b.Attributes.B, 0);
  const TPivotRecordValue dt = r->Value(1, 1);
  EXPECT_DOUBLE_EQ(dt.Number, 2.0);
  EXPECT_EQ(dt.Attributes.F, 1);
  EXPECT_EQ(dt.Attributes.St, 0);
  const TPivotRecordValue m = r->Value(1, 2);
  EXPECT_EQ(m.Kind, TPivotRecordKind::Missing);
  EXPECT_EQ(m.Attributes.C, u"gone");
  EXPECT_EQ(m.Attributes.I, 1);
  EXPECT_EQ(r->Value(1, 3).Text, u"#N/A");
  EXPECT_EQ(r->Value(1, 3).Attributes.Fc, 255);
  EXPECT_EQ(r->Value(1, 4).Attributes.U, 2);  // an unknown attribute is none of them

  // Reading again forgets them.
  r->LoadFromBytes(std::string("<pivotCacheRecords") + kNs + "><r><s v=\"a\"/></r></pivotCacheRecords>");
  EXPECT_EQ(r->Value(0, 0).Attributes.U, 2);
  EXPECT_TRUE(r->Value(0, 0).Attributes.C.empty());
}

// Plain records (an "r" of empty value elements with at most "v", without entities) are read
// in runs beside the tag-by-tag road: both give the same records. The same records with a
// prefix on every element go tag by tag; every other shape of a record (attributes, entities,
// children, unknown elements, an empty-element "r") leaves the run to the tokenizer, also
// where it sits between plain records, and a long part crosses the reader's buffer.
TEST(PivotCache_Records, PlainRecordsInRunsReadAsTagByTag) {
  auto prefixed = [](const std::string& body) {
    std::string out;
    bool inValue = false;
    char quote = 0;
    for (size_t i = 0; i < body.size(); ++i) {
      const char c = body[i];
      out += c;
      if (inValue) {
        if (c == quote) inValue = false;
      } else if (c == '"' || c == '\'') {
        inValue = true;
        quote = c;
      } else if (c == '<') {
        if (body[i + 1] == '/') out += body[++i];
        if (std::isalpha(static_cast<unsigned char>(body[i + 1]))) out += "p:";
      }
    }
    return out;
  };
  auto same = [](TCT_PivotCacheRecords& a, TCT_PivotCacheRecords& b, const std::string& body) {
    ASSERT_EQ(a.RecordCount(), b.RecordCount()) << body;
    for (int r = 0; r < a.RecordCount(); ++r) {
      ASSERT_EQ(a.ValueCount(r), b.ValueCount(r)) << body << " record " << r;
      for (int i = 0; i < a.ValueCount(r); ++i) {
        const TPivotRecordValue x = a.Value(r, i), y = b.Value(r, i);
        const std::string at =
            body.substr(0, 200) + " record " + std::to_string(r) + " value " + std::to_string(i);
        EXPECT_EQ(x.Kind, y.Kind) << at;
        EXPECT_EQ(x.Index, y.Index) << at;
        EXPECT_TRUE(x.Number == y.Number || (std::isnan(x.Number) && std::isnan(y.Number))) << at;
        EXPECT_EQ(x.Text, y.Text) << at;
        EXPECT_EQ(x.Attributes.U, y.Attributes.U) << at;
        EXPECT_EQ(x.Attributes.C, y.Attributes.C) << at;
        EXPECT_EQ(a.Children(r, i).size(), b.Children(r, i).size()) << at;
      }
    }
  };
  std::string many;
  for (int i = 0; i < 4000; ++i) {  // some 200 KB: across the reader's 64 KiB buffer
    many += "<r><x v=\"" + std::to_string(i) + "\"/><n v=\"" + std::to_string(i) + ".5\"/><s v=\"t" +
            std::to_string(i % 97) + "\"/>";
    if (i % 1000 == 7) many += "<s v=\"a &amp; b\"/>";  // not plain: this record tag by tag
    many += "</r>\n";
  }
  const std::vector<std::pair<std::string, int>> cases = {
      {"<r><x v=\"0\"/><n v=\"5.5\"/><s v=\"text \xC3\xA9\"/><d v=\"1900-01-01T00:00:00\"/><b v=\"1\"/>"
       "<b v=\"no\"/><b/><e v=\"#N/A\"/><m/><n/><x/><s/><d/><x v=\"-7\"/><x v=\"zz\"/><n v=\"1,5\"/></r>",
       1},
      {"<r>\n  <x v = '3' />\t<n v=\"1e3\"  /></r>\n<r> </r><r></r>", 3},
      {"<r><x v=\"1\"/></r><r/><r><x v=\"2\"/></r>", 3},
      {"<r><s v=\"a &amp; b\"/><x v=\"1\"/></r><r><s v=\"a\" u=\"1\" c=\"cap\"/></r><r><x v=\"5\"/></r>", 3},
      {"<r><y v=\"1\"/><x v=\"2\"/></r><r><n v=\"5\"><x v=\"3\"/></n></r><r><s v=\"a>b/c\"/></r>", 3},
      {"<r><x v=\"1\" v=\"2\"/></r><r><x w=\"1\"/></r><r><x  v=\"3\"></x></r>", 3},
      {"<r><x v=\"1\"/><!-- c --><x v=\"2\"/></r><r>text<x v=\"3\"/></r>", 2},
      {many, 4000},
  };
  for (const auto& [body, records] : cases) {
    TCT_PivotCacheDefinitions caches;
    TCT_pivotCacheDefinition* d1 = caches.LoadFromBytes(CacheXml("", ""));
    TCT_pivotCacheDefinition* d2 = caches.LoadFromBytes(CacheXml("", ""));
    const std::string plainXml =
        std::string("<pivotCacheRecords") + kNs + ">" + body + "</pivotCacheRecords>";
    const std::string taggedXml =
        "<p:pivotCacheRecords xmlns:p=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" +
        prefixed(body) + "</p:pivotCacheRecords>";
    TXLSViewStream plain(plainXml), tagged(taggedXml);
    d1->Records()->LoadFromStream(plain);
    d2->Records()->LoadFromStream(tagged);
    EXPECT_EQ(d1->Records()->RecordCount(), records) << body.substr(0, 200);
    same(*d1->Records(), *d2->Records(), body);
  }

  // A value's slot holds 27 signed bits; an index beyond them is kept beside it, on both roads.
  const std::vector<int32_t> indexes = {0,         -1,         67108863,        67108864, -67108864,
                                        -67108865, 2147483647, -2147483647 - 1, 123456789};
  std::string body = "<r>";
  for (int32_t i : indexes) body += "<x v=\"" + std::to_string(i) + "\"/><n v=\"1.25\"/>";
  body += "</r>";
  for (const std::string& xml :
       {std::string("<pivotCacheRecords") + kNs + ">" + body + "</pivotCacheRecords>",
        "<p:pivotCacheRecords xmlns:p=\"http://schemas.openxmlformats.org/spreadsheetml/"
        "2006/main\">" +
            prefixed(body) + "</p:pivotCacheRecords>"}) {
    TCT_PivotCacheDefinitions caches;
    TCT_PivotCacheRecords* r = caches.LoadFromBytes(CacheXml("", ""))->Records();
    r->LoadFromBytes(xml);
    ASSERT_EQ(r->ValueCount(0), int(2 * indexes.size()));
    for (size_t i = 0; i < indexes.size(); ++i) {
      EXPECT_EQ(r->Value(0, int(2 * i)).Index, indexes[i]) << xml;
      EXPECT_EQ(r->Value(0, int(2 * i + 1)).Number, 1.25) << xml;
    }
  }
}

// A records part that runs out of the budget keeps the whole records read before the cap (the
// record it was in is dropped) and raises the budget's error; a damaged one keeps none.
TEST(PivotCache_Records, BudgetKeepsTheRecordsBeforeItDamageNone) {
  TCT_PivotCacheDefinitions caches;
  caches.Document().SetBudget(NewPivotBudget(1000));
  TCT_pivotCacheDefinition* d = caches.LoadFromBytes(CacheXml("", ""));
  const int64_t before = caches.Document().Budget()->Used();
  std::string many = std::string("<pivotCacheRecords") + kNs + ">";
  for (int i = 0; i < 1000; ++i) many += "<r><x v=\"" + std::to_string(i) + "\"/><n v=\"2\"/></r>";
  many += "</pivotCacheRecords>";
  try {
    d->Records()->LoadFromBytes(many);
    ADD_FAILURE();
  } catch (const XLSBudgetException& e) {
    EXPECT_STREQ(e.what(), "Too many pivot elements");
  }
  // Two values a record: the records whose values all fitted in what the definition left.
  const int kept = int((1000 - before) / 2);
  ASSERT_EQ(d->Records()->RecordCount(), kept);
  for (int r = 0; r < kept; ++r) {
    ASSERT_EQ(d->Records()->ValueCount(r), 2);
    EXPECT_EQ(d->Records()->Value(r, 0).Index, r);
  }

  TCT_PivotCacheDefinitions other;
  TCT_pivotCacheDefinition* d2 = other.LoadFromBytes(CacheXml("", ""));
  EXPECT_THROW(d2->Records()->LoadFromBytes("<pivotCacheRecords><r><x v=\"1\"/></r"), std::exception);
  EXPECT_EQ(d2->Records()->RecordCount(), 0);
  EXPECT_THROW(d2->Records()->LoadFromBytes("<pivotCacheDefinition count=\"1\"><r/></pivotCacheDefinition>"),
               XLSRWException);
  EXPECT_EQ(d2->Records()->RecordCount(), 0);
}

// A budget that runs out after the last record (in the part's extension list) keeps every record
// whole, its values, texts, attributes and children with it.
TEST(PivotCache_Records, BudgetSpentAfterTheLastRecordKeepsItWhole) {
  TCT_PivotCacheDefinitions caches;
  caches.Document().SetBudget(NewPivotBudget(1000));
  TCT_pivotCacheDefinition* d = caches.LoadFromBytes(CacheXml("", ""));
  // Three charges a record: two values and the "x" below the string.
  const int records = int((1000 - caches.Document().Budget()->Used()) / 3);
  std::string xml = std::string("<pivotCacheRecords") + kNs + ">";
  for (int i = 0; i < records; ++i)
    xml += "<r><x v=\"" + std::to_string(i) + "\"/><s v=\"t" + std::to_string(i) +
           "\" u=\"1\"><x v=\"4\"/></s></r>";
  xml += "<extLst>";
  for (int i = 0; i < 8; ++i) xml += "<ext uri=\"u" + std::to_string(i) + "\"><a/></ext>";
  xml += "</extLst></pivotCacheRecords>";
  TCT_PivotCacheRecords* r = d->Records();
  EXPECT_THROW(r->LoadFromBytes(xml), XLSBudgetException);
  ASSERT_EQ(r->RecordCount(), records);
  const int last = records - 1;
  ASSERT_EQ(r->ValueCount(last), 2);
  EXPECT_EQ(r->Value(last, 0).Index, last);
  EXPECT_EQ(r->Value(last, 1).Text, u"t" + kws::Utf8ToUtf16(std::to_string(last)));
  EXPECT_EQ(r->Value(last, 1).Attributes.U, 1);
  ASSERT_EQ(r->Children(last, 1).size(), 1u);
  EXPECT_EQ(r->Children(last, 1)[0].A, 4);
}

// A record's "x" without "v" holds the index that means not given, on both reading roads.
TEST(PivotCache_Records, IndexWithoutValueIsNotGiven) {
  for (const std::string& xml :
       {std::string("<pivotCacheRecords") + kNs + "><r><x/><x v=\"3\"/></r></pivotCacheRecords>",
        std::string(
            "<p:pivotCacheRecords xmlns:p=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<p:r><p:x/><p:x v=\"3\"/></p:r></p:pivotCacheRecords>")}) {
    TCT_PivotCacheDefinitions caches;
    TCT_PivotCacheRecords* r = caches.LoadFromBytes(CacheXml("", ""))->Records();
    r->LoadFromBytes(xml);
    ASSERT_EQ(r->ValueCount(0), 2) << xml;
    EXPECT_EQ(r->Value(0, 0).Kind, TPivotRecordKind::Index);
    EXPECT_EQ(r->Value(0, 0).Index, 2147483632) << xml;
    EXPECT_EQ(r->Value(0, 1).Index, 3) << xml;
  }
}

// The records of a load's caches share a budget of their own: two caches whose records each
// take 60% of it are read, the first whole and the second up to the cap, and the definitions
// and the tables of both, counted against the element budget, still load and find their caches.
TEST(PivotCache_Records, RecordsOfTwoCachesShareTheirOwnBudget) {
  TCT_PivotCacheDefinitions caches;
  caches.SetRecordBudget(NewPivotBudget(1000));
  std::string records = std::string("<pivotCacheRecords") + kNs + ">";
  for (int i = 0; i < 600; ++i) records += "<r><x v=\"0\"/></r>";
  records += "</pivotCacheRecords>";
  for (int id = 1; id <= 2; ++id) {
    LoadDefinition(caches, CacheXml("", ""), id);
    TXLSViewStream s(records);
    if (id == 1) {
      caches.LoadRecords(s);
    } else {
      EXPECT_THROW(caches.LoadRecords(s), XLSBudgetException);
    }
  }
  EXPECT_EQ(caches.GetItems(0)->Records()->RecordCount(), 600);
  EXPECT_EQ(caches.GetItems(1)->Records()->RecordCount(), 400);
  EXPECT_FALSE(caches.RecordsBudgetLeft()) << "a third records part would be dropped unread";
  TCT_pivotTableDefinitions tables;
  for (int id = 1; id <= 2; ++id)
    LoadTable(tables, TableXml(" name=\"T\" cacheId=\"" + std::to_string(id) + "\"", ""), &caches);
  ASSERT_EQ(tables.Count(), 2);
  EXPECT_EQ(tables.GetItems(0)->Cache(), caches.GetItems(0));
  EXPECT_EQ(tables.GetItems(1)->Cache(), caches.GetItems(1));
  // A new load: a fresh record budget.
  caches.Clear();
  EXPECT_EQ(caches.RecordBudget()->Used(), 0);
  EXPECT_TRUE(caches.RecordsBudgetLeft());
}

// ---- root lists -------------------------------------------------------------------------------

TEST(PivotCache_Roots, FindWrongDocumentsAndClear) {
  TCT_PivotCacheDefinitions caches;
  EXPECT_EQ(LoadDefinition(caches, CacheXml(" r:id=\"rId7\"", ""), 3), u"rId7");
  EXPECT_EQ(LoadDefinition(caches, CacheXml("", ""), 3), u"");
  EXPECT_EQ(caches.Find(3), caches.GetItems(0));  // the first of two with one id
  EXPECT_EQ(caches.Find(4), nullptr);
  for (const std::string& bad :
       {std::string("<pivotTableDefinition name=\"x\"/>"), std::string("<pivotTableDefinition/>"),
        CacheXml("", "<cacheFields><cacheField name=\"a"), std::string("not xml at all <"),
        std::string("")}) {
    EXPECT_THROW(LoadDefinition(caches, bad, 9), std::exception) << bad;
    EXPECT_EQ(caches.Count(), 2) << bad;
  }
  caches.Clear();
  EXPECT_EQ(caches.Count(), 0);
  EXPECT_EQ(caches.Find(3), nullptr);
}

// ---- table definitions ------------------------------------------------------------------------

TEST(PivotTable_Definition, AttributesChildrenAndDataFields) {
  TCT_pivotTableDefinitions tables;
  TCT_pivotTableDefinition* t = tables.LoadFromBytes(TableXml(
      " name=\"P1\" cacheId=\"5\" applyNumberFormats=\"0\" showMissing=\"maybe\" outline=\"maybe\""
      " rowGrandTotals=\"0\"",
      "<location ref=\"A3:C20\" firstHeaderRow=\"1\"/><location firstDataRow=\"2\" ref=\"B3:D20\"/>"
      "<pivotFields count=\"2\"><pivotField axis=\"axisPage\" dataSourceSort=\"maybe\"><items count=\"9\">"
      "<item x=\"1\"/><item t=\"default\"/></items></pivotField><pivotField axis=\"bogus\"/></pivotFields>"
      "<rowFields count=\"1\"><field x=\"-2\"/></rowFields><rowItems><i><x/><x v=\"3\"/></i></rowItems>"
      "<colItems><i t=\"grand\"/></colItems>"
      "<pageFields count=\"1\"><pageField fld=\"0\" hier=\"-1\"/></pageFields>"
      "<dataFields count=\"2\"><dataField name=\"Sum of n\" fld=\"1\"/>"
      "<dataField fld=\"2\" subtotal=\"average\" showDataAs=\"percent\"/></dataFields>"
      "<formats count=\"1\"><format action=\"blank\" dxfId=\"4\"><pivotArea dataOnly=\"0\">"
      "<references count=\"1\"><reference field=\"4294967294\"><x v=\"0\"/><x/><x v=\"2\"/></reference>"
      "</references></pivotArea></format><format/></formats>"
      "<filters count=\"1\"><filter fld=\"0\" type=\"count\" evalOrder=\"-1\" id=\"1\"><autoFilter "
      "ref=\"A1\">"
      "<filterColumn colId=\"0\"><dynamicFilter "
      "type=\"today\"/></filterColumn></autoFilter></filter></filters>"
      "<pivotTableStyleInfo name=\"PivotStyleLight16\" showRowStripes=\"maybe\" showColHeaders=\"1\"/>"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Name(), u"P1");
  EXPECT_EQ(t->CacheId(), 5);
  EXPECT_EQ(t->Indent(), 1);
  EXPECT_EQ(t->ShowMissing(), 1);
  EXPECT_EQ(t->Outline(), 0);
  EXPECT_EQ(t->RowGrandTotals(), 0);
  EXPECT_EQ(t->ColGrandTotals(), 1);
  std::u16string all;
  for (int i = 0; i < t->RootAttributes().Count(); ++i) all += t->RootAttributes().GetItems(i) + u" ";
  EXPECT_NE(all.find(u"applyNumberFormats=\"0\""), std::u16string::npos);
  // "dataFields" leaves the definition current: its count is one of the definition's kept
  // attributes (and the only count among them).
  EXPECT_NE(all.find(u"count=\"2\""), std::u16string::npos);
  EXPECT_EQ(all.find(u"count"), all.rfind(u"count"));
  // A repeated location is one object, the later attributes winning.
  EXPECT_EQ(t->Location()->Ref(), u"B3:D20");
  EXPECT_EQ(t->Location()->FirstHeaderRow(), 1);
  EXPECT_EQ(t->Location()->FirstDataRow(), 2);
  EXPECT_EQ(t->Location()->RowPageCount(), 0);

  const TCT_PivotField* pf = t->PivotFields()->PivotFieldXpgList()->GetItems(0);
  EXPECT_EQ(pf->Axis(), staAxisPage);
  EXPECT_EQ(pf->DataSourceSort(), 0);
  EXPECT_EQ(pf->ItemPageCount(), 10);
  EXPECT_EQ(pf->SortType(), stfstManual);
  EXPECT_EQ(pf->DefaultSubtotal(), 1);
  ASSERT_EQ(pf->Items()->ItemXpgList()->Count(), 2);  // the count is not trusted
  EXPECT_EQ(pf->Items()->ItemXpgList()->GetItems(0)->X(), 1);
  EXPECT_EQ(pf->Items()->ItemXpgList()->GetItems(0)->Sd(), 1);
  EXPECT_EQ(pf->Items()->ItemXpgList()->GetItems(1)->T(), stitDefault);
  const TCT_PivotField* pf2 = t->PivotFields()->PivotFieldXpgList()->GetItems(1);
  EXPECT_EQ(pf2->Axis(), staAxisRow);  // unknown text: ordinal 0
  EXPECT_EQ(pf2->DataSourceSort(), 2);

  EXPECT_EQ(t->RowFields()->FieldXpgList()->GetItems(0)->X(), -2);
  EXPECT_TRUE(t->RowItems()->IsRow());
  EXPECT_FALSE(t->ColItems()->IsRow());
  const TCT_I* i = t->RowItems()->IXpgList()->GetItems(0);
  EXPECT_EQ(i->XXpgList()->GetItems(0)->V(), 0);
  EXPECT_EQ(i->XXpgList()->GetItems(1)->V(), 3);
  EXPECT_EQ(t->ColItems()->IXpgList()->GetItems(0)->T(), stitGrand);
  EXPECT_EQ(t->PageFields()->PageFieldXpgList()->GetItems(0)->Hier(), -1);
  EXPECT_EQ(t->PageFields()->PageFieldXpgList()->GetItems(0)->Item(), 2147483632);

  const TCT_DataFieldXpgList* df = t->DataFields()->DataFieldXpgList();
  ASSERT_EQ(df->Count(), 2);
  EXPECT_EQ(df->GetItems(0)->Name(), u"Sum of n");
  EXPECT_EQ(df->GetItems(0)->Subtotal(), u"");  // not given: empty, not "sum"
  EXPECT_EQ(df->GetItems(0)->BaseField(), -1);
  EXPECT_EQ(df->GetItems(0)->BaseItem(), 1048832);
  EXPECT_EQ(df->GetItems(0)->ShowDataAs(), stsdaNormal);
  EXPECT_EQ(df->GetItems(1)->Subtotal(), u"average");
  EXPECT_EQ(df->GetItems(1)->ShowDataAs(), stsdaPercent);

  const TCT_Format* fmt = t->Formats()->FormatXpgList()->GetItems(0);
  EXPECT_EQ(fmt->Action(), stfaBlank);
  EXPECT_EQ(fmt->DxfId(), u"4");
  EXPECT_EQ(t->Formats()->FormatXpgList()->GetItems(1)->Action(), stfaFormatting);
  const TCT_PivotArea* area = fmt->PivotArea();
  EXPECT_EQ(area->DataOnly(), 0);
  EXPECT_EQ(area->Outline(), 1);
  EXPECT_EQ(area->Axis(), TST_Axis(65535));
  EXPECT_EQ(area->Field(), 2147483632);
  const TCT_PivotAreaReference* ref = area->References()->ReferenceXpgList()->GetItems(0);
  EXPECT_EQ(ref->Field(), u"4294967294");
  ASSERT_EQ(ref->XXpgList()->Count(), 3);
  EXPECT_EQ(ref->XXpgList()->GetItems(1)->V(), 2147483632);  // an index without v: not given

  // The filter's auto filter is no pivot element: skipped whole, so the dynamic filter's type
  // leaves the filter's own type alone.
  const TCT_PivotFilter* flt = t->Filters()->FilterXpgList()->GetItems(0);
  EXPECT_EQ(flt->Type(), stpftCount);
  EXPECT_EQ(flt->EvalOrder(), -1);
  EXPECT_EQ(t->PivotTableStyleInfo()->Name(), u"PivotStyleLight16");
  EXPECT_EQ(t->PivotTableStyleInfo()->ShowRowStripes(), 0);
  EXPECT_EQ(t->PivotTableStyleInfo()->ShowColHeaders(), 1);
  EXPECT_EQ(t->PivotTableStyleInfo()->ShowRowHeaders(), 2);
}

TEST(PivotTable_Roots, LinkToCacheAndDamage) {
  TCT_PivotCacheDefinitions caches;
  LoadDefinition(caches, CacheXml("", ""), 3);
  TCT_pivotTableDefinitions tables;
  LoadTable(tables, TableXml(" name=\"T\" cacheId=\"3\"", ""), &caches);
  LoadTable(tables, TableXml(" name=\"U\" cacheId=\"4\"", ""), &caches);
  LoadTable(tables, TableXml(" name=\"V\"", ""), &caches);
  ASSERT_EQ(tables.Count(), 3);
  EXPECT_EQ(tables.GetItems(0)->Cache(), caches.GetItems(0));
  EXPECT_EQ(caches.GetItems(0)->UsageCount(), 1);
  EXPECT_EQ(tables.GetItems(1)->Cache(), nullptr);
  EXPECT_EQ(tables.GetItems(2)->CacheId(), 2147483632);
  for (const std::string& bad : {std::string("<pivotCacheDefinition a=\"1\"/>"), std::string("<other/>"),
                                 TableXml("", "<location ref=\"A1")}) {
    EXPECT_THROW(LoadTable(tables, bad, &caches), std::exception) << bad;
    EXPECT_EQ(tables.Count(), 3);
  }
  // Table elements count against the caches' budget of the load.
  caches.Document().SetBudget(NewPivotBudget(10));
  std::string big;
  for (int i = 0; i < 20; ++i) big += "<format/>";
  EXPECT_THROW(LoadTable(tables, TableXml("", "<formats>" + big + "</formats>"), &caches), XLSRWException);
  EXPECT_EQ(tables.Count(), 3);
}

}  // namespace
}  // namespace xls::xpgpivot

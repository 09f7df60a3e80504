// The chart unit: chart parts read into the chart document from inline XML (values, references
// and their cell ranges, series, decorations, axes, chart types, plot area, chart space).
#include "xls/drawingml/xpgparsechart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "xls/drawingml/xlsdrawingchart.h"
#include "xls/drawingml/xpgchartseries.h"
#include "xls/engine/xlsengine.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlsrelcells.h"

namespace xls::xpgchart {
namespace {

// Namespace declarations that Doc splices in at the '@' marker, so test bodies can write
// "<c:chartSpace@>" or "<c:chart@" instead of repeating all five bindings.
constexpr const char* kNs =
    " xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:c16=\"http://schemas.microsoft.com/office/drawing/2014/chart\"";

// Reads a chart part given as its c:chartSpace content (or a whole part when it starts with
// "<c:"), counting the reports; `gr` is the graphic manager the references use.
struct Doc {
  // Each Doc owns its own document. The axis-id and stamp tests rely on every new document
  // counting from its own start.
  TXPGDocXLSXChart doc;
  // Every error report raised while loading adds one here. Tests compare this with exact counts,
  // so one extra report fails them.
  int reports = 0;
  // Text of the most recent report. Several expectations print it when they fail.
  std::u16string last;
  // The whole load happens in the constructor, so the object is fully read once it exists. With gr
  // left null, references keep their formula text and no cell range is made.
  explicit Doc(const std::string& body, TXc12GraphicManager* gr = nullptr) {
    // Set before loading, because references create their cell ranges through this manager while
    // the part is read.
    doc.FGrManager = gr;
    // The handler is hooked up before the load so that reports raised during it are counted. It
    // captures this, so the counters only stay valid while this Doc object stays where it was
    // built.
    doc.Errors().OnError = [this](TXpgPErrors& e) {
      ++reports;
      last = e.LastErrorText();
    };
    // A body that already begins with "<c:chartSpace" or "<c:chart@" is loaded as the whole part,
    // and any other body is wrapped in a chart space. rfind(prefix, 0) == 0 is a starts-with test.
    // For example, InPlot output begins "<c:chart>", has no '@' after "<c:chart", and so is
    // wrapped.
    std::string xml = body.rfind("<c:chartSpace", 0) == 0 || body.rfind("<c:chart@", 0) == 0
                          ? body
                          : "<c:chartSpace@>" + body + "</c:chartSpace>";
    // Only the first '@' is replaced. When the body is wrapped, that first '@' is the wrapper's
    // own, so an '@' inside the body text is left alone. A whole part without '@' gets no
    // namespace declarations.
    const size_t at = xml.find('@');
    if (at != std::string::npos) xml.replace(at, 1, kNs);
    // Parsing happens synchronously here, and all reports arrive before the constructor returns.
    doc.LoadFromBytes(xml);
  }
  // Space is null when the document element is c:chart. Plot dereferences chart space, chart and
  // plot area without checks, so it is only for parts that have all three.
  TCT_ChartSpace* Space() const { return doc.ChartSpace(); }
  TCT_PlotArea* Plot() const { return doc.ChartSpace()->Chart()->PlotArea(); }
};

// The result starts with "<c:chart>", so Doc wraps it once more in a chart space.
std::string InPlot(const std::string& s) { return "<c:chart><c:plotArea>" + s + "</c:plotArea></c:chart>"; }

// ---- values, references, layout ----------------------------------------------------------------

TEST(ChartValues, BooleansNumberFormatsAndDoubles) {
  // A single part covers three value classes: boolean vals given as odd text or left out, a number
  // format with a non-boolean sourceLinked, and doubles including unparsable text.
  Doc d(
      InPlot("<c:barChart><c:varyColors/><c:ser><c:invertIfNegative val=\"yes\"/></c:ser>"
             "<c:ser><c:invertIfNegative val=\"0\"/></c:ser></c:barChart>"
             "<c:valAx><c:numFmt formatCode=\"0.0\" sourceLinked=\"x\"/><c:majorUnit val=\"0.5\"/>"
             "<c:crossesAt val=\"abc\"/></c:valAx>"));
  // The report text is printed by copying each UTF-16 unit into a char, which reads correctly only
  // for ASCII messages.
  EXPECT_EQ(d.reports, 0) << std::string(d.last.begin(), d.last.end());
  TEG_BarChartShared* g = d.Plot()->BarChart()->EG_BarChartShared();
  EXPECT_EQ(g->VaryColors()->Val(), 2);  // not given without val
  ASSERT_EQ(g->Series()->Count(), 2);
  EXPECT_EQ(g->Series()->GetItems(0)->InvertIfNegative()->Val(), 1);  // other text: the schema default
  EXPECT_EQ(g->Series()->GetItems(1)->InvertIfNegative()->Val(), 0);
  TCT_ValAx* ax = d.Plot()->ValAxis()->GetItems(0);
  EXPECT_EQ(ax->EG_AxShared()->NumFmt()->FormatCode(), u"0.0");
  // sourceLinked="x" reads as 0, and the zero report count above shows it raises no report.
  EXPECT_EQ(ax->EG_AxShared()->NumFmt()->SourceLinked(), 0);
  EXPECT_EQ(ax->MajorUnit()->Val(), 0.5);
  // crossesAt="abc" reads as 0.0, also without a report.
  EXPECT_EQ(ax->EG_AxShared()->CrossesAt()->Val(), 0.0);
}

// Point counts at the 32-bit limits are given, with points whose idx values leave gaps, to show
// that caches keep what they read instead of sizing storage from ptCount.
TEST(ChartValues, CachesKeepTheirTextsAndNothingIsSizedFromCounts) {
  Doc d(InPlot(
      "<c:lineChart><c:ser><c:cat><c:strRef><c:f>S!$A$1:$A$2</c:f><c:strCache>"
      "<c:ptCount val=\"4294967295\"/><c:pt idx=\"0\"><c:v>a</c:v></c:pt><c:pt idx=\"7\"><c:v>b</c:v></c:pt>"
      "</c:strCache></c:strRef></c:cat><c:val><c:numRef><c:f>S!$B$1:$B$2</c:f><c:numCache>"
      "<c:formatCode>General</c:formatCode><c:ptCount val=\"2147483647\"/>"
      "<c:pt idx=\"0\" formatCode=\"0%\"><c:v>1.5E3</c:v></c:pt></c:numCache></c:numRef></c:val>"
      "</c:ser></c:lineChart>"));
  // Neither the oversized counts nor the gap between idx 0 and idx 7 produce a report.
  EXPECT_EQ(d.reports, 0);
  TCT_LineSer* s = d.Plot()->LineChart()->EG_LineChartShared()->Series()->GetItems(0);
  TCT_StrData* sc = s->Cat()->StrRef()->StrCache();
  EXPECT_EQ(sc->PtCount()->Val(), 0);  // beyond 32 bits: 0; never used to size anything
  ASSERT_EQ(sc->PtXpgList()->Count(), 2);
  // The list is not padded out to idx 7: it holds just the two points in read order, and each
  // keeps its own idx.
  EXPECT_EQ(sc->PtXpgList()->GetItems(1)->Idx(), 7);
  EXPECT_EQ(sc->PtXpgList()->GetItems(1)->V(), u"b");
  TCT_NumData* nc = s->Val()->NumRef()->NumCache();
  EXPECT_EQ(nc->FormatCode(), u"General");
  // Cache values stay as text ("1.5E3" is not turned into 1500). A point-level formatCode sits
  // next to the cache-level one.
  EXPECT_EQ(nc->PtXpgList()->GetItems(0)->V(), u"1.5E3");
  EXPECT_EQ(nc->PtXpgList()->GetItems(0)->FormatCode(), u"0%");
  // Without a graphic manager no range is made: F is the text as read.
  EXPECT_EQ(s->Val()->NumRef()->RCells(), nullptr);
  // GetF falls back to the formula text exactly as it was read.
  EXPECT_EQ(s->Val()->NumRef()->GetF(), u"S!$B$1:$B$2");
}

// The c:ext declares its own c16 binding, which overrides the one from kNs. The extension stores
// that declaration's name and value separately, and keeps the unknown child as an any element
// under its qualified name.
TEST(ChartValues, ExtensionKeepsUriNamespaceAndForeignElements) {
  Doc d(
      "<c:extLst><c:ext uri=\"{C3380CC4}\" xmlns:c16=\"http://x\"><c16:uniqueId "
      "val=\"{0001}\"/></c:ext></c:extLst>");
  EXPECT_EQ(d.reports, 0);
  TCT_Extension* e = d.Space()->ExtLst()->ExtXpgList()->GetItems(0);
  EXPECT_EQ(e->Uri(), u"{C3380CC4}");
  EXPECT_EQ(e->Xmlns(), u"xmlns:c16");
  EXPECT_EQ(e->XmlnsVal(), u"http://x");
  ASSERT_EQ(e->AnyElements().Count(), 1);
  EXPECT_EQ(e->AnyElements().GetItems(0)->FElementName, u"c16:uniqueId");
}

// Only c:x is given. The other members stay null and are not made with defaults.
TEST(ChartValues, ManualLayoutHoldsOnlyWhatWasRead) {
  Doc d(InPlot("<c:layout><c:manualLayout><c:x val=\"0.1\"/></c:manualLayout></c:layout>"));
  TCT_ManualLayout* m = d.Plot()->Layout()->ManualLayout();
  EXPECT_EQ(m->X()->Val(), 0.1);
  EXPECT_EQ(m->LayoutTarget(), nullptr);
  EXPECT_EQ(m->XMode(), nullptr);
  EXPECT_EQ(m->Y(), nullptr);
}

// ---- text of titles, labels, axes, legend, data table and chart space --------------------------

constexpr const char* kTxPr =
    "<c:txPr><a:bodyPr rot=\"-5400000\"/><a:lstStyle/><a:p><a:pPr><a:defRPr sz=\"900\"/>"
    "</a:pPr><a:endParaRPr lang=\"en-US\"/></a:p></c:txPr>";

// Every place the schema gives a text body (c:txPr, c:rich) reads it into a text body of the
// common unit, with no report.
TEST(ChartText, TextBodiesWhereverTheSchemaPutsThem) {
  // Held as std::string so the + chains below join string with literal, which two const char*
  // pointers cannot do.
  const std::string t = kTxPr;
  // The trailing "<c:pivotFmts/>" and txPr fall directly inside the chart space, after c:chart.
  // That txPr becomes the chart space's own text body, checked at the end of the test.
  Doc d(
      "<c:chart><c:title><c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>Sales</a:t></a:r></a:p></c:rich></c:tx>"
      "<c:overlay val=\"0\"/>" +
      t +
      "</c:title><c:plotArea>"
      "<c:barChart><c:ser><c:dLbls><c:dLbl><c:idx "
      "val=\"0\"/><c:tx><c:rich><a:p><a:r><a:t>top</a:t></a:r></a:p>"
      "</c:rich></c:tx>" +
      t + "</c:dLbl>" + t + "</c:dLbls><c:trendline><c:trendlineLbl>" + t +
      "</c:trendlineLbl></c:trendline></c:ser></c:barChart>"
      "<c:valAx><c:axId "
      "val=\"1\"/><c:title><c:tx><c:rich><a:p><a:r><a:t>EUR</a:t></a:r></a:p></c:rich></c:tx>"
      "</c:title>" +
      t + "<c:crossAx val=\"2\"/><c:dispUnits><c:builtInUnit val=\"thousands\"/><c:dispUnitsLbl>" + t +
      "</c:dispUnitsLbl></c:dispUnits></c:valAx><c:dTable>" + t +
      "</c:dTable></c:plotArea>"
      "<c:legend><c:legendEntry><c:idx val=\"0\"/><c:delete val=\"1\"/>" +
      t + "</c:legendEntry>" + t + "</c:legend></c:chart><c:pivotFmts/>" + t);
  EXPECT_EQ(d.reports, 1) << std::string(d.last.begin(), d.last.end());  // c:pivotFmts belongs in c:chart
  TCT_Chart* c = d.Space()->Chart();
  ASSERT_NE(c->Title()->Tx()->Rich(), nullptr);
  // TitleText joins the rich paragraphs, as traced in the next test.
  EXPECT_EQ(TitleText(c->Title()), u"Sales");
  ASSERT_NE(c->Title()->TxPr(), nullptr);
  // The rotation comes from kTxPr's a:bodyPr, which shows the title's c:txPr was read after its
  // c:tx and c:overlay.
  EXPECT_EQ(c->Title()->TxPr()->A_BodyPr()->Rot(), -5400000);
  // The txPr written after the c:dLbl belongs to the shared group of the whole c:dLbls, not to the
  // single label.
  TEG_DLblShared* lbls = d.Plot()
                             ->BarChart()
                             ->EG_BarChartShared()
                             ->Series()
                             ->GetItems(0)
                             ->DLbls()
                             ->Group_DLbls()
                             ->EG_DLblShared();
  EXPECT_NE(lbls->TxPr(), nullptr);
  // The single label keeps its own rich text and its own txPr side by side.
  TCT_DLbl* lbl =
      d.Plot()->BarChart()->EG_BarChartShared()->Series()->GetItems(0)->DLbls()->DLblXpgList()->GetItems(0);
  EXPECT_NE(lbl->Group_DLbl()->EG_DLblShared()->TxPr(), nullptr);
  ASSERT_NE(lbl->Group_DLbl()->Tx()->Rich(), nullptr);
  // The label's rich text holds one paragraph, the one with the run "top".
  EXPECT_EQ(lbl->Group_DLbl()->Tx()->Rich()->A_PXpgList()->Count(), 1);
  EXPECT_NE(d.Plot()
                ->BarChart()
                ->EG_BarChartShared()
                ->Series()
                ->GetItems(0)
                ->TrendlineXpgList()
                ->GetItems(0)
                ->TrendlineLbl()
                ->TxPr(),
            nullptr);
  TCT_ValAx* ax = d.Plot()->ValAxis()->GetItems(0);
  EXPECT_EQ(TitleText(ax->EG_AxShared()->Title()), u"EUR");
  EXPECT_NE(ax->EG_AxShared()->TxPr(), nullptr);
  EXPECT_EQ(ax->EG_AxShared()->CrossAx()->Val(), 2);  // the axis reads on after its text body
  EXPECT_NE(ax->DispUnits()->DispUnitsLbl()->TxPr(), nullptr);
  EXPECT_NE(d.Plot()->DTable()->TxPr(), nullptr);
  // The legend entry keeps c:delete and c:txPr together.
  TCT_LegendEntry* e = c->Legend()->LegendEntryXpgList()->GetItems(0);
  EXPECT_EQ(e->Delete()->Val(), 1);  // the schema's choice is not enforced: both are kept
  EXPECT_NE(e->EG_LegendEntryData()->TxPr(), nullptr);
  EXPECT_NE(c->Legend()->TxPr(), nullptr);
  // This is the txPr that follows c:pivotFmts at chart-space level.
  EXPECT_NE(d.Space()->TxPr(), nullptr);
}

// Unlike the previous test, c:pivotFmts is inside c:chart here, so there is no report and each
// pivotFmt keeps its text body.
TEST(ChartText, PivotFormatsTakeTheirTextBody) {
  Doc d("<c:chart><c:pivotFmts><c:pivotFmt><c:idx val=\"0\"/>" + std::string(kTxPr) +
        "</c:pivotFmt></c:pivotFmts></c:chart>");
  EXPECT_EQ(d.reports, 0);
  EXPECT_NE(d.Space()->Chart()->PivotFmts()->PivotFmtXpgList()->GetItems(0)->TxPr(), nullptr);
}

// A title's text: a reference's F (the bound range once the load has ended), else the rich
// text's paragraphs joined with CR, a line break as CR, a field as nothing.
TEST(ChartText, TitleTextFromReferenceOrRichText) {
  // Each case pairs the inside of one c:title with the text TitleText is expected to give.
  struct Case {
    const char* title;
    std::u16string text;
  } cases[] = {
      {"<c:tx><c:rich><a:bodyPr/><a:p><a:r><a:t>One "
       "</a:t></a:r><a:r><a:t>run</a:t></a:r></a:p></c:rich></c:tx>",
       u"One run"},
      {"<c:tx><c:rich><a:p><a:r><a:t>a</a:t></a:r><a:br/><a:r><a:t>b</a:t></a:r></a:p><a:p/>"
       "<a:p><a:fld id=\"{1}\" type=\"x\"><a:t>f</a:t></a:fld><a:r><a:t>c</a:t></a:r></a:p></c:rich></c:tx>",
       u"a\rb\r\rc"},
      {"<c:tx><c:strRef><c:f>Data!$B$1</c:f></c:strRef></c:tx>", u"Data!$B$1"},
      // A formula that is no range (LibreOffice writes literals so) reads as written.
      {"<c:tx><c:strRef><c:f>\"Formatted\"</c:f></c:strRef></c:tx>", u"\"Formatted\""},
      {"<c:tx><c:rich><a:bodyPr/></c:rich></c:tx>", u""},
      {"<c:overlay val=\"0\"/>", u""},  // Excel's automatic title: no text in the part
      {"<c:tx/>", u""},
  };
  // Each case gets a fresh Doc without a graphic manager, so a reference's F is its formula text.
  // For the second case: paragraph one gives "a", then CR for the break, then "b". Paragraph two
  // is empty. In paragraph three the field's "f" is dropped and "c" stays. Joining the three
  // paragraphs with CR gives "a\rb\r\rc".
  for (const Case& k : cases) {
    SCOPED_TRACE(k.title);
    Doc d(std::string("<c:chart><c:title>") + k.title + "</c:title></c:chart>");
    EXPECT_EQ(d.reports, 0);
    EXPECT_EQ(TitleText(d.Space()->Chart()->Title()), k.text);
  }
  // TitleText accepts a null title and returns empty text for it.
  EXPECT_EQ(TitleText(nullptr), u"");
}

// An element the legend entry does not know is reported once and skipped with its content: a
// c:txPr inside it is not taken for the entry's own.
TEST(ChartText, UnknownChildOfLegendEntryIsSkippedWhole) {
  // The c:txPr here sits inside the unknown c:foo, not directly inside the legend entry.
  Doc d("<c:chart><c:legend><c:legendEntry><c:idx val=\"1\"/><c:foo>" + std::string(kTxPr) +
        "</c:foo></c:legendEntry></c:legend></c:chart>");
  // Only c:foo is reported. Its content raises no further report.
  EXPECT_EQ(d.reports, 1);
  TCT_LegendEntry* e = d.Space()->Chart()->Legend()->LegendEntryXpgList()->GetItems(0);
  // The c:idx read before c:foo is kept.
  EXPECT_EQ(e->Idx()->Val(), 1);
  EXPECT_EQ(e->EG_LegendEntryData()->TxPr(), nullptr);
}

// References make their cell ranges through the graphic manager; a range the reference frees
// during the load leaves the hub's binding list (a dropped chart, a second c:f).
TEST(ChartReferences, RangesAreListedForBindingAndLeaveTheListWhenFreed) {
  // A book supplies the manager hub. Its graphic manager creates the ranges, and its VirtualCells
  // list holds them for binding.
  TXLSBook book{xls::Engine()};
  TXc12Manager& hub = book.Manager();
  // Counts only non-null entries, so the count drops whether a freed range is removed from the
  // list or left as a null slot.
  auto live = [&] {
    int n = 0;
    for (TXLSRelCells* rc : hub.VirtualCells()) n += rc != nullptr;
    return n;
  };
  // Four formulas: the name, the categories and two c:f in the values, where the second replaces
  // the first.
  const std::string part = InPlot(
      "<c:barChart><c:ser><c:tx><c:strRef><c:f>Sheet1!$B$1</c:f></c:strRef></c:tx>"
      "<c:cat><c:numRef><c:f>Sheet1!$A$2:$A$5</c:f></c:numRef></c:cat>"
      "<c:val><c:numRef><c:f>Sheet1!$B$2:$B$5</c:f><c:f>(Sheet1!$B$2,Sheet1!$B$4)</c:f></c:numRef></c:val>"
      "</c:ser></c:barChart>");
  {
    // Kept on the heap inside this block, so the Doc, and with it every range it made, is
    // destroyed at the closing brace before the final count.
    auto d = std::make_unique<Doc>(part, &hub.GrManager());
    // Name, categories and the second c:f: the first range of the values left the list.
    EXPECT_EQ(live(), 3);
    TCT_BarSer* s = d->Plot()->BarChart()->EG_BarChartShared()->Series()->GetItems(0);
    TCT_NumRef* val = s->Val()->NumRef();
    ASSERT_NE(val->RCells(), nullptr);
    EXPECT_EQ(val->GetF(), u"(Sheet1!$B$2,Sheet1!$B$4)");  // a list in parentheses as stored
    // Unbound (no such sheet is bound before the load ends): the sheet reads "???".
    EXPECT_EQ(s->Cat()->NumRef()->GetF(), u"??\?!$A$1");
    // The series name's text is empty while its reference is unbound.
    EXPECT_EQ(s->Shared()->Tx()->Text(), u"");
    // Writing F stores the text; reading gives the range's text again.
    s->Cat()->NumRef()->SetF(u"Sheet1!$C$2:$C$5");
    // F returns the stored text, while GetF keeps reporting the range.
    EXPECT_EQ(s->Cat()->NumRef()->F(), u"Sheet1!$C$2:$C$5");
    EXPECT_EQ(s->Cat()->NumRef()->GetF(), u"??\?!$A$1");
    // A range set in place of the one made: the old one leaves the list, the new one is read
    // and leaves the list with its reference.
    std::unique_ptr<TXLSRelCells> made(hub.GrManager().CreateRelativeCells(u"(Sheet1!$D$1,Sheet1!$D$3)"));
    TXLSRelCells* raw = made.get();
    // A freshly created range joins the list at once, before it is attached to anything: 3 + 1 =
    // 4.
    EXPECT_EQ(live(), 4);
    s->Cat()->NumRef()->SetRCells(std::move(made));
    // Attaching the new range frees the categories' old one: 4 - 1 = 3.
    EXPECT_EQ(live(), 3);
    EXPECT_EQ(s->Cat()->NumRef()->RCells(), raw);
    EXPECT_EQ(s->Cat()->NumRef()->GetF(), u"(Sheet1!$D$1,Sheet1!$D$3)");
    // Clearing the name's range frees it (3 - 1 = 2), and GetF falls back to the formula text as
    // it was read.
    s->Shared()->Tx()->StrRef()->SetRCells(nullptr);
    EXPECT_EQ(live(), 2);
    EXPECT_EQ(s->Shared()->Tx()->StrRef()->GetF(), u"Sheet1!$B$1");  // the text as read again
  }
  // Destroying the document frees the three ranges it still held.
  EXPECT_EQ(live(), 0);
}

// ---- series ------------------------------------------------------------------------------------

TEST(ChartSeries, SharedGroupAndAccessors) {
  // The first series gives index, order, a literal name, a fill with alpha, a line colour and a
  // shape. The second series is empty, to show what the accessors return when nothing is given.
  Doc d(InPlot(
      "<c:barChart><c:ser><c:idx val=\"3\"/><c:order val=\"1\"/><c:tx><c:v>Sales</c:v></c:tx>"
      "<c:spPr><a:solidFill><a:srgbClr val=\"4472C4\"><a:alpha val=\"60000\"/></a:srgbClr></a:solidFill>"
      "<a:ln><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln></c:spPr>"
      "<c:shape val=\"box\"/></c:ser><c:ser/></c:barChart>"));
  EXPECT_EQ(d.reports, 0);
  auto* list = d.Plot()->BarChart()->EG_BarChartShared()->Series();
  TCT_SerieShared* sh = list->GetItems(0)->Shared();
  EXPECT_EQ(sh->Idx()->Val(), 3);
  EXPECT_EQ(sh->Order()->Val(), 1);
  EXPECT_EQ(sh->Name(), u"Sales");
  EXPECT_EQ(sh->Tx()->Text(), u"Sales");
  EXPECT_EQ(sh->FillColor(), 0x4472C4u);
  // FillTColor holds the same three bytes as FillColor in reverse order: 44 72 C4 becomes C4 72
  // 44.
  EXPECT_EQ(sh->FillTColor(), 0xC47244u);
  EXPECT_EQ(sh->LineColor(), 0xFF0000u);
  // Alpha 60000 gives 0.6, that is 60000 / 100000.
  EXPECT_DOUBLE_EQ(sh->Transparency(), 0.6);
  EXPECT_EQ(list->GetItems(0)->Shape()->Val(), stsBox);
  // Transparency is clamped to the range 0 to 1, from above here and from below in the next pair
  // of calls.
  sh->SetTransparency(1.7);
  EXPECT_DOUBLE_EQ(sh->Transparency(), 1.0);
  sh->SetTransparency(-0.2);
  EXPECT_DOUBLE_EQ(sh->Transparency(), 0.0);
  sh->SetFillColor(0x123456);  // replaces the shape properties: the line colour is gone
  EXPECT_EQ(sh->FillColor(), 0x123456u);
  EXPECT_EQ(sh->LineColor(), TCT_SerieShared::kNoColor);

  // With no shape properties there is no fill colour, FillTColor is 0 and transparency reads 1.0.
  TCT_SerieShared* bare = list->GetItems(1)->Shared();
  EXPECT_EQ(bare->FillColor(), TCT_SerieShared::kNoColor);
  EXPECT_EQ(bare->FillTColor(), 0u);
  EXPECT_FALSE(bare->NoLineFill());
  EXPECT_DOUBLE_EQ(bare->Transparency(), 1.0);
  bare->SetNoLineFill(false);
  EXPECT_EQ(bare->SpPr(), nullptr);  // writing False without a line creates nothing
  // True does create the shape properties, and reading back returns true.
  bare->SetNoLineFill(true);
  EXPECT_TRUE(bare->NoLineFill());
  bare->SetName(u"n");
  EXPECT_EQ(bare->Name(), u"n");
}

// Area, scatter and bubble series keep a list of error bars. A line series keeps one. The bubble
// series also carries an unknown element with a child.
TEST(ChartSeries, RepeatedAndSingleDecorationsPerSeriesKind) {
  Doc d(InPlot(
      "<c:areaChart><c:ser><c:errBars/><c:errBars/></c:ser></c:areaChart>"
      "<c:lineChart><c:ser><c:errBars><c:errDir val=\"x\"/></c:errBars><c:errBars><c:errDir val=\"y\"/>"
      "<c:errBarType val=\"plus\"/><c:errValType val=\"percentage\"/><c:val val=\"5\"/></c:errBars></c:ser>"
      "</c:lineChart>"
      "<c:scatterChart><c:ser><c:errBars/><c:errBars/><c:xVal><c:numLit><c:pt idx=\"0\"><c:v>1</c:v></c:pt>"
      "</c:numLit></c:xVal></c:ser></c:scatterChart>"
      "<c:bubbleChart><c:ser><c:errBars/><c:errBars/><c:bubbleSize><c:numRef><c:f>A</c:f></c:numRef>"
      "</c:bubbleSize><c:foo><c:bar/></c:foo></c:ser></c:bubbleChart>"));
  EXPECT_EQ(d.reports, 1);  // c:foo, once, with its content
  EXPECT_EQ(d.Plot()->AreaChart()->EG_AreaChartShared()->Series()->GetItems(0)->ErrBarsXpgList()->Count(), 2);
  // The line series keeps the later c:errBars, the one with direction y, together with all its
  // members.
  TCT_ErrBars* eb = d.Plot()->LineChart()->EG_LineChartShared()->Series()->GetItems(0)->ErrBars();
  EXPECT_EQ(eb->ErrDir()->Val(), stedY);
  EXPECT_EQ(eb->ErrBarType()->Val(), stebtPlus);
  EXPECT_EQ(eb->ErrValType()->Val(), stevtPercentage);
  EXPECT_EQ(eb->Val()->Val(), 5.0);
  TCT_ScatterSer* sc = d.Plot()->ScatterChart()->Series()->GetItems(0);
  EXPECT_EQ(sc->ErrBarsXpgList()->Count(), 2);
  // A literal x-value point keeps its value as text.
  EXPECT_EQ(sc->XVal()->NumLit()->PtXpgList()->GetItems(0)->V(), u"1");
  TCT_BubbleSer* b = d.Plot()->BubbleChart()->Series()->GetItems(0);
  EXPECT_EQ(b->ErrBarsXpgList()->Count(), 2);
  // Without a graphic manager, F is the formula text even though "A" is no range.
  EXPECT_EQ(b->BubbleSize()->NumRef()->F(), u"A");
}

// Each c:ser of a pie, 3-D pie, doughnut or of-pie chart is a series of its own: the first ring
// of a doughnut keeps its name, categories and values.
TEST(ChartSeries, EveryPieSeriesIsItsOwn) {
  // The same two-series part is read as each of the four pie kinds.
  for (const char* type : {"pieChart", "pie3DChart", "doughnutChart", "ofPieChart"}) {
    const std::string t = type;
    Doc d(InPlot(
        "<c:" + t +
        "><c:ser><c:idx val=\"0\"/><c:tx><c:v>inner</c:v></c:tx>"
        "<c:cat><c:strRef><c:f>S!$A$1:$A$3</c:f></c:strRef></c:cat><c:val><c:numRef><c:f>S!$B$1:$B$3</c:f>"
        "</c:numRef></c:val><c:dPt><c:idx val=\"1\"/></c:dPt></c:ser><c:ser><c:idx val=\"1\"/>"
        "<c:tx><c:v>outer</c:v></c:tx><c:val><c:numRef><c:f>S!$C$1:$C$3</c:f></c:numRef></c:val>"
        "<c:dPt><c:idx val=\"2\"/></c:dPt></c:ser></c:" +
        t + ">"));
    SCOPED_TRACE(t);
    EXPECT_EQ(d.reports, 0);
    TCT_PlotArea* p = d.Plot();
    TEG_PieChartShared* g = t == "pieChart"        ? p->PieChart()->EG_PieChartShared()
                            : t == "pie3DChart"    ? p->Pie3DChart()->EG_PieChartShared()
                            : t == "doughnutChart" ? p->DoughnutChart()->EG_PieChartShared()
                                                   : p->OfPieChart()->EG_PieChartShared();
    ASSERT_EQ(g->Series()->Count(), 2);
    // Ser is the first item of Series, not a separate copy.
    EXPECT_EQ(g->Ser(), g->Series()->GetItems(0));
    EXPECT_EQ(g->Ser()->Shared()->Name(), u"inner");
    EXPECT_EQ(g->Ser()->Shared()->Idx()->Val(), 0);
    EXPECT_EQ(g->Ser()->Cat()->StrRef()->F(), u"S!$A$1:$A$3");
    EXPECT_EQ(g->Ser()->Val()->NumRef()->F(), u"S!$B$1:$B$3");
    // Data points stay with the series they were written in: one each.
    EXPECT_EQ(g->Ser()->DPtXpgList()->Count(), 1);
    EXPECT_EQ(g->Series()->GetItems(1)->Shared()->Name(), u"outer");
  }
}

// ---- decorations -------------------------------------------------------------------------------

TEST(ChartDecorations, LabelsMarkersTrendlines) {
  // The first series carries marker, labels and two trendlines. The second has symbol auto with an
  // empty c:size.
  Doc d(InPlot(
      "<c:lineChart><c:ser><c:marker><c:symbol val=\"none\"/></c:marker>"
      "<c:dLbls><c:dLbl><c:idx val=\"2\"/><c:delete val=\"1\"/></c:dLbl><c:showVal val=\"1\"/>"
      "<c:dLblPos val=\"outEnd\"/><c:separator>; </c:separator><c:showLeaderLines val=\"0\"/></c:dLbls>"
      "<c:trendline><c:name>t</c:name><c:trendlineType val=\"poly\"/><c:order val=\"3\"/></c:trendline>"
      "<c:trendline/></c:ser>"
      "<c:ser><c:marker><c:symbol val=\"auto\"/><c:size/></c:marker></c:ser></c:lineChart>"));
  EXPECT_EQ(d.reports, 0);
  auto* series = d.Plot()->LineChart()->EG_LineChartShared()->Series();
  TCT_LineSer* s = series->GetItems(0);
  EXPECT_EQ(s->Marker()->Symbol()->Val(), stmsNone);
  // An absent c:size stays null. The empty c:size in the second series reads as a number instead.
  EXPECT_EQ(s->Marker()->Size(), nullptr);
  TCT_DLbls* l = s->DLbls();
  TEG_DLblShared* sh = l->Group_DLbls()->EG_DLblShared();
  EXPECT_EQ(sh->ShowVal()->Val(), 1);
  EXPECT_EQ(sh->DLblPos()->Val(), stdlpOutEnd);
  // The separator keeps its text exactly, including the trailing space.
  EXPECT_EQ(sh->Separator(), u"; ");
  EXPECT_EQ(l->Group_DLbls()->ShowLeaderLines()->Val(), 0);
  TCT_DLbl* one = l->DLblXpgList()->GetItems(0);
  EXPECT_EQ(one->Idx()->Val(), 2);
  EXPECT_EQ(one->Delete()->Val(), 1);
  // A label with only idx and delete has no text.
  EXPECT_EQ(one->Group_DLbl()->Tx(), nullptr);
  ASSERT_EQ(s->TrendlineXpgList()->Count(), 2);
  EXPECT_EQ(s->TrendlineXpgList()->GetItems(0)->Name(), u"t");
  EXPECT_EQ(s->TrendlineXpgList()->GetItems(0)->TrendlineType()->Val(), stttPoly);
  EXPECT_EQ(s->TrendlineXpgList()->GetItems(0)->Order()->Val(), 3);
  // The empty second trendline keeps its own member unset.
  EXPECT_EQ(s->TrendlineXpgList()->GetItems(1)->Order(), nullptr);
  // Gnumeric writes symbol auto, which the first-edition table lacks: not given, and reading goes on.
  TCT_Marker* m = series->GetItems(1)->Marker();
  // Symbol auto reads as 65535 with no report, as the zero count above shows.
  EXPECT_EQ(m->Symbol()->Val(), 65535);
  EXPECT_EQ(m->Size()->Val(), 2147483647);
}

// ---- axes, groups, plot area -------------------------------------------------------------------

TEST(ChartAxes, DefaultIdsAndMembersMadeWithTheAxis) {
  // Axes are given bare, with an unknown child, with empty value elements, and two c:dateAx.
  // Reading the same part twice compares default ids across documents.
  const std::string part = InPlot(
      "<c:valAx/><c:catAx><c:axId val=\"50\"/><c:foo/><c:lblAlgn/><c:tickLblSkip/></c:catAx>"
      "<c:valAx><c:crosses val=\"max\"/><c:crossesAt val=\"2\"/><c:crossBetween/>"
      "<c:dispUnits><c:custUnit val=\"10\"/><c:builtInUnit/></c:dispUnits></c:valAx>"
      "<c:dateAx><c:axId val=\"7\"/><c:baseTimeUnit/></c:dateAx><c:dateAx><c:axId val=\"8\"/></c:dateAx>"
      "<c:valAx/>");
  Doc d(part);
  EXPECT_EQ(d.reports, 1);  // c:foo
  TCT_PlotArea* p = d.Plot();
  TEG_AxShared* a0 = p->ValAxis()->GetItems(0)->EG_AxShared();
  TEG_AxShared* a2 = p->ValAxis()->GetItems(2)->EG_AxShared();
  EXPECT_EQ(a0->AxId()->Val(), 1001);               // the document's first default id
  EXPECT_GT(a2->AxId()->Val(), a0->AxId()->Val());  // one counter per document
  // A second document of the same part, read after the first in the same process, counts from its
  // own start: the same part reads the same.
  Doc again(part);
  EXPECT_EQ(again.Plot()->ValAxis()->GetItems(0)->EG_AxShared()->AxId()->Val(), 1001);
  // The third axis's default id is also the same, so ids depend only on the part.
  EXPECT_EQ(again.Plot()->ValAxis()->GetItems(2)->EG_AxShared()->AxId()->Val(), a2->AxId()->Val());
  // An id given in the part is kept as written.
  EXPECT_EQ(p->CatAxis()->GetItems(0)->EG_AxShared()->AxId()->Val(), 50);
  // Made with the axis: scaling with its orientation, position, crossing axis, label position.
  ASSERT_NE(a0->Scaling(), nullptr);
  EXPECT_EQ(a0->Scaling()->Orientation()->Val(), stoMinMax);
  // These numbers are what the axis is made with when the part gives nothing; the test pins them
  // as they are.
  EXPECT_EQ(a0->AxPos()->Val(), 65535);
  EXPECT_EQ(a0->CrossAx()->Val(), 2147483632);
  EXPECT_EQ(a0->TickLblPos()->Val(), sttlpNextTo);
  // Delete and Title are not made along with the axis.
  EXPECT_EQ(a0->Delete(), nullptr);
  EXPECT_EQ(a0->Title(), nullptr);
  TCT_CatAx* cat = p->CatAxis()->GetItems(0);
  // The empty c:lblAlgn and c:tickLblSkip read as these numbers, and the unknown c:foo before them
  // does not stop the reading.
  EXPECT_EQ(cat->LblAlgn()->Val(), 65535);
  EXPECT_EQ(cat->TickLblSkip()->Val(), 2147483632);
  TCT_ValAx* v = p->ValAxis()->GetItems(1);
  EXPECT_EQ(v->EG_AxShared()->Crosses()->Val(), stcMax);
  EXPECT_EQ(v->EG_AxShared()->CrossesAt()->Val(), 2.0);
  // An empty c:crossBetween reads as 65535, while c:crosses with val "max" reads normally.
  EXPECT_EQ(v->CrossBetween()->Val(), 65535);
  EXPECT_EQ(v->DispUnits()->CustUnit()->Val(), 10.0);
  // c:custUnit and c:builtInUnit are both kept. The empty built-in unit reads as thousands.
  EXPECT_EQ(v->DispUnits()->BuiltInUnit()->Val(), stbiuThousands);
  // Every c:dateAx is an axis of its own.
  ASSERT_EQ(p->DateAxes()->Count(), 2);
  EXPECT_EQ(p->DateAx()->EG_AxShared()->AxId()->Val(), 7);
  // An empty c:baseTimeUnit reads as days.
  EXPECT_EQ(p->DateAx()->BaseTimeUnit()->Val(), sttuDays);
  EXPECT_EQ(p->DateAxes()->GetItems(1)->EG_AxShared()->AxId()->Val(), 8);
}

// Each plot-area child is stamped in document order, one after another across all kinds. The first
// valAx takes n + 4 between the two values checked.
TEST(ChartPlotArea, OrderStampsAndFirstChartGetters) {
  const std::string part =
      InPlot("<c:layout/><c:barChart/><c:lineChart/><c:catAx/><c:valAx/><c:valAx/><c:barChart/>");
  Doc d(part);
  TCT_PlotArea* p = d.Plot();
  const int n = p->Layout()->Tag();
  EXPECT_EQ(p->BarCharts()->GetItems(0)->Tag(), n + 1);
  EXPECT_EQ(p->LineChart()->Tag(), n + 2);
  EXPECT_EQ(p->CatAxis()->GetItems(0)->Tag(), n + 3);
  EXPECT_EQ(p->ValAxis()->GetItems(1)->Tag(), n + 5);
  EXPECT_EQ(p->BarCharts()->GetItems(1)->Tag(), n + 6);
  // BarChart returns the first item of BarCharts.
  EXPECT_EQ(p->BarChart(), p->BarCharts()->GetItems(0));
  EXPECT_EQ(p->PieChart(), nullptr);
  EXPECT_EQ(p->BarChart()->EG_BarChartShared()->Series()->Count(), 0);  // exists, empty
  // A second document of the same part, read after the first.
  Doc next(part);
  // Each document counts its own stamps: a second chart read after the first stamps as it would alone.
  EXPECT_EQ(next.Plot()->Layout()->Tag(), n);
  EXPECT_EQ(next.Plot()->BarCharts()->GetItems(1)->Tag(), n + 6);
}

TEST(ChartGroups, DefaultsOfValueClasses) {
  Doc d(
      InPlot("<c:barChart><c:gapWidth val=\"219%\"/><c:overlap val=\"-50\"/></c:barChart>"
             "<c:barChart><c:gapWidth/></c:barChart><c:barChart/>"
             "<c:doughnutChart><c:holeSize/><c:firstSliceAng/></c:doughnutChart>"
             "<c:ofPieChart><c:ofPieType/><c:splitType val=\"percent\"/><c:secondPieSize/>"
             "<c:custSplit><c:secondPiePt val=\"1\"/><c:secondPiePt val=\"2\"/><c:secondPiePt "
             "val=\"3\"/></c:custSplit>"
             "</c:ofPieChart><c:bubbleChart><c:bubbleScale/></c:bubbleChart>"
             "<c:bar3DChart><c:shape val=\"cylinder\"/></c:bar3DChart>"
             "<c:areaChart/><c:pie3DChart><c:firstSliceAng val=\"30\"/></c:pie3DChart>"
             "<c:valAx><c:scaling><c:max val=\"100\"/></c:scaling></c:valAx>"
             "<c:catAx><c:scaling><c:orientation val=\"maxMin\"/></c:scaling></c:catAx>"));
  EXPECT_EQ(d.reports, 0);
  TCT_PlotArea* p = d.Plot();
  // "219%" reads as 0. A trailing percent sign is not taken as part of a number.
  EXPECT_EQ(p->BarCharts()->GetItems(0)->GapWidth()->Val(), 0);
  EXPECT_EQ(p->BarCharts()->GetItems(0)->Overlap()->Val(), -50);
  // An empty c:gapWidth reads as 150. An absent one stays null in the next check.
  EXPECT_EQ(p->BarCharts()->GetItems(1)->GapWidth()->Val(), 150);
  EXPECT_EQ(p->BarCharts()->GetItems(2)->GapWidth(), nullptr);
  // Empty c:holeSize, c:firstSliceAng, c:ofPieType, c:secondPieSize and c:bubbleScale each read as
  // a fixed number, pinned here.
  EXPECT_EQ(p->DoughnutChart()->HoleSize()->Val(), 10);
  EXPECT_EQ(p->DoughnutChart()->FirstSliceAng()->Val(), 0);
  EXPECT_EQ(p->OfPieChart()->OfPieType()->Val(), stoptPie);
  EXPECT_EQ(p->OfPieChart()->SplitType()->Val(), ststPercent);
  EXPECT_EQ(p->OfPieChart()->SecondPieSize()->Val(), 75);
  // All three c:secondPiePt are kept, in order.
  EXPECT_EQ(p->OfPieChart()->CustSplit()->SecondPiePtXpgList()->Count(), 3);
  EXPECT_EQ(p->BubbleChart()->BubbleScale()->Val(), 100);
  EXPECT_EQ(p->Bar3DChart()->Shape()->Val(), stsCylinder);
  EXPECT_EQ(p->AreaChart()->EG_AreaChartShared()->Series()->Count(), 0);
  EXPECT_EQ(p->Pie3DChart()->FirstSliceAng()->Val(), 30);
  TCT_Scaling* sc = p->ValAxis()->GetItems(0)->EG_AxShared()->Scaling();
  EXPECT_EQ(sc->Max()->Val(), 100.0);
  EXPECT_EQ(sc->Min(), nullptr);
  // The orientation is made with the scaling even when only c:max is given.
  EXPECT_EQ(sc->Orientation()->Val(), stoMinMax);
  EXPECT_EQ(p->CatAxis()->GetItems(0)->EG_AxShared()->Scaling()->Orientation()->Val(), stoMaxMin);
}

// ---- chart space, chart, legend, print settings --------------------------------------------------

TEST(ChartSpace, ChartLegendPrintSettingsAndColourMapping) {
  // Chart-space children include alternate content, an unknown attribute, two c:extLst in the
  // pivot source, two c:chart elements and print settings with unusual attribute text.
  Doc d(
      "<c:date1904 val=\"0\"/><c:lang val=\"en-US\"/>"
      "<mc:AlternateContent><mc:Choice Requires=\"c14\"><c14:style val=\"102\"/></mc:Choice>"
      "<mc:Fallback><c:style val=\"2\"/></mc:Fallback></mc:AlternateContent>"
      "<c:clrMapOvr bg1=\"lt1\" tx1=\"dk1\" foo=\"x\"/>"
      "<c:pivotSource><c:name>[b.xlsx]P!T</c:name><c:fmtId val=\"0\"/><c:extLst/><c:extLst/></c:pivotSource>"
      "<c:chart><c:autoTitleDeleted val=\"1\"/><c:view3D><c:rotX/><c:perspective/></c:view3D>"
      "<c:floor/><c:sideWall/><c:backWall/><c:plotArea/>"
      "<c:legend><c:legendPos/><c:legendEntry><c:idx val=\"0\"/><c:delete "
      "val=\"1\"/></c:legendEntry></c:legend>"
      "<c:dispBlanksAs/></c:chart><c:chart><c:plotVisOnly val=\"1\"/></c:chart>"
      "<c:printSettings><c:headerFooter alignWithMargins=\"maybe\" differentFirst=\"TRUE\"><c:oddHeader/>"
      "<c:oddFooter>&amp;P</c:oddFooter></c:headerFooter><c:pageMargins l=\"0.7\"/>"
      "<c:pageSetup paperHeight=\"297mm\"/></c:printSettings><c:userShapes r:id=\"rId2\"/>");
  EXPECT_EQ(d.reports, 2);  // foo on c:clrMapOvr, paperHeight on c:pageSetup
  TCT_ChartSpace* cs = d.Space();
  EXPECT_EQ(cs->Date1904()->Val(), 0);
  EXPECT_EQ(cs->Lang()->Val(), u"en-US");
  // From the alternate content, the Fallback's c:style is read and the Choice's c14:style is not,
  // with no extra report.
  EXPECT_EQ(cs->Style()->Val(), 2);
  EXPECT_EQ(cs->ClrMapOvr()->Bg1(), stcsiLt1);
  EXPECT_EQ(cs->ClrMapOvr()->Tx1(), stcsiDk1);
  // A colour slot not given reads as 65535.
  EXPECT_EQ(cs->ClrMapOvr()->Accent1(), 65535);
  EXPECT_EQ(cs->PivotSource()->Name(), u"[b.xlsx]P!T");
  // Both c:extLst of the pivot source are kept.
  EXPECT_EQ(cs->PivotSource()->ExtLstXpgList()->Count(), 2);
  TCT_Chart* c = cs->Chart();
  EXPECT_EQ(c->AutoTitleDeleted()->Val(), 1);
  EXPECT_EQ(c->PlotVisOnly()->Val(), 1);  // a second c:chart reads into the same chart
  // The empty c:rotX reads 0 and the empty c:perspective reads 30.
  EXPECT_EQ(c->View3D()->RotX()->Val(), 0);
  EXPECT_EQ(c->View3D()->Perspective()->Val(), 30);
  // Floor, side wall and back wall are three separate objects.
  EXPECT_NE(c->Floor(), c->SideWall());
  EXPECT_NE(c->SideWall(), c->BackWall());
  EXPECT_EQ(c->Legend()->LegendPos()->Val(), stlpR);
  EXPECT_EQ(c->Legend()->LegendEntryXpgList()->GetItems(0)->Delete()->Val(), 1);
  EXPECT_EQ(c->DispBlanksAs()->Val(), stdbaZero);
  TCT_HeaderFooter* hf = cs->PrintSettings()->HeaderFooter();
  // "maybe" and "TRUE" both read as 1 without a report.
  EXPECT_EQ(hf->AlignWithMargins(), 1);
  EXPECT_EQ(hf->DifferentFirst(), 1);
  EXPECT_EQ(hf->OddHeader(), u"");
  // The footer text is stored after entity decoding: "&amp;P" becomes "&P".
  EXPECT_EQ(hf->OddFooter(), u"&P");
  EXPECT_EQ(cs->PrintSettings()->PageMargins()->L(), 0.7);
  // Margins that are not given read as NaN, not 0.
  EXPECT_TRUE(std::isnan(cs->PrintSettings()->PageMargins()->R()));
  TCT_PageSetup* ps = cs->PrintSettings()->PageSetup();
  // The page setup keeps these numbers when its only given attribute, paperHeight, is the one that
  // is reported.
  EXPECT_EQ(ps->PaperSize(), 1);
  EXPECT_EQ(ps->HorizontalDpi(), 600);
  EXPECT_EQ(ps->VerticalDpi(), 600);
  EXPECT_EQ(ps->Copies(), 1);
  EXPECT_EQ(cs->UserShapes()->R_Id(), u"rId2");
  // Chart() is null when the document element is the chart space.
  EXPECT_EQ(d.doc.Chart(), nullptr);
}

TEST(ChartSpace, DocumentElementChartAndStyleDoms) {
  // The body starts "<c:chart@", so it is loaded whole, and c:chart becomes the document element.
  Doc d(std::string("<c:chart@ r:id=\"rId1\"/>"));
  EXPECT_EQ(d.doc.ChartSpace(), nullptr);
  ASSERT_NE(d.doc.Chart(), nullptr);
  EXPECT_EQ(d.doc.Chart()->R_Id(), u"rId1");
  EXPECT_EQ(d.doc.Style(), nullptr);
  // AddStyle makes the style DOM, and Style then returns it.
  TXpgSimpleDOM* s = d.doc.AddStyle();
  EXPECT_EQ(d.doc.Style(), s);
  EXPECT_NE(d.doc.AddStyle(), nullptr);
  // The colours DOM stays null; it is never made by the calls above.
  EXPECT_EQ(d.doc.Colors(), nullptr);
}

// ---- chart editor ----------------------------------------------------------------------------------

// The editor reaches the first series of the first bar chart; categories written as text
// (c:strRef) are read and written like number categories.
TEST(ChartEditor, ValuesAndCategoriesOfTheFirstBarSeries) {
  // Each case pairs a plot area with the values and categories the editor should report, where
  // empty means none.
  struct Case {
    const char* what;
    std::string plot;
    const char16_t* values;
    const char16_t* categories;
  };
  // The first case puts a line chart and a second bar chart around the target, so the test shows
  // the editor skips both.
  const Case cases[] = {
      {"number categories",
       "<c:lineChart/><c:barChart><c:ser><c:cat><c:numRef><c:f>S!$A$2:$A$5</c:f></c:numRef></c:cat>"
       "<c:val><c:numRef><c:f>S!$B$2:$B$5</c:f></c:numRef></c:val></c:ser><c:ser/></c:barChart><c:barChart/>",
       u"S!$B$2:$B$5", u"S!$A$2:$A$5"},
      {"text categories",
       "<c:barChart><c:ser><c:cat><c:strRef><c:f>S!$A$2:$A$5</c:f></c:strRef></c:cat></c:ser></c:barChart>",
       u"", u"S!$A$2:$A$5"},
      {"no bar chart",
       "<c:lineChart><c:ser><c:val><c:numRef><c:f>S!$B$2</c:f></c:numRef></c:val></c:ser></c:lineChart>", u"",
       u""},
      {"bar chart without series", "<c:barChart/>", u"", u""},
      {"series without references", "<c:barChart><c:ser/></c:barChart>", u"", u""},
  };
  // Each case gets a fresh Doc without a graphic manager.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc d(InPlot(c.plot));
    // The editor works on the chart of the chart space.
    TXLSDrawingEditorChart ed(d.Space()->Chart());
    EXPECT_EQ(ed.Values(), c.values);
    EXPECT_EQ(ed.Categories(), c.categories);
    // Both setters are called in every case, including those with no bar series or no reference.
    // In those cases the check below expects the getters to stay empty.
    ed.SetValues(u"T!$C$1:$C$4");
    ed.SetCategories(u"T!$D$1:$D$4");
    // Written where a reference is (without a graphic manager F gives the text itself).
    EXPECT_EQ(ed.Values(), std::u16string(c.values).empty() ? u"" : u"T!$C$1:$C$4");
    EXPECT_EQ(ed.Categories(), std::u16string(c.categories).empty() ? u"" : u"T!$D$1:$D$4");
  }
}

}  // namespace
}  // namespace xls::xpgchart

// The spreadsheet drawing unit over inline XML: anchors and markers, the object choice,
// pictures, graphic frames, connectors and group shapes, the shapes and non-visual parts of the
// common unit as a sheet drawing and as chart user shapes hold them.
#include "xls/drawingml/xpgparsedrawing.h"

#include <gtest/gtest.h>

#include <string>

namespace xls::xpgdml::xdr {
namespace {

// Declarations for every prefix the tests write (xdr, a, c, cdr, r), bound to their standard
// namespace URIs, so that elements are matched by namespace and not by prefix text.
constexpr const char* kNs =
    " xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\""
    " xmlns:cdr=\"http://schemas.openxmlformats.org/drawingml/2006/chartDrawing\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Reads `xml` (the document element carries "@" where the declarations go) as a sheet drawing,
// or as user shapes, counting the reports.
struct Doc {
  // The document under test. It owns the parsed tree, so pointers and references that Anchors()
  // and Two() hand out stay valid only while this Doc lives.
  TXPGDocXLSXDrawing doc;
  // Counts the OnError calls made during the load; tests compare it with the exact number of
  // unknown elements or attributes they planted.
  int reports = 0;
  // Holds only the text of the most recent report; each report overwrites the one before.
  std::u16string last;
  // Takes the XML by value because the first '@' is rewritten in place; userShapes selects the
  // chart user-shapes reading instead of the sheet drawing.
  explicit Doc(std::string xml, bool userShapes = false) {
    // Installed before the load so that every report raised inside _LoadFromBytes is counted. The
    // lambda holds this, so reports land in this Doc object.
    doc.Errors().OnError = [this](TXpgPErrors& e) {
      ++reports;
      last = e.LastErrorText();
    };
    // Only the first '@' is replaced, which is the root's place. A document with no '@', such as
    // the unprefixed one that declares its own default namespace, loads unchanged.
    const size_t at = xml.find('@');
    if (at != std::string::npos) xml.replace(at, 1, kNs);
    doc._LoadFromBytes(xml, userShapes);
  }
  // Dereferences WsDr() and EG_Anchor() without checks. DocumentElements shows WsDr() is non-null
  // even when the root is foreign, and empty anchor lists still exist
  // (OneCellAnchorXpgList()->Count() is 0 in the first test).
  TEG_Anchor& Anchors() { return *doc.WsDr()->EG_Anchor(); }
  // Index i follows document order within the two-cell list only; other anchor kinds in between do
  // not shift it.
  TCT_TwoCellAnchor& Two(int i) { return *Anchors().TwoCellAnchorXpgList()->GetItems(i); }
};

// Wraps the body in a sheet-drawing root that carries the '@' marker for Doc to splice the
// namespace declarations into.
std::string WsDr(const std::string& body) { return "<xdr:wsDr@>" + body + "</xdr:wsDr>"; }
// Markers are fixed at from (col 1, row 2) and to (col 4, row 9) with zero offsets. The body goes
// between the to marker and clientData. attrs is pasted straight after the element name, so it
// must begin with a space.
std::string TwoCell(const std::string& body, const std::string& attrs = "") {
  return "<xdr:twoCellAnchor" + attrs +
         "><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2"
         "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</"
         "xdr:colOff>"
         "<xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>" +
         body + "<xdr:clientData/></xdr:twoCellAnchor>";
}

// Each anchor kind goes into its own list. For the input two-cell A, absolute, two-cell B, the
// two-cell list is [A, B] and the absolute list is [abs].
TEST(DrawingAnchors, ListsKeepTheirOwnOrder) {
  Doc d(WsDr(
      TwoCell("<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"2\" name=\"A\"/><xdr:cNvSpPr/></xdr:nvSpPr></xdr:sp>") +
      "<xdr:absoluteAnchor><xdr:pos x=\"10\" y=\"20\"/><xdr:ext cx=\"30\" cy=\"40\"/><xdr:clientData/>"
      "</xdr:absoluteAnchor>" +
      TwoCell("<xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"3\" name=\"B\"/><xdr:cNvSpPr/></xdr:nvSpPr></xdr:sp>")));
  // The UTF-16 report text is narrowed one code unit at a time, only to make the failure message
  // readable.
  EXPECT_EQ(d.reports, 0) << std::string(d.last.begin(), d.last.end());
  ASSERT_EQ(d.Anchors().TwoCellAnchorXpgList()->Count(), 2);
  EXPECT_EQ(d.Two(0).EG_ObjectChoices()->Sp()->NvSpPr()->CNvPr()->Name(), u"A");
  EXPECT_EQ(d.Two(1).EG_ObjectChoices()->Sp()->NvSpPr()->CNvPr()->Id(), 3);
  ASSERT_EQ(d.Anchors().AbsoluteAnchorXpgList()->Count(), 1);
  TCT_AbsoluteAnchor* abs = d.Anchors().AbsoluteAnchorXpgList()->GetItems(0);
  EXPECT_EQ(abs->Pos()->X(), 10);
  EXPECT_EQ(abs->Ext()->Cy(), 40);
  // A kind that never occurs still has a list object with Count 0, not a null list.
  EXPECT_EQ(d.Anchors().OneCellAnchorXpgList()->Count(), 0);
  // These values come from TwoCell's fixed markers: from col 1 and to row 9.
  EXPECT_EQ(d.Two(0).From()->Col(), 1u);
  EXPECT_EQ(d.Two(0).To_()->Row(), 9u);
}

// editAs maps onto TST_EditAs. Each case also checks that an empty anchor still gets both markers
// and its client data.
TEST(DrawingAnchors, EditAsAndMissingParts) {
  struct Case {
    const char* attrs;
    TST_EditAs want;
  } cases[] = {
      {" editAs=\"oneCell\"", steaoneCell},
      // Not given: twoCell, the schema's default.
      {"", steatwoCell},
      {" editAs=\"twoCell\"", steatwoCell},
      {" editAs=\"absolute\"", steaabsolute},
      // An unknown value reads as the default and the part goes on.
      {" editAs=\"bogus\"", steatwoCell},
  };
  for (const Case& c : cases) {
    // The anchor element is empty, with no markers, no object and no clientData, so everything
    // checked below is created by the reader.
    Doc d(WsDr("<xdr:twoCellAnchor" + std::string(c.attrs) + "/>"));
    EXPECT_EQ(d.Two(0).EditAs(), c.want) << c.attrs;
    // A two-cell anchor always has its markers and client data.
    ASSERT_NE(d.Two(0).From(), nullptr);
    ASSERT_NE(d.Two(0).To_(), nullptr);
    ASSERT_NE(d.Two(0).ClientData(), nullptr);
    // An absent col element reads as kNotGiven. An explicit 0, as in the one-cell case below,
    // reads 0, so the two cases stay distinct.
    EXPECT_EQ(d.Two(0).From()->Col(), TCT_Marker_Pos::kNotGiven);
  }
  Doc one(WsDr(
      "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col></xdr:from><xdr:clientData/></xdr:oneCellAnchor>"));
  TCT_OneCellAnchor* a = one.Anchors().OneCellAnchorXpgList()->GetItems(0);
  // Unlike the two-cell markers, a one-cell anchor's ext is not created when it is absent.
  EXPECT_EQ(a->Ext(), nullptr);
  EXPECT_EQ(a->From()->Col(), 0u);
}

// Marker numbers are clamped instead of rejected: col to 0..16383, row to 0..1048575, and offsets
// to 0..2147483647. For example, "16384" gives col 16383 and "4294967296" gives row 1048575. Text
// that does not read as a number, such as "abc", "", "1.5", "0x" or "$", gives 0. Surrounding
// blanks and a leading '+' are accepted, so " 12 " gives 12 and "+5" gives 5. A 23-digit column
// gives 0 rather than the ceiling.
TEST(DrawingAnchors, MarkersAreBounded) {
  struct Case {
    const char *col, *colOff, *row, *rowOff;
    uint32_t wantCol, wantColOff, wantRow, wantRowOff;
  } cases[] = {
      {"3", "76200", "7", nullptr, 3, 76200, 7, TCT_Marker_Pos::kNotGiven},
      {"-1", "-1", "-1", "-1", 0, 0, 0, 0},
      {"4294967296", "4294967296", "4294967296", "2147483648", 16383, 2147483647, 1048575, 2147483647},
      {"16384", "abc", "1048576", " 12 ", 16383, 0, 1048575, 12},
      {"99999999999999999999999", "", "+5", "1.5", 0, 0, 5, 0},
      // Hexadecimal after "$", "0x" or "x", as every integer of the drawing units reads; a 32-bit
      // pattern of -1 is held to 0 like -1.
      {"$10", "0x20", "x1F", "$FFFFFFFF", 16, 32, 31, 0},
      {"0x", "$", "$1G", "\n 0X1f\n", 0, 0, 0, 31},
  };
  for (const Case& c : cases) {
    std::string m = "<xdr:from>";
    // A null value leaves the element out entirely, so the first case's rowOff tests the absent
    // path (kNotGiven), not the empty one.
    auto add = [&](const char* name, const char* v) {
      if (v) m += std::string("<xdr:") + name + ">" + v + "</xdr:" + name + ">";
    };
    // The comma operator keeps the calls in order, so the children appear as col, colOff, row,
    // rowOff, which is the marker's schema order.
    add("col", c.col), add("colOff", c.colOff), add("row", c.row), add("rowOff", c.rowOff);
    m += "</xdr:from>";
    Doc d(WsDr("<xdr:twoCellAnchor>" + m + "</xdr:twoCellAnchor>"));
    const TCT_Marker_Pos* f = d.Two(0).From();
    EXPECT_EQ(f->Col(), c.wantCol) << c.col;
    EXPECT_EQ(f->ColOff(), c.wantColOff) << c.colOff;
    EXPECT_EQ(f->Row(), c.wantRow) << c.row;
    EXPECT_EQ(f->RowOff(), c.wantRowOff);
    // None of these malformed numbers raises a report; they are read silently into their bounded
    // values.
    EXPECT_EQ(d.reports, 0);
  }
}

// Covers the object choice not being enforced, how clientData reads its Booleans, and the report
// for a contentPart.
TEST(DrawingAnchors, ClientDataAndObjectChoice) {
  Doc d(
      WsDr("<xdr:twoCellAnchor><xdr:sp/><xdr:pic/><xdr:clientData fLocksWithSheet=\"maybe\" "
           "fPrintsWithSheet=\"0\"><x/></xdr:clientData></xdr:twoCellAnchor>"
           "<xdr:twoCellAnchor><xdr:contentPart r:id=\"rId1\"/></xdr:twoCellAnchor>"));
  // Both objects stay (the schema's choice is not enforced); content of the client data is taken.
  EXPECT_NE(d.Two(0).EG_ObjectChoices()->Sp(), nullptr);
  EXPECT_NE(d.Two(0).EG_ObjectChoices()->Pic(), nullptr);
  // "maybe" is no Boolean and reads as 1 here, while fPrintsWithSheet="0" reads 0. An unreadable
  // Boolean therefore takes its attribute's fallback, not a fixed value.
  EXPECT_EQ(d.Two(0).ClientData()->FLocksWithSheet(), 1);
  EXPECT_EQ(d.Two(0).ClientData()->FPrintsWithSheet(), 0);
  // xdr:contentPart is no object of the choice: reported.
  EXPECT_EQ(d.reports, 1);
  EXPECT_NE(d.last.find(u"contentPart"), std::u16string::npos);
}

// Reads a shape with every part given and then checks Clear. The input also carries bad Boolean
// text on the shape itself.
TEST(DrawingObjects, ShapeWithAllParts) {
  Doc d(WsDr(TwoCell(
      "<xdr:sp macro=\"m1\" fLocksText=\"nonsense\" fPublished=\"nonsense\"><xdr:nvSpPr><xdr:cNvPr id=\"5\" "
      "name=\"Picture 1\" descr=\"\"/><xdr:cNvSpPr txBox=\"1\"><a:spLocks "
      "noGrp=\"1\"/></xdr:cNvSpPr></xdr:nvSpPr>"
      "<xdr:spPr><a:xfrm><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/></a:xfrm><a:prstGeom "
      "prst=\"rect\">"
      "<a:avLst/></a:prstGeom><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></xdr:spPr>"
      "<xdr:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"1\">"
      "<a:schemeClr val=\"accent1\"/></a:fillRef><a:effectRef idx=\"0\"><a:schemeClr val=\"accent1\"/>"
      "</a:effectRef><a:fontRef idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></xdr:style></xdr:sp>")));
  EXPECT_EQ(d.reports, 0) << std::string(d.last.begin(), d.last.end());
  xpgdml::TCT_Shape* sp = d.Two(0).EG_ObjectChoices()->Sp();
  ASSERT_NE(sp, nullptr);
  EXPECT_EQ(sp->Macro(), u"m1");
  // Both attributes hold "nonsense", yet fLocksText reads 1 and fPublished reads 0. Each attribute
  // falls back to its own value, and Clear below gives fLocksText 1 again.
  EXPECT_EQ(sp->FLocksText(), 1);
  EXPECT_EQ(sp->FPublished(), 0);
  const xpgdml::TCT_NonVisualDrawingProps* pr = sp->NvSpPr()->CNvPr();
  EXPECT_EQ(pr->Id(), 5);
  EXPECT_EQ(pr->Name(), u"Picture 1");
  // descr="" is kept as an empty string, not dropped.
  EXPECT_EQ(pr->Descr(), u"");
  // hidden was not given and reads 0.
  EXPECT_EQ(pr->Hidden(), 0);
  EXPECT_EQ(sp->NvSpPr()->CNvSpPr()->TxBox(), 1);
  EXPECT_EQ(sp->NvSpPr()->CNvSpPr()->A_SpLocks()->NoGrp(), 1);
  // Only noGrp was given on spLocks; the other locks read 0.
  EXPECT_EQ(sp->NvSpPr()->CNvSpPr()->A_SpLocks()->NoMove(), 0);
  ASSERT_NE(sp->SpPr()->A_EG_Geometry()->A_PrstGeom(), nullptr);
  EXPECT_EQ(sp->SpPr()->A_EG_Geometry()->A_CustGeom(), nullptr);
  // Available() is true for the preset geometry element that was read.
  EXPECT_TRUE(sp->SpPr()->A_EG_Geometry()->A_PrstGeom()->Available());
  EXPECT_NE(sp->SpPr()->A_EG_FillProperties()->A_SolidFill(), nullptr);
  EXPECT_EQ(sp->SpPr()->A_Xfrm()->A_Ext()->Cx(), 3);
  EXPECT_EQ(sp->Style()->A_LnRef()->Idx(), 2);
  EXPECT_NE(sp->Style()->A_LnRef()->A_EG_ColorChoice()->A_SchemeClr(), nullptr);
  // The font reference's idx holds the text "minor", which maps to the font collection value, not
  // a number.
  EXPECT_EQ(sp->Style()->A_FontRef()->Idx(), stfciMinor);
  // Clear drops every child and restores the defaults.
  sp->Clear();
  // After Clear the child parts are null, not empty objects, so callers must check before
  // dereferencing.
  EXPECT_EQ(sp->NvSpPr(), nullptr);
  EXPECT_EQ(sp->SpPr(), nullptr);
  EXPECT_EQ(sp->Macro(), u"");
  EXPECT_EQ(sp->FLocksText(), 1);
}

// The common drawing properties take their click and hover links (a:hlinkClick, a:hlinkHover)
// without a report; outside a package being read the relationship stays unresolved.
TEST(DrawingObjects, NonVisualPropertiesKeepTheirLinks) {
  // Links sit inside cNvPr; the r:id values are stored as text.
  Doc d(
      WsDr(TwoCell("<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Picture 1\"><a:hlinkClick r:id=\"rId1\" "
                   "tooltip=\"tip\"/>"
                   "<a:hlinkHover r:id=\"rId2\"/></xdr:cNvPr><xdr:cNvPicPr/></xdr:nvPicPr></xdr:pic>")));
  EXPECT_EQ(d.reports, 0) << std::string(d.last.begin(), d.last.end());
  const xpgdml::TCT_NonVisualDrawingProps* pr = d.Two(0).EG_ObjectChoices()->Pic()->NvPicPr()->CNvPr();
  ASSERT_NE(pr->A_HlinkClick(), nullptr);
  ASSERT_NE(pr->A_HlinkHover(), nullptr);
  EXPECT_EQ(pr->A_HlinkClick()->R_Id(), u"rId1");
  EXPECT_EQ(pr->A_HlinkClick()->Tooltip(), u"tip");
  EXPECT_EQ(pr->A_HlinkHover()->R_Id(), u"rId2");
  // With no package to resolve against, Target stays empty while R_Id keeps "rId1".
  EXPECT_EQ(pr->A_HlinkClick()->Target(), u"");
}

// Covers picture locks and preferRelativeResize text, a missing versus an unreadable id, and the
// connector's start and end connections.
TEST(DrawingObjects, NonVisualPartsAndLocks) {
  Doc d(WsDr(
      TwoCell("<xdr:pic><xdr:nvPicPr><xdr:cNvPr name=\"P\"/><xdr:cNvPicPr preferRelativeResize=\"no\">"
              "<a:picLocks noChangeAspect=\"1\" noCrop=\"t\"/></xdr:cNvPicPr></xdr:nvPicPr></xdr:pic>") +
      TwoCell(
          "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"abc\" name=\"Q\"/><xdr:cNvPicPr preferRelativeResize=\"0\"/>"
          "</xdr:nvPicPr></xdr:pic>") +
      TwoCell("<xdr:cxnSp><xdr:nvCxnSpPr><xdr:cNvPr id=\"7\" name=\"C\"/><xdr:cNvCxnSpPr><a:cxnSpLocks "
              "noMove=\"1\"/>"
              "<a:stCxn id=\"3\" idx=\"1\"/><a:endCxn id=\"4\" idx=\"2\"/></xdr:cNvCxnSpPr></xdr:nvCxnSpPr>"
              "<xdr:spPr><a:prstGeom prst=\"straightConnector1\"/></xdr:spPr></xdr:cxnSp>")));
  EXPECT_EQ(d.reports, 0) << std::string(d.last.begin(), d.last.end());
  const xpgdml::TCT_PictureNonVisual* nv = d.Two(0).EG_ObjectChoices()->Pic()->NvPicPr();
  // A cNvPr with no id reads 2147483632, while id="abc" in the second picture reads 0, so an
  // absent value and an unreadable one do not give the same result.
  EXPECT_EQ(nv->CNvPr()->Id(), 2147483632);
  // "no" is not accepted as a Boolean and reads 1, while the second picture's "0" reads 0.
  EXPECT_EQ(nv->CNvPicPr()->PreferRelativeResize(), 1);
  const xpgdml::TCT_PictureLocking* locks = nv->CNvPicPr()->A_PicLocks();
  EXPECT_EQ(locks->NoChangeAspect(), 1);
  // "t" on noCrop is taken as true.
  EXPECT_EQ(locks->NoCrop(), 1);
  EXPECT_EQ(locks->NoMove(), 0);
  EXPECT_EQ(locks->NoGrp(), 0);
  const xpgdml::TCT_PictureNonVisual* nv2 = d.Two(1).EG_ObjectChoices()->Pic()->NvPicPr();
  // The unreadable id "abc" reads 0, without a report (reports is 0 above).
  EXPECT_EQ(nv2->CNvPr()->Id(), 0);
  EXPECT_EQ(nv2->CNvPicPr()->PreferRelativeResize(), 0);
  const TCT_Connector* cxn = d.Two(2).EG_ObjectChoices()->CxnSp();
  const xpgdml::TCT_NonVisualConnectorProperties* cp = cxn->NvCxnSpPr()->CNvCxnSpPr();
  EXPECT_EQ(cp->A_StCxn()->Id(), 3);
  EXPECT_EQ(cp->A_StCxn()->Idx(), 1);
  EXPECT_EQ(cp->A_EndCxn()->Idx(), 2);
  EXPECT_EQ(cp->A_CxnSpLocks()->NoMove(), 1);
  // The prst text maps to the ShapeType value ststStraightConnector1.
  EXPECT_EQ(cxn->SpPr()->A_EG_Geometry()->A_PrstGeom()->Prst(), ststStraightConnector1);
}

// Names are matched by a byte sum first, but the full text must also agree before an element is
// taken.
TEST(DrawingObjects, SameSumNamesAreNotTakenForEachOther) {
  // a:grpSpLocks and a:cxnSpLocks share a byte sum, as do xdr:cNvGrpSpPr and xdr:cNvCxnSpPr.
  Doc d(
      WsDr(TwoCell("<xdr:cxnSp><xdr:nvCxnSpPr><xdr:cNvGrpSpPr/><xdr:cNvCxnSpPr><a:grpSpLocks/>"
                   "</xdr:cNvCxnSpPr></xdr:nvCxnSpPr></xdr:cxnSp>")));
  // There are two reports: cNvGrpSpPr is unknown inside nvCxnSpPr, and grpSpLocks is unknown
  // inside cNvCxnSpPr.
  EXPECT_EQ(d.reports, 2);
  // The look-alike lock element is not stored as the connector's lock.
  EXPECT_EQ(d.Two(0).EG_ObjectChoices()->CxnSp()->NvCxnSpPr()->CNvCxnSpPr()->A_CxnSpLocks(), nullptr);
}

// Which cNvPr a shape accepts depends on the document kind: xdr in a sheet drawing, cdr in user
// shapes.
TEST(DrawingObjects, ShapeNonVisualFollowsTheDocumentsNamespace) {
  const std::string sp =
      "<xdr:sp><xdr:nvSpPr><cdr:cNvPr id=\"9\" name=\"U\"><a:hlinkClick "
      "r:id=\"x\"/></cdr:cNvPr></xdr:nvSpPr></xdr:sp>";
  // The shape's non-visual part uses cdr:cNvPr inside xdr elements, which is valid only in user
  // shapes.
  Doc sheet(WsDr(TwoCell(sp)));
  // In a sheet drawing cdr:cNvPr is unknown: reported with its subtree.
  EXPECT_EQ(sheet.reports, 1);
  // The unknown cNvPr is not kept, and its hlinkClick child adds no second report.
  EXPECT_EQ(sheet.Two(0).EG_ObjectChoices()->Sp()->NvSpPr()->CNvPr(), nullptr);
  // The second argument true reads the text as chart user shapes. The relSizeAnchor gives only a
  // from marker.
  Doc user(
      "<c:userShapes@><cdr:relSizeAnchor><cdr:from><cdr:x>0.1</cdr:x><cdr:y>0.25</cdr:y></cdr:from>"
      "<cdr:sp><cdr:nvSpPr><cdr:cNvPr id=\"9\" name=\"U\"/><cdr:cNvSpPr/></cdr:nvSpPr><cdr:spPr>"
      "<a:prstGeom prst=\"rect\"/></cdr:spPr><cdr:style><a:lnRef idx=\"2\"/></cdr:style></cdr:sp>"
      "</cdr:relSizeAnchor></c:userShapes>",
      true);
  EXPECT_EQ(user.reports, 0) << std::string(user.last.begin(), user.last.end());
  ASSERT_EQ(user.Anchors().RelSizeAnchorXpgList()->Count(), 1);
  TCT_RelSizeAnchor* a = user.Anchors().RelSizeAnchorXpgList()->GetItems(0);
  EXPECT_DOUBLE_EQ(a->From()->X(), 0.1);
  EXPECT_DOUBLE_EQ(a->From()->Y(), 0.25);
  // No cdr:to was given, yet the to marker is present and reads x 0.8, y 0.4.
  EXPECT_DOUBLE_EQ(a->To_()->X(), 0.8);
  EXPECT_DOUBLE_EQ(a->To_()->Y(), 0.4);
  EXPECT_EQ(a->Sp()->NvSpPr()->CNvPr()->Id(), 9);
  EXPECT_NE(a->Sp()->SpPr()->A_EG_Geometry()->A_PrstGeom(), nullptr);
  EXPECT_EQ(a->Sp()->Style()->A_LnRef()->Idx(), 2);
}

// A picture inside relSizeAnchor is dropped silently, while an absSizeAnchor is reported.
TEST(DrawingObjects, UserShapesDropWhatTheyDoNotHold) {
  Doc user(
      "<c:userShapes@><cdr:relSizeAnchor><cdr:pic><cdr:nvPicPr/></cdr:pic></cdr:relSizeAnchor>"
      "<cdr:absSizeAnchor><cdr:sp/></cdr:absSizeAnchor></c:userShapes>",
      true);
  // The picture is dropped silently, the absolute-size anchor is reported.
  EXPECT_EQ(user.reports, 1);
  TCT_RelSizeAnchor* a = user.Anchors().RelSizeAnchorXpgList()->GetItems(0);
  // The relSizeAnchor's shape exists even though the input had only a picture. Its spPr is created
  // and its nvSpPr is not.
  EXPECT_EQ(a->Sp()->NvSpPr(), nullptr);
  EXPECT_NE(a->Sp()->SpPr(), nullptr);
  // The reported absSizeAnchor does not end up in the relative-size list.
  EXPECT_EQ(user.Anchors().RelSizeAnchorXpgList()->Count(), 1);
}

// The first frame carries a chart reference; the second carries a non-chart graphicData whose
// child uses an unknown namespace.
TEST(DrawingObjects, GraphicFrameKeepsUriAndChartId) {
  Doc d(WsDr(
      TwoCell("<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/>"
              "<xdr:cNvGraphicFramePr><a:graphicFrameLocks noGrp=\"1\"/></xdr:cNvGraphicFramePr>"
              "</xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm>"
              "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
              "<c:chart r:id=\"rId1\"/></a:graphicData></a:graphic></xdr:graphicFrame>") +
      TwoCell("<xdr:graphicFrame><a:graphic><a:graphicData uri=\"d\"><dgm:relIds xmlns:dgm=\"urn:d\" "
              "r:dm=\"rId2\"/></a:graphicData></a:graphic></xdr:graphicFrame>")));
  EXPECT_EQ(d.reports, 0) << std::string(d.last.begin(), d.last.end());
  const TCT_GraphicalObjectFrame* f = d.Two(0).EG_ObjectChoices()->GraphicFrame();
  EXPECT_EQ(f->NvGraphicFramePr()->CNvPr()->Name(), u"Chart 1");
  EXPECT_EQ(f->NvGraphicFramePr()->CNvGraphicFramePr()->A_GraphicFrameLocks()->NoGrp(), 1);
  const TCT_GraphicalObjectData* g = f->A_Graphic()->A_GraphicData();
  EXPECT_EQ(g->Uri(), u"http://schemas.openxmlformats.org/drawingml/2006/chart");
  // ChartRId is taken from the r:id of the c:chart child inside graphicData.
  EXPECT_EQ(g->ChartRId(), u"rId1");
  const TCT_GraphicalObjectData* g2 =
      d.Two(1).EG_ObjectChoices()->GraphicFrame()->A_Graphic()->A_GraphicData();
  EXPECT_EQ(g2->Uri(), u"d");
  // For a non-chart payload the uri is kept as text and ChartRId stays empty. The foreign child is
  // not reported, since reports is 0 above.
  EXPECT_EQ(g2->ChartRId(), u"");
}

// Group children are sorted into per-kind lists. Here three siblings, sp, pic and sp, plus a
// nested group become two shapes, one picture and one group.
TEST(DrawingObjects, GroupShapesNest) {
  Doc d(WsDr(
      TwoCell("<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"4\" name=\"G\"/><xdr:cNvGrpSpPr>"
              "<a:grpSpLocks noUngrp=\"1\"/></xdr:cNvGrpSpPr></xdr:nvGrpSpPr><xdr:grpSpPr><a:xfrm rot=\"60\">"
              "<a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" cy=\"4\"/><a:chOff x=\"5\" y=\"6\"/><a:chExt cx=\"7\" "
              "cy=\"8\"/></a:xfrm><a:noFill/></xdr:grpSpPr><xdr:sp/><xdr:pic/><xdr:sp/><xdr:grpSp><xdr:sp/>"
              "</xdr:grpSp></xdr:grpSp>")));
  EXPECT_EQ(d.reports, 0) << std::string(d.last.begin(), d.last.end());
  const TCT_GroupShape* g = d.Two(0).EG_ObjectChoices()->GrpSp();
  EXPECT_EQ(g->NvGrpSpPr()->CNvPr()->Id(), 4);
  EXPECT_EQ(g->NvGrpSpPr()->CNvGrpSpPr()->A_GrpSpLocks()->NoUngrp(), 1);
  // rot is read from the xfrm element's attribute alongside its off/ext and chOff/chExt children.
  EXPECT_EQ(g->GrpSpPr()->A_Xfrm()->Rot(), 60);
  EXPECT_EQ(g->GrpSpPr()->A_Xfrm()->A_ChExt()->Cy(), 8);
  EXPECT_NE(g->GrpSpPr()->A_EG_FillProperties()->A_NoFill(), nullptr);
  EXPECT_EQ(g->SpXpgList()->Count(), 2);
  EXPECT_EQ(g->PicXpgList()->Count(), 1);
  ASSERT_EQ(g->GrpSpXpgList()->Count(), 1);
  EXPECT_EQ(g->GrpSpXpgList()->GetItems(0)->SpXpgList()->Count(), 1);
  // Unlike the anchor lists, a group's list for a kind that never occurred is null, not empty.
  EXPECT_EQ(g->CxnSpXpgList(), nullptr);
  EXPECT_EQ(g->GraphicFrameXpgList(), nullptr);
}

// Tests which root elements the reader accepts in sheet mode, and that unprefixed parts resolve by
// their default namespace.
TEST(DrawingDocument, DocumentElements) {
  // c:userShapes read in sheet mode lands in the drawing like xdr:wsDr; another element is reported.
  Doc u("<c:userShapes@><cdr:relSizeAnchor/></c:userShapes>");
  // In sheet mode a userShapes root still fills the same anchor lists.
  EXPECT_EQ(u.Anchors().RelSizeAnchorXpgList()->Count(), 1);
  EXPECT_TRUE(u.doc.WsDr()->Available());
  // Root()->WsDr() and WsDr() hand out the same object.
  EXPECT_EQ(u.doc.Root()->WsDr(), u.doc.WsDr());
  // A foreign root is reported once, and the wsDr nested under it is not read, so its
  // twoCellAnchor is absent.
  Doc x("<x:foo xmlns:x=\"urn:x\"><xdr:wsDr@><xdr:twoCellAnchor/></xdr:wsDr></x:foo>");
  EXPECT_EQ(x.reports, 1);
  EXPECT_EQ(x.Anchors().TwoCellAnchorXpgList()->Count(), 0);
  // Even so, the drawing object exists, so Anchors() stays usable after a bad root.
  EXPECT_NE(x.doc.WsDr(), nullptr);
  // Unprefixed parts (openpyxl) are read by namespace.
  Doc plain(
      "<wsDr xmlns=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">"
      "<oneCellAnchor><from><col>2</col><row>5</row></from><ext cx=\"1\" cy=\"2\"/><pic><nvPicPr>"
      "<cNvPr id=\"1\" name=\"Image 1\"/><cNvPicPr/></nvPicPr></pic><clientData/></oneCellAnchor></wsDr>");
  // The parts have no prefix at all; the default namespace declaration is enough to match them.
  EXPECT_EQ(plain.reports, 0);
  TCT_OneCellAnchor* a = plain.Anchors().OneCellAnchorXpgList()->GetItems(0);
  EXPECT_EQ(a->From()->Row(), 5u);
  EXPECT_EQ(a->EG_ObjectChoices()->Pic()->NvPicPr()->CNvPr()->Name(), u"Image 1");
}

}  // namespace
}  // namespace xls::xpgdml::xdr

namespace xls::xpgdml::xdr {
namespace {

// CheckAssigned counts what was given plus required attributes that are present.
TEST(DrawingAssigned, RequiredIdsAndMarkerValuesCount) {
  Doc d(WsDr(
      "<xdr:twoCellAnchor><xdr:from><xdr:col>3</xdr:col><xdr:row>7</xdr:row></xdr:from><xdr:sp><xdr:nvSpPr>"
      "<xdr:cNvPr/></xdr:nvSpPr><xdr:style><a:lnRef/></xdr:style></xdr:sp></xdr:twoCellAnchor>"));
  // Two values count here: col and row were given, while colOff and rowOff were not.
  EXPECT_EQ(d.Two(0).From()->CheckAssigned(), 2);
  // The to marker was created by the reader with nothing in it, so it counts 0.
  EXPECT_EQ(d.Two(0).To_()->CheckAssigned(), 0);
  xpgdml::TCT_Shape* sp = d.Two(0).EG_ObjectChoices()->Sp();
  // An empty cNvPr and an empty lnRef count: their id and idx are required.
  EXPECT_EQ(sp->NvSpPr()->CNvPr()->CheckAssigned(), 1);
  // The count comes with the xaAttributes bit set in Assigneds, which marks the attribute side as
  // counted.
  EXPECT_NE(sp->NvSpPr()->CNvPr()->Assigneds() & xaAttributes, 0);
  EXPECT_EQ(sp->Style()->A_LnRef()->CheckAssigned(), 1);
}

}  // namespace
}  // namespace xls::xpgdml::xdr

// What one load leaves behind never reaches the next: a search keeps one component for its whole
// run, so a package whose part is cut or malformed is followed, in the same component, by good
// workbooks, and each of them (and the damaged one too) must read exactly as it reads alone in a
// fresh component. Run under the sanitizer build, the same loads also show that no reader touches
// an element freed by a failed load (the application-properties document is kept by the component
// across loads, with its reader).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <map>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/xlsdump/modeldump.h"
#include "platform/textcodec.h"
#include "tests/support/zipwriter.h"
#include "xls/engine/xlsengine.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscolors.h"
#include "xls/model/xlsstylesheet.h"

namespace {

// Used twice: as the prefix of every relationship Type in the package and as the r: namespace of
// the workbook, the external link and sheet1.
constexpr char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Builds one Relationship element; `external` adds TargetMode="External", which the hyperlink and
// the external-book path use, since their targets are not parts inside this package.
std::string Rel(std::string_view id, std::string_view type, std::string_view target, bool external = false) {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + std::string(type) + "\" Target=\"" +
         std::string(target) + "\"" + (external ? " TargetMode=\"External\"" : "") + "/>";
}

// Wraps relationship elements in the package-relationships root with its XML declaration; every
// .rels part below is made this way.
std::string Rels(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         body + "</Relationships>";
}

// The parts of a package that uses every part a component keeps something of: both property
// parts, the theme, styles (with a palette), shared strings with a rich item, the workbook with
// names and an external link, two sheets (cells of every kind, shared formulas, columns, merged
// cells, hyperlinks, a table and comments), and the connections. `k` varies every text.
std::map<std::string, std::string> BookParts(int k) {
  // `n` is spliced into nearly every text, so books built with different `k` dump differently: k=1
  // gives "Maker 1", "First1" and "Table1", while k=2 gives "Maker 2", "First2" and "Table2".
  const std::string n = std::to_string(k);
  std::map<std::string, std::string> p;
  // Only extension defaults are given (rels and xml), with no overrides, so every part in this map
  // is typed by its extension alone.
  p["[Content_Types].xml"] =
      "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
  // The root relationships lead to the workbook and to both property parts; this part is never
  // damaged by the parameterised test.
  p["_rels/.rels"] = Rels(
      Rel("rId1", std::string(kRel) + "/officeDocument", "xl/workbook.xml") +
      Rel("rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
          "docProps/core.xml") +
      Rel("rId3", std::string(kRel) + "/extended-properties", "docProps/app.xml"));
  p["docProps/app.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Properties "
      "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
      "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
      "<Application>Maker " +
      n +
      "</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
      "<HeadingPairs><vt:vector size=\"4\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
      "</vt:variant><vt:variant><vt:i4>2</vt:i4></vt:variant><vt:variant><vt:array lBounds=\"0\" "
      "uBounds=\"1\" baseType=\"lpstr\"><vt:lpstr>a" +
      n +
      "</vt:lpstr><vt:lpstr>b</vt:lpstr></vt:array>"
      "</vt:variant><vt:variant><vt:vector size=\"1\" baseType=\"lpstr\"><vt:lpstr>in" +
      n +
      "</vt:lpstr></vt:vector></vt:variant></vt:vector></HeadingPairs>"
      "<TitlesOfParts><vt:vector size=\"2\" baseType=\"lpstr\"><vt:lpstr>First" +
      n + "</vt:lpstr><vt:lpstr>Second" + n +
      "</vt:lpstr></vt:vector></TitlesOfParts>"
      "<Manager>Boss " +
      n + "</Manager><Company>Firm " + n +
      "</Company><LinksUpToDate>false</LinksUpToDate>"
      "<AppVersion>16.0300</AppVersion></Properties>";
  // The created month is the digit k + 1, so the date stays well formed for k from 0 to 8; the
  // tests use k from 0 to 3, giving months 01 to 04.
  p["docProps/core.xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><cp:coreProperties "
      "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:creator>Writer " +
      n + "</dc:creator><cp:lastModifiedBy>Editor " + n +
      "</cp:lastModifiedBy><dcterms:created "
      "xsi:type=\"dcterms:W3CDTF\">2020-0" +
      std::to_string(k + 1) +
      "-02T03:04:05Z</dcterms:created>"
      "</cp:coreProperties>";
  // date1904 and activeTab follow k's parity: k=1 gives date1904="1" and tab 1, and k=2 gives "0"
  // and tab 0. The two good workbooks therefore also differ in these settings.
  p["xl/workbook.xml"] =
      "<?xml version=\"1.0\"?><workbook xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + kRel +
      "\"><workbookPr date1904=\"" + (k % 2 ? "1" : "0") + "\"/><bookViews><workbookView activeTab=\"" +
      std::to_string(k % 2) + "\"/></bookViews><sheets><sheet name=\"First" + n +
      "\" sheetId=\"1\" r:id=\"rS1\"/><sheet name=\"Second" + n +
      "\" sheetId=\"2\" r:id=\"rS2\"/></sheets>"
      "<externalReferences><externalReference r:id=\"rX1\"/></externalReferences><definedNames>"
      "<definedName name=\"Area" +
      n + "\">First" + n +
      "!$A$1:$B$2</definedName></definedNames>"
      "<calcPr calcId=\"1\"/></workbook>";
  // The ids rS1, rS2 and rX1 must match the r:id attributes in the workbook part; styles, shared
  // strings, theme and connections are reached only through their relationship types here.
  p["xl/_rels/workbook.xml.rels"] =
      Rels(Rel("rS1", std::string(kRel) + "/worksheet", "worksheets/sheet1.xml") +
           Rel("rS2", std::string(kRel) + "/worksheet", "worksheets/sheet2.xml") +
           Rel("rSt", std::string(kRel) + "/styles", "styles.xml") +
           Rel("rSs", std::string(kRel) + "/sharedStrings", "sharedStrings.xml") +
           Rel("rTh", std::string(kRel) + "/theme", "theme/theme1.xml") +
           Rel("rCn", std::string(kRel) + "/connections", "connections.xml") +
           Rel("rX1", std::string(kRel) + "/externalLink", "externalLinks/externalLink1.xml"));
  // Number format 164 ("0.0" followed by n) and bold font 1 (size "1" followed by n, e.g. 12 for
  // k=2) are joined in cellXfs index 1, which sheet1's B1 uses through s="1".
  p["xl/styles.xml"] =
      "<?xml version=\"1.0\"?><styleSheet xmlns=\"" + std::string(kMain) +
      "\"><numFmts count=\"1\"><numFmtId numFmtId=\"164\" formatCode=\"0.0" + n +
      "\"/></numFmts>"
      "<fonts><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"1" +
      n +
      "\"/><name val=\"Arial\"/></font></fonts><fills><fill><patternFill patternType=\"none\"/></fill>"
      "<fill><patternFill patternType=\"gray125\"/></fill></fills><borders><border/></borders>"
      "<cellStyleXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
      "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
      "</cellXfs><cellStyles><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "<colors><indexedColors><rgbColor rgb=\"FF00000" +
      n + "\"/><rgbColor rgb=\"FFFFFF0" + n + "\"/></indexedColors></colors></styleSheet>";
  // Shared string index 0 is plain, index 1 has rich runs and a phonetic run, and index 2 keeps
  // its spaces; A1, C1 and A4 use indices 0, 1 and 2, and sheet2's E5 uses 0.
  p["xl/sharedStrings.xml"] =
      "<?xml version=\"1.0\"?><sst xmlns=\"" + std::string(kMain) + "\"><si><t>plain " + n +
      "</t></si><si><r><t>rich </t></r><r><rPr><b/><sz val=\"11\"/></rPr><t>bold " + n +
      "</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>ph</t></rPh></si><si><t xml:space=\"preserve\"> spaced </t></si></sst>";
  // Only dk1 and lt1 are set, each with n appended; the theme test needs these to differ from the
  // default theme.
  p["xl/theme/theme1.xml"] =
      "<?xml version=\"1.0\"?><a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "name=\"T\"><a:themeElements><a:clrScheme name=\"C\"><a:dk1><a:srgbClr val=\"00000" +
      n + "\"/></a:dk1><a:lt1><a:srgbClr val=\"FFFFF" + n +
      "\"/></a:lt1></a:clrScheme></a:themeElements>"
      "</a:theme>";
  p["xl/connections.xml"] = "<?xml version=\"1.0\"?><connections xmlns=\"" + std::string(kMain) +
                            "\"><connection id=\"1\" name=\"Query " + n +
                            "\" type=\"1\" refreshOnLoad=\"1\"><dbPr "
                            "connection=\"DSN=x\" command=\"select " +
                            n + "\"/></connection></connections>";
  // The external book caches one cell of one sheet; its path is an external relationship in its
  // own .rels part, which is left undamaged.
  p["xl/externalLinks/externalLink1.xml"] =
      "<?xml version=\"1.0\"?><externalLink xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + kRel +
      "\"><externalBook r:id=\"rB\"><sheetNames><sheetName val=\"Far" + n +
      "\"/></sheetNames><sheetDataSet>"
      "<sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\" t=\"str\"><v>linked " +
      n +
      "</v></cell></row>"
      "</sheetData></sheetDataSet></externalBook></externalLink>";
  p["xl/externalLinks/_rels/externalLink1.xml.rels"] =
      Rels(Rel("rB", std::string(kRel) + "/externalLinkPath", "far" + n + ".xlsx", true));
  // A1 to C4 hold a value of every cell kind: shared string, styled number, string formula,
  // boolean, inline string and error. B2 is the master of shared formula 0 over B2:B4, and B3 and
  // B4 follow it.
  p["xl/worksheets/sheet1.xml"] =
      "<?xml version=\"1.0\"?><worksheet xmlns=\"" + std::string(kMain) + "\" xmlns:r=\"" + kRel +
      "\"><sheetPr><tabColor rgb=\"FF00FF0" + n +
      "\"/></sheetPr><dimension ref=\"A1:C4\"/><sheetViews>"
      "<sheetView workbookViewId=\"0\"><selection activeCell=\"B2\" sqref=\"B2\"/></sheetView></sheetViews>"
      "<cols><col min=\"1\" max=\"2\" width=\"1" +
      n +
      "\" customWidth=\"1\"/></cols><sheetData>"
      "<row r=\"1\" ht=\"2" +
      n +
      "\" customHeight=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"1\">"
      "<v>" +
      n +
      ".5</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"str\">"
      "<f>\"in \"&amp;\"line " +
      n + "\"</f><v>in line " + n +
      "</v></c><c r=\"B2\"><f t=\"shared\" "
      "ref=\"B2:B4\" si=\"0\">B1*2</f><v>1</v></c><c r=\"C2\" t=\"b\"><v>1</v></c></row><row r=\"3\">"
      "<c r=\"A3\" t=\"inlineStr\"><is><t>inline " +
      n +
      "</t></is></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/>"
      "<v>2</v></c><c r=\"C3\" t=\"e\"><v>#DIV/0!</v></c></row><row r=\"4\"><c r=\"A4\" t=\"s\"><v>2</v></c>"
      "<c r=\"B4\"><f t=\"shared\" si=\"0\"/><v>3</v></c></row></sheetData><mergeCells count=\"1\">"
      "<mergeCell ref=\"C4:D4\"/></mergeCells><hyperlinks><hyperlink ref=\"A1\" r:id=\"rH\" "
      "tooltip=\"tip " +
      n +
      "\"/></hyperlinks><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
      "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/><tableParts count=\"1\"><tablePart r:id=\"rT\"/>"
      "</tableParts></worksheet>";
  // The comments part is named only here, by relationship, and by no element of the sheet; the
  // hyperlink target carries n, so it differs per book.
  p["xl/worksheets/_rels/sheet1.xml.rels"] =
      Rels(Rel("rH", std::string(kRel) + "/hyperlink", "http://example.com/" + n, true) +
           Rel("rC", std::string(kRel) + "/comments", "../comments1.xml") +
           Rel("rT", std::string(kRel) + "/table", "../tables/table1.xml"));
  p["xl/comments1.xml"] =
      "<?xml version=\"1.0\"?><comments xmlns=\"" + std::string(kMain) + "\"><authors><author>Author " + n +
      "</author></authors><commentList><comment ref=\"B1\" authorId=\"0\"><text><r><rPr><b/></rPr>"
      "<t>Note " +
      n + "</t></r></text></comment></commentList></comments>";
  // The table covers A1:C4, the same range as sheet1's dimension, with one table column per used
  // column.
  p["xl/tables/table1.xml"] =
      "<?xml version=\"1.0\"?><table xmlns=\"" + std::string(kMain) + "\" id=\"1\" name=\"Table" + n +
      "\" displayName=\"Table" + n +
      "\" ref=\"A1:C4\"><autoFilter ref=\"A1:C4\"/><tableColumns count=\"3\">"
      "<tableColumn id=\"1\" name=\"c1\"/><tableColumn id=\"2\" name=\"c2\"/><tableColumn id=\"3\" "
      "name=\"c3\"/></tableColumns><tableStyleInfo name=\"TableStyleMedium2\" showRowStripes=\"1\"/></table>";
  // The second sheet has no relationships and starts at row 5, so its cells begin away from A1.
  p["xl/worksheets/sheet2.xml"] =
      "<?xml version=\"1.0\"?><worksheet xmlns=\"" + std::string(kMain) +
      "\"><sheetData><row r=\"5\"><c r=\"E5\" t=\"s\"><v>0</v></c><c r=\"F5\"><v>" + n +
      "</v></c></row></sheetData></worksheet>";
  return p;
}

// Entries go in the map's name order, so "[Content_Types].xml" comes first, then "_rels/.rels",
// then "docProps/…" and "xl/…".
std::string Zip(const std::map<std::string, std::string>& parts) {
  kws::test::ZipWriter z;
  for (const auto& [name, data] : parts) z.Deflated(name, data);
  return z.Bytes();
}

// The span points into `s`'s storage and is valid only while `s` lives; Bytes(Zip(…)) is safe only
// within one full expression.
std::span<const uint8_t> Bytes(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A load's whole outcome: the model's dump and the warnings, or the error that ended it.
std::vector<std::string> Outcome(xls::TXLSBook& book, const std::string& zip) {
  std::vector<std::string> lines;
  // Warnings are gathered into ErrorList, so the loop at the end can report them as lines.
  book.Errors().SetSaveToList(true);
  // XML warnings are kept, so a damaged part's parse complaints become part of the outcome that is
  // compared.
  book.Errors().SetIgnoreXMLWarnings(false);
  // Only the entries from index `before` onward belong to this load: with 5 entries left by
  // earlier loads, this load's first warning is list[5].
  const size_t before = book.Errors().ErrorList().size();  // the list keeps every load's
  // A thrown load becomes an "error" line and the dump still runs, so the model left by a failed
  // load is compared as well.
  try {
    xls::LoadFromBytes(book, Bytes(zip));
  } catch (const std::exception& e) {
    lines.push_back(std::string("error\t") + e.what());
  }
  kws::bench::DumpModel(
      book, [&](std::string_view line) { lines.emplace_back(line); },
      [&](std::string_view text) { lines.push_back("unprinted\t" + std::string(text)); });
  const auto& list = book.Errors().ErrorList();
  for (size_t i = before; i < list.size(); ++i)
    lines.push_back("warning\t" + std::to_string(list[i].Number) + "\t" + kws::Utf16ToUtf8(list[i].Text));
  return lines;
}

// Builds a fresh component for every call; its outcome is the reference that a carried component
// must match.
std::vector<std::string> Alone(const std::string& zip) {
  xls::TXLSBook book{xls::Engine(), xls::FormatSettings()};
  return Outcome(book, zip);
}

// The theme colours a workbook read go with it: a book cleared, or loading a workbook without a
// theme, has the default theme again (the parts above set dk1 and lt1).
TEST(CarriedState, ThemeColoursGoWithTheWorkbook) {
  std::map<std::string, std::string> parts = BookParts(3);
  xls::TXLSBook book{xls::Engine(), xls::FormatSettings()};
  // The reference is taken once, so each assertion below reads whatever theme colours this
  // component holds at that moment, across loads and Clear.
  const auto& theme = book.Manager().StyleSheet().Colors().Theme;
  xls::LoadFromBytes(book, Bytes(Zip(parts)));
  // Checks that the theme really was read, so the comparisons with the default after Clear and
  // after the theme-less load are meaningful.
  ASSERT_NE(theme, xls::DefaultThemeColors);
  book.Clear();
  EXPECT_EQ(theme, xls::DefaultThemeColors);
  xls::LoadFromBytes(book, Bytes(Zip(parts)));
  ASSERT_NE(theme, xls::DefaultThemeColors);
  parts.erase("xl/theme/theme1.xml");  // named by its relationship, missing: told and left out
  // The warning about the missing theme part is recorded in the list.
  book.Errors().SetSaveToList(true);
  xls::LoadFromBytes(book, Bytes(Zip(parts)));
  EXPECT_EQ(theme, xls::DefaultThemeColors);
}

// The damaged forms of a part at one position: cut there; an unknown element's subtree left open
// there; a bad token there (the rest of the part follows the last two).
std::vector<std::string> DamagedForms(const std::string& part, size_t at) {
  // For part "<a><b/></a>" and at=3, the forms are "<a>"; "<a>", then the unclosed u:x/u:y/u:z
  // subtree with text "t", then "<b/></a>"; and "<a><<&bad;<b/></a>".
  return {part.substr(0, at),
          part.substr(0, at) + "<u:x xmlns:u=\"urn:u\"><u:y a=\"1\"><u:z>t" + part.substr(at),
          part.substr(0, at) + "<<&bad;" + part.substr(at)};
}

struct TPartCase {
  const char* part;
  // Odd strides such as 7 and 53 make the damage fall at positions spread through the part rather
  // than on a fixed pattern.
  size_t stride;  // every how many bytes the part is damaged
};

// gtest uses this overload to print the parameter, so failures name the part instead of showing
// raw bytes.
void PrintTo(const TPartCase& c, std::ostream* os) { *os << c.part; }

class CarriedState : public ::testing::TestWithParam<TPartCase> {};

// Each damaged form of the part is read in one component, followed there by two good workbooks
// that differ from it and from each other; every one of the three reads as it does alone.
TEST_P(CarriedState, DamagedPartLeavesNothingForTheNextWorkbooks) {
  const TPartCase& c = GetParam();
  // The damaged book uses k=0, so it differs from both good books (k=1 and k=2).
  const std::map<std::string, std::string> damagedBase = BookParts(0);
  const std::string good1 = Zip(BookParts(1)), good2 = Zip(BookParts(2));
  const std::vector<std::string> alone1 = Alone(good1), alone2 = Alone(good2);
  // An empty or equal pair of references would let state carried from one good book into the other
  // pass unnoticed.
  ASSERT_FALSE(alone1.empty());
  ASSERT_NE(alone1, alone2);

  const std::string& part = damagedBase.at(c.part);
  // A single component takes every load of the loop below; this is the state under test.
  xls::TXLSBook book{xls::Engine(), xls::FormatSettings()};
  int loads = 0;
  // Starting at 1 keeps the cut form from being empty, and stopping below size() means the cut
  // always drops at least the last byte. A part of 7 bytes with stride 7 gives only at=1.
  for (size_t at = 1; at < part.size(); at += c.stride) {
    const std::vector<std::string> forms = DamagedForms(part, at);
    for (size_t f = 0; f < forms.size(); ++f) {
      // Each form replaces only the one part under test; every other part stays exactly as in the
      // k=0 book.
      std::map<std::string, std::string> parts = damagedBase;
      parts[c.part] = forms[f];
      const std::string damaged = Zip(parts);
      const std::string where =
          std::string(c.part) + " damaged at " + std::to_string(at) + " form " + std::to_string(f);
      // The damaged workbook itself must read in the carried component exactly as it reads alone,
      // including its error and warning lines; ASSERT stops at the first load that differs.
      ASSERT_EQ(Outcome(book, damaged), Alone(damaged)) << where;
      ASSERT_EQ(Outcome(book, good1), alone1) << "first good workbook after " << where;
      ASSERT_EQ(Outcome(book, good2), alone2) << "second good workbook after " << where;
      ++loads;
    }
  }
  // Fails if the loop never ran, which happens when the named part is shorter than 2 bytes.
  EXPECT_GT(loads, 0);
}

// Fourteen parts are damaged; the root relationships, the external link's relationships and sheet2
// are not.
INSTANTIATE_TEST_SUITE_P(
    Parts, CarriedState,
    ::testing::Values(TPartCase{"docProps/app.xml", 7}, TPartCase{"docProps/core.xml", 23},
                      TPartCase{"xl/theme/theme1.xml", 19}, TPartCase{"xl/styles.xml", 37},
                      TPartCase{"xl/sharedStrings.xml", 19}, TPartCase{"xl/workbook.xml", 29},
                      TPartCase{"xl/_rels/workbook.xml.rels", 41}, TPartCase{"xl/connections.xml", 17},
                      TPartCase{"xl/externalLinks/externalLink1.xml", 23},
                      TPartCase{"xl/worksheets/sheet1.xml", 53},
                      TPartCase{"xl/worksheets/_rels/sheet1.xml.rels", 29}, TPartCase{"xl/comments1.xml", 19},
                      TPartCase{"xl/tables/table1.xml", 23}, TPartCase{"[Content_Types].xml", 31}),
    [](const ::testing::TestParamInfo<TPartCase>& info) {
      std::string name;
      for (const char* p = info.param.part; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

}  // namespace

// Sheet data read by its own content reader (rows, cells, values and formulas with direct calls)
// against the per-tag dispatch it stands in for: over a table of tricky worksheets, whole and in
// small chunks, both must give the same events with the same row and cell contents, the same
// reports in the same place, and leave the reused objects in the same state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/textcodec.h"
#include "xls/package/xpgreadwork.h"
#include "xls/spreadsheetml/xpgparsexlsx.h"

namespace xls::xpgxlsx {
namespace {

const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";

std::string U8(std::u16string_view s) { return kws::Utf16ToUtf8(s); }

// Reads `xml` whole (chunk 0) or in chunks of `chunk` bytes.
void Load(TXPGReader& reader, const std::string& xml, size_t chunk) {
  if (chunk == 0) {
    reader.LoadFromBytes(xml);
    return;
  }
  size_t pos = 0;
  reader.LoadFromReader([&](char* buffer, size_t count) {
    const size_t n = std::min({count, chunk, xml.size() - pos});
    std::copy_n(xml.data() + pos, n, buffer);
    pos += n;
    return n;
  });
}

std::string RowText(const TCT_Row& r) {
  std::string s = "row r" + std::to_string(r.R()) + " s" + std::to_string(r.S()) + " cf" +
                  std::to_string(r.CustomFormat()) + " ht" + std::to_string(r.Ht()) + " h" +
                  std::to_string(r.Hidden()) + " ch" + std::to_string(r.CustomHeight()) + " ol" +
                  std::to_string(r.OutlineLevel()) + " co" + std::to_string(r.Collapsed()) + " tt" +
                  std::to_string(r.ThickTop()) + " tb" + std::to_string(r.ThickBot()) + " ph" +
                  std::to_string(r.Ph()) + " a" + std::to_string(r.Assigneds()) + " ext" +
                  std::to_string(r.ExtLst()->ExtXpgList()->Count()) + " spans";
  for (int i = 0; i < r.SpansXpgList().Count(); ++i) s += "[" + U8(r.SpansXpgList().GetItems(i)) + "]";
  return s;
}

std::string CellText(const TCT_Cell& c) {
  const TCT_CellFormula& f = *c.F();
  TCT_Rst& is = *c.Is();
  std::string s = "c [" + std::string(c.RBytes()) + "|" + U8(c.R()) + "] [" + std::string(c.VBytes()) + "|" +
                  U8(c.V()) + "] s" + std::to_string(c.S()) + " t" + std::to_string(c.T()) + " cm" +
                  std::to_string(c.Cm()) + " vm" + std::to_string(c.Vm()) + " ph" + std::to_string(c.Ph()) +
                  " a" + std::to_string(c.Assigneds());
  s += " f" + std::to_string(f.Assigneds()) + "[" + U8(f.Content()) + "] t" + std::to_string(f.T()) + " aca" +
       std::to_string(f.Aca()) + " ref" + U8(f.Ref()) + " dt2D" + std::to_string(f.Dt2D()) + " dtr" +
       std::to_string(f.Dtr()) + " del" + std::to_string(f.Del1()) + std::to_string(f.Del2()) + " r1" +
       U8(f.R1()) + " r2" + U8(f.R2()) + " ca" + std::to_string(f.Ca()) + " si" + std::to_string(f.Si()) +
       " bx" + std::to_string(f.Bx());
  s +=
      " is" + std::to_string(is.Assigneds()) + "[" + U8(is.T()) + "] runs" + std::to_string(is.Runs().size());
  for (size_t i = 0; i < is.Runs().size(); ++i) s += "[" + U8(std::u16string(is.RunText(i))) + "]";
  return s;
}

// One worksheet read through the document's own reader, or through a reader of its tree with
// content reading off; whole, or in chunks of `chunk` bytes. A cell whose reference is `endsRow`
// asks that the rest of its row be skipped; with `passOver` off, skipped content is read by the
// tokenizer token by token.
// With `bareLimit` (and events), runs of bare cells go to the row's OnReadBareCells, which takes
// at most that many of each run, logs each taken cell as `bareLine` and notes the run's length in
// `offers`.
struct TBareCells {
  size_t limit;
  std::string line;
  std::vector<size_t> offers;
};

std::vector<std::string> Read(const std::string& xml, bool contentReading, size_t chunk, bool events,
                              bool passOver = true, std::string_view endsRow = {},
                              TBareCells* bare = nullptr) {
  TXPGDocXLSX doc;
  std::vector<std::string> log;
  doc.Errors().OnError = [&](TXpgPErrors& e) { log.push_back("! " + U8(e.LastErrorText())); };
  TCT_SheetData* sd = doc.Worksheet()->SheetData();
  if (events) {
    sd->OnReadRow = [&](TCT_Row& r) { log.push_back(RowText(r)); };
    sd->Row()->OnReadC = [&, sd](TCT_Cell& c) {
      log.push_back(CellText(c));
      if (!endsRow.empty() && c.RBytes() == endsRow) sd->Row()->SkipRestOfContent();
    };
    if (bare)
      sd->Row()->OnReadBareCells = [&log, bare](size_t count) {
        bare->offers.push_back(count);
        const size_t taken = std::min(count, bare->limit);
        log.insert(log.end(), taken, bare->line);
        return taken;
      };
  }
  try {
    if (contentReading && chunk == 0 && passOver) {
      doc.LoadFromBytes(xml);  // the document's own reader, as the unit's users read
    } else {
      TXPGReader reader(doc.Errors(), *doc.Root(), TXpgUnitPolicy{false, contentReading, passOver});
      Load(reader, xml, chunk);
    }
  } catch (const XLSPlacedError& e) {
    log.push_back("error " + e.Message() + " at " + std::to_string(e.Place().Line) + ":" +
                  std::to_string(e.Place().Column));
  } catch (const std::exception& e) {
    log.push_back(std::string("error ") + e.what());
  }
  // the reused objects as the load left them
  log.push_back("end " + RowText(*sd->Row()) + " / " + CellText(*sd->Row()->C()));
  return log;
}

TEST(TCT_SheetData_Content, SameAsPerTagDispatch) {
  const std::string mc = " xmlns:mc=\"" + kMc + "\"";
  const std::string bodies[] = {
      // the usual shapes
      "<row r=\"1\" spans=\"1:3\"><c r=\"A1\" s=\"1\"><v>12</v></c><c r=\"B1\" t=\"s\"><v>0</v></c>"
      "<c r=\"C1\" s=\"2\"><f>SUM(A1:A9)</f><v>42</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>1.5</v></c></row>",
      // every row and cell attribute, unknown and prefixed ones, namespace declarations
      "<row r=\"3\" spans=\"1:2 4:5\" s=\"4\" customFormat=\"1\" ht=\"15.5\" hidden=\"true\" "
      "customHeight=\"1\" "
      "outlineLevel=\"2\" collapsed=\"1\" thickTop=\"1\" thickBot=\"1\" ph=\"1\" x14ac:dyDescent=\"0.25\" "
      "xmlns:x14ac=\"urn:ac\"><c r=\"A3\" s=\"7\" t=\"e\" cm=\"1\" vm=\"2\" ph=\"1\" foo=\"x\" "
      "xmlns:q=\"urn:q\" q:r=\"Z9\"><v>#N/A</v></c></row>",
      // prefixes bound to the main namespace, another default namespace, unbound prefixes
      "<x:row xmlns:x=\"" + kMain +
          "\" r=\"4\"><x:c r=\"A4\"><x:v>4</x:v><x:f t=\"shared\" si=\"0\" "
          "ref=\"A4:A6\">A1*2</x:f></x:c></x:row>"
          "<row r=\"5\"><c xmlns=\"urn:other\" r=\"A5\"><v>5</v></c><c r=\"B5\"><v xmlns=\"urn:o\">6</v></c>"
          "<y:c r=\"C5\"/></row><z:row/>",
      // missing r, empty cells, empty and self-closing values, values of entities, CDATA, comments
      "<row><c/><c></c><c r=\"\"/><c r=\"B&#55;\"><v/></c><c><v></v></c>"
      "<c r=\"C&amp;7\"><v>1&lt;2</v></c><c><v><![CDATA[<x>]]></v></c><c><v>1<!-- c -->2</v></c>"
      "<c r=\"AAAAAAAAAAAAAAAAA1\"><v>12345678901234567890.5</v></c><c r=\"D7\"><v>&#x20AC;&bad;</v></c>"
      "<c r=\"\xC3\xA9\" t=\"str\"><v>\xE2\x82\xAC 1</v></c></row>",
      // formulas: attributes, blank text, non-ASCII text, entities, children, no text, two f
      "<row r=\"9\"><c r=\"A9\"><f t=\"array\" ref=\"A9:B10\" aca=\"1\" dt2D=\"1\" dtr=\"1\" del1=\"1\" "
      "del2=\"1\" "
      "r1=\"A1\" r2=\"B1\" ca=\"1\" bx=\"1\" si=\"5\" zz=\"1\">{1,2}</f></c><c r=\"B9\"><f> \n\t</f></c>"
      "<c r=\"C9\"><f>\"\xC3\xA9\"&amp;A1</f><v>x</v></c><c r=\"D9\"><f>1<g/>2</f></c><c r=\"E9\"><f/></c>"
      "<c r=\"F9\"><f>1</f><f t=\"shared\" si=\"2\"/></c></row>",
      // inline strings, extension lists, unknown children at every level
      "<row r=\"10\"><extLst><ext uri=\"u\"><x:y xmlns:x=\"urn:x\"/></ext></extLst>"
      "<c r=\"A10\" t=\"inlineStr\"><is><t> hi </t><r><t>a</t></r><r><t>b</t></r></is></c>"
      "<c r=\"B10\"><is><t xml:space=\"preserve\"> x </t></is><v>1</v><w>2</w><extLst/></c>"
      "<cx/><col/></row><foo><row r=\"99\"/></foo><c r=\"A11\"/>",
      // objects made as their elements first occur: a first child that is no row, a row with an
      // extension list and no cell, rich text with run properties, a reading and its properties,
      // a formula after cells without one
      "<foo/><row r=\"60\"><extLst/></row><row r=\"61\"><c r=\"A61\"><v>1</v></c>"
      "<c r=\"B61\" t=\"inlineStr\"><is><r><rPr><b/><sz val=\"9\"/></rPr><t>x</t></r><r><t>y</t></r>"
      "<rPh sb=\"0\" eb=\"1\"><t>z</t></rPh><phoneticPr fontId=\"1\"/></is></c>"
      "<c r=\"C61\"><f>1+1</f><v>2</v></c></row>",
      // a value element with children, and a value taken from its first piece
      "<row r=\"12\"><c r=\"A12\"><v>1<b>2</b>3</v></c><c r=\"B12\"><v><v>7</v></v></c></row>",
      // markup compatibility at every level
      "<mc:AlternateContent" + mc +
          "><mc:Choice Requires=\"x\"><row r=\"20\"/></mc:Choice>"
          "<mc:Fallback><row r=\"21\"><c r=\"A21\"><v>1</v></c></row></mc:Fallback></mc:AlternateContent>"
          "<row r=\"22\"><mc:AlternateContent" +
          mc +
          "><mc:Fallback><c r=\"A22\"><v>2</v></c>"
          "</mc:Fallback></mc:AlternateContent><c r=\"B22\"><mc:AlternateContent" +
          mc +
          "><mc:Choice/><mc:Fallback><v>3</v><f>1+2</f></mc:Fallback></mc:AlternateContent></c>"
          "<c r=\"C22\"><f>9<mc:AlternateContent" +
          mc +
          "><mc:Fallback><q/></mc:Fallback>"
          "</mc:AlternateContent></f></c><mc:Fallback" +
          mc + "/></row>",
      // rows without cells, a row in a row
      "<row r=\"30\"/><row r=\"31\"></row><row r=\"32\"><row r=\"33\"/><c r=\"A32\"/></row>",
      // cells read in one go next to every near miss: attribute orders and quotes, blanks between
      // tags and attributes, references in values, values of every length around the inline
      // sizes, more attributes, odd blanks in tags, text around the value
      "<row r=\"40\"><c t=\"s\" s=\"2\" r=\"A40\"><v>0</v></c><c r='B40' s='1'/><c s=\"3\"></c>"
      "<c r=\"C40\" r=\"D40\"><v>1</v></c><c\tr=\"E40\"\n t=\"b\" ><v>1</v></c>"
      "<c r=\"F40\">\n <v> 2 </v>\n </c>\n<c r=\"G40\"><v></v></c><c r=\"H40\"><v>1&amp;2</v></c>"
      "<c r=\"I40\" s=\"1&#50;\"><v>3</v></c><c r=\"J&#52;0\" t=\"&#115;\"><v>0</v></c>"
      "<c r=\"K40\"><v>0.1428571428571428</v></c><c r=\"L40\"><v>1234567890123456</v></c>"
      "<c r=\"M40\"><v>12345678901234567</v></c><c r=\"N40\"><v>12345678901234567890123456789012</v></c>"
      "<c r=\"O40\"><v>123456789012345678901234567890123</v></c>"
      "<c r=\"P40\" s=\"1\" t=\"n\" cm=\"1\"><v>4</v></c><c r=\"Q40\" S=\"1\"><v>5</v></c>"
      "<c r=\"R40\" ph=\"1\"/><c r=\"S40\"s=\"1\"><v>6</v></c><c r = \"T40\"><v>7</v></c>"
      "<c r=\"U40\"><v>8</v ></c><c r=\"V40\"><v>9</v></c ><c r=\"W40\"><v >10</v></c>"
      "<c r=\"X40\">x<v>11</v></c><c r=\"Y40\"><v>12</v>y</c><c r=\"Z40\"><v>13</v><v>14</v></c>"
      "<c r=\"AA40\"><!-- c --><v>15</v></c><c r=\"AB40\"><v>16</v><!-- c --></c>"
      "<c r=\"AC40\" t=\"inlineStr\"><is><t>x</t></is></c><c r=\"AD40\"><f>1</f><v>1</v></c>"
      "<c r=\"AE40\" s=\"a>b\"><v>1</v></c><c r=\"AF40\" t=\"str\"><v>\xE2\x82\xAC</v></c>"
      "<c r=\"AG40\"/><c r=\"AH40\"/><c r=\"AI40\"><v>1</v></c></row>"
      "<row r=\"41\"><c r=\"A41\"><v>1</v></c><c r=\"B41\"><v>2</v></c></row>"
      "<row r=\"42\">  <c r=\"A42\"><v>1</v></c>  <c r=\"B42\"><v>2</v></c>  </row>",
      // plain inline strings read in one go next to every near miss: blanks to trim or keep,
      // control characters, blanks between the tags, xml:space of other values and quotes,
      // references, CDATA, comments, empty and self-closing texts, runs, phonetic runs, attributes
      // on is and t, two texts, a value after the string, non-ASCII text, a cell without a type
      "<row r=\"50\"><c r=\"A50\" t=\"inlineStr\"><is><t>plain</t></is></c>"
      "<c r=\"B50\" s=\"1\" t=\"inlineStr\"><is><t> \t trimmed\x01 </t></is></c>"
      "<c r=\"C50\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> kept\x01 </t></is></c>"
      "<c r=\"D50\" t=\"inlineStr\">\n <is>\n <t>x</t>\n </is>\n </c>"
      "<c r=\"E50\" t=\"inlineStr\"><is><t xml:space=\"default\"> d </t></is></c>"
      "<c r=\"F50\" t=\"inlineStr\"><is><t xml:space='preserve'> q </t></is></c>"
      "<c r=\"G50\" t=\"inlineStr\"><is><t>a&amp;b</t></is></c>"
      "<c r=\"H50\" t=\"inlineStr\"><is><t><![CDATA[<c>]]></t></is></c>"
      "<c r=\"I50\" t=\"inlineStr\"><is><t>a<!-- c -->b</t></is></c>"
      "<c r=\"J50\" t=\"inlineStr\"><is><t></t></is></c><c r=\"K50\" t=\"inlineStr\"><is><t/></is></c>"
      "<c r=\"L50\" t=\"inlineStr\"><is><r><t>run</t></r></is></c>"
      "<c r=\"M50\" t=\"inlineStr\"><is><t>base</t><rPh sb=\"0\" eb=\"1\"><t>ph</t></rPh></is></c>"
      "<c r=\"N50\" t=\"inlineStr\"><is x=\"1\"><t>a</t></is></c>"
      "<c r=\"O50\" t=\"inlineStr\"><is><t x=\"1\">a</t></is></c>"
      "<c r=\"P50\" t=\"inlineStr\"><is><t>one</t><t>two</t></is></c>"
      "<c r=\"Q50\" t=\"inlineStr\"><is><t>s</t></is><v>1</v></c>"
      "<c r=\"R50\" t=\"inlineStr\"><is><t>\xC3\xA9t\xC3\xA9 \xE2\x82\xAC</t></is></c>"
      "<c r=\"S50\"><is><t>untyped</t></is></c><c r=\"T50\" t=\"inlineStr\"><is/></c>"
      "<c r=\"U50\" t=\"inlineStr\"><is></is></c><c r=\"V50\" t=\"inlineStr\"><is><t>v</t></is ></c>"
      "<c r=\"W50\" t=\"inlineStr\"><is><t>w</t ></is></c></row>"
      "<row r=\"51\"><c r=\"A51\" t=\"inlineStr\"><is><t>next row</t></is></c>"
      "<c r=\"B51\"><v>1</v></c><c r=\"C51\" t=\"inlineStr\"><is><t>after a value</t></is></c></row>",
  };
  const std::string head =
      "<worksheet xmlns=\"" + kMain +
      "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  for (const std::string& body : bodies) {
    // the body as the sheet's only sheet data, after a first row, and in a second sheetData
    const std::string sheets[] = {
        head + "<sheetData>" + body + "</sheetData></worksheet>",
        head + "<sheetData><row r=\"100\"><c r=\"A100\"><v>0</v></c></row>" + body +
            "</sheetData></worksheet>",
        head + "<sheetData/><sheetData><row/>" + body + "</sheetData><sheetData>" + body +
            "</sheetData></worksheet>",
    };
    for (const std::string& xml : sheets)
      for (bool events : {true, false}) {
        const std::vector<std::string> expected = Read(xml, false, 0, events);
        if (events) {
          ASSERT_GT(expected.size(), 2u) << xml;
        }
        for (size_t chunk : {size_t(0), size_t(1), size_t(7), size_t(64)}) {
          EXPECT_EQ(Read(xml, true, chunk, events), expected)
              << "chunk " << chunk << " events " << events << "\n"
              << xml;
          if (chunk != 0) {
            EXPECT_EQ(Read(xml, false, chunk, events), expected) << "generic chunk " << chunk;
          }
        }
      }
  }
}

// A cell's event may ask that the rest of its row be skipped (a reader does once cells run past
// the last column): the row's other cells and whatever they hold are passed over unread, the row
// itself ends as usual, and the rows after it are read; whether the row is read by the per-tag
// dispatch (the first one) or by sheet data itself, with or without the scanner of skipped
// content, whole or in pieces that cut tags anywhere. A row left open or a stray end tag in the
// skipped part ends the row where the tokenizer ends it.
TEST(TCT_SheetData_Content, RestOfARowSkippedOnRequest) {
  const std::string mc = " xmlns:mc=\"" + kMc + "\"";
  const std::string skipped =
      "<c/><c><v>1</v></c><c r=\"Z1\" s=\"a>b\" t='x\"y'><v>2</v></c><c><is><t>a&lt;b</t></is></c>"
      "<c><f>1+1</f><v>2</v></c>\n<c>text<!-- c --></c><c><v><![CDATA[<c>]]></v></c><?pi "
      "x?><unknown><c/></unknown>"
      "<mc:AlternateContent" +
      mc +
      "><mc:Fallback><c r=\"Y1\"/></mc:Fallback></mc:AlternateContent><x:c xmlns:x=\"urn:x\"><x:v/></x:c>"
      "<extLst><ext uri=\"u\"/></extLst><c r=\"C1\"/><c/>";
  const std::pair<std::string, bool> rows[] = {
      {"<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"/>" + skipped + "</row>", true},
      {"<row r=\"1\"><c r=\"B1\"><v>1</v></c>" + skipped + skipped + "</row>", true},
      // the rest of the mc:Fallback branch, then the cell after it (which does not ask)
      {"<row r=\"1\"><mc:AlternateContent" + mc + "><mc:Fallback><c r=\"B1\"/>" + skipped +
           "</mc:Fallback></mc:AlternateContent><c r=\"D1\"/></row>",
       true},
      {"<row r=\"1\"><c r=\"B1\"/>" + skipped + "</c><c r=\"E1\"/></row>", false},  // a stray end tag
      {"<row r=\"1\"><c r=\"B1\"/>" + skipped, false},                              // left open
  };
  const std::string head = "<worksheet xmlns=\"" + kMain + "\">";
  for (const auto& [row, closed] : rows) {
    const std::string after = "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>";
    const std::string sheets[] = {
        head + "<sheetData>" + row + after + "</sheetData></worksheet>",
        head + "<sheetData><row r=\"9\"/>" + row + after + "</sheetData></worksheet>",
    };
    for (const std::string& xml : sheets) {
      const std::vector<std::string> expected = Read(xml, false, 0, true, false, "B1");
      std::string told;
      for (const std::string& line : expected) told += line.substr(0, 5) + ";";
      EXPECT_EQ(told.find("c [C1"), std::string::npos) << told;
      EXPECT_EQ(told.find("c [Z1"), std::string::npos) << told;
      EXPECT_EQ(told.find("c [A2") != std::string::npos, closed) << told;
      for (bool contentReading : {false, true})
        for (size_t chunk : {size_t(0), size_t(1), size_t(3), size_t(64)})
          EXPECT_EQ(Read(xml, contentReading, chunk, true, true, "B1"), expected)
              << "content " << contentReading << " chunk " << chunk << "\n"
              << xml;
    }
  }
}

// The tokenizer reads none of the cells after the one that ends its row, however many: they are
// passed over by the scanner, in a row read by the per-tag dispatch or by sheet data itself.
TEST(TCT_SheetData_Content, SkippedRestOfARowCostsTheTokenizerNothing) {
  for (const std::string before : {"", "<row r=\"9\"><c r=\"A9\"><v>9</v></c></row>"}) {
    const auto counts = [&](size_t cells) {
      std::string xml = "<worksheet xmlns=\"" + kMain + "\"><sheetData>" + before +
                        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>1</v></c>";
      for (size_t i = 0; i < cells; ++i) xml += "<c/>";
      xml += "</row><row r=\"2\"><c r=\"A2\"><v>2</v></c></row></sheetData></worksheet>";
      TXPGDocXLSX doc;
      TXpgReadWork work;
      TXpgReadWork::ReaderOf(doc).CountWork(&work);
      std::vector<std::string> refs;
      doc.Worksheet()->SheetData()->Row()->OnReadC = [&](TCT_Cell& c) {
        refs.emplace_back(c.RBytes());
        if (c.RBytes() == "B1") doc.Worksheet()->SheetData()->Row()->SkipRestOfContent();
      };
      doc.LoadFromBytes(xml);
      std::vector<std::string> expected = {"A1", "B1", "A2"};
      if (!before.empty()) expected.insert(expected.begin(), "A9");
      EXPECT_EQ(refs, expected);
      return std::pair(work.TokensRead, work.TagsPassedOver);
    };
    const auto [read1, passed1] = counts(1000);
    const auto [read2, passed2] = counts(200000);
    EXPECT_EQ(read2, read1);
    EXPECT_EQ(passed2 - passed1, 199000u);
  }
}

// Runs of bare cells (<c/>) go to the row's handler, which may take none, some or all of each run:
// whatever it takes and wherever the bytes at hand end, the cells and rows told, the reports and
// the state left are the per-tag dispatch's (a cell taken is logged as the dispatch logs a bare
// cell). Runs at the start and end of rows, before cells with and without a reference, with
// blanks between, cells that look bare and are not, in an mc:Fallback branch, a row whose rest
// is skipped on request (at B3). A run is offered once, whole, however much of it is taken.
TEST(TCT_SheetData_Content, BareCellRunsReadAsTheCellsOneByOne) {
  const std::string mc = " xmlns:mc=\"" + kMc + "\"";
  const auto bare = [](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += "<c/>";
    return s;
  };
  const std::string bodies[] = {
      "<row r=\"1\"><c r=\"A1\"><v>1</v></c>" + bare(1) + "<c><v>3</v></c>" + bare(2) +
          "<c r=\"G1\"><v>7</v></c>" + bare(40) + "<c t=\"inlineStr\"><is><t>x</t></is></c>" + bare(3) +
          "</row><row>" + bare(2) + "</row>",
      "<row><c/></row><row>" + bare(2) + "<c></c>" + bare(1) + " <c/>\n<c/><c s=\"1\"/><c r=\"\"/>" +
          bare(5) + "<x:c xmlns:x=\"" + kMain + "\"/>" + bare(2) + "<c xmlns=\"urn:o\"/>" + bare(2) +
          "</row>",
      "<row r=\"2\"><mc:AlternateContent" + mc + "><mc:Fallback>" + bare(3) + "<c><v>1</v></c>" + bare(2) +
          "</mc:Fallback></mc:AlternateContent>" + bare(2) + "</row>",
      "<row r=\"3\">" + bare(1) + "<c r=\"B3\"><v>2</v></c>" + bare(50) + "<c><v>3</v></c></row><row>" +
          bare(300) + "<c><v>4</v></c></row>",
  };
  const std::string head = "<worksheet xmlns=\"" + kMain + "\"><sheetData><row r=\"9\"/>";
  std::string bareLine;
  for (const std::string& line :
       Read(head + "<row>" + bare(1) + "</row></sheetData></worksheet>", false, 0, true))
    if (line.starts_with("c ")) bareLine = line;
  ASSERT_FALSE(bareLine.empty());
  for (const std::string& body : bodies) {
    const std::string xml = head + body + "</sheetData></worksheet>";
    const std::vector<std::string> expected = Read(xml, false, 0, true, true, "B3");
    for (size_t limit : {size_t(0), size_t(1), size_t(2), SIZE_MAX})
      for (size_t chunk : {size_t(0), size_t(1), size_t(7), size_t(64), size_t(1000)}) {
        TBareCells b{limit, bareLine, {}};
        EXPECT_EQ(Read(xml, true, chunk, true, true, "B3", &b), expected)
            << "limit " << limit << " chunk " << chunk << "\n"
            << xml;
      }
  }
  for (size_t limit : {size_t(0), size_t(999), SIZE_MAX}) {
    TBareCells b{limit, bareLine, {}};
    Read(head + "<row r=\"1\">" + bare(1000) + "<c><v>1</v></c></row></sheetData></worksheet>", true, 0, true,
         true, {}, &b);
    EXPECT_EQ(b.offers, std::vector<size_t>{1000}) << limit;
  }
}

// A text a cell stores as a string is told to the reader before the cell's event (a few cells
// ahead within a run of cells read in one go), as the part holds it: a plain inline string's
// text and the value of a str cell, each once, nothing else; telling changes nothing that is read.
// (The first row of sheet data goes through the per-tag dispatch, which tells nothing.)
TEST(TCT_SheetData_Content, StoredTextsToldAheadOfTheirCells) {
  const std::string xml =
      "<worksheet xmlns=\"" + kMain +
      "\"><sheetData><row r=\"1\"/><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>one</t></is></c>"
      "<c r=\"B2\"><v>2</v></c><c r=\"C2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> three </t></is></c>"
      "<c r=\"D2\" t=\"inlineStr\"><is><t>f&amp;our</t></is></c>"
      "<c r=\"E2\" t=\"inlineStr\"><is><r><t>rich</t></r></is></c>"
      "<c r=\"F2\" t=\"inlineStr\"><is><t>six \xC3\xA9</t></is></c>"
      "<c r=\"G2\" t=\"inlineStr\"><is><t>seven</t></is></c><c r=\"H2\" "
      "t=\"inlineStr\"><is><t>eight</t></is></c>"
      "<c r=\"I2\" t=\"inlineStr\"><is><t>nine</t></is></c><c r=\"J2\" s=\"1\" t=\"str\"><v>eleven</v></c>"
      "<c r=\"K2\" t=\"s\"><v>0</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>ten</t></is></c></row></sheetData></worksheet>";
  std::vector<std::string> events[2];
  for (bool tell : {false, true}) {
    TXPGDocXLSX doc;
    std::vector<std::string> seq;  // "told TEXT" and "cell REF", in order
    TCT_SheetData* sd = doc.Worksheet()->SheetData();
    sd->Row()->OnReadC = [&](TCT_Cell& c) {
      events[tell].push_back(CellText(c));
      seq.push_back("cell " + std::string(c.RBytes()));
    };
    if (tell) sd->OnTextAhead = [&](std::string_view text) { seq.push_back("told " + std::string(text)); };
    doc.LoadFromBytes(xml);
    if (!tell) continue;
    // as the part holds them: blanks kept, UTF-8; not the text with a reference, nor the rich one,
    // nor a shared string's index
    const std::pair<const char*, const char*> plain[] = {
        {"one", "A2"},   {" three ", "C2"}, {"six \xC3\xA9", "F2"}, {"seven", "G2"},
        {"eight", "H2"}, {"nine", "I2"},    {"eleven", "J2"},       {"ten", "A3"}};
    size_t toldCount = 0;
    for (const std::string& s : seq) toldCount += s.rfind("told ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(toldCount, std::size(plain));
    for (const auto& [text, ref] : plain) {
      const auto told = std::find(seq.begin(), seq.end(), "told " + std::string(text));
      const auto cell = std::find(seq.begin(), seq.end(), "cell " + std::string(ref));
      EXPECT_TRUE(told < cell) << text;
    }
  }
  EXPECT_EQ(events[1], events[0]);
  EXPECT_EQ(events[0].size(), 12u);
}

// Shared-string items read in one go against the per-tag dispatch: the plain items and every near
// miss (attributes, xml:space, references, blanks to trim, rich text, phonetic runs, comments,
// CDATA, empty texts, an extension list), whole and in small chunks.
TEST(TCT_Sst_Content, SameAsPerTagDispatch) {
  const std::string body =
      "<si><t>plain</t></si><si><t>two</t></si><si>\n <t> padded\t</t>\n </si><si><t></t></si><si><t/></si>"
      "<si><t xml:space=\"preserve\"> kept </t></si><si><t>R&amp;D</t></si><si><t>\xC3\xA9t\xC3\xA9</t></si>"
      "<si><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r></si><si><t>x</t><rPh sb=\"0\" "
      "eb=\"1\"><t>y</t></rPh>"
      "<phoneticPr fontId=\"1\"/></si><si><t>1<!-- c -->2</t></si><si><t><![CDATA[<&>]]></t></si>"
      "<si a=\"1\"><t>attr</t></si><si><t>t</t><t>u</t></si><si><u/><t>v</t></si><si></si><si/>"
      "<si><t>after</t></si ><si><t>last</t></si><extLst><ext uri=\"u\"/></extLst><si><t>end</t></si>";
  const std::string xml = "<sst xmlns=\"" + kMain + "\" count=\"3\" uniqueCount=\"3\">" + body + "</sst>";
  auto read = [&](bool contentReading, size_t chunk) {
    TXPGDocXLSX doc;
    std::vector<std::string> log;
    doc.Errors().OnError = [&](TXpgPErrors& e) { log.push_back("! " + U8(e.LastErrorText())); };
    doc.Sst()->OnReadSi = [&](TCT_Rst& item) {
      std::string s = "si a" + std::to_string(item.Assigneds()) + " [" + U8(item.T()) + "] runs" +
                      std::to_string(item.Runs().size()) + " ph" + std::to_string(item.Readings().size()) +
                      " pf" + std::to_string(item.PhoneticPr()->FontId());
      for (size_t i = 0; i < item.Runs().size(); ++i) s += "[" + U8(std::u16string(item.RunText(i))) + "]";
      log.push_back(s);
    };
    TXPGReader reader(doc.Errors(), *doc.Root(), TXpgUnitPolicy{false, contentReading});
    Load(reader, xml, chunk);
    log.push_back("end [" + U8(doc.Sst()->Si()->T()) + "] " + std::to_string(doc.Sst()->Count_()) + " " +
                  std::to_string(doc.Sst()->UniqueCount()));
    return log;
  };
  const std::vector<std::string> expected = read(false, 0);
  ASSERT_GT(expected.size(), 20u);
  for (size_t chunk : {size_t(0), size_t(1), size_t(5), size_t(64)})
    EXPECT_EQ(read(true, chunk), expected) << chunk;
}

// An error raised by a cell's event is placed at the token that ends the cell whichever way the
// cell was read: its end tag, or the tag itself when it is empty.
TEST(TCT_SheetData_Content, EventErrorsInTheSamePlace) {
  const std::string cells[] = {
      "<c r=\"A1\"><v>1</v></c>", "<c r=\"A1\" s=\"1\"/>",    "<c r=\"A1\">\n <v>1</v>\n </c>",
      "<c r=\"A1\"></c>",         "<c r=\"A1\"><f>1</f></c>",
  };
  for (const std::string& cell : cells) {
    const std::string xml = "<worksheet xmlns=\"" + kMain + "\">\n<sheetData>\n<row r=\"1\"><c r=\"Z1\"/>" +
                            cell + "</row></sheetData></worksheet>";
    std::vector<std::string> places;
    for (bool contentReading : {false, true}) {
      TXPGDocXLSX doc;
      doc.Worksheet()->SheetData()->Row()->OnReadC = [](TCT_Cell& c) {
        if (c.RBytes() == "A1") throw std::runtime_error("stop");
      };
      TXPGReader reader(doc.Errors(), *doc.Root(), TXpgUnitPolicy{false, contentReading});
      try {
        reader.LoadFromBytes(xml);
        places.push_back("no error");
      } catch (const XLSPlacedError& e) {
        places.push_back(e.Message() + " " + std::to_string(e.Place().Line) + ":" +
                         std::to_string(e.Place().Column));
      }
    }
    EXPECT_EQ(places[1], places[0]) << cell;
    EXPECT_NE(places[0], "no error") << cell;
  }
}

}  // namespace
}  // namespace xls::xpgxlsx

namespace xls::xpgxlsx {
namespace {

// The formula text is widened eight bytes at a time: blanks only (any byte up to 32) give no text,
// anything else the text itself, at every length around the word size and with the one other
// byte (a letter, a non-ASCII letter, a byte just above 32) at every position.
TEST(TCT_CellFormula_Text, BlanksOnlyAndWideningAtEveryLength) {
  std::string body = "<sheetData><row>";
  std::vector<std::u16string> expected;
  for (size_t n = 0; n <= 19; ++n) {
    const std::string blanks = std::string(n, ' ').replace(0, n / 3, std::string(n / 3, '\t'));
    body += "<c><f>" + blanks + "</f></c>";
    expected.push_back(u"");
    for (size_t at = 0; at < n; ++at)
      for (const char* other : {"x", "!", "\xC3\xA9", "\x1f"}) {
        const std::string text = blanks.substr(0, at) + other + blanks.substr(at + 1);
        body += "<c><f>" + text + "</f></c>";
        expected.push_back(std::string_view(other) == "\x1f" ? u"" : kws::Utf8ToUtf16(text));
      }
  }
  body += "</row></sheetData>";
  TXPGDocXLSX doc;
  std::vector<std::u16string> got;
  doc.Worksheet()->SheetData()->Row()->OnReadC = [&](TCT_Cell& c) { got.push_back(c.F()->Content()); };
  doc.LoadFromBytes("<worksheet xmlns=\"" + kMain + "\">" + body + "</worksheet>");
  EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace xls::xpgxlsx

namespace xls::xpgxlsx {
namespace {

// Runs read once their item holds TCT_Rst::kPackFrom units are held deflated and given back when
// the runs' text is asked for: their texts (non-ASCII, a character of two units, the bytes of a
// lone surrogate half ending one run and starting the next, a sequence cut by the run's end,
// references, a run of two t children, an empty run, which the next run replaces) are those the
// same runs give in a small item, whole and in chunks, and the units are counted alike. Each run
// has properties of its own (its sz, which the handler gives back), so that none is joined.
TEST(TCT_Sst_Content, RunsHeldPackedReadAsInASmallItem) {
  const std::string runs = "<r><rPr><sz val=\"1\"/></rPr><t>\xC3\xA9t\xC3\xA9 " + std::string(300000, 'x') +
                           "</t></r>"
                           "<r><rPr><sz val=\"2\"/></rPr><t>\xF0\x9F\x98\x80 two units\xED\xA0</t></r>"
                           "<r><rPr><sz val=\"3\"/></rPr><t>\xBD half\xE4\xB8</t></r>"
                           "<r><rPr><sz val=\"4\"/></rPr><t>R&amp;D &#x1F601;&#65;&bogus;</t></r>"
                           "<r><rPr><sz val=\"5\"/></rPr><t>two</t><t> children</t></r>"
                           "<r><rPr><sz val=\"6\"/></rPr><t/></r>"
                           "<r><rPr><sz val=\"7\"/></rPr><t xml:space=\"preserve\">  blanks kept  </t></r>";
  const std::string filler =
      "<r><rPr><sz val=\"9\"/></rPr><t>" + std::string(TCT_Rst::kPackFrom - 10, 'f') + "</t></r>";
  const std::string xml = "<sst xmlns=\"" + kMain + "\"><si>" + runs + "</si><si>" + filler + runs +
                          "</si><si>" + runs + "</si></sst>";
  struct Item {
    size_t units;
    std::vector<std::u16string> texts;
    std::vector<int32_t> properties;
  };
  auto read = [&](size_t chunk) {
    std::vector<Item> items;
    TXPGDocXLSX doc;
    doc.Sst()->Si()->OnRunProperties = [](const TCT_RPrElt& pr) { return int32_t(pr.Sz()->Val()); };
    doc.Sst()->OnReadSi = [&](TCT_Rst& item) {
      Item it{item.TextUnits(), {}, {}};
      for (size_t i = 0; i < item.Runs().size(); ++i) {
        it.texts.emplace_back(item.RunText(i));
        it.properties.push_back(item.Runs()[i].Properties);
      }
      EXPECT_EQ(item.RunsText().size(), item.TextUnits());
      items.push_back(std::move(it));
    };
    TXPGReader reader(doc.Errors(), *doc.Root(), TXpgUnitPolicy{false, true});
    Load(reader, xml, chunk);
    return items;
  };
  for (size_t chunk : {size_t(0), size_t(4099)}) {
    const std::vector<Item> items = read(chunk);
    ASSERT_EQ(items.size(), 3u);
    const Item &small = items[0], &large = items[1];
    ASSERT_EQ(small.texts.size(), 6u);
    EXPECT_EQ(small.texts[1], u"\U0001F600 two units\uFFFD");
    EXPECT_EQ(small.texts[2], u"\uFFFD half\uFFFD");
    EXPECT_EQ(small.texts[3], u"R&D \U0001F601A&bogus;");
    EXPECT_EQ(small.texts[4], u"two children");
    EXPECT_EQ(small.texts[5], u"  blanks kept  ");
    EXPECT_EQ(small.properties, (std::vector<int32_t>{1, 2, 3, 4, 5, 7}));
    ASSERT_EQ(large.texts.size(), 7u);
    EXPECT_EQ(large.texts[0], std::u16string(TCT_Rst::kPackFrom - 10, u'f'));
    EXPECT_EQ(std::vector<std::u16string>(large.texts.begin() + 1, large.texts.end()), small.texts) << chunk;
    EXPECT_EQ(std::vector<int32_t>(large.properties.begin() + 1, large.properties.end()), small.properties);
    EXPECT_EQ(large.units, TCT_Rst::kPackFrom - 10 + small.units);
    EXPECT_EQ(items[2].texts, small.texts);  // the store is empty again for the next item
  }
}

}  // namespace
}  // namespace xls::xpgxlsx

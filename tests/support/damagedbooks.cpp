#include "tests/support/damagedbooks.h"

#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <utility>

#include "tests/support/biffbook.h"
#include "tests/support/zipwriter.h"

namespace kws::test {
namespace {

constexpr char kMain[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRel[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

std::string Rels(std::string_view body) {
  return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
         std::string(body) + "</Relationships>";
}

std::string Rel(std::string_view id, std::string_view type, std::string_view target) {
  return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + kRel + "/" + std::string(type) +
         "\" Target=\"" + std::string(target) + "\"/>";
}

std::string Sheet(std::string_view rows, std::string_view after = {}) {
  return std::string("<worksheet xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel + "\"><sheetData>" +
         std::string(rows) + "</sheetData>" + std::string(after) + "</worksheet>";
}

// Rows 1..n, each with one inline-string cell; row 1 holds `first`.
std::string Rows(int n, std::string_view first) {
  std::string rows;
  for (int r = 1; r <= n; ++r) {
    const std::string ref = "A" + std::to_string(r);
    rows += "<row r=\"" + std::to_string(r) + "\"><c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" +
            (r == 1 ? std::string(first) : "hay " + std::to_string(r)) + "</t></is></c></row>";
  }
  return rows;
}

// How the second sheet's zip entry is written (Missing: it is not in the zip, though the
// workbook's relationship names it).
enum class Entry { Whole, DataCut, WrongCrc, Missing };

struct Package {
  std::string sheet1 = Sheet(Rows(1, "hay"));
  std::string sheet1Rels;
  std::string sheet2 = Sheet(Rows(200, "hay"));
  Entry entry2 = Entry::Whole;
  std::string sheet3;   // a third sheet "C" when not empty
  std::string styles;   // none when empty
  std::string sst;      // no shared-strings part when empty
  bool sstCut = false;  // the shared strings' deflated data ends in the middle
  std::vector<std::pair<std::string, std::string>> extra;

  std::string Bytes() const {
    ZipWriter z;
    z.Deflated("[Content_Types].xml",
               "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    z.Deflated("_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml")));
    z.Deflated("xl/workbook.xml",
               std::string("<workbook xmlns=\"") + kMain + "\" xmlns:r=\"" + kRel +
                   "\"><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rIdS1\"/>"
                   "<sheet name=\"B\" sheetId=\"2\" r:id=\"rIdS2\"/>" +
                   (sheet3.empty() ? "" : "<sheet name=\"C\" sheetId=\"3\" r:id=\"rIdS3\"/>") +
                   "</sheets></workbook>");
    z.Deflated("xl/_rels/workbook.xml.rels",
               Rels(Rel("rIdS1", "worksheet", "worksheets/sheet1.xml") +
                    Rel("rIdS2", "worksheet", "worksheets/sheet2.xml") +
                    (sheet3.empty() ? "" : Rel("rIdS3", "worksheet", "worksheets/sheet3.xml")) +
                    (styles.empty() ? "" : Rel("rIdY", "styles", "styles.xml")) +
                    (sst.empty() ? "" : Rel("rIdT", "sharedStrings", "sharedStrings.xml"))));
    if (!styles.empty()) z.Deflated("xl/styles.xml", styles);
    if (!sst.empty() && !sstCut) z.Deflated("xl/sharedStrings.xml", sst);
    if (sstCut) {
      const std::string packedSst = RawDeflate(sst);
      z.AddPacked("xl/sharedStrings.xml", 8, packedSst.substr(0, packedSst.size() / 2),
                  uint32_t(crc32(0, reinterpret_cast<const Bytef*>(sst.data()), uInt(sst.size()))),
                  uint32_t(sst.size()));
    }
    if (!sheet3.empty()) z.Deflated("xl/worksheets/sheet3.xml", sheet3);
    z.Deflated("xl/worksheets/sheet1.xml", sheet1);
    if (!sheet1Rels.empty()) z.Deflated("xl/worksheets/_rels/sheet1.xml.rels", Rels(sheet1Rels));
    const uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(sheet2.data()), uInt(sheet2.size())));
    std::string packed = RawDeflate(sheet2);
    if (entry2 == Entry::Whole) z.Deflated("xl/worksheets/sheet2.xml", sheet2);
    // The deflated data ends in the middle: its first half inflates, then the stream stops.
    if (entry2 == Entry::DataCut)
      z.AddPacked("xl/worksheets/sheet2.xml", 8, packed.substr(0, packed.size() / 2), crc,
                  uint32_t(sheet2.size()));
    if (entry2 == Entry::WrongCrc)
      z.AddPacked("xl/worksheets/sheet2.xml", 8, std::move(packed), crc ^ 0x00100000u,
                  uint32_t(sheet2.size()));
    for (const auto& [name, data] : extra) z.Deflated(name, data);
    return z.Bytes();
  }
};

DamagedWorkbook DataCut() {
  Package p;
  p.entry2 = Entry::DataCut;
  return {"entry_damaged.xlsx", p.Bytes(), "Sheet \"B\": part xl/worksheets/sheet2.xml is damaged", false};
}

DamagedWorkbook CutShort() {
  Package p;
  const std::string whole = Sheet(Rows(200, "needle"));
  p.sheet2 = whole.substr(0, whole.find("<row r=\"100\"") + 20);
  return {"cut_short.xlsx", p.Bytes(), "Sheet \"B\" ends early: the cells after its end are not read", true};
}

DamagedWorkbook Styles() {
  Package p;
  p.styles = std::string("<styleSheet xmlns=\"") + kMain +
             "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0";
  return {"styles.xlsx", p.Bytes(), "Styles not read: ", false};
}

// Three sheets, the second's part not in the zip: the first and third are read, "needle" in the
// third is found.
DamagedWorkbook SheetMissing() {
  Package p;
  p.entry2 = Entry::Missing;
  p.sheet3 = Sheet(Rows(2, "needle"));
  return {"sheet_missing.xlsx", p.Bytes(),
          "Content lost: Sheet \"B\": part xl/worksheets/sheet2.xml is not in the package, the sheet is left "
          "empty",
          true};
}

// A shared-strings part of one item; B1 names item 1, past the part, after A1's inline string
// (which the load adds to the strings after the part's items).
DamagedWorkbook StringPastThePart() {
  Package p;
  p.sst = std::string("<sst xmlns=\"") + kMain + "\"><si><t>hay</t></si></sst>";
  p.sheet1 = Sheet(
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>needle</t></is></c>"
      "<c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>0</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><f>\"x\"</f><v>1</v></c></row>");
  return {"string_past_part.xlsx", p.Bytes(), "Shared string index 1 (sheet \"A\", cell B1) out of range",
          true};
}

// A shared-strings part of 2,000 items whose deflated data is cut in half: the strings before the
// cut are read ("needle" the first), the cells of those after it told.
DamagedWorkbook StringsCut() {
  Package p;
  p.sst = std::string("<sst xmlns=\"") + kMain + "\"><si><t>needle</t></si>";
  for (int i = 1; i < 2000; ++i) p.sst += "<si><t>hay " + std::to_string(i * 7919 % 10007) + "</t></si>";
  p.sst += "</sst>";
  p.sstCut = true;
  p.sheet1 = Sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1999</v></c></row>");
  return {"strings_cut.xlsx", p.Bytes(),
          "Content lost: Shared strings: part xl/sharedStrings.xml is damaged, the strings after its first ",
          true};
}

// A shared formula over D6:D7 whose master names a table read only after the sheet's cells: the
// follower D7 keeps its value and loses its formula.
DamagedWorkbook SharedFormulaNotCompiled() {
  Package p;
  p.sheet1 = Sheet(
      "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Qty</t></is></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row><row r=\"3\"><c r=\"A3\"><v>3</v></c></row>"
      "<row r=\"6\"><c r=\"D6\"><f t=\"shared\" ref=\"D6:D7\" "
      "si=\"0\">SUM(Table1[Qty])+A1</f><v>5</v></c></row>"
      "<row r=\"7\"><c r=\"D7\"><f t=\"shared\" si=\"0\"/><v>5</v></c></row>",
      "<tableParts count=\"1\"><tablePart r:id=\"rIdT1\"/></tableParts>");
  p.sheet1Rels = Rel("rIdT1", "table", "../tables/table1.xml");
  p.extra.emplace_back(
      "xl/tables/table1.xml",
      std::string("<table xmlns=\"") + kMain +
          "\" id=\"1\" name=\"Table1\" displayName=\"Table1\" ref=\"A1:A3\">"
          "<tableColumns count=\"1\"><tableColumn id=\"1\" name=\"Qty\"/></tableColumns></table>");
  return {"shared_not_compiled.xlsx", p.Bytes(),
          "Content lost: Sheet \"A\": shared formula of D6 not compiled: the formulas of the cells that "
          "share it are not stored (the first at D7), their values are kept",
          false};
}

// A VML drawing of more nodes than the load's drawing budget (a million elements and attributes
// by default) leaves.
DamagedWorkbook Budget() {
  Package p;
  p.sheet1 = Sheet(Rows(1, "hay"), "<legacyDrawing r:id=\"rIdV\"/>");
  p.sheet1Rels = Rel("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml");
  std::string vml = "<xml>";
  vml.reserve(4'000'100);
  for (int i = 0; i < 1'000'001; ++i) vml += "<x/>";
  p.extra.emplace_back("xl/drawings/vmlDrawing1.vml", vml + "</xml>");
  return {"budget.xlsx", p.Bytes(),
          "Load budget reached: VML drawing rIdV (xl/drawings/vmlDrawing1.vml) dropped", false};
}

// A legacy workbook whose sheet holds a NUMBER record of 8 bytes (its cell needs 14), between two
// good cells.
DamagedWorkbook LegacyRecord() {
  const auto label = [](uint16_t row, std::string_view text) {
    return BiffRecord(0x0204, BiffBody().U16(row).U16(0).U16(15).Str8(text));
  };
  const std::string sheet = label(0, "hay") + BiffRecord(0x0203, std::string(8, '\0')) + label(2, "hay");
  return {"record.xls", BiffCompoundFile(BiffWorkbookStream(BiffBoundSheet("S"), {sheet})),
          "Damaged record skipped: Sheet \"S\": # 5, 0203 Offs: 00000049: Record too short: cell A1 is lost",
          false};
}

// A legacy sheet of 20 LABEL records whose 15th claims 0x3000 bytes and as many characters, more
// than the stream holds: its cell is lost, the records after it read on.
DamagedWorkbook LegacyLength() {
  std::string sheet;
  for (uint16_t r = 0; r < 20; ++r) {
    std::string rec = BiffRecord(0x0204, BiffBody().U16(r).U16(0).U16(15).Str8("hay " + std::to_string(r)));
    if (r == 14) rec[3] = rec[4 + 7] = '\x30';
    sheet += rec;
  }
  return {"record_length.xls", BiffCompoundFile(BiffWorkbookStream(BiffBoundSheet("S"), {sheet})),
          "Sheet \"S\": record # ", false};
}

// A legacy workbook whose first sheet holds 250 cells with a shared-string index out of range and
// whose second sheet is cut inside a record: the cells' losses never crowd out the sheet's.
DamagedWorkbook LegacyCrowded() {
  std::string a;
  for (uint16_t r = 0; r < 250; ++r) a += BiffRecord(0x00FD, BiffBody().U16(r).U16(0).U16(15).U32(9));
  std::string b;
  for (uint16_t r = 0; r < 20; ++r)
    b += BiffRecord(0x0204, BiffBody().U16(r).U16(0).U16(15).Str8("hay " + std::to_string(r)));
  const std::string sst = BiffRecord(0x00FC, BiffBody().U32(1).U32(1).Str8("hay"));
  std::string stream = BiffWorkbookStream(sst + BiffBoundSheet("A") + BiffBoundSheet("B"), {a, b});
  stream.resize(stream.size() - 10);  // the EOF and the end of the last LABEL
  return {"crowded_record.xls", BiffCompoundFile(stream), "Sheet \"B\": record # ", false};
}

// A sheet whose legacyDrawing names a relationship the sheet does not have.
DamagedWorkbook VmlMissing() {
  Package p;
  p.sheet1 = Sheet(Rows(3, "hay"), "<legacyDrawing r:id=\"rId4\"/>");
  return {"vml_missing.xlsx", p.Bytes(), "VML drawing rId4 not read: Can not find VmlDrawing rId4 in OPC",
          false};
}

// Seven cells outside the sheet in the first sheet, the second cut short: the cut is named first.
DamagedWorkbook CellsThenCut() {
  Package p;
  std::string cells;
  for (int i = 0; i < 7; ++i) cells += "<c r=\"B9c\" t=\"inlineStr\"><is><t>x</t></is></c>";
  p.sheet1 = Sheet("<row r=\"1\">" + cells + "</row>");
  const std::string whole = Sheet(Rows(200, "hay"));
  p.sheet2 = whole.substr(0, whole.find("<row r=\"100\"") + 20);
  return {"cells_then_cut.xlsx", p.Bytes(),
          "Content lost: Sheet \"B\" ends early: the cells after its end are not read", false};
}

// A cell whose reference lies outside the sheet, beside a sound one.
DamagedWorkbook CellOutside() {
  Package p;
  p.sheet1 = Sheet(
      "<row r=\"1\"><c r=\"XFE1\" t=\"inlineStr\"><is><t>lost</t></is></c>"
      "<c r=\"A1\" t=\"inlineStr\"><is><t>needle</t></is></c></row>");
  return {"cell_outside.xlsx", p.Bytes(),
          "Content lost: Sheet \"A\": cell \"XFE1\" outside the sheet skipped", true};
}

// A legacy sheet whose LABELSST names string 4 of a table of one.
DamagedWorkbook LegacyStringIndex() {
  const std::string sst = BiffRecord(0x00FC, BiffBody().U32(1).U32(1).Str8("needle"));
  const std::string sheet = BiffRecord(0x00FD, BiffBody().U16(0).U16(0).U16(15).U32(0)) +
                            BiffRecord(0x00FD, BiffBody().U16(2).U16(1).U16(15).U32(4));
  return {"legacy_string_index.xls", BiffCompoundFile(BiffWorkbookStream(sst + BiffBoundSheet("S"), {sheet})),
          "Shared string index 4 (sheet \"S\", cell B3; # 6, 00FD Offs: 0000005C) out of range", true};
}

// A bare BIFF2 workbook whose last record, a FONT, claims 65535 bytes and holds 3, too few for a
// font: one loss, told once.
DamagedWorkbook Biff2FontLength() {
  std::string file = BiffBareFile(2, BiffRecord(0x0004, Biff2Cell(0, 0).U8(6).Bytes("needle")));
  file.resize(file.size() - 4);  // no EOF: the FONT ends the stream
  file += std::string("\x31\x00\xFF\xFF\xC8\x00\x00", 7);
  return {"biff2_font_length.xls", file,
          "Content lost: Sheet \"Sheet1\": record # 2, 0031 Offs: 0000001A: its length 65535 runs past "
          "the end of the stream, the records after it are not read",
          true};
}

}  // namespace

const std::vector<DamagedWorkbook>& DamagedWorkbooks() {
  static const std::vector<DamagedWorkbook> books = {DataCut(),
                                                     CutShort(),
                                                     Styles(),
                                                     LegacyRecord(),
                                                     LegacyLength(),
                                                     LegacyCrowded(),
                                                     CellsThenCut(),
                                                     SheetMissing(),
                                                     StringPastThePart(),
                                                     StringsCut(),
                                                     SharedFormulaNotCompiled(),
                                                     CellOutside(),
                                                     LegacyStringIndex(),
                                                     Biff2FontLength()};
  return books;
}

DamagedWorkbook CrcOnlyWorkbook() {
  Package p;
  p.sheet2 = Sheet(Rows(200, "needle"));
  p.entry2 = Entry::WrongCrc;
  return {"crc.xlsx", p.Bytes(),
          "Checksum mismatch, read whole: Sheet \"B\": part xl/worksheets/sheet2.xml did not match its "
          "checksum, its cells read whole as they inflated, where they may differ from what was written (ZIP "
          "entry \"xl/worksheets/sheet2.xml\" is damaged (CRC-32 mismatch))",
          true};
}

const std::vector<DamagedWorkbook>& DamagedWorkbooksOfWholeLoads() {
  static const std::vector<DamagedWorkbook> books = {Budget(), VmlMissing()};
  return books;
}

std::string NumberTextWorkbook() {
  Package p;
  p.sheet1 = Sheet("<row r=\"1\"><c r=\"A1\" t=\"n\"><v>needle</v></c></row>");
  return p.Bytes();
}

std::string StrictWorkbook() {
  const std::string strict = "http://purl.oclc.org/ooxml/officeDocument/relationships";
  const std::string rels = "http://schemas.openxmlformats.org/package/2006/relationships";
  const std::string main = "http://purl.oclc.org/ooxml/spreadsheetml/main";
  ZipWriter z;
  z.Deflated(
      "[Content_Types].xml",
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/></Types>");
  z.Deflated("_rels/.rels", "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"rId1\" Type=\"" +
                                strict + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  z.Deflated("xl/workbook.xml",
             "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + strict +
                 "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  z.Deflated("xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"" + rels + "\"><Relationship Id=\"rId1\" Type=\"" + strict +
                 "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
  z.Deflated("xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main +
                                             "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>"
                                             "needle</t></is></c></row></sheetData></worksheet>");
  return z.Bytes();
}

std::string ChartBofWorkbook(std::string_view text) {
  std::string globals = BiffBOF(0x0005) + BiffBoundSheet("Chart1", true, 0, 2) + BiffEOF();
  const auto offset = uint32_t(globals.size());
  // The sheet entry's body starts with the stream offset of the sheet's BOF, which follows the globals.
  const size_t entry = globals.find(BiffBoundSheet("Chart1", true, 0, 2)) + 4;
  for (size_t k = 0; k < 4; ++k) globals[entry + k] = char(uint8_t(offset >> (8 * k)));
  const std::string cells = BiffRecord(0x020B, std::string(16, '\0')) +
                            BiffRecord(0x0204, BiffBody().U16(0).U16(1).U16(15).Str8(text)) +
                            BiffRecord(0x0203, BiffBody().U16(1).U16(1).U16(15).F64(0.5));
  return BiffCompoundFile(globals + BiffBOF(0x8000) + cells + BiffEOF());
}

std::string ButtonVml() {
  return "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\" "
         "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">\n"
         " <v:shape id=\"_x0000_s1025\" type=\"#_x0000_t201\" "
         "style='position:absolute;width:72pt;height:36pt'>\n"
         "  <v:textbox style='mso-direction-alt:auto' o:singleclick=\"f\">\n"
         "   <div style='text-align:center'><font face=\"Calibri\" size=\"220\" color=\"#000000\">"
         "<b>Multi<br>Line<br>Text</b></font></div>\n"
         "  </v:textbox>\n"
         "  <x:ClientData ObjectType=\"Button\">\n"
         "   <x:Anchor>1, 0, 1, 0, 3, 0, 4, 0</x:Anchor>\n"
         "   <x:TextHAlign>Center</x:TextHAlign>\n"
         "  </x:ClientData>\n"
         " </v:shape>\n"
         "</xml>";
}

std::string GoodWorkbook() {
  Package p;
  p.sheet1 = Sheet(Rows(1, "needle"), "<legacyDrawing r:id=\"rIdV\"/>");
  p.sheet1Rels = Rel("rIdV", "vmlDrawing", "../drawings/vmlDrawing1.vml");
  p.extra.emplace_back("xl/drawings/vmlDrawing1.vml", ButtonVml());
  return p.Bytes();
}

}  // namespace kws::test

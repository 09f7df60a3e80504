#include "bench/xlsdump/modeldump.h"

#include <nettle/sha1.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/common/celltext.h"
#include "platform/textcodec.h"
#include "xls/biff/biff5.h"
#include "xls/biff/chartobjects.h"
#include "xls/biff/escherdrawing.h"
#include "xls/biff/shapeobjects.h"
#include "xls/biff/sheetrules.h"
#include "xls/drawingml/xlsdrawing.h"
#include "xls/drawingml/xlsdrawingprops.h"
#include "xls/drawingml/xpgchartseries.h"
#include "xls/model/formatsettings.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlsformattedobj.h"
#include "xls/model/xlshyperlinks.h"
#include "xls/model/xlsmask.h"
#include "xls/model/xlsnames.h"
#include "xls/model/xlssheetsettings.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"
#include "xls/pivot/xpgpivotroots.h"
#include "xls/xlsxreader/xlsdocpropsapp.h"

namespace kws::bench {
namespace {

using xls::TXc12CfType;
using xls::TXc12ConditionalFormattingOperator;
using xls::TXc12DataValidationOperator;
using xls::TXc12DataValidationType;

// One line under construction: the kind word, then fields each after one TAB.
class TLine {
 public:
  explicit TLine(const char* kind) : FText(kind) {}
  TLine& Raw(std::string_view field) {
    FText += '\t';
    FText += field;
    return *this;
  }
  TLine& Text(std::u16string_view field) { return Raw(EscapedText(field)); }
  // The general form with "." is ASCII (digits, "-", ".", "E", "NAN", "INF"): nothing to escape.
  TLine& Number(double v) {
    std::array<char16_t, xls::kFormatGeneralMaxLen> buf;
    const size_t n = xls::FormatGeneralTo(v, u'.', buf);
    FText += '\t';
    for (size_t i = 0; i < n; ++i) FText += char(buf[i]);
    return *this;
  }
  TLine& Int(int64_t v) { return Raw(std::to_string(v)); }
  TLine& Flag(bool v) { return Raw(v ? "1" : "0"); }
  const std::string& Str() const { return FText; }

 private:
  std::string FText;
};

const char* VersionWord(xls::TExcelVersion v) {
  switch (v) {
    case xls::TExcelVersion::xvExcel21:
      return "xls21";
    case xls::TExcelVersion::xvExcel30:
      return "xls30";
    case xls::TExcelVersion::xvExcel40:
      return "xls40";
    case xls::TExcelVersion::xvExcel50:
      return "xls50";
    case xls::TExcelVersion::xvExcel97:
      return "xls97";
    case xls::TExcelVersion::xvExcel2007:
      return "xlsx";
    case xls::TExcelVersion::xvOffice2007Encrypted:
      return "xlsxEncrypted";
    case xls::TExcelVersion::xvExcelUnknown:
      return "unknown";
    case xls::TExcelVersion::xvNone:
      break;
  }
  return "none";
}

const char* StateWord(xls::TXc12Visibility v) {
  switch (v) {
    case xls::TXc12Visibility::x12vHidden:
      return "hidden";
    case xls::TXc12Visibility::x12vVeryHidden:
      return "veryHidden";
    case xls::TXc12Visibility::x12vVisible:
      break;
  }
  return "visible";
}

// The name as a package writes it; built-in names by their reserved text.
std::u16string NameText(const xls::TXc12DefinedName& n) {
  const size_t kind = size_t(n.BuiltIn());
  if (kind < std::size(xls::Xc12BuiltInNameTexts)) return std::u16string(xls::Xc12BuiltInNameTexts[kind]);
  return n.Name();
}

const char* HyperlinkWord(xls::TXLSHyperlinkType t) {
  switch (t) {
    case xls::TXLSHyperlinkType::xhltURL:
      return "url";
    case xls::TXLSHyperlinkType::xhltFile:
      return "file";
    case xls::TXLSHyperlinkType::xhltUNC:
      return "unc";
    case xls::TXLSHyperlinkType::xhltWorkbook:
      return "workbook";
    case xls::TXLSHyperlinkType::xhltUnknown:
      break;
  }
  return "";
}

// The words of the file format's enumerations, in the order of the model's enumerations.
constexpr const char* kValidationTypes[] = {"none", "whole", "decimal",    "list",
                                            "date", "time",  "textLength", "custom"};
constexpr const char* kValidationOperators[] = {"between",     "notBetween",        "equal",
                                                "notEqual",    "lessThan",          "lessThanOrEqual",
                                                "greaterThan", "greaterThanOrEqual"};
constexpr const char* kCfTypes[] = {"expression",     "cellIs",
                                    "colorScale",     "dataBar",
                                    "iconSet",        "top10",
                                    "uniqueValues",   "duplicateValues",
                                    "containsText",   "notContainsText",
                                    "beginsWith",     "endsWith",
                                    "containsBlanks", "notContainsBlanks",
                                    "containsErrors", "notContainsErrors",
                                    "timePeriod",     "aboveAverage"};
constexpr const char* kCfOperators[] = {"lessThan",           "lessThanOrEqual", "equal",      "notEqual",
                                        "greaterThanOrEqual", "greaterThan",     "between",    "notBetween",
                                        "containsText",       "notContains",     "beginsWith", "endsWith"};

constexpr const char* kTableTypes[] = {"worksheet", "xml", "queryTable"};
constexpr const char* kTotalsFunctions[] = {"",      "sum",       "min",    "max", "average",
                                            "count", "countNums", "stdDev", "var", "custom"};

// The word of `v` in `words`; empty for a value outside the table (the "none given" values).
template <class E, size_t N>
const char* Word(E v, const char* const (&words)[N]) {
  const size_t i = static_cast<size_t>(v);
  return i < N ? words[i] : "";
}

std::u16string AreaText(const xls::TCellArea& a) { return a.AsString(); }

constexpr const char* kUnderlines[] = {"none", "single", "double", "singleAccounting", "doubleAccounting"};
constexpr const char* kScripts[] = {"baseline", "superscript", "subscript"};
constexpr const char* kPatterns[] = {"none",          "solid",          "mediumGray",   "darkGray",
                                     "lightGray",     "darkHorizontal", "darkVertical", "darkDown",
                                     "darkUp",        "darkGrid",       "darkTrellis",  "lightHorizontal",
                                     "lightVertical", "lightDown",      "lightUp",      "lightGrid",
                                     "lightTrellis",  "gray125",        "gray0625"};
constexpr const char* kHorizontal[] = {"general", "left",    "center",           "right",
                                       "fill",    "justify", "centerContinuous", "distributed"};
constexpr const char* kVertical[] = {"top", "center", "bottom", "justify", "distributed"};
constexpr const char* kBorders[] = {"none",
                                    "thin",
                                    "medium",
                                    "dashed",
                                    "dotted",
                                    "thick",
                                    "double",
                                    "hair",
                                    "mediumDashed",
                                    "dashDot",
                                    "mediumDashDot",
                                    "dashDotDot",
                                    "mediumDashDotDot",
                                    "slantDashDot"};
constexpr const char* kPaneTypes[] = {"none", "frozen", "split", "frozenSplit"};
constexpr const char* kActivePanes[] = {"bottomRight", "topRight", "bottomLeft", "topLeft"};
constexpr const char* kOrientations[] = {"default", "portrait", "landscape"};

// A colour as RRGGBB (indexed and theme colours by the book's colours), "auto" for an automatic
// or missing one.
std::string ColourText(const xls::TXc12Color& c, const xls::TXLSColors& colors) {
  if (c.ColorType == xls::TXc12ColorType::exctAuto || c.ColorType == xls::TXc12ColorType::exctUnassigned)
    return "auto";
  const uint32_t bgr = xls::Xc12ColorToRGB(c, 0, colors);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%02X%02X%02X", unsigned(bgr & 0xFF), unsigned((bgr >> 8) & 0xFF),
                unsigned((bgr >> 16) & 0xFF));
  return hex;
}

// The column's letters ("A", "XFD").
std::u16string ColumnLetters(int32_t col) {
  std::u16string ref = xls::ColRowToRefStr(col, 0);
  ref.pop_back();  // the row number "1"
  return ref;
}

std::u16string AreaText(const xls::TXLSCellArea& a) {
  if (a.Col1 == a.Col2 && a.Row1 == a.Row2) return xls::ColRowToRefStr(a.Col1, a.Row1);
  return xls::AreaToRefStr(a.Col1, a.Row1, a.Col2, a.Row2);
}

char CellTypeLetter(xls::TXLSCellType t) {
  switch (t) {
    case xls::TXLSCellType::xctString:
      return 's';
    case xls::TXLSCellType::xctFloat:
      return 'n';
    case xls::TXLSCellType::xctBoolean:
      return 'b';
    case xls::TXLSCellType::xctError:
      return 'e';
    case xls::TXLSCellType::xctFloatFormula:
    case xls::TXLSCellType::xctStringFormula:
    case xls::TXLSCellType::xctBooleanFormula:
    case xls::TXLSCellType::xctErrorFormula:
      return 'f';
    case xls::TXLSCellType::xctNone:
    case xls::TXLSCellType::xctBlank:
      break;
  }
  return 0;
}

// A date serial of the document properties as W3C text; empty for none.
std::u16string DateText(double serial) {
  return serial == 0 ? std::u16string() : xls::TXc12DocProps::DateTimeToXmlText(serial);
}

bool SameHeader(const xls::TXLSMMURowHeader& a, const xls::TXLSMMURowHeader& b) {
  return a.Options == b.Options && a.Style == b.Style && a.OutlineLevel == b.OutlineLevel &&
         a.Height == b.Height;
}

class TDumper {
 public:
  TDumper(xls::TXLSBook& book, const TDumpPieceSink& sink, const TDumpSink& warn)
      : FBook(book), FSink(sink), FWarn(warn) {}

  void Run() {
    Workbook();
    for (size_t s = 0; s < FBook.Count(); ++s) Sheet(*FBook.Items(s));
    Macros();
    LegacyChartSheets();
  }

 private:
  void Emit(const TLine& line) { FSink(line.Str(), true); }

  void Workbook() {
    xls::TXc12Manager& m = FBook.Manager();
    Emit(TLine("book")
             .Raw(VersionWord(FBook.Manager().Version()))
             .Int(int64_t(FBook.Count()))
             .Raw(m.Workbook().WorkbookPr().FDate1904 ? "1904" : "1900"));
    for (size_t s = 0; s < FBook.Count(); ++s) {
      xls::TXc12DataWorksheet& ws = FBook.Items(s)->Xc12Sheet();
      Emit(TLine("sheet")
               .Int(int64_t(s))
               .Text(ws.FName)
               .Raw(ws.FIsChartSheet ? "chart" : "work")
               .Raw(StateWord(ws.FState)));
    }
    xls::TXc12DefinedNames& names = m.Workbook().DefinedNames();
    for (size_t i = 0; i < names.Count(); ++i) {
      const xls::TXc12DefinedName& n = *names.Items(i);
      if (n.Deleted()) continue;
      std::u16string scope;
      if (n.LocalSheetId() >= 0 && size_t(n.LocalSheetId()) < FBook.Count())
        scope = FBook.Items(size_t(n.LocalSheetId()))->Name();
      // A definition the formula layer cannot turn into text is a warning and an empty field.
      std::u16string definition = n.FContent;
      if (const auto* named = dynamic_cast<const xls::TXLSName*>(&n)) {
        try {
          definition = named->Definition();
        } catch (const xls::XLSRWException& e) {
          FWarn(EscapedText(NameText(n) + u": " + e.Message()));
          definition.clear();
        }
      }
      Emit(TLine("name").Text(scope).Text(NameText(n)).Text(StripEquals(definition)));
    }

    // Core document properties, when the model holds the part (the file's, or the template).
    if (!m.FileData().FDocPropsCore.Empty()) {
      xls::TXc12DocProps& p = m.DocProps();
      Emit(TLine("docprops")
               .Text(p.Creator())
               .Text(p.LastModifiedBy())
               .Text(DateText(p.DateCreated()))
               .Text(DateText(p.DateModified())));
    }
    // Application properties, when the package held the part.
    if (auto* app = dynamic_cast<xls::TXLSDocPropsApp*>(m.FileData().DocPropsApp()); app && app->Loaded()) {
      const xls::xpgdocpropsapp::TCT_Properties& p = app->Properties();
      std::u16string titles;
      for (const std::u16string& t : app->TitlesOfParts()) titles += (titles.empty() ? u"" : u"|") + t;
      Emit(TLine("docpropsapp").Text(p.Application()).Text(p.Company()).Text(p.Manager()).Text(titles));
    }
    // Connections of the kept connections part (nothing when it was kept unparsed).
    if (const xls::TXc12XmlNode* list = m.Workbook().Connections().Find(u"connections"))
      for (int i = 0; i < list->NodeCount(); ++i) {
        const xls::TXc12XmlNode* c = list->NodeItem(i);
        if (c->NodeName() != u"connection") continue;
        const xls::TXc12XmlNode* db = c->FindNode(u"dbPr");
        const std::u16string refresh = c->NodeAttribute(u"refreshOnLoad");
        Emit(TLine("connection")
                 .Text(c->NodeAttribute(u"id"))
                 .Text(c->NodeAttribute(u"name"))
                 .Text(c->NodeAttribute(u"type"))
                 .Flag(refresh == u"1" || refresh == u"true")
                 .Text(db ? db->NodeAttribute(u"command") : std::u16string()));
      }
    PivotCaches();
  }

  // Pivot caches of the workbook (when the pivot library is registered) and their fields.
  void PivotCaches() {
    auto* caches =
        dynamic_cast<xls::xpgpivot::TCT_PivotCacheDefinitions*>(FBook.Manager().Workbook().PivotCaches());
    if (!caches) return;
    using namespace xls::xpgpivot;
    for (int i = 0; i < caches->Count(); ++i) {
      const TCT_pivotCacheDefinition& c = *caches->GetItems(i);
      const TCT_CacheSource* src = c.CacheSource();
      const TCT_WorksheetSource* ws = src ? src->WorksheetSource() : nullptr;
      static const char* const kSource[] = {"worksheet", "external", "consolidation", "scenario"};
      const int type = src ? src->Type() : 65535;
      const int fields = c.CacheFields() ? c.CacheFields()->Count() : 0;
      Emit(TLine("pivotcache")
               .Int(c.CacheId())
               .Raw(type < 4 ? kSource[type] : "")
               .Text(ws ? ws->Sheet() : u"")
               .Text(ws ? (ws->Ref().empty() ? ws->Name() : ws->Ref()) : u"")
               .Int(fields)
               .Int(c.Records()->RecordCount())
               .Int(c.UsageCount()));
      for (int f = 0; f < fields; ++f) {
        const TCT_CacheField& field = *c.CacheFields()->GetItems(f);
        // A field without shared items answers as one with none: a sum.
        static const TXLSSharedItemsValuesHash kNone;
        const TXLSSharedItemsValuesHash& v = field.SharedItems() ? field.SharedItems()->Values() : kNone;
        // Escaped a value at a time, a text value without a copy of it (a field may list a
        // million); a "|" inside a value escaped too, so that the items split apart as they are.
        std::string items;
        for (int k = 0; k < v.ValueList().Count(); ++k) {
          const xls::TXLSSharedItemsValue& x = *v.ValueList().GetItems(k);
          static const char kLetters[] = "bdemns";
          if (k) items += '|';
          items += kLetters[static_cast<int>(x.Type_())];
          items += ':';
          if (x.Type_() == xls::TXLSSharedItemsValueType::xsivtString)
            AppendEscapedText(items, x.AsString(), '|');
          else
            AppendEscapedText(items, x.AsIdString(), '|');
        }
        Emit(TLine("pivotcachefield")
                 .Int(c.CacheId())
                 .Int(f)
                 .Text(field.Name())
                 .Raw(v.IsNumeric() ? "Sum" : "Count")
                 .Raw(items));
      }
    }
  }

  // The sheet's pivot tables and their data fields.
  void PivotTables(const std::u16string& name, xls::TXc12DataWorksheet& data) {
    using namespace xls::xpgpivot;
    auto* tables = dynamic_cast<TCT_pivotTableDefinitions*>(data.MadePivotTables());
    if (!tables) return;
    auto id = [](int32_t v) { return v == 2147483632 ? std::string() : std::to_string(v); };
    for (int i = 0; i < tables->Count(); ++i) {
      const TCT_pivotTableDefinition& t = *tables->GetItems(i);
      auto fields = [&](const TCT_RowColFields* f) {
        std::string out;
        if (f && f->FieldXpgList())
          for (const auto& x : *f->FieldXpgList()) out += (out.empty() ? "" : "|") + id(x->X());
        return out;
      };
      std::string pages;
      if (t.PageFields() && t.PageFields()->PageFieldXpgList())
        for (const auto& p : *t.PageFields()->PageFieldXpgList())
          pages += (pages.empty() ? "" : "|") + id(p->Fld());
      Emit(TLine("pivottable")
               .Text(name)
               .Text(t.Name())
               .Raw(id(t.CacheId()))
               .Text(t.Location() ? t.Location()->Ref() : u"")
               .Raw(fields(t.RowFields()))
               .Raw(fields(t.ColFields()))
               .Raw(pages)
               .Flag(t.RowGrandTotals() == 1)
               .Flag(t.ColGrandTotals() == 1)
               .Flag(t.Cache() != nullptr));
      if (t.DataFields() && t.DataFields()->DataFieldXpgList()) {
        int k = 0;
        for (const auto& d : *t.DataFields()->DataFieldXpgList())
          Emit(TLine("pivotdatafield")
                   .Text(name)
                   .Text(t.Name())
                   .Int(k++)
                   .Text(d->Name())
                   .Raw(id(d->Fld()))
                   .Text(d->Subtotal()));
      }
    }
  }

  static std::u16string_view StripEquals(std::u16string_view f) {
    if (!f.empty() && f.front() == u'=') f.remove_prefix(1);
    return f;
  }

  void Sheet(xls::TXLSWorksheet& sheet) {
    const std::u16string& name = sheet.Name();
    xls::TXc12DataWorksheet& data = sheet.Xc12Sheet();
    SheetCells(sheet);
    if (const xls::TXc12MergedCells* merged = data.MadeMergedCells())
      for (size_t i = 0; i < merged->Count(); ++i)
        Emit(TLine("merged").Text(name).Text(AreaText(*merged->Items(i))));
    Hyperlinks(name, data);
    Comments(name, data);
    ColumnsAndRows(sheet);
    SheetRules(sheet);
    Tables(name, data);
    Scenarios(name, data);
    SheetSettings(sheet);
  }

  // A formula cell of the row being dumped: its text (without "="), or the formula layer's
  // message where it gives none; or, until they are decoded, its tokens and the offset they are
  // moved by (the key of tokens alike).
  struct TRowFormula {
    int32_t Col = 0;
    bool Deferred = false;
    std::string Tokens;  // the tokens' bytes, then the two offsets'
    std::u16string Text;
    std::optional<std::u16string> Error;
  };

  // Cells, then their formulas: one pass over the store each. A row's formulas are taken as the
  // row is walked and turned into text once the walk has left it: the text of an array area's
  // child or a data table's cell reads its master's formula on another row, and a read elsewhere
  // sends the walk back to the row's start to find its place (each child of an area across a
  // long row would cost the row). Tokens alike in one row (the children of one area) are turned
  // into text once. Both kinds of line are built in one buffer kept from line to line, the
  // sheet's name escaped once and the reference written as ASCII: a sheet of millions of cells
  // costs no allocation per line.
  // The sheet's cell store; a sheet that has none (no cell) is read through an empty one, making none.
  xls::TXLSCellMMU& CellsOf(xls::TXLSWorksheet& sheet) {
    xls::TXLSCellMMU* made = sheet.Xc12Sheet().MadeCells();
    return made ? *made : FNoCells;
  }

  void SheetCells(xls::TXLSWorksheet& sheet) {
    const std::u16string& name = sheet.Name();
    const std::string sheetField = EscapedText(name);
    xls::TXLSCellMMU& cells = CellsOf(sheet);
    std::string& line = FCellLine;
    cells.BeginIterateRow(-1);
    while (cells.IterateNextRow()) {
      cells.BeginIterateCol();
      while (cells.IterateNextCol()) {
        const int32_t col = cells.IterCellCol(), row = cells.IterCellRow();
        // The type read once; the text of the cell the walk stands on, not looked up again.
        const xls::TXLSCellItem& cell = cells.IterCell();
        const xls::TXLSCellType t = cells.CellType(cell);
        const char type = CellTypeLetter(t);
        if (type == 0) continue;
        StartCellLine(line, "cell\t", sheetField, col, row);
        line += '\t';
        line += type;
        line += '\t';
        if (t == xls::TXLSCellType::xctString) {
          StringCellText(cells, line);
          continue;
        }
        AppendEscapedText(line, sheet.GetAsString(cell, col, row));
        FSink(line, true);
      }
    }
    std::vector<TRowFormula>& formulas = FRowFormulas;
    std::vector<uint32_t>& byTokens = FByTokens;  // the row's deferred formulas, tokens alike together
    cells.BeginIterateRow(-1);
    while (cells.IterateNextRow()) {
      const int32_t row = cells.IterCellRow();
      size_t count = 0;  // formulas of this row; the vector keeps the room of earlier rows
      cells.BeginIterateCol();
      while (cells.IterateNextCol())
        if (CellTypeLetter(cells.CellType(cells.IterCell())) == 'f') {
          if (count == formulas.size()) formulas.emplace_back();
          TakeFormula(sheet, cells.IterCellCol(), row, formulas[count++]);
        }
      DecodeRow(sheet, std::span(formulas.data(), count), byTokens);
      for (size_t i = 0; i < count; ++i) {
        const TRowFormula& f = formulas[i];
        if (f.Error) FWarn(EscapedText(name + u"!" + xls::ColRowToRefStr(f.Col, row) + u": " + *f.Error));
        StartCellLine(line, "formula\t", sheetField, f.Col, row);
        line += '\t';
        AppendEscapedText(line, f.Text);
        FSink(line, true);
      }
    }
  }

  // The text of the walk's string cell after `line` (the fields before it), as the sheet shows it,
  // handed on a part at a time: a text at the bound is never whole beside the model, as UTF-16
  // or escaped. A short text goes out with its line in one piece.
  void StringCellText(xls::TXLSCellMMU& cells, std::string& line) {
    const xls::TXc12DataSST& sst = FBook.Manager().SST();
    const int32_t index = cells.GetStringSST(cells.IterCell());
    const xls::PXLSString entry = index >= 0 ? sst.GetItems(index) : nullptr;
    if (!entry || entry->Len <= xls::kShownPart) {
      if (entry)
        xls::ForEachShownPart(*entry, !sst.IsExcel97(),
                              [&](std::u16string_view part) { AppendEscapedText(line, part); });
      FSink(line, true);
      return;
    }
    FSink(line, false);
    std::string& piece = FTextPiece;
    xls::ForEachShownPart(*entry, !sst.IsExcel97(), [&](std::u16string_view part) {
      piece.clear();
      AppendEscapedText(piece, part);
      FSink(piece, false);
    });
    FSink({}, true);
  }

  // "kind<TAB>sheet<TAB>A1" into `line`, in place of what it held.
  static void StartCellLine(std::string& line, std::string_view kind, std::string_view sheetField,
                            int32_t col, int32_t row) {
    line.assign(kind);
    line += sheetField;
    line += '\t';
    xls::AppendColRowRef(line, col, row);
  }

  // The deferred formulas of a row turned into text, each set of alike tokens once: the first of
  // the set in the row is decoded and the others take its text.
  void DecodeRow(xls::TXLSWorksheet& sheet, std::span<TRowFormula> formulas,
                 std::vector<uint32_t>& byTokens) {
    byTokens.clear();
    for (size_t i = 0; i < formulas.size(); ++i)
      if (formulas[i].Deferred) byTokens.push_back(uint32_t(i));
    std::stable_sort(byTokens.begin(), byTokens.end(),
                     [&](uint32_t a, uint32_t b) { return formulas[a].Tokens < formulas[b].Tokens; });
    const TRowFormula* first = nullptr;
    for (const uint32_t i : byTokens) {
      TRowFormula& f = formulas[i];
      if (first && first->Tokens == f.Tokens) {
        f.Text = first->Text, f.Error = first->Error;
        continue;
      }
      DecodeTaken(sheet, f);
      first = &f;
    }
  }

  // The formula of the walk's cell (col, row): its tokens when it has them and the formula layer
  // is there to decode them, else its text, read from the cell the walk stands on.
  void TakeFormula(xls::TXLSWorksheet& sheet, int32_t col, int32_t row, TRowFormula& f) {
    f.Col = col;
    f.Deferred = false;
    f.Tokens.clear();
    f.Text.clear();
    f.Error.reset();
    xls::TXLSCellMMU& cells = CellsOf(sheet);
    if (FBook.OnDecodeFormula && cells.IsFormulaCompiled(cells.IterCell())) {
      try {
        const xls::TXLSStoredPtgs p = cells.GetFormulaTokens(cells.IterCell());
        f.Tokens.assign(reinterpret_cast<const char*>(p.Ptgs.data()), p.Ptgs.size());
        f.Tokens.append(reinterpret_cast<const char*>(&p.DeltaCol), sizeof p.DeltaCol);
        f.Tokens.append(reinterpret_cast<const char*>(&p.DeltaRow), sizeof p.DeltaRow);
        f.Deferred = true;
        return;
      } catch (const xls::XLSRWException&) {
        // told as the sheet's own reading of the formula tells it, below
      }
    }
    try {
      f.Text = StripEquals(sheet.GetAsFormula(col, row));
    } catch (const xls::XLSRWException& e) {
      f.Error = e.Message();
    }
  }

  // The text of taken tokens, as the sheet gives it for their cell.
  void DecodeTaken(xls::TXLSWorksheet& sheet, TRowFormula& f) {
    constexpr size_t kOffsets = 2 * sizeof(int32_t);
    xls::TXLSStoredPtgs p;
    p.Ptgs = {reinterpret_cast<const uint8_t*>(f.Tokens.data()), f.Tokens.size() - kOffsets};
    std::memcpy(&p.DeltaCol, f.Tokens.data() + p.Ptgs.size(), sizeof p.DeltaCol);
    std::memcpy(&p.DeltaRow, f.Tokens.data() + p.Ptgs.size() + sizeof p.DeltaCol, sizeof p.DeltaRow);
    try {
      f.Text = StripEquals(FBook.OnDecodeFormula(sheet, p));
    } catch (const xls::XLSRWException& e) {
      f.Error = e.Message();
    }
  }

  void Hyperlinks(const std::u16string& name, xls::TXc12DataWorksheet& data) {
    const xls::TXc12Hyperlinks* links = data.MadeHyperlinks();
    for (size_t i = 0; links && i < links->Count(); ++i) {
      const xls::TXc12Hyperlink& h = *links->Link(i);
      // The component's hyperlink object gives the kind and the stored address.
      const auto* link = dynamic_cast<const xls::TXLSHyperlink*>(&h);
      const std::u16string& address = link ? link->Address() : h.FAddress;
      Emit(TLine("hyperlink")
               .Text(name)
               .Text(AreaText(h.FRef))
               .Raw(HyperlinkWord(link ? link->HyperlinkType() : h.FHyperlinkType))
               .Text(address.empty() ? h.FLocation : address)
               .Text(h.FTooltip));
    }
  }

  void Comments(const std::u16string& name, xls::TXc12DataWorksheet& data) {
    for (size_t i = 0; i < std::as_const(data).Comments().Count(); ++i) {
      const xls::TXc12Comment& c = *std::as_const(data).Comments().Items(i);
      // The note's shape, when the comment has one: its anchor (the cells and pixel offsets of
      // its corners) and its fill colour.
      std::u16string anchor, color;
      if (c.FVML) {
        std::string a;
        for (int32_t v :
             {c.FCol1, c.FCol1Offs, c.FRow1, c.FRow1Offs, c.FCol2, c.FCol2Offs, c.FRow2, c.FRow2Offs})
          a += (a.empty() ? "" : ",") + std::to_string(v);
        char rgb[16];
        std::snprintf(rgb, sizeof rgb, "%06X", unsigned(c.FColor & 0xFFFFFF));
        anchor = kws::Utf8ToUtf16(a);
        color = kws::Utf8ToUtf16(rgb);
      }
      // The text goes out escaped a part at a time, between the fields before it and after it.
      FSink(TLine("comment")
                .Text(name)
                .Text(xls::ColRowToRefStr(c.Col(), c.Row()))
                .Text(c.FAuthor ? c.FAuthor->FName : std::u16string())
                .Raw({})
                .Str(),
            false);
      std::string piece;
      c.FText.ForEachPart([&](std::u16string_view part) {
        piece.clear();
        AppendEscapedText(piece, part);
        FSink(piece, false);
      });
      FSink(TLine("").Text(anchor).Text(color).Str(), true);
    }
  }

  void ColumnsAndRows(xls::TXLSWorksheet& sheet) {
    const std::u16string& name = sheet.Name();
    xls::TXc12DataWorksheet& data = sheet.Xc12Sheet();
    xls::TXLSCellMMU& cells = CellsOf(sheet);
    for (size_t i = 0; i < data.Columns().Count(); ++i) {
      const xls::TXc12Column& c = *data.Columns().Items(i);
      Emit(TLine("col")
               .Text(name)
               .Text(ColumnLetters(c.FMin))
               .Text(ColumnLetters(c.FMax))
               .Number(c.FWidth)
               .Flag((c.FOptions & xls::xcoHidden) != 0));
    }

    // Rows whose header says more than a plain row's (height, format, flags); a row element that
    // gives no height (0xFFFF) and nothing else says no more than a plain row.
    const xls::TXLSMMURowHeader& plain = cells.DefaultRowHdr();
    xls::TXLSMMURowHeader noHeight = plain;
    noHeight.Height = 0xFFFF;
    cells.BeginIterateRow(-1);
    while (cells.IterateNextRow()) {
      const xls::TXLSMMURowHeader* h = cells.IterRow();
      if (!h || SameHeader(*h, plain) || SameHeader(*h, noHeight)) continue;
      TLine line("row");
      line.Text(name).Int(int64_t(cells.IterCellRow()) + 1);
      if (h->Height == 0xFFFF)
        line.Raw("");  // no height given
      else
        line.Number(h->Height / 20.0);
      Emit(line.Flag((h->Options & xls::xroHidden) != 0));
    }
  }

  // Data validations, conditional formats, the autofilter, and the legacy rules.
  void SheetRules(xls::TXLSWorksheet& sheet) {
    const std::u16string& name = sheet.Name();
    xls::TXc12DataWorksheet& data = sheet.Xc12Sheet();
    // Lists the sheet has not made hold nothing (asking for them would make them).
    xls::TXc12DataValidations* validations = data.MadeDataValidations();
    for (size_t i = 0; validations && i < validations->Count(); ++i) {
      const xls::TXc12DataValidation* v = validations->DV(i);
      Emit(TLine("validation")
               .Text(name)
               .Text(v->FSqref.DelimitedText())
               .Raw(Word(v->FType_, kValidationTypes))
               .Raw(Word(v->FOperator_, kValidationOperators))
               .Text(v->FFormula1)
               .Text(v->FFormula2));
    }

    xls::TXc12ConditionalFormattings* cfs = data.MadeConditionalFormatting();
    for (size_t i = 0; cfs && i < cfs->Count(); ++i) {
      xls::TXc12ConditionalFormatting& cf = *cfs->CF(i);
      const std::u16string areas = cf.SQRef().DelimitedText();
      for (size_t r = 0; r < cf.CfRules().Count(); ++r) {
        const xls::TXc12CfRule& rule = *cf.CfRules().Items(r);
        Emit(TLine("condformat")
                 .Text(name)
                 .Text(areas)
                 .Raw(Word(rule.FType_, kCfTypes))
                 .Raw(Word(rule.FOperator, kCfOperators))
                 .Text(rule.Formulas(0))
                 .Text(rule.Formulas(1)));
      }
    }

    const xls::TXc12AutoFilter* filter = data.MadeAutofilter();
    if (filter && filter->FRef.Col1 >= 0 && filter->FRef.Row1 >= 0)
      Emit(TLine("autofilter").Text(name).Text(AreaText(filter->FRef)));
    LegacyRules(sheet);
  }

  // Tables, then the query tables behind them.
  void Tables(const std::u16string& name, xls::TXc12DataWorksheet& data) {
    for (size_t i = 0; i < std::as_const(data).Tables().Count(); ++i) {
      const xls::TXc12Table& t = *std::as_const(data).Tables().Items(i);
      std::string columns;  // each name escaped, a "|" in it too
      std::string totals;
      bool anyTotal = false;
      for (size_t c = 0; c < t.ColumnCount(); ++c) {
        if (c) columns += '|', totals += '|';
        AppendEscapedText(columns, t.Columns(c)->FName, '|');
        totals += Word(t.Columns(c)->FTotalsRowFunction, kTotalsFunctions);
        anyTotal |= t.Columns(c)->FTotalsRowFunction != xls::TXc12TotalsRowFunction::x12trfNone;
      }
      Emit(TLine("table")
               .Text(name)
               .Text(t.FName.empty() ? t.FDisplayName : t.FName)
               .Text(AreaText(t.FRef))
               .Raw(columns)
               .Raw(Word(t.FTableType, kTableTypes))
               .Text(t.FTableStyleInfo.FName)
               .Raw(anyTotal ? totals : std::string()));
    }

    for (size_t i = 0; i < std::as_const(data).Tables().Count(); ++i) {
      const xls::TXc12Table& t = *std::as_const(data).Tables().Items(i);
      if (t.FQueryTable.Empty()) continue;
      const xls::TXc12XmlNode* q = t.FQueryTable.Find(u"queryTable");
      Emit(TLine("querytable")
               .Text(name)
               .Text(t.FName.empty() ? t.FDisplayName : t.FName)
               .Text(q ? q->NodeAttribute(u"connectionId") : std::u16string()));
    }
  }

  void Scenarios(const std::u16string& name, xls::TXc12DataWorksheet& data) {
    for (size_t i = 0; i < std::as_const(data).Scenarios().Count(); ++i) {
      const xls::TXc12Scenario& sc = *std::as_const(data).Scenarios().Items(i);
      std::u16string cells;
      for (size_t c = 0; c < sc.FInputCells.Count(); ++c) {
        const xls::TXc12InputCell& in = *sc.FInputCells.Items(c);
        if (c) cells += u'|';
        cells += xls::ColRowToRefStr(in.FCol, in.FRow) + u'=' + in.FVal;
      }
      Emit(TLine("scenario").Text(name).Text(sc.FName).Text(cells));
    }
  }

  // Formats of cells not on format 0, then pane, print settings, header and footer, page
  // breaks and protection, read through the editing layer's wrappers; then the sheet's pivot
  // tables, formatted numbers, drawings, charts and view.
  void SheetSettings(xls::TXLSWorksheet& sheet) {
    const std::u16string& name = sheet.Name();
    CellFormats(sheet);
    SheetPane(sheet);
    PrintSettings(sheet);
    SheetProtection(sheet);

    PivotTables(name, sheet.Xc12Sheet());
    FormattedNumbers(sheet);
    LegacyDrawing(sheet);
    LegacyObjects(sheet);
    Drawing(name, sheet.Xc12Sheet());
    LegacyCharts(sheet);
    Charts(name, sheet.Xc12Sheet());
    SheetView(sheet);
  }

  // One line for each cell not on format 0 whose format has a font and a fill.
  void CellFormats(xls::TXLSWorksheet& sheet) {
    using TSide = xls::TXLSFormattedObj::TSide;
    const std::u16string& name = sheet.Name();
    xls::TXLSCellMMU& cells = CellsOf(sheet);
    cells.BeginIterateRow(-1);
    while (cells.IterateNextRow()) {
      cells.BeginIterateCol();
      while (cells.IterateNextCol()) {
        if (cells.IterGetStyleIndex() == 0) continue;
        const int32_t col = cells.IterCellCol(), row = cells.IterCellRow();
        const xls::TXLSFormattedCell f(xls::StyleXF(FBook.Manager().StyleSheet(), cells.IterGetStyleIndex()));
        if (!f.XF()->Font() || !f.XF()->Fill()) continue;
        const xls::TXc12FontStyles st = f.FontStyle();
        std::string bis;
        if (st.Contains(xls::TXc12FontStyle::xfsBold)) bis += 'b';
        if (st.Contains(xls::TXc12FontStyle::xfsItalic)) bis += 'i';
        if (st.Contains(xls::TXc12FontStyle::xfsStrikeOut)) bis += 's';
        const xls::TXc12CellProtections p = f.Protection();
        TLine line("cellfmt");
        line.Text(name)
            .Text(xls::ColRowToRefStr(col, row))
            .Text(f.FontName())
            .Number(f.FontSize())
            .Raw(bis)
            .Raw(Word(f.FontUnderline(), kUnderlines))
            .Raw(Word(f.FontSubSuperScript(), kScripts))
            .Raw(ColourText(f.FontColor(), FBook.Manager().StyleSheet().Colors()))
            .Raw(Word(f.FillPatternPattern(), kPatterns))
            .Raw(f.FillPatternPattern() == xls::TXc12FillPattern::efpNone
                     ? ""
                     : ColourText(f.FillPatternForeColor(), FBook.Manager().StyleSheet().Colors()))
            .Text(f.NumberFormat())
            .Raw(Word(f.HorizAlignment(), kHorizontal))
            .Raw(Word(f.VertAlignment(), kVertical))
            .Flag(f.XF()->Alignment().FOptions.Contains(xls::TXc12AlignmentOption::foWrapText))
            .Flag(f.ShrinkToFit())
            .Int(f.Rotation())
            .Int(f.Indent())
            .Flag(p.Contains(xls::TXc12CellProtection::cpLocked))
            .Flag(p.Contains(xls::TXc12CellProtection::cpHidden));
        for (TSide side : {TSide::Top, TSide::Left, TSide::Right, TSide::Bottom, TSide::Diag})
          line.Raw(Word(f.BorderStyle(side), kBorders));
        Emit(line);
      }
    }
  }

  void SheetPane(xls::TXLSWorksheet& sheet) {
    xls::TXLSPane& pane = sheet.Pane();
    if (pane.PaneType() != xls::TPaneType::ptNone) {
      const xls::TXc12Pane& p = *pane.Record();
      Emit(TLine("pane")
               .Text(sheet.Name())
               .Raw(Word(pane.PaneType(), kPaneTypes))
               .Text(p.FTopLeftCell.Col1 >= 0 ? xls::ColRowToRefStr(p.FTopLeftCell.Col1, p.FTopLeftCell.Row1)
                                              : std::u16string())
               .Number(pane.SplitColX())
               .Number(pane.SplitRowY())
               .Raw(Word(pane.ActivePane(), kActivePanes)));
    }
  }

  // The print line, then the header and footer (when any) and the page breaks.
  void PrintSettings(xls::TXLSWorksheet& sheet) {
    const std::u16string& name = sheet.Name();
    xls::TXLSPrintSettings& ps = sheet.PrintSettings();
    const xls::TXc12PageSetup& setup = sheet.Xc12Sheet().PageSetup();
    using M = xls::TXLSPrintSettings::TMargin;
    using O = xls::TPrintSetupOption;
    const xls::TPrintSetupOptions o = ps.Options();
    std::string words;
    const auto word = [&words](bool on, const char* w) {
      if (!on) return;
      if (!words.empty()) words += ' ';
      words += w;
    };
    word(o.Contains(O::psoNoColor), "blackAndWhite");
    word(o.Contains(O::psoDraftQuality), "draft");
    word(o.Contains(O::psoNotes), "notes");
    word(o.Contains(O::psoRowColHeading), "headings");
    word(o.Contains(O::psoGridlines), "gridLines");
    word(o.Contains(O::psoHorizCenter), "horizontalCentered");
    word(o.Contains(O::psoVertCenter), "verticalCentered");
    TLine print("print");
    print.Text(name)
        .Raw(Word(setup.FOrientation, kOrientations))
        .Int(int64_t(ps.PaperSize()))
        .Int(ps.ScalingFactor())
        .Int(ps.FitWidth())
        .Int(ps.FitHeight());
    for (M m : {M::Left, M::Right, M::Top, M::Bottom, M::Header, M::Footer}) print.Number(ps.Margin(m));
    Emit(print.Raw(words));

    xls::TXLSHeaderFooter& hf = ps.HeaderFooter();
    if (!(hf.OddHeader().empty() && hf.OddFooter().empty() && hf.EvenHeader().empty() &&
          hf.EvenFooter().empty() && hf.FirstHeader().empty() && hf.FirstFooter().empty()))
      Emit(TLine("headfoot")
               .Text(name)
               .Text(hf.OddHeader())
               .Text(hf.OddFooter())
               .Text(hf.EvenHeader())
               .Text(hf.EvenFooter())
               .Text(hf.FirstHeader())
               .Text(hf.FirstFooter()));

    for (auto [list, kind] : {std::pair{&ps.HorizPagebreaks(), "row"}, {&ps.VertPagebreaks(), "col"}})
      for (size_t i = 0; i < list->Count(); ++i) {
        const xls::TXLSPagebreak b = list->Items(i);
        Emit(TLine("pagebreak").Text(name).Raw(kind).Int(b.Id()).Int(b.Min()).Int(b.Max()).Flag(b.Manual()));
      }
  }

  // Of a protected sheet only: its verifier and the actions it allows.
  void SheetProtection(xls::TXLSWorksheet& sheet) {
    xls::TXLSSheetProtection& prot = sheet.Protection();
    if (prot.Sheet()) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "%04X", unsigned(prot.Verifier()));
      std::string actions;
      const auto act = [&actions](bool on, const char* w) {
        if (!on) return;
        if (!actions.empty()) actions += ' ';
        actions += w;
      };
      act(prot.Objects(), "objects");
      act(prot.Scenarios(), "scenarios");
      act(prot.FormatCells(), "formatCells");
      act(prot.FormatColumns(), "formatColumns");
      act(prot.FormatRows(), "formatRows");
      act(prot.InsertColumns(), "insertColumns");
      act(prot.InsertRows(), "insertRows");
      act(prot.InsertHyperlinks(), "insertHyperlinks");
      act(prot.DeleteColumns(), "deleteColumns");
      act(prot.DeleteRows(), "deleteRows");
      act(prot.SelectLockedCells(), "selectLockedCells");
      act(prot.SelectUnlockedCells(), "selectUnlockedCells");
      act(prot.Sort(), "sort");
      act(prot.AutoFilter(), "autoFilter");
      act(prot.PivotTables(), "pivotTables");
      Emit(TLine("protection").Text(sheet.Name()).Raw(prot.Verifier() ? hex : "").Raw(actions));
    }
  }

  // The sheet's view and format through the sheet object: zoom, top-left cell, tab colour,
  // default column width (characters, as the sheet gives it; empty for none) and row height
  // (points). Chart sheets have none.
  void SheetView(xls::TXLSWorksheet& sheet) {
    if (sheet.Xc12Sheet().FIsChartSheet) return;
    const uint32_t tab = sheet.TabColor();
    char rgb[8] = "";
    if (tab != xls::kXLSNoTabColor)
      std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", unsigned(tab & 0xFF), unsigned(tab >> 8 & 0xFF),
                    unsigned(tab >> 16 & 0xFF));
    const double width = std::as_const(sheet.Xc12Sheet()).SheetFormatPr().FDefaultColWidth;
    TLine line("sheetview");
    line.Text(sheet.Name())
        .Int(sheet.Zoom())
        .Text(xls::ColRowToRefStr(sheet.LeftCol(), sheet.TopRow()))
        .Raw(rgb);
    if (width > 0)
      line.Number(width);
    else
      line.Raw("");
    Emit(line.Number(sheet.DefaultRowHeight() / 20.0));
  }

  // The charts of the sheet's drawing in the order of its drawing lines: a `chart` line each,
  // then its `series` lines (chart groups in file order) and its `axis` lines.
  void Charts(const std::u16string& name, xls::TXc12DataWorksheet& data) {
    using namespace xls::xpgdml::xdr;
    auto* doc = dynamic_cast<xls::TXLSSheetDrawingDocument*>(data.Drawing());
    if (!doc) return;
    const TEG_Anchor& anchors = *doc->WsDr()->EG_Anchor();
    auto cell = [](const TCT_Marker_Pos* m) -> std::u16string {
      if (!m || m->Col() == TCT_Marker_Pos::kNotGiven || m->Row() == TCT_Marker_Pos::kNotGiven) return {};
      return xls::ColRowToRefStr(int32_t(m->Col()), int32_t(m->Row()));
    };
    int number = 0;
    auto chart = [&](const TEG_ObjectChoices& o, const std::u16string& from, const std::u16string& to) {
      if (!o.GraphicFrame() || !o.GraphicFrame()->IsChart()) return;
      Chart(name, number++, from, to, *o.GraphicFrame()->A_Graphic()->A_GraphicData()->Chart());
    };
    for (const auto& a : *anchors.TwoCellAnchorXpgList())
      chart(*a->EG_ObjectChoices(), cell(a->From()), cell(a->To_()));
    for (const auto& a : *anchors.OneCellAnchorXpgList()) chart(*a->EG_ObjectChoices(), cell(a->From()), u"");
    for (const auto& a : *anchors.AbsoluteAnchorXpgList()) chart(*a->EG_ObjectChoices(), u"", u"");
  }

  void Chart(const std::u16string& name, int number, const std::u16string& from, const std::u16string& to,
             xls::xpgchart::TXPGDocXLSXChart& doc) {
    using namespace xls::xpgchart;
    TCT_ChartSpace* cs = doc.ChartSpace();
    TCT_Chart* c = cs ? cs->Chart() : nullptr;
    TCT_PlotArea* plot = c ? c->PlotArea() : nullptr;
    const std::vector<TXpgChartGroup> groups = plot ? ChartGroups(*plot) : std::vector<TXpgChartGroup>();
    std::string types;
    size_t count = 0;
    for (const TXpgChartGroup& g : groups) {
      types += (types.empty() ? "" : "|") + std::string(g.Type);
      count += g.Series.size();
    }
    Emit(TLine("chart")
             .Text(name)
             .Text(from)
             .Text(to)
             .Raw(types)
             .Text(c && c->Title() ? TitleText(c->Title()) : u"")
             .Int(int64_t(count)));
    auto u = [](TCT_UnsignedInt* v) { return v ? std::to_string(v->Val()) : std::string(); };
    for (const TXpgChartGroup& g : groups)
      for (const TXpgChartSeries& s : g.Series) {
        std::u16string sname;
        if (TCT_SerTx* tx = s.Shared->Tx()) sname = tx->StrRef() ? RefText(RefOrText(tx->StrRef())) : tx->V();
        Emit(TLine("series")
                 .Text(name)
                 .Int(number)
                 .Raw(g.Type)
                 .Raw(u(s.Shared->Idx()))
                 .Raw(u(s.Shared->Order()))
                 .Text(sname)
                 .Text(RefText(SourceRef(s.Categories)))
                 .Text(RefText(SourceRef(s.Values)))
                 .Text(RefText(SourceRef(s.BubbleSizes))));
      }
    if (!plot) return;
    auto axes = [&](auto* list, const char* kind) {
      if (!list) return;
      for (const auto& a : *list) {
        TEG_AxShared* x = a->EG_AxShared();
        const auto pos = x->AxPos()->Val();
        Emit(TLine("axis")
                 .Text(name)
                 .Int(number)
                 .Raw(kind)
                 .Raw(u(x->AxId()))
                 .Raw(u(x->CrossAx()))
                 .Raw(pos < std::size(xls::xpgdml::kTST_AxPosNames) ? xls::xpgdml::kTST_AxPosNames[pos] : "")
                 .Flag(x->Delete() && x->Delete()->Val() == 1)
                 .Text(x->Title() ? TitleText(x->Title()) : u""));
      }
    };
    axes(plot->ValAxis(), "valAx");
    axes(plot->CatAxis(), "catAx");
    axes(plot->DateAxes(), "dateAx");
    axes(plot->SerAx(), "serAx");
  }

  // A reference as the dump shows it: the bound range without quotes and dollar signs (an
  // unbound one as read).
  static std::u16string RefText(std::u16string ref) {
    std::u16string out;
    for (char16_t ch : ref)
      if (ch != u'$' && ch != u'\'') out += ch;
    return out;
  }

  // A title given by reference: its range as references print; else its text (paragraphs and
  // line breaks as CR).
  static std::u16string TitleText(xls::xpgchart::TCT_Title* t) {
    if (t->Tx() && t->Tx()->StrRef()) return RefText(RefOrText(t->Tx()->StrRef()));
    return xls::xpgchart::TitleText(t);
  }

  // The sheet's drawing tree (when the drawing library is registered): each anchor (two-cell,
  // then one-cell, then absolute, each in file order), then its objects: shapes, connectors and
  // groups (a group's members after it) as `shape`, pictures as `picture`.
  void Drawing(const std::u16string& name, xls::TXc12DataWorksheet& data) {
    using namespace xls::xpgdml;
    using namespace xls::xpgdml::xdr;
    auto* doc = dynamic_cast<xls::TXLSSheetDrawingDocument*>(data.Drawing());
    if (!doc) return;
    const TEG_Anchor& anchors = *doc->WsDr()->EG_Anchor();
    auto cell = [](const TCT_Marker_Pos* m) -> std::u16string {
      if (!m || m->Col() == TCT_Marker_Pos::kNotGiven || m->Row() == TCT_Marker_Pos::kNotGiven) return {};
      return xls::ColRowToRefStr(int32_t(m->Col()), int32_t(m->Row()));
    };
    auto pair = [](int64_t a, int64_t b) { return std::to_string(a) + "," + std::to_string(b); };
    auto extent = [&](const TCT_PositiveSize2D* e) { return e ? pair(e->Cx(), e->Cy()) : std::string(); };
    auto objects = [](const TEG_ObjectChoices& o) {
      std::string s;
      auto add = [&](bool present, const char* word) {
        if (present) s += (s.empty() ? "" : "|") + std::string(word);
      };
      add(o.Sp(), "sp"), add(o.GrpSp(), "grpSp"), add(o.GraphicFrame(), "graphicFrame"),
          add(o.CxnSp(), "cxnSp"), add(o.Pic(), "pic");
      return s;
    };
    for (const auto& a : *anchors.TwoCellAnchorXpgList()) {
      const bool given = a->EditAs() < std::size(kTST_EditAsNames);
      Emit(TLine("drawing")
               .Text(name)
               .Raw("twoCell")
               .Text(cell(a->From()))
               .Text(cell(a->To_()))
               .Raw("")
               .Raw(given ? kTST_EditAsNames[a->EditAs()] : "")
               .Raw(objects(*a->EG_ObjectChoices())));
      DrawingObjects(name, cell(a->From()), *a->EG_ObjectChoices());
    }
    for (const auto& a : *anchors.OneCellAnchorXpgList()) {
      Emit(TLine("drawing")
               .Text(name)
               .Raw("oneCell")
               .Text(cell(a->From()))
               .Raw("")
               .Raw(extent(a->Ext()))
               .Raw("")
               .Raw(objects(*a->EG_ObjectChoices())));
      DrawingObjects(name, cell(a->From()), *a->EG_ObjectChoices());
    }
    for (const auto& a : *anchors.AbsoluteAnchorXpgList()) {
      Emit(TLine("drawing")
               .Text(name)
               .Raw("absolute")
               .Raw(a->Pos() ? pair(a->Pos()->X(), a->Pos()->Y()) : "")
               .Raw("")
               .Raw(extent(a->Ext()))
               .Raw("")
               .Raw(objects(*a->EG_ObjectChoices())));
      DrawingObjects(name, u"", *a->EG_ObjectChoices());
    }
  }

  // The objects of one anchor, from its cell.
  void DrawingObjects(const std::u16string& name, const std::u16string& from,
                      const xls::xpgdml::xdr::TEG_ObjectChoices& o) {
    if (o.Sp()) DrawingShape(name, from, *o.Sp());
    if (o.GrpSp()) DrawingGroup(name, from, *o.GrpSp());
    if (o.CxnSp()) DrawingConnector(name, from, *o.CxnSp());
    if (o.Pic()) DrawingPicture(name, from, *o.Pic());
  }

  TLine& ShapeIds(TLine& line, const xls::xpgdml::TCT_NonVisualDrawingProps* pr) {
    if (!pr) return line.Raw("").Raw("");
    return line.Raw(pr->Id() == 2147483632 ? "" : std::to_string(pr->Id())).Text(pr->Name());
  }

  // The target of an object's click link (empty without one).
  static std::u16string LinkTarget(const xls::xpgdml::TCT_NonVisualDrawingProps* pr) {
    return pr && pr->A_HlinkClick() ? pr->A_HlinkClick()->Target() : std::u16string();
  }

  void DrawingShape(const std::u16string& name, const std::u16string& from,
                    const xls::xpgdml::TCT_Shape& sp) {
    using namespace xls::xpgdml;
    const TCT_ShapeNonVisual* nv = sp.NvSpPr();
    std::string kind;
    const TEG_Geometry* geometry = sp.SpPr() ? sp.SpPr()->A_EG_Geometry() : nullptr;
    if (nv && nv->CNvSpPr() && nv->CNvSpPr()->TxBox() == 1)
      kind = "textbox";
    else if (geometry && geometry->A_PrstGeom() &&
             geometry->A_PrstGeom()->Prst() < std::size(kTST_ShapeTypeNames))
      kind = kTST_ShapeTypeNames[geometry->A_PrstGeom()->Prst()];
    else if (geometry && geometry->A_CustGeom())
      kind = "custom";
    TLine line("shape");
    line.Text(name).Text(from);
    // Paragraphs and line breaks as CR, read without the model's wrappers (which would give every
    // run a character-properties object).
    const std::u16string text = sp.TxBody() ? xls::TextBodyText(*sp.TxBody()) : std::u16string();
    const xls::xpgdml::TCT_NonVisualDrawingProps* pr = nv ? nv->CNvPr() : nullptr;
    Emit(ShapeIds(line, pr).Raw(kind).Text(text).Text(LinkTarget(pr)));
  }

  void DrawingConnector(const std::u16string& name, const std::u16string& from,
                        const xls::xpgdml::xdr::TCT_Connector& c) {
    TLine line("shape");
    line.Text(name).Text(from);
    const xls::xpgdml::TCT_NonVisualDrawingProps* pr = c.NvCxnSpPr() ? c.NvCxnSpPr()->CNvPr() : nullptr;
    Emit(ShapeIds(line, pr).Raw("connector").Text(u"").Text(LinkTarget(pr)));
  }

  void DrawingGroup(const std::u16string& name, const std::u16string& from,
                    const xls::xpgdml::xdr::TCT_GroupShape& g) {
    TLine line("shape");
    line.Text(name).Text(from);
    const xls::xpgdml::TCT_NonVisualDrawingProps* pr = g.NvGrpSpPr() ? g.NvGrpSpPr()->CNvPr() : nullptr;
    Emit(ShapeIds(line, pr).Raw("group").Text(u"").Text(LinkTarget(pr)));
    if (g.SpXpgList())
      for (const auto& x : *g.SpXpgList()) DrawingShape(name, u"", *x);
    if (g.GrpSpXpgList())
      for (const auto& x : *g.GrpSpXpgList()) DrawingGroup(name, u"", *x);
    if (g.CxnSpXpgList())
      for (const auto& x : *g.CxnSpXpgList()) DrawingConnector(name, u"", *x);
    if (g.PicXpgList())
      for (const auto& x : *g.PicXpgList()) DrawingPicture(name, u"", *x);
  }

  void DrawingPicture(const std::u16string& name, const std::u16string& from,
                      const xls::xpgdml::xdr::TCT_Picture& p) {
    const xls::xpgdml::TCT_NonVisualDrawingProps* pr = p.NvPicPr() ? p.NvPicPr()->CNvPr() : nullptr;
    const xls::xpgdml::TCT_Blip* blip = p.BlipFill() ? p.BlipFill()->A_Blip() : nullptr;
    const xls::TXc12GraphicImage* image = blip ? blip->Image() : nullptr;
    static constexpr const char* kTypes[] = {"jpeg", "png", "emf", "wmf", "gif", ""};
    TLine line("picture");
    line.Text(name).Text(from);
    ShapeIds(line, pr).Text(pr ? pr->Descr() : u"");
    if (image)
      line.Raw(kTypes[size_t(image->FImageType)]).Int(int64_t(image->FImage.size()));
    else
      line.Raw("").Raw("");
    Emit(line.Text(LinkTarget(pr)));
  }

  // The shape tree of a legacy sheet's drawing and its pictures as the reader object holds them.
  // The legacy sheet of a sheet when it has a drawing (the drawing is made at its first use, so
  // asking a sheet without one for it would make one); nullptr otherwise.
  xls::biff::TSheet* LegacySheetWithDrawing(const xls::TXLSWorksheet& sheet) const {
    auto* biff = dynamic_cast<xls::biff::TBIFF5*>(FBook.BIFF());
    const int32_t index = sheet.Index();
    if (!biff || index < 0 || size_t(index) >= biff->Sheets().Count()) return nullptr;
    xls::biff::TSheet* legacy = biff->GetSheet(size_t(index));
    return legacy->HasDrawing() ? legacy : nullptr;
  }

  void LegacyDrawing(xls::TXLSWorksheet& sheet) {
    namespace b = xls::biff;
    auto* biff = dynamic_cast<b::TBIFF5*>(FBook.BIFF());
    const b::TSheet* legacy = LegacySheetWithDrawing(sheet);
    if (!legacy) return;
    const b::TEscherDrawing& drawing = legacy->EscherDrawing();
    if (drawing.DgId() == 0 && drawing.ShapeCount() == 0) return;
    const std::u16string& name = sheet.Name();
    Emit(TLine("biffdrawing").Text(name).Int(drawing.DgId()).Int(int64_t(drawing.DeepShapeCount())));
    const auto anchor = [](b::TShape& s) {
      if (const b::TMSOObjCLIENTANCHOR* a = s.ClientAnchor())
        return xls::AreaToRefStr(int32_t(a->FCol1), int32_t(a->FRow1), int32_t(a->FCol2), int32_t(a->FRow2));
      const b::TMSORecCHILDANCHOR* c = s.ChildAnchor();
      char buf[64] = "";
      if (c) std::snprintf(buf, sizeof buf, "%d %d %d %d", int(c->X1), int(c->Y1), int(c->X2), int(c->Y2));
      return std::u16string(buf, buf + std::strlen(buf));
    };
    std::vector<b::TShape*> pictures;
    drawing.ForEachShape([&](b::TShape& s, b::TShapeGroup& parent) {
      std::string flips = std::string(s.FlipHorizontal() ? "h" : "") + (s.FlipVertical() ? "v" : "");
      const int32_t objType = s.ObjType();
      Emit(TLine("biffshape")
               .Text(name)
               .Int(s.SpId())
               .Int(parent.SpId())
               .Int(s.ShapeType())
               .Raw(objType < 0 ? "" : std::to_string(objType))
               .Text(anchor(s))
               .Raw(flips)
               .Text(s.Name())
               .Text(s.Text()));
      if (!s.IsGroup() && s.ShapeType() == 75) pictures.push_back(&s);
    });
    static constexpr const char* kTypes[] = {"", "", "emf", "wmf", "pict", "jpeg", "png", "dib"};
    b::TMSOPictures& store = biff->MSOPictures();
    // A stored picture placed many times is written and hashed once: its type, size and SHA-1.
    std::vector<std::string> described(store.Count());
    for (b::TShape* s : pictures) {
      const int64_t id = s->FOPT.BlipId();
      TLine line("biffpicture");
      line.Text(name).Text(anchor(*s)).Int(id > 0 ? id : 0);
      if (id > 0 && size_t(id) <= store.Count()) {
        std::string& fields = described[size_t(id - 1)];
        if (fields.empty()) {
          const b::TMSOPicture& p = *store.GetMSOPicture(size_t(id - 1));
          std::vector<uint8_t> bytes;
          p.SaveToStream(bytes);
          sha1_ctx ctx;
          sha1_init(&ctx);
          sha1_update(&ctx, bytes.size(), bytes.data());
          uint8_t digest[SHA1_DIGEST_SIZE];
          sha1_digest(&ctx, sizeof digest, digest);
          std::string hex;
          for (uint8_t d : digest) {
            char h[3];
            std::snprintf(h, sizeof h, "%02x", unsigned(d));
            hex += h;
          }
          const uint8_t t = p.PictType();
          fields = (t < 8 && kTypes[t][0] ? std::string(kTypes[t]) : std::to_string(t)) + '\t' +
                   std::to_string(bytes.size()) + '\t' + hex;
        }
        line.Raw(fields);
      } else {
        line.Raw("").Raw("").Raw("");
      }
      Emit(line);
    }
  }

  // Embedded charts of a legacy sheet (and, after the last sheet, the chart sheets), read from
  // their record trees: type, 3-D, series and the series' references.
  void LegacyCharts(xls::TXLSWorksheet& sheet) {
    auto* biff = dynamic_cast<xls::biff::TBIFF5*>(FBook.BIFF());
    const xls::biff::TSheet* withDrawing = LegacySheetWithDrawing(sheet);
    if (!withDrawing) return;
    const xls::biff::TSheet& legacy = *withDrawing;
    // The chart objects the sheet's chart list bound, by their shapes.
    auto objectOf = [&](const xls::biff::TShape& shape) -> xls::biff::TDrwChart* {
      if (!legacy.FCharts) return nullptr;
      for (size_t i = 0; i < legacy.FCharts->Count(); ++i) {
        xls::biff::TDrwChart& c = legacy.FCharts->Items(i);
        if (c.Shape() == &shape) return &c;
      }
      return nullptr;
    };
    // Every chart shape of the drawing, nested ones included, in file order.
    size_t place = 0;
    legacy.EscherDrawing().ForEachShape([&](xls::biff::TShape& shape, xls::biff::TShapeGroup&) {
      const xls::biff::TShapeOutsideMsoChart* chart =
          shape.FInterface ? shape.FInterface->AsChart() : nullptr;
      if (!chart) return;
      const xls::biff::TMSOObjCLIENTANCHOR* a = shape.ClientAnchor();
      const std::u16string anchor =
          a ? xls::ColRowToRefStr(int32_t(a->FCol1), int32_t(a->FRow1)) : std::u16string();
      LegacyChart(*biff, sheet.Name(), std::to_string(place++), anchor, chart->Records(), objectOf(shape));
    });
  }

  // The words of a set's elements, joined by "|".
  template <class E, size_t N>
  static std::string SetWords(xls::TXc12Set<E> set, const char* const (&words)[N]) {
    std::string out;
    for (size_t i = 0; i < N; ++i)
      if (set.Contains(E(i))) out += (out.empty() ? "" : "|") + std::string(words[i]);
    return out;
  }

  // The chart's settings through its chart object: legend position, empty cells, sheet options,
  // 3-D options; empty where the chart has no such record (or no object).
  static TLine& ChartSettings(TLine& line, xls::biff::TDrwChart* c) {
    using namespace xls::biff;
    static constexpr const char* kLegend[] = {"bottom", "corner", "top", "right", "left", "notDocked"};
    static constexpr const char* kEmpty[] = {"notPlotted", "zero", "interpolated"};
    static constexpr const char* kSheet[] = {"onlyVisibleCells", "doNotSize"};
    static constexpr const char* k3D[] = {"perspective", "clustered", "autoScaling", "2dWalls"};
    std::string legend, empty, sheet, d3;
    if (c) {
      TChartPlotArea& plot = c->PlotArea();
      try {
        if (plot.HasLegend()) legend = Word(plot.ChartStyle()->Legend().LegendType(), kLegend);
      } catch (const xls::XLSRWException&) {
      }
      try {
        empty = Word(c->EmptyCells(), kEmpty);
        sheet = SetWords(c->SheetOptions(), kSheet);
      } catch (const xls::XLSRWException&) {
      }
      try {
        if (plot.Is3D()) d3 = SetWords(plot.ChartStyle()->Chart3D().Options(), k3D);
      } catch (const xls::XLSRWException&) {
      }
    }
    return line.Raw(legend).Raw(empty).Raw(sheet).Raw(d3);
  }

  // One line per axis of the chart object: ticks, label position and scaling options.
  void ChartAxes(const std::u16string& name, const std::string& place, xls::biff::TDrwChart& c) {
    using namespace xls::biff;
    static constexpr const char* kTicks[] = {"none", "inside", "outside", "cross"};
    static constexpr const char* kLabels[] = {"none", "low", "high", "nextToAxis"};
    static constexpr const char* kCatSer[] = {"crossesMidCategory", "valueCrossesRight", "reverseCategories"};
    static constexpr const char* kValue[] = {"autoMin",   "autoMax",  "autoMajor", "autoMinor",
                                             "autoCross", "logScale", "reverse",   "categoryAxisCrossing"};
    TChartPlotArea& plot = c.PlotArea();
    auto axis = [&](const char* kind, TChartAxis& a, auto options) {
      if (!a.Valid()) return;
      std::string major, minor, labels, opts;
      try {
        major = Word(a.Tick().MajorTick(), kTicks);
        minor = Word(a.Tick().MinorTick(), kTicks);
        labels = Word(a.Tick().LabelPosition(), kLabels);
      } catch (const xls::XLSRWException&) {
      }
      try {
        opts = options();
      } catch (const xls::XLSRWException&) {
      }
      Emit(TLine("biffaxis").Text(name).Raw(place).Raw(kind).Raw(major).Raw(minor).Raw(labels).Raw(opts));
    };
    axis("category", plot.CategoryAxis(),
         [&] { return SetWords(plot.CategoryAxis().Scaling().Options(), kCatSer); });
    axis("value", plot.ValueAxis(), [&] { return SetWords(plot.ValueAxis().Scaling().Options(), kValue); });
    axis("series", plot.SerieAxis(), [&] { return SetWords(plot.SerieAxis().Scaling().Options(), kCatSer); });
  }

  void LegacyChartSheets() {
    auto* biff = dynamic_cast<xls::biff::TBIFF5*>(FBook.BIFF());
    if (!biff) return;
    for (size_t i = 0; i < biff->SheetCharts().Count(); ++i) {
      const xls::biff::TSheetChart& c = biff->SheetCharts().Items(i);
      LegacyChart(*biff, c.Name(), "sheet", {}, c.Record(), nullptr);
    }
  }

  void LegacyChart(xls::biff::TBIFF5& biff, const std::u16string& name, const std::string& place,
                   const std::u16string& anchor, xls::biff::TChartRecord& root,
                   xls::biff::TDrwChart* object) {
    const xls::biff::TChartSummary summary = xls::biff::SummarizeChart(root);
    TLine line("biffchart");
    line.Text(name)
        .Raw(place)
        .Text(anchor)
        .Raw(summary.Type)
        .Raw(summary.Is3D ? "1" : "0")
        .Int(int64_t(summary.SeriesCount));
    Emit(ChartSettings(line, object));
    if (object) ChartAxes(name, place, *object);
    xls::biff::TChartRecord* chart = xls::biff::ChartRecordOf(root);
    if (!chart) return;
    const auto ref = [&](auto get) {
      try {
        std::u16string t = get();
        std::erase(t, u'$');
        // A plain sheet name loses its quotes, as the package format's readers print it.
        if (t.size() > 2 && t[0] == u'\'' && t.find(u'\'', 1) != std::u16string::npos) {
          const size_t end = t.find(u'\'', 1);
          const std::u16string sheetName = t.substr(1, end - 1);
          bool plain = !sheetName.empty() && !(sheetName[0] >= u'0' && sheetName[0] <= u'9');
          for (char16_t ch : sheetName)
            plain = plain && ((ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') ||
                              (ch >= u'0' && ch <= u'9') || ch == u'_');
          if (plain) t = sheetName + t.substr(end + 1);
        }
        return t;
      } catch (const xls::XLSRWException& e) {
        FWarn(EscapedText(name + u": " + e.Message()));
        return std::u16string();
      }
    };
    int64_t n = 0;
    for (size_t i = 0; i < chart->Count(); ++i) {
      if (chart->Items(i)->RecId() != xls::biff::CHARTREC_SERIES) continue;
      xls::biff::TXLSChartSerie serie(&biff.FormulaHandler());
      serie.SetRecord(chart->Items(i));
      // The data labels of the series' default data point (empty without them).
      static constexpr const char* kLabels[] = {"value", "percent", "smoothedLine", "category", "bubbleSize"};
      std::string labels;
      try {
        if (serie.DefDataPoint().Valid()) labels = SetWords(serie.DefDataPoint().DataLablel(), kLabels);
      } catch (const xls::XLSRWException&) {
      }
      Emit(TLine("biffseries")
               .Text(name)
               .Raw(place)
               .Int(n++)
               .Text(ref([&] { return serie.SerieName(); }))
               .Text(ref([&] { return serie.Values(); }))
               .Text(ref([&] { return serie.Category(); }))
               .Raw(labels));
    }
  }

  // The formatted text of number cells (and cached numbers of formulas) whose number format is not
  // General, with the colour its section names. Formatted with the en-US defaults whatever the
  // locale, so that the lines are the same on every machine. The book's own settings are set
  // aside at the sheet's first such cell and put back after the sheet, so that a sheet without
  // one (an empty sheet) copies no settings.
  void FormattedNumbers(xls::TXLSWorksheet& sheet) {
    std::optional<xls::FormatSettings> saved;
    xls::TXc12DataStyleSheet& styles = FBook.Manager().StyleSheet();
    xls::TXLSCellMMU& cells = CellsOf(sheet);
    cells.BeginIterateRow(-1);
    while (cells.IterateNextRow()) {
      cells.BeginIterateCol();
      while (cells.IterateNextCol()) {
        const xls::TXLSCellType t = cells.CellType(cells.IterCell());
        if (t != xls::TXLSCellType::xctFloat && t != xls::TXLSCellType::xctFloatFormula) continue;
        const xls::TXc12XF* xf = xls::StyleXF(styles, cells.IterGetStyleIndex());
        const xls::TXc12NumberFormat* fmt = xf ? xf->NumFmt() : nullptr;
        if (!fmt || fmt->Index() == 0 || (fmt->Index() >= 50 && kws::AsciiSameText(fmt->Value(), u"General")))
          continue;
        if (!saved) {
          static const xls::FormatSettings kDefaults;
          saved = FBook.Settings();
          FBook.SetSettings(kDefaults);
        }
        const int32_t col = cells.IterCellCol(), row = cells.IterCellRow();
        uint32_t color = xls::kNoMaskColor;
        const std::u16string text = sheet.GetFormatString(col, row, &color);
        char rgb[8] = "";
        if (color != xls::kNoMaskColor)
          std::snprintf(rgb, sizeof rgb, "%02X%02X%02X", unsigned(color & 0xFF), unsigned(color >> 8 & 0xFF),
                        unsigned(color >> 16 & 0xFF));
        Emit(TLine("fmt").Text(sheet.Name()).Text(xls::ColRowToRefStr(col, row)).Text(text).Raw(rgb));
      }
    }
    if (saved) FBook.SetSettings(*saved);
  }

  // The modules of a legacy workbook's macro project (read with ReadVBA on), in dir order.
  void Macros() {
    const auto* vba = dynamic_cast<const xls::biff::TXLSVBA*>(FBook.VBA());
    if (!vba) return;
    const auto join = [](const std::vector<std::u16string>& items, std::u16string_view sep) {
      std::u16string out;
      for (size_t i = 0; i < items.size(); ++i) out += (i ? std::u16string(sep) : u"") + items[i];
      return out;
    };
    for (size_t i = 0; i < vba->ModuleCount(); ++i) {
      const xls::biff::TVBAModuleSource& m = vba->Modules(i);
      Emit(TLine("macro")
               .Text(m.Name())
               .Raw(m.ModuleType() == xls::biff::TVbaModuleType::vmtDocument ? "document" : "module")
               .Text(join(m.Attributes().All(), u"|"))
               .Text(join(m.Source().All(), u"\n")));
    }
  }

  // Validations, conditional formats and the autofilter that a legacy load keeps with the
  // reader object's sheets, in the package format's words.
  void LegacyRules(xls::TXLSWorksheet& sheet) {
    auto* biff = dynamic_cast<xls::biff::TBIFF5*>(FBook.BIFF());
    const int32_t index = sheet.Index();
    if (!biff || index < 0 || size_t(index) >= biff->Sheets().Count()) return;
    xls::biff::TSheet& legacy = *biff->GetSheet(size_t(index));
    const std::u16string& name = sheet.Name();
    const auto formula = [&](const std::vector<uint8_t>& tokens, int32_t col, int32_t row) {
      try {
        return xls::biff::RuleFormulaText(*biff, tokens, legacy.FSheetIndex, col, row);
      } catch (const xls::XLSRWException& e) {
        FWarn(EscapedText(name + u": " + e.Message()));
        return std::u16string();
      }
    };
    if (const xls::biff::TSheetRules* rules = xls::biff::FindSheetRules(legacy)) {
      static constexpr const char* kDVOperators[] = {
          "between",  "notBetween",         "equal",          "notEqual", "greaterThan",
          "lessThan", "greaterThanOrEqual", "lessThanOrEqual"};
      using VT = xls::biff::TValidationType;
      for (size_t i = 0; i < rules->FDataValidations.Count(); ++i) {
        const xls::biff::TDataValidation& v = rules->FDataValidations.Items(i);
        const bool plain = v.FValidationType == VT::vtAny || v.FValidationType == VT::vtList ||
                           v.FValidationType == VT::vtCustom;
        const int32_t col = v.FAreas.Count() ? v.FAreas.Items(0)->Col1() : 0;
        const int32_t row = v.FAreas.Count() ? v.FAreas.Items(0)->Row1() : 0;
        Emit(TLine("validation")
                 .Text(name)
                 .Text(v.FAreas.DelimitedText())
                 .Raw(Word(v.FValidationType, kValidationTypes))
                 .Raw(plain ? "" : Word(v.FValidationOperator, kDVOperators))
                 .Text(formula(v.FFormula1, col, row))
                 .Text(formula(v.FFormula2, col, row)));
      }
      static constexpr const char* kCFOperators[] = {"",
                                                     "between",
                                                     "notBetween",
                                                     "equal",
                                                     "notEqual",
                                                     "greaterThan",
                                                     "lessThan",
                                                     "greaterThanOrEqual",
                                                     "lessThanOrEqual"};
      for (size_t i = 0; i < rules->FConditionalFormats.Count(); ++i) {
        const xls::biff::TConditionalFormat& cf = rules->FConditionalFormats.Items(i);
        for (size_t r = 0; r < cf.ReadCount(); ++r) {
          const xls::biff::TCondFmtData& c = cf.Condition(r);
          Emit(TLine("condformat")
                   .Text(name)
                   .Text(cf.Areas().DelimitedText())
                   .Raw(c.CompareCell() ? "cellIs" : "expression")
                   .Raw(c.CompareCell() ? Word(c.CompOperator(), kCFOperators) : "")
                   .Text(formula(c.FFormula1, cf.FBaseCol, cf.FBaseRow))
                   .Text(formula(c.FFormula2, cf.FBaseCol, cf.FBaseRow)));
        }
      }
    }
    // The autofilter of a sheet with filter records; its area is that of the sheet's
    // _FilterDatabase name (a name alone, as writers leave after a filter is removed, is none).
    const xls::biff::TSheetRules* rules = xls::biff::FindSheetRules(legacy);
    if (rules && rules->FAutoFilters.Loaded()) {
      const xls::biff::TAutoFilters& f = rules->FAutoFilters;
      if (f.Col1() >= 0 && f.Row1() >= 0)
        Emit(TLine("autofilter").Text(name).Text(xls::AreaToRefStr(f.Col1(), f.Row1(), f.Col2(), f.Row2())));
    }
  }

  // The text boxes and the form controls that a legacy load keeps with the reader object's sheets:
  // `bifftextbox` per item of the text-box list, `biffcontrol` per control of the control lists;
  // the controls' formulas (linked cell, source range, macro) are decoded by the reader's formula
  // handler.
  void LegacyObjects(xls::TXLSWorksheet& sheet) {
    auto* biff = dynamic_cast<xls::biff::TBIFF5*>(FBook.BIFF());
    xls::biff::TSheet* withDrawing = LegacySheetWithDrawing(sheet);
    if (!withDrawing) return;
    xls::biff::TSheet& legacy = *withDrawing;
    const std::u16string& name = sheet.Name();
    const auto anchor = [](const xls::biff::TDrwAnchor& item) {
      return xls::AreaToRefStr(item.Col1(), item.Row1(), item.Col2(), item.Row2());
    };
    xls::biff::TDrwTexts& texts = legacy.DrawingObjects().Texts();
    for (size_t i = 0; i < texts.Count(); ++i)
      Emit(TLine("bifftextbox").Text(name).Text(anchor(texts.Items(i))).Text(texts.Items(i).Text()));

    // Formula data of a control (token count, 4 bytes, tokens) as text without "$".
    const auto formula = [&](std::span<const uint8_t> tokens) {
      if (tokens.empty()) return std::u16string();
      try {
        std::u16string text = xls::biff::RuleFormulaText(*biff, tokens, legacy.FSheetIndex, 0, 0);
        std::erase(text, u'$');
        return text;
      } catch (const xls::XLSRWException& e) {
        FWarn(EscapedText(name + u": " + e.Message()));
        return std::u16string();
      }
    };
    xls::biff::TControlObjects& controls = legacy.ControlObjects();
    using TList = xls::biff::TControlObjList;
    const std::pair<TList*, const char*> lists[] = {{&controls.ListBoxes(), "listbox"},
                                                    {&controls.ComboBoxes(), "combobox"},
                                                    {&controls.Buttons(), "button"},
                                                    {&controls.CheckBoxes(), "checkbox"},
                                                    {&controls.RadioButtons(), "radio"}};
    for (const auto& [list, kind] : lists) {
      for (size_t i = 0; i < list->Count(); ++i) {
        const xls::biff::TDrwAnchor& item = list->Items(i);
        xls::biff::TShapeOutsideMso* object = item.Shape() ? item.Shape()->FInterface.get() : nullptr;
        std::u16string text, cell, source, state, macro;
        if (auto* l = dynamic_cast<xls::biff::TShapeControlListBox*>(object)) {
          cell = formula(xls::biff::ObjFormulaTokens(l->FSBSFormulaOrig));
          if (!l->FSBSFormulaOrig.empty() && l->FSBSFormula.empty()) cell.clear();  // an autofilter's arrow
          source = formula(l->LBS().FFormula);
          state = xls::FormatGeneral(l->SelectedIndex(), u'.');
          macro = formula(xls::biff::ObjFormulaTokens(l->FMacroFormula));
        } else if (auto* t = dynamic_cast<xls::biff::TShapeOutsideMsoBaseTextMacro*>(object)) {
          text = t->Text();
          macro = formula(xls::biff::ObjFormulaTokens(t->FMacroFormula));
          if (auto* c = dynamic_cast<xls::biff::TShapeControlCheckBox*>(object)) {
            cell = formula(xls::biff::ObjFormulaTokens(c->FCBLSFMLA));
            state = xls::FormatGeneral(c->State(), u'.');
          }
        }
        Emit(TLine("biffcontrol")
                 .Text(name)
                 .Raw(kind)
                 .Text(anchor(item))
                 .Text(text)
                 .Text(cell)
                 .Text(source)
                 .Text(state)
                 .Text(macro));
      }
    }
  }

  static std::u16string AreaToRefStrFor(const xls::TXLSCellArea& a) {
    return xls::AreaToRefStr(a.Col1, a.Row1, a.Col2, a.Row2);
  }

  xls::TXLSBook& FBook;
  const TDumpPieceSink& FSink;
  const TDumpSink& FWarn;
  // Kept from sheet to sheet for their room: the line of a cell or formula, a row's formulas and
  // their order by tokens, a piece of a long text.
  std::string FCellLine;
  std::string FTextPiece;
  xls::TXLSCellMMU FNoCells{0, nullptr, nullptr};  // read in place of a sheet's store not made
  std::vector<TRowFormula> FRowFormulas;
  std::vector<uint32_t> FByTokens;
};

}  // namespace

void DumpModel(xls::TXLSBook& book, const TDumpSink& sink, const TDumpSink& warn) {
  std::string line;
  DumpModelInPieces(
      book,
      [&](std::string_view piece, bool last) {
        if (!last) {
          line += piece;
        } else if (line.empty()) {
          sink(piece);
        } else {
          line += piece;
          sink(line);
          line.clear();
        }
      },
      warn);
}

void DumpModelInPieces(xls::TXLSBook& book, const TDumpPieceSink& sink, const TDumpSink& warn) {
  TDumper(book, sink, warn).Run();
}

}  // namespace kws::bench

// The workbook package reader: reads an Office Open XML spreadsheet package into the workbook
// model of one component.
//
// Format facts (ECMA-376 Part 1, 18.2-18.3 and 18.8; Part 2 for the package): the package root
// names the workbook part (officeDocument relationship); the workbook part names its styles,
// shared strings, theme, connections, external links, pivot caches and sheets (worksheet,
// chartsheet, dialogsheet or macrosheet relationships) by relationship. A worksheet's sheetData
// holds rows (r, 1-based) of cells c with r (A1), s (cell format), t (b, n, d, e, s, str,
// inlineStr), a formula f (normal, array, dataTable, or shared with si and, on its master, ref)
// and the cached value v. Shared-string cells hold a 0-based index into the shared strings.
//
// The road, in order: open the package (theme colours), styles, shared strings, connections (kept
// as a tree), the workbook (names while it streams, then views, properties, external links and the
// pivot caches with their records), every sheet (cells, rows, columns, merged cells and hyperlinks
// while the part streams, then the sheet-level objects, its tables, drawing with its pictures and
// charts, legacy drawing and pivot tables, then its comments), and last the parts nobody read,
// which stay with the model. Drawings and pivot parts are read when their libraries have
// registered (xls/drawingml, xls/pivot) and stay with the unread parts otherwise; Excel 4 macro
// sheets are read as worksheets (their cells are what a search looks for), dialog sheets always
// stay unread.
//
// Design choice: the cell path is the hot path, so cells are handled while the worksheet part
// streams through the element classes' events, one reused element object at a time, and go
// straight into the cell store; numbers, references and indexes are decoded from the element's
// text without building intermediate objects. Anything about one cell, formula, name or element
// that cannot be understood costs a warning (through the component's error manager), never the
// load: a workbook whose text is readable is searched.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/filebytes.h"
#include "xls/base/xlskeytable.h"
#include "xls/model/xlscellarea.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsevents.h"
#include "xls/package/xlszip.h"
#include "xls/package/xpgreadwork.h"
#include "xls/xlsxreader/xlsarrayareas.h"
#include "xls/xlsxreader/xlsreadxlsxobjects.h"

namespace xls {

class TXc12Manager;
class TXLSBook;
class TXc12DataWorksheet;
class TXLSCellMMU;
class TXLSFormulaHandler;
class TXLSReadXLSXObjects;
class TOPC_XLSX;
class TXLSStream;
class TXPGDocBase;

namespace xpgxlsx {
class TCT_Rst;
class TCT_DefinedName;
class TCT_Cell;
class TCT_CellFormula;
class TCT_Row;
class TCT_Col;
class TCT_MergeCell;
class TCT_Hyperlink;
class TCT_PivotCaches;
}  // namespace xpgxlsx

// One shared-formula master of the sheet being read.
struct TXLSSharedFormula {
  TXLSCellRef FRef;                         // the master cell
  TXLSCellArea FApplyArea{-1, -1, -1, -1};  // the master's ref attribute
  TXLSSharedPtgs FPtgs;                     // compiled tokens, shared by the cells; null when not compiled
  bool FChecked = false, FMovable = false;  // whether the tokens were tried for moving, and moved
  bool FLossTold = false;                   // its followers' formulas were told lost (not compiled)
  std::u16string FError;                    // why they could not be moved
};

// The work of the sheet parts of a load, added up over its sheets for a caller that counts it
// (tests bound the work of a load with it): the XML tokenizer's, and the cells handed to the
// per-cell step one by one (bare cells read a run at once are not).
struct TXLSXSheetWork {
  TXpgReadWork Xml;
  uint64_t CellsOneByOne = 0;
  // The places the walks to each sheet's shared formulas' ids pass (the seeded table's walks,
  // xls/base/detail/hashindexwalks.h), summed as each sheet ends: a few an id.
  uint64_t SharedFormulaPlaces = 0;
};

class TXLSReadXLSX {
 public:
  // `formulas` may be nullptr: formulas are then kept as text, shared followers keep only their
  // cached values.
  TXLSReadXLSX(TXc12Manager& manager, TXLSFormulaHandler* formulas);
  ~TXLSReadXLSX();
  TXLSReadXLSX(const TXLSReadXLSX&) = delete;
  TXLSReadXLSX& operator=(const TXLSReadXLSX&) = delete;

  // Reads the whole package in `zip`. Raises for a package that cannot be opened (no zip, no
  // workbook part) and for XML that is not well formed; the model keeps what was read. The work of
  // its sheet parts is added to `work` when one is given.
  void LoadFromStream(TXLSStream& zip, TXLSXSheetWork* work = nullptr);

  // Cell and row elements handled in the last load (a run of bare cells counts each cell; a few
  // megabytes of package can hold billions, so the counts are 64-bit).
  int64_t TotCells() const { return FTotCells; }
  int64_t TotRows() const { return FTotRows; }
  // Most warnings one load reports; further ones are counted in SuppressedWarnings only.
  static constexpr int32_t kMaxWarnings = TXLSWarningCap::kMax;
  int32_t SuppressedWarnings() const { return FWarningCap.Suppressed(); }

  // Load progress: 0 when the package is open, then by the share of sheets read, 100 at the end.
  TXLSProgressEvent OnProgress;
  // How the package's entries are inflated (the own zip back-end only; Auto chooses by size).
  TZipInflateRoad InflateRoad = TZipInflateRoad::Auto;

 private:
  void LoadTheme();
  // The core-properties part into the file data (the template's tree when there is none).
  void LoadDocPropsCore();
  void LoadDocPropsApp();
  // The connections part into the workbook data, kept as it is.
  void LoadConnections();
  void LoadStyles();
  void LoadSST();
  // Each cache definition part the workbook lists, with its records part, into the workbook's
  // pivot caches (when a pivot library has registered); a part that cannot be read is dropped
  // with a warning naming it.
  void LoadPivotCaches(const xpgxlsx::TCT_PivotCaches& src);
  void LoadWorkbook();
  void LoadXLink(std::u16string_view rId);
  // A filter for the package's accessors (TOPCPartWanted): a part read for the first time in this
  // load is taken for `reader` and read; one read before is refused, told with 2023 as `head`, the
  // part's name, `middle`, what read it and `tail`.
  std::function<bool(const std::u16string&)> ReadOnce(std::u16string reader, std::u16string head,
                                                      std::u16string_view middle, std::u16string_view tail);
  void LoadSheets();
  // A worksheet, or (`macro`) an Excel 4 macro sheet, which has the worksheet's content.
  void LoadSheet(std::u16string_view rId, TXc12DataWorksheet& sheet, TXLSReadXLSXObjects& objects,
                 bool macro = false);
  void ReadUnusedData();

  void DoSSTItem(xpgxlsx::TCT_Rst& item);
  void DoDefinedName(xpgxlsx::TCT_DefinedName& name);
  void DoCell(xpgxlsx::TCT_Cell& cell);
  void DoCellDirect(xpgxlsx::TCT_Cell& cell);
  // A run of `count` bare cells (<c/>) of the row being read, each the cell after the one before:
  // how many of them from the first on are read here at once, each with the effect DoCell (and
  // DoCellDirect) has on such a cell; the rest go to it one by one.
  size_t DoBareCells(size_t count);
  void DoRow(xpgxlsx::TCT_Row& row);
  void DoCol(xpgxlsx::TCT_Col& col);
  void DoMergeCell(xpgxlsx::TCT_MergeCell& merge);
  void DoHyperlink(xpgxlsx::TCT_Hyperlink& link);

  // Where a cell element lies against the cells read before it: past every one of them (the front
  // moves on to it), at or before the last place one took (behind the front), or outside the sheet.
  enum class TCellPlace : uint8_t { Outside, Ahead, Behind };
  // Position of a cell element: from r, or the next column of its row when r is missing, and the
  // step of the front, one for both roads (DoCell, DoCellDirect): the first cell of a part behind
  // the front asks CellBehindTheFront. Outside (with a warning) when it lies outside the sheet.
  TCellPlace CellPosition(const xpgxlsx::TCT_Cell& cell, int32_t& col, int32_t& row);
  // The row number of the row element being read (its r, or one after the previous row).
  int32_t CurrentRow();
  // At the end of a row element: true when the row lies past the sheet's last row. Raises the
  // budgets' exception (XLSBudgetException) when the sheet's rows run past it: this row right
  // after the last row, or after another row past it.
  bool RowPastTheSheet(int32_t row);
  // A cell format number the style sheet has, else 0 with a warning.
  int32_t CheckStyle(int32_t s);
  // Tokens of formula text, or empty (with a warning) when it does not compile.
  std::vector<uint8_t> Compile(std::u16string_view text);
  void StoreCell(const xpgxlsx::TCT_Cell& cell, int32_t col, int32_t row, int32_t style);
  void StoreFormulaCell(const xpgxlsx::TCT_Cell& cell, int32_t col, int32_t row, int32_t style);
  // Records the shared-formula master `f` (with formula text) at (col, row), its text compiled
  // once (no tokens when it does not compile).
  const TXLSSharedFormula& AddSharedMaster(const xpgxlsx::TCT_CellFormula& f, int32_t col, int32_t row);
  // A follower's master, whose tokens reach (col, row) and can be moved there; nullptr when the
  // master is unknown, has no tokens or does not reach the cell, or its tokens cannot be moved
  // (with a warning).
  const TXLSSharedFormula* SharedFollowerMaster(const xpgxlsx::TCT_CellFormula& f, int32_t col, int32_t row);
  // Formula text of tokens of the sheet being read, as the cell store's text of them.
  std::u16string DecodePtgs(std::span<const uint8_t> ptgs);
  void StoreArrayChild(const xpgxlsx::TCT_Cell& cell, int32_t col, int32_t row, int32_t style,
                       const TXLSArrayFormulaArea& area);
  // The serial number of a date cell's value: a number, a time of day or an ISO 8601 date (days
  // from the workbook's epoch). False (0) for text that is none of them.
  bool DateSerial(std::u16string_view v, double& d) const;
  // Sets the staging record's cached result from t and v of the cell at (col, row); a cell without
  // a cached value gets an empty text.
  void StageResult(const xpgxlsx::TCT_Cell& cell, int32_t col, int32_t row);
  // Records the area of an array or data-table master at (col, row) (its ref, else the master
  // alone) with the sheet's areas; an area out of the sheet's range, or refused as overlapping an
  // earlier one (TXLSArrayAreas::Add), costs a warning and holds no cell.
  TXLSArrayFormulaArea AddArrayArea(const xpgxlsx::TCT_CellFormula& f, int32_t col, int32_t row);
  // A follower of a shared formula whose master was not compiled stores no formula: told once
  // per master, as content lost.
  void TellFollowerLost(const xpgxlsx::TCT_CellFormula& f, int32_t col, int32_t row);
  // The text of the shared string index of the cell at (col, row) (empty with a warning when out
  // of range).
  std::u16string SharedText(std::u16string_view index, int32_t col, int32_t row);
  // Whether `index` reads as the number of an item of the shared-strings part, into i.
  bool PartStringIndex(std::string_view index, int32_t& i) const;
  bool PartStringIndex(std::u16string_view index, int32_t& i) const;
  // The inline string's text of the cell at (col, row), its runs joined; none (with a warning of
  // lost content) when it is longer than a text may be.
  std::u16string InlineText(const xpgxlsx::TCT_Cell& cell, int32_t col, int32_t row);
  // Where every warning about one cell says it is: Sheet "S", cell B1 (the sheet being read).
  std::u16string CellPlace(int32_t col, int32_t row) const;
  // A cell at (col, row), a place a cell read before it took: junk an inflater writes before it
  // notices its damage names earlier places, and would replace their cells. The first such cell of
  // a part asks once whether the part's bytes are sound to their end (TXLSStream::SoundToEnd); in
  // damaged ones the reading ends here, the cells read before kept (stored, or handed to the read-cell
  // event); in sound ones the cell replaces what is there (is handed on), as it always did.
  void CellBehindTheFront(int32_t col, int32_t row);
  // A shared-string index of the cell at (col, row) past the shared-strings part: told (2002).
  void TellStringIndex(std::u16string_view index, int32_t col, int32_t row);
  // Tells that the cell at (col, row) keeps v, which is no value of its `kind` (a number, a date,
  // a Boolean, an error), as its text (2001; the text is made only when the warning is kept).
  void TellKeptAsText(std::u16string_view kind, std::u16string_view v, int32_t col, int32_t row);
  // Whether an error cell's value v is an error the model knows, into e; any other text (an error
  // text the model has no kind for among them) is no error, told as kept as text.
  bool ErrorOfItsKind(std::u16string_view v, TXc12CellError& e, int32_t col, int32_t row);
  // Whether a value was `read` as one of its `kind`; when not, told as kept as text.
  bool OfItsKind(bool read, std::u16string_view kind, std::u16string_view v, int32_t col, int32_t row);

  void BindErrors(TXPGDocBase& doc);
  // Warning `number` (the XML read warning unless given) through the component's error manager; after
  // kMaxWarnings in one load further ones are only counted.
  void Warning(std::u16string_view text, int32_t number = XLSWARN_XML_READ);

  TXc12Manager& FManager;
  TXLSFormulaHandler* FFormulas;                           // not owned; may be nullptr
  TOPC_XLSX* FPackage;                                     // owned by the hub's file data
  TXLSKeyMap<int32_t, TXLSSharedFormula> FSharedFormulas;  // by si, a number the file chooses
  bool FOrphanFollowerWarned = false;  // one warning per sheet for followers without a master
  TXLSArrayAreas FArrayAreas;          // the array-formula and data-table areas of the sheet being read
  TXc12DataWorksheet* FCurrSheet = nullptr;
  // The current sheet's cell store, taken at the sheet's first row or cell: a sheet part without
  // any makes none.
  TXLSCellMMU* FCells = nullptr;
  TXLSCellMMU& SheetCells();
  std::u16string FCurrSheetRId;
  xpgxlsx::TCT_Row* FRowElement = nullptr;
  int32_t FPrevRow = -1;        // row of the last row element ended
  int32_t FRowInProgress = -1;  // row of the row element being read, -1 before its first cell
  int32_t FLastCol = -1;        // column of the previous cell of the row
  // The last place in reading order (rows, then columns) that a cell of the sheet took, on both
  // roads, as its PlaceKey (-1 before the first cell): one comparison orders two places.
  int64_t FFront = -1;
  // A place within the sheet (col and row from 0) as a number that orders places as they are read:
  // the row above the column.
  static int64_t PlaceKey(int32_t col, int32_t row) { return int64_t(row) << 32 | uint32_t(col); }
  // The bytes of the sheet's part being read, and whether a cell behind the front, or one whose
  // reference names no place, asked yet if they are sound (CellBehindTheFront, CellPosition).
  TXLSEntryBytes* FSheetBytes = nullptr;
  bool FSheetSoundAsked = false;
  bool FPrevRowPast = false;  // the last row element ended lay past the sheet's last row
  bool FDate1904 = false;
  int32_t FSSTPartCount = 0;  // items of the shared-strings part: a cell's index is below it
  int64_t FTotCells = 0, FTotRows = 0;
  // What is left of the load's bound of the work on the faults its parts' readings step over
  // (names compared, TXpgReadXML::ShareFaultWork): one for the file, not one per part.
  int64_t FFaultNamesLeft = 0;
  TXLSXSheetWork* FWork = nullptr;  // where the caller of the load counts its work, if anywhere
  TXLSWarningCap FWarningCap;
  TKeptXmlBudget FKeptXml;    // what the load's kept XML parts hold together
  int32_t FLastProgress = 0;  // the last percentage OnProgress was given
};

}  // namespace xls

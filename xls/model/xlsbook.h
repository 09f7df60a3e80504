// The spreadsheet component: `TXLSBook` holds a workbook's data model, filled by a reader inside
// its `Read`, and its sheet list `TXLSWorkbook` with the sheet objects `TXLSWorksheet` turns cells
// into text and searches that text.
//
// The component never sees a file or its bytes: the layer that composes the engine (xls/engine)
// tells a file's kind by its first bytes, probes compound files, reads the file and runs the reader
// of its kind inside the component's `Read`.
//
// Design choice: the readers sit in libraries above the model, so what the component asks of them
// comes through `TXLSEngine`: the file readers, the load hooks (the formula binding attached, the
// legacy drawings put in, the empty legacy workbook read), the drawing makers and the pivot
// makers, composed in one place above every reader (xls/engine) and handed to each component when
// it is made. A component keeps its own copy of the hooks and no load state outlives it: two
// components read two workbooks side by side and each reads as alone. `TXLSLoadOptions` choose
// what a load reads besides the cells (a search skips drawings and pivot tables). A component made
// without an engine holds a model but reads no file. A load leaves either the workbook it read or
// an empty model, so a failed file never leaves the previous workbook (or half of its own) behind
// to be searched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filebytes.h"
#include "platform/smallpool.h"
#include "xls/base/xlscryptoresult.h"
#include "xls/model/formatsettings.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsclassfactory.h"
#include "xls/model/xlsdrawinglists.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsevents.h"
#include "xls/model/xlslegacybook.h"
#include "xls/model/xlspivotlists.h"
#include "xls/model/xlsrelcells.h"
#include "xls/model/xlssheetparts.h"
#include "xls/model/xlsstyles.h"
#include "xls/model/xlsutils.h"

namespace kws {
class CfbStorage;
}

namespace xls {

class TXLSBook;
class TXLSWorkbook;
class TXLSFindKeys;
// The work of a search of many keywords (FindAnyText), added to a count its caller keeps: the rows
// of stored cells its walks entered and the steps its keyword automaton took over the cells' text,
// so that a test can bound a search's work by the rows a sheet holds and the text they hold, not
// by the positions its used area spans nor by the number or the length of the keywords.
struct TXLSFindWork {
  uint64_t RowsEntered = 0;
  uint64_t Steps = 0;
};
class TXLSComments;
class TXLSRange;
class TXLSClipboard;
class TXc12DataWorksheet;
class TXLSCellMMU;
struct TXLSCellItem;
struct TXLSStoredPtgs;
class TXLSCell;
class TXc12XmlDocument;
class TXLSFormattedCell;
class TXLSRows;
class TXLSColumns;
class TXLSPrintSettings;
class TXLSPane;
class TXLSSheetProtection;
class TXLSSelectedAreas;
class TXLSCmdFormat;
class TXLSWorkbookData;
class TXLSOptionsDialog;
class TCellAreas;
class TXLSNames_Int;
class TXc12ConditionalFormattings;
class TXc12DocProps;
class TXc12Font;

// What the layers above the model do at set points of a load (xls/engine sets them).
// Per shared-string entry, what a search's keyword gave (see TXLSWorkbook's find cache).
using TXLSFindHits = std::vector<uint32_t, kws::PageAllocator<uint32_t>>;

struct TXLSBookHooks {
  // Called when the component is made and at the start of every load, before the reader, so that
  // libraries above the model can attach their services to the component (the formula binding:
  // AttachFormulaBinding); a second call finds them attached.
  std::function<void(TXLSBook& book)> AttachServices;
  // Called at the end of the after-read work of a legacy load (the sheet objects made, the reader
  // object kept): the legacy reader puts its drawings' pictures and notes into the model.
  std::function<void(TXLSBook& book)> AfterReadLegacy;
  // Reads the engine's empty legacy workbook (one empty sheet "Sheet1") into `book.Manager()`:
  // the version switch to the legacy version.
  std::function<void(TXLSBook& book)> ReadEmptyLegacy;
};
// The readers of the file kinds, which xls/engine composes (the libraries above the model). Each
// reads into `book.Manager()` and raises on failure.
struct TXLSFileReaders {
  // A workbook package (the zip file's bytes, in memory or read from the open file on demand).
  std::function<void(TXLSBook& book, const kws::ByteSource& zip)> ReadPackage;
  // A legacy workbook (a compound file's bytes, or a bare early file).
  std::function<void(TXLSBook& book, std::span<const uint8_t> data)> ReadLegacy;
  // Decrypts an encrypted package (a compound file's bytes) into zip bytes with the password.
  std::function<TXLSCryptoResult(std::span<const uint8_t> data, const std::u16string& password,
                                 std::vector<uint8_t>& zip)>
      DecryptPackage;
  // A legacy workbook in a compound file that is read on demand from an open file, so that its
  // bytes are never copied whole into memory; without it such a file is read whole for ReadLegacy.
  // `root`: the file's root storage, opened over `file` when the load told its kind, so that its
  // directory is read once.
  std::function<void(TXLSBook& book, const kws::ByteSource& file, const kws::CfbStorage& root)>
      ReadLegacyFile;
};

// What the model asks of the whole engine: the file readers, the load hooks, the sheet drawing
// makers and the pivot list makers. Made once by xls/engine and shared, never changed, by every
// component it makes; a test that needs other readers makes an engine of its own from a copy.
struct TXLSEngine {
  TXLSFileReaders Readers;
  TXLSBookHooks Hooks;
  TXLSDrawingFactory Drawings;
  TXLSPivotFactory Pivots;
  // Makes the application-properties document each book's file data keeps.
  std::function<std::unique_ptr<TXc12DocPropsAppDoc>()> DocPropsApp;
  // Makes the core-properties tree a new workbook starts with: the template, every property
  // empty and the dates created and modified 2000-01-01T12:00:00Z (the model parses no XML).
  std::function<std::unique_ptr<TXc12XmlDocument>()> DocPropsCore;
};

// How one load reads its input, told by looking at the input before the model is touched: the
// version of the model and the reader that fills it, or, without a reader, why the input is not
// read (`Refusal`, the message of the load's one error).
struct TXLSLoadPlan {
  TExcelVersion Version = TExcelVersion::xvExcel2007;
  std::function<void()> Fill;
  std::string Refusal;
};

// What a load reads besides cells, strings, styles and names. A search needs neither drawings
// (with their charts) nor pivot tables: without them drawing and pivot parts stay unread (kept
// with the package's other parts) and sheets get no drawing layer.
//
// The budgets bound what one load makes of a file's drawings, charts, pictures and macros
// (design: totals capped per load). A part that crosses one is dropped, or what lies beyond the
// bound is, with a warning naming it; the cells and everything within the bounds load as before.
struct TXLSLoadOptions {
  bool Drawings = true;  // a legacy (VML) drawing too
  bool Pivots = true;
  // The sheets' comments (notes): their text, runs and shapes. A search reads none of them.
  bool Comments = true;
  // The parts the model keeps without reading them: core properties, connections, query tables;
  // and the application properties. A search reads none of them.
  bool KeptParts = true;
  // Element objects of the load's drawing, chart and user-shape parts together (a shape costs
  // about 10 to 20, a paragraph of text 3), and the nodes of its VML drawings.
  int64_t MaxDrawingElements = 1'000'000;
  // Cached points of the load's charts together (numbers and texts of every series' caches).
  int64_t MaxChartPoints = 250'000;
  // Pictures one load places from a legacy workbook's drawings.
  int64_t MaxPictures = 100'000;
  // Bytes a legacy workbook's macro project may take: the streams read, what they decompress to,
  // and the text and lines of the sources kept.
  int64_t MaxDecompressedBytes = int64_t(64) << 20;
};

// What DeleteCells removes besides the cells themselves.
enum class TXLSDeleteOption : uint8_t {
  xdoCellValues,
  xdoFormats,
  xdoComments,
  xdoDataValidations,
  xdoConditionalFormats,
  xdoAutofilters,
  xdoDrawing
};
using TXLSDeleteOptions = TXc12Set<TXLSDeleteOption>;

// Settings of a sheet's view: gridlines, row and column headings, formulas shown as text, zeros.
enum class TXLSSheetOption : uint8_t { soGridlines, soRowColHeadings, soShowFormulas, soShowZeros };
using TXLSSheetOptions = TXc12Set<TXLSSheetOption>;
// Page-setup and outline settings of a sheet.
enum class TXLSWorkspaceOption : uint8_t {
  woShowAutoBreaks,
  woApplyStyles,
  woRowSumsBelow,
  woColSumsRight,
  woFitToPage,
  woOutlineSymbols
};
using TXLSWorkspaceOptions = TXc12Set<TXLSWorkspaceOption>;

// A sheet's tab colour when it has none.
inline constexpr uint32_t kXLSNoTabColor = 0xF0000000;

// One sheet object over a worksheet's data.
class TXLSWorksheet : public kws::PooledObject {
 public:
  TXLSWorksheet(TXLSClassFactory* factory, TXc12DataWorksheet* sheet, TXc12Manager* manager,
                TXLSWorkbook* owner);
  ~TXLSWorksheet();
  TXLSWorksheet(const TXLSWorksheet&) = delete;
  TXLSWorksheet& operator=(const TXLSWorksheet&) = delete;

  int32_t Index() const;
  const std::u16string& Name() const;
  // Cut to 31 units (never inside a surrogate pair); a name another sheet has (case folded) is
  // refused with warning 3003.
  void SetName(std::u16string_view name);
  TXc12DataWorksheet& Xc12Sheet() { return *FXc12Sheet; }
  TXLSCellMMU& Cells();
  TXLSWorkbook* Owner() const { return FOwner; }

  // The sheet's one cell object and one formatted-cell view, positioned on the cell (each valid
  // until the next call); a write through Cell on a cell without an item stores a blank.
  TXLSCell& Cell(int32_t col, int32_t row);
  TXLSFormattedCell& CellFormat(int32_t col, int32_t row);
  // Made on first use (a search reads the cell store and never asks for them), so that a
  // workbook of many sheets costs none of them per sheet.
  TXLSRows& Rows();
  TXLSColumns& Columns();
  TXLSPrintSettings& PrintSettings();
  TXLSPane& Pane();
  // The sheet's pivot-table wrappers (xls/pivot's TXLSPivotTables), made over the sheet's pivot
  // table definitions on first use; nullptr when the component's engine makes none or its load
  // options leave pivot tables out.
  TXLSFactoryObject* PivotTables();
  // The sheet's drawing layer (xls/drawingml's TXLSDrawing) over its sheet data's drawing
  // document, made on first use (with the document when the sheet has none yet); nullptr when the
  // component's engine makes none or its load options leave drawings out. After a load it is made
  // for every sheet with a drawing.
  TXLSDrawingLayer* Drawing();
  // Lets the drawing layer go of the legacy reader's text objects, before the reader goes.
  void ForgetLegacyDrawing();
  TXLSSheetProtection& Protection();
  TXLSSelectedAreas& SelectedAreas();
  // The object of the class asked for (ClassId<T>()): the worksheet data, the selected areas
  // (TCellAreas), the columns or the rows; nullptr for any other class.
  void* RequestObject(const void* classId);
  template <class T>
  T* RequestObject() {
    return static_cast<T*>(RequestObject(ClassId<T>()));
  }

  // Measures the formatted text of every cell of the column outside merged areas in its font
  // (kws::MeasureText) and returns the widest, in pixels: text width + average character width + 5,
  // plus the indent and one more character width for right-aligned cells (the text height for
  // rotations 90, 180 and 255). When above 0, the column's pixel width becomes that width clamped to
  // minWidth..maxWidth.
  int32_t AutoWidthCol(int32_t col, int32_t minWidth, int32_t maxWidth);
  // Deletes cells of the area: with values and formats the cells go, with values alone they become
  // blanks keeping their format; an area over every column deletes its rows whatever the options.
  // Values also take merged areas and hyperlinks in the area; comments, validations and
  // conditional formats go with their options (drawing objects with the drawing layer).
  void DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, TXLSDeleteOptions options);
  // The sheet's comments (made at the first call over the worksheet's comment list).
  TXLSComments& Comments();
  // The sheet's range object (made at the first call); set its area, then its format properties.
  TXLSRange& Range();

  // The sheet's lists, held by its worksheet data.
  TXc12Hyperlinks& Hyperlinks();
  TXc12MergedCells& MergedCells();
  TXc12ConditionalFormattings& ConditionalFormats();
  TXc12DataValidations& Validations();
  TXc12AutoFilter& Autofilter();
  // Areas of the sheet that are shown (the object's own list; nothing reads it on loading).
  TCellAreas& VisibleAreas();

  // The sheet view this object reads and writes: the worksheet's first view, or a view of the
  // object's own (owned) while the worksheet has none.
  TXc12SheetView& SheetView();
  bool OwnsSheetView() const { return FOwnsSheetView; }
  // Gridlines, headings, formulas and zeros of the sheet view.
  TXLSSheetOptions Options();
  void SetOptions(TXLSSheetOptions v);
  // Automatic page breaks, outline styles and summary positions, fit to page, outline symbols.
  TXLSWorkspaceOptions WorkspaceOptions() const;
  void SetWorkspaceOptions(TXLSWorkspaceOptions v);
  // The top-left cell of the sheet view; 0 when the worksheet has no view or its view names none.
  int32_t LeftCol();
  void SetLeftCol(int32_t v);
  int32_t TopRow();
  void SetTopRow(int32_t v);
  // The zoom of the worksheet's first view, 100 when it has none.
  int32_t Zoom() const;
  void SetZoom(int32_t v);
  // Reads 100; the setter writes the page-layout zoom of the sheet view.
  int32_t ZoomPreview() const { return 100; }
  void SetZoomPreview(int32_t v);
  // The sheet format's defaults rounded to integers: column width in characters, row height in
  // twentieths of a point (300 when the sheet gives none above 0).
  int32_t DefaultColWidth() const;
  void SetDefaultColWidth(int32_t v);
  int32_t DefaultRowHeight() const;
  void SetDefaultRowHeight(int32_t v);
  // The tab colour as a colour value (00BBGGRR), kXLSNoTabColor when the sheet has none;
  // assigning kXLSNoTabColor takes the colour away.
  uint32_t TabColor() const;
  void SetTabColor(uint32_t v);
  TXc12Visibility Visibility() const;
  void SetVisibility(TXc12Visibility v);
  // The sheet is calculated in full when it is loaded.
  bool RecalcFormulas() const;
  void SetRecalcFormulas(bool v);
  // True when an ignored-error entry ignores numbers stored as text; setting replaces the
  // ignored errors by one entry over every cell with that flag.
  bool IgnoreErrorNumbersAsText() const;
  void SetIgnoreErrorNumbersAsText(bool v);

  void BeginFindText();
  // The next cell whose text holds `text` (ASCII letters folded when caseInsensitive), continuing
  // after the previous hit; CurrFindPos/Col/Row tell where. False when no cell is left. The walk
  // runs on the calling thread (walking parts of a large sheet on threads saved under 1% of a
  // search).
  bool FindText(std::u16string_view text, bool caseInsensitive);
  // The same, the rows of stored cells the walk entered added to `rowsEntered` (the sheet keeps no
  // count of its own).
  bool FindText(std::u16string_view text, bool caseInsensitive, uint64_t& rowsEntered);
  // From the start of the sheet (as after BeginFindText): true when a cell's text holds one of
  // the keywords, as FindText of any one of them would find, looked for in one walk over the cells.
  // CurrFindCol/Row then tell the cell, CurrFindPos where the keyword that ends first there starts.
  bool FindAnyText(const TXLSFindKeys& keys);
  // The same, the walk's work added to `work` (neither the sheet nor the keywords keep a count).
  bool FindAnyText(const TXLSFindKeys& keys, TXLSFindWork& work);
  int32_t CurrFindPos() const { return FCurrFindPos; }
  int32_t CurrFindCol() const { return FCurrFindCol; }
  int32_t CurrFindRow() const { return FCurrFindRow; }

  void CalcDimensions();
  bool IsEmpty() const;
  int32_t FirstCol() const;
  int32_t LastCol() const;
  int32_t FirstRow() const;
  int32_t LastRow() const;

  std::u16string GetAsString(int32_t col, int32_t row);
  // The same for the cell that a walk of Cells() stands on (`cell` its IterCell(), at `col` and
  // `row`), taken as it is instead of looked up again.
  std::u16string GetAsString(const TXLSCellItem& cell, int32_t col, int32_t row);
  double GetAsFloat(int32_t col, int32_t row);
  bool GetAsBoolean(int32_t col, int32_t row);
  TXc12CellError GetAsError(int32_t col, int32_t row);
  std::u16string GetAsFormula(int32_t col, int32_t row);
  bool GetAsBlank(int32_t col, int32_t row);
  bool GetAsEmpty(int32_t col, int32_t row);
  // The text shown for the cell: numbers (and cached numbers of formulas) formatted by the cell's
  // number format, other cells as GetAsString, formulas as text when formulas are shown.
  std::u16string GetAsFmtString(int32_t col, int32_t row) { return GetFormatString(col, row, nullptr); }
  // The same; `color`, when given, receives the colour (Windows order, blue in the high byte)
  // that the format's section names, or 0xFF000000 when it names none. Built-in formats 14, 20
  // and 22 show the settings' short date, short time and both; other codes go through the
  // number-format mask (in a 1904 workbook dates count from 1904); numbers without a format
  // code show the general form, or DefDecimals decimals with thousands separators when
  // DefDecimals >= 0. Never raises for a code the mask refuses: that gives the general form.
  std::u16string GetFormatString(int32_t col, int32_t row, uint32_t* color);
  TXLSCellType GetCellType(int32_t col, int32_t row);
  // False for a missing or blank cell; true when the cell's number format is a built-in date or
  // time format (positions 14 to 22) or its code, read as a number-format mask, shows dates or
  // times.
  bool GetIsDateTime(int32_t col, int32_t row);
  // Decimals of formatted numbers without a number format; -1 (the default) for the general form.
  int32_t DefDecimals() const { return FDefDecimals; }
  void SetDefDecimals(int32_t v) { FDefDecimals = v; }

  void SetAsBlank(int32_t col, int32_t row);
  void SetAsBoolean(int32_t col, int32_t row, bool value);
  void SetAsError(int32_t col, int32_t row, TXc12CellError value);
  void SetAsFloat(int32_t col, int32_t row, double value);
  void SetAsString(int32_t col, int32_t row, std::u16string_view value);
  // A number with a built-in date and time format: 22 (date and time) for a value with a whole part
  // and a fraction, 14 (date) for a whole number, 20 (time) for a value below one day. The format
  // is applied through the workbook's format command when the cell's format shows another one.
  void SetAsDateTime(int32_t col, int32_t row, double value);

 private:
  int32_t DefaultStyle(int32_t col, int32_t row);
  // True when cell writes go to the hub's write event instead of the store (see DirectWrite).
  bool DirectWriting() const;
  template <class F>
  void HandOver(int32_t col, int32_t row, F&& setValue);
  // The cell's text; numbers formatted by the cell's number format when `formatted`.
  std::u16string CellText(int32_t col, int32_t row, bool formulasAsText, bool formatted = false,
                          uint32_t* color = nullptr);
  // The same for the cell found (or walked to) at `col` and `row`.
  std::u16string CellText(const TXLSCellItem& cell, int32_t col, int32_t row, bool formulasAsText,
                          bool formatted, uint32_t* color);
  std::u16string FormattedNumber(int32_t style, double value, uint32_t* color);
  // The rest of a text search from the find position with a key made ready (xlsfind.cpp); the
  // stored rows entered are added to `rowsEntered`, a count of the caller's search state.
  template <class Key>
  bool FindFromPlace(const Key& key, TXLSFindHits& firstHit, bool formulasAsText, char16_t separator,
                     uint64_t& rowsEntered);

  TXLSClassFactory* FClassFactory;
  TXc12DataWorksheet* FXc12Sheet;
  TXc12Manager* FManager;
  TXLSWorkbook* FOwner;
  int32_t FCurrFindPos = -1, FCurrFindCol = 0, FCurrFindRow = 0;
  int32_t FDefDecimals = -1;
  TXLSCellArea FFindDim{-1, -1, -1, -1};
  // Made at their first use: the print settings, pane and protection, which a reader of every
  // sheet (a dump) asks for, on their own; the rest (the cell and format cursors, rows, columns,
  // pivot tables, drawing layer, selection, comments, range, visible areas, the view owned while
  // the worksheet has none) held together and made with the first of them, since most sheets of a
  // workbook of many need none.
  std::unique_ptr<TXLSPrintSettings> FPrintSettings;
  std::unique_ptr<TXLSPane> FPane;
  std::unique_ptr<TXLSSheetProtection> FProtection;
  struct TParts;
  TParts& Parts();
  std::unique_ptr<TParts> FParts;
  // The view read and written (see SheetView); the parts' owned view while the worksheet has none.
  TXc12SheetView* FXc12SheetView = nullptr;
  bool FOwnsSheetView = false;
};

// The sheet list over the model.

// Keywords made ready for FindAnyText: folded when caseInsensitive (the ASCII letters a to z, as
// FindText folds) and joined in one automaton, once for a set of keywords however many workbooks
// are searched with it; empty keywords are passed over. It keeps what its keywords gave for the
// shared strings of the table searched last, so it serves one search at a time.
class TXLSFindKeys {
 public:
  TXLSFindKeys(const std::vector<std::u16string>& keys, bool caseInsensitive);
  ~TXLSFindKeys();
  TXLSFindKeys(const TXLSFindKeys&) = delete;
  TXLSFindKeys& operator=(const TXLSFindKeys&) = delete;
  struct TImpl;
  TImpl& Impl() const { return *FImpl; }

 private:
  std::unique_ptr<TImpl> FImpl;
};

class TXLSWorkbook {
 public:
  TXLSWorkbook(TXLSClassFactory* factory, TXc12Manager* manager);
  virtual ~TXLSWorkbook();
  TXLSWorkbook(const TXLSWorkbook&) = delete;
  TXLSWorkbook& operator=(const TXLSWorkbook&) = delete;

  size_t Count() const { return FItems.size(); }
  TXLSWorksheet* Items(size_t index) const { return FItems.at(index).get(); }
  TXLSWorksheet* Sheets(size_t index) const { return Items(index); }
  // A new worksheet named "<DefaultName><n>" with the first free n from the sheet count on.
  TXLSWorksheet* Add();
  virtual void Clear();
  virtual void AfterRead();
  TXLSWorksheet* SheetByName(std::u16string_view name) const;

  void BeginFindText();
  bool FindText(std::u16string_view text, bool caseInsensitive);
  // The same, the rows of stored cells the walks entered added to `rowsEntered`.
  bool FindText(std::u16string_view text, bool caseInsensitive, uint64_t& rowsEntered);
  int32_t CurrFindSheet() const { return FCurrFindSheet; }
  // From the first sheet: true when a cell of a sheet holds one of the keywords (see
  // TXLSWorksheet::FindAnyText); CurrFindSheet tells the sheet.
  bool FindAnyText(const TXLSFindKeys& keys);
  // The same, the walks' work added to `work`.
  bool FindAnyText(const TXLSFindKeys& keys, TXLSFindWork& work);

  bool ShowFormulas() const { return FShowFormulas; }
  void SetShowFormulas(bool v) { FShowFormulas = v; }
  const std::u16string& DefaultName() const { return FDefaultName; }
  void SetDefaultName(std::u16string_view v) { FDefaultName = v.empty() ? u"Sheet" : std::u16string(v); }
  // The texts of Boolean cells ("TRUE" and "FALSE" at first): the text of every Boolean cell and
  // Boolean formula result of this workbook, shown and searched. Each workbook keeps its own texts
  // (no state shared by the process): an assignment reaches the workbook it is made on and the
  // legacy reader object it keeps.
  const std::u16string& StrTRUE() const { return FStrTRUE; }
  const std::u16string& StrFALSE() const { return FStrFALSE; }
  void SetStrTRUE(std::u16string_view v);
  void SetStrFALSE(std::u16string_view v);
  const std::u16string& BooleanText(bool v) const { return v ? FStrTRUE : FStrFALSE; }
  // Both texts, as the values that do not know their workbook (cached external values) take them.
  TXc12BooleanTexts BooleanTexts() const { return {FStrTRUE, FStrFALSE}; }
  // Separators for numbers turned into text.
  const FormatSettings& Settings() const { return FSettings; }
  void SetSettings(const FormatSettings& fs) { FSettings = fs; }
  // Turns a compiled formula of `sheet` into text, its tokens moved by their offset first (a cell
  // of a shared formula); set by the formula layer.
  std::function<std::u16string(TXLSWorksheet& sheet, const TXLSStoredPtgs& ptgs)> OnDecodeFormula;
  TXc12Manager& Manager() { return *FManager; }
  // The workbook's format command (its target is dropped whenever the sheets are cleared),
  // window settings and calculation options.
  TXLSCmdFormat& Command();
  // The cell format every value assignment takes when set (a position in the style sheet's cell
  // formats; -1, the start, for none). Dropped when the sheets are.
  int32_t DefaultFormat() const { return FDefaultFormat; }
  void SetDefaultFormat(int32_t xf) { FDefaultFormat = xf < 0 ? -1 : xf; }
  TXLSWorkbookData& WorkbookData();
  TXLSOptionsDialog& Options();
  // The workbook's clipboard object (made at the first call).
  TXLSClipboard& Clipboard();

  // Workbook properties: keep a backup, refresh all connections on load, the user's name, the
  // selected sheet of the first book view.
  bool Backup() const;
  void SetBackup(bool v);
  bool RefreshAll() const;
  void SetRefreshAll(bool v);
  const std::u16string& UserName() const;
  void SetUserName(std::u16string_view v);
  int32_t SelectedTab();
  void SetSelectedTab(int32_t v);
  TXc12DocProps& DocProps();
  // The component's defined names (nullptr only for a hub whose factory made other names).
  TXLSNames_Int* Names();
  // The style sheet's first font.
  TXc12Font* Font();

 protected:
  // The legacy reader object when one is kept (set by the component).
  virtual TXLSLegacyWorkbook* LegacyBook() const { return nullptr; }
  void DropSheets();
  TXLSClassFactory* FClassFactory;
  TXc12Manager* FManager;
  std::vector<std::unique_ptr<TXLSWorksheet>> FItems;
  std::u16string FDefaultName = u"Sheet";
  bool FShowFormulas = false;
  int32_t FCurrFindSheet = 0;
  bool FCompiled = false;
  FormatSettings FSettings = DefaultFormatSettings();
  std::u16string FStrTRUE = u"TRUE", FStrFALSE = u"FALSE";
  std::unique_ptr<TXLSCmdFormat> FCmdFormat;
  int32_t FDefaultFormat = -1;
  std::unique_ptr<TXLSWorkbookData> FWorkbookData;
  std::unique_ptr<TXLSOptionsDialog> FOptions;
  std::unique_ptr<TXLSClipboard> FXLSClipboard;

 private:
  friend class TXLSWorksheet;
  // After a read: the later of two sheets whose names fold alike renamed, and told.
  void RenameRepeatedSheetNames(TXc12DataWorksheets& sheets);
  // What the keyword of the running search gave for each shared-string entry searched from its
  // start (0 not searched yet, 1 no hit, p + 2 the first hit at p), so that an entry used by many
  // cells is searched once; kept while the keyword, its folding and the table stay the same.
  struct TFindEntryCache {
    std::u16string Key;
    bool Fold = false;
    const TXc12DataSST* Table = nullptr;
    uint64_t Generation = 0;
    TXLSFindHits FirstHit;
  };
  TXLSFindHits& FindEntryCache(std::u16string_view key, bool fold, const TXc12DataSST& sst);
  TFindEntryCache FFindCache;
};

// A relative cell range served by a sheet object.
class TXLSRelCellsImpl : public TXLSRelCells {
 public:
  // Takes the command values of the sheet's workbook when a sheet is given.
  explicit TXLSRelCellsImpl(TXLSWorksheet* sheet) { Bind(sheet); }
  std::unique_ptr<TXLSRelCells> CreateInstance() const override;
  bool GetAsBoolean(int32_t col, int32_t row) override;
  double GetAsFloat(int32_t col, int32_t row) override;
  std::u16string GetAsString(int32_t col, int32_t row) override;
  TXc12CellError GetAsError(int32_t col, int32_t row) override;
  bool GetAsBlank(int32_t col, int32_t row) override;
  bool GetAsEmpty(int32_t col, int32_t row) override;
  std::u16string GetAsFmtString(int32_t col, int32_t row) override;
  std::unique_ptr<TXLSSharedItemsValue> GetAsSharedItem(int32_t col, int32_t row) override;
  TXLSCellType GetCellType(int32_t col, int32_t row) override;
  bool GetIsDateTime(int32_t col, int32_t row) override;
  void SetAsBoolean(int32_t col, int32_t row, bool value) override;
  void SetAsFloat(int32_t col, int32_t row, double value) override;
  void SetAsString(int32_t col, int32_t row, std::u16string_view value) override;
  void SetAsError(int32_t col, int32_t row, TXc12CellError value) override;
  void SetAsBlank(int32_t col, int32_t row) override;
  void ClearAll(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
  int32_t AutoWidthCol(int32_t col) override;
  void SetAsSharedItem(int32_t col, int32_t row, const TXLSSharedItemsValue& value) override;
  std::u16string SheetName() const override;
  int32_t SheetIndex() const override;
  void BeginCommand() override;
  void ApplyCommand() override;
  void ApplyCommand(int32_t col, int32_t row) override;
  void ApplyCommand(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
  TXLSWorksheet* Sheet() const { return FSheet; }
  void Bind(TXLSWorksheet* sheet);

 protected:
  bool ClipToUsedArea(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2) override;

 private:
  // The bound sheet; raises while unbound.
  TXLSWorksheet& Bound() const;
  TXLSCmdFormat& Cmd() const;
  // Writes through the bound sheet after growing the bounds when AutoExtend is set.
  template <class F>
  void Write(int32_t col, int32_t row, F&& write);
  TXLSWorksheet* FSheet = nullptr;
};

// The component's class factory: the model's own classes for every kind it knows.
class TXLSClassFactoryImpl : public TXLSClassFactory {
 public:
  std::unique_ptr<TXLSFactoryObject> CreateAClass(TXLSClassFactoryType kind, void* owner) override;
  TXc12Manager* FManager = nullptr;           // the component's hub, given to the names; not owned
  const TXLSEngine* FEngine = nullptr;        // the component's engine (drawing and pivot makers)
  const TXLSLoadOptions* FOptions = nullptr;  // the component's load options
};

class TXLSBook : public TXLSWorkbook {
 public:
  // A component without an engine holds a model but reads no file.
  explicit TXLSBook(const FormatSettings& settings = DefaultFormatSettings());
  explicit TXLSBook(std::shared_ptr<const TXLSEngine> engine,
                    const FormatSettings& settings = DefaultFormatSettings());
  ~TXLSBook() override;

  // Empties the model and leaves `defaultSheets` empty sheets (clamped to 0..255).
  void Clear(int32_t defaultSheets);
  void Clear() override { Clear(1); }
  // Counts the times the model was emptied other than by a load (Clear, the version switch), so
  // that what is kept beside the component about its content (the file watch) can tell.
  uint64_t ClearCount() const { return FClearCount; }
  // One load, the road of every file, stream and byte load (xls/engine): `open` looks at the
  // input and plans the read while the model is untouched; then the model is set to the plan's
  // version and cleared (no sheets), the hooks' services attached, the plan's reader fills
  // Manager(), and the after-read work runs. Whatever fails or is refused, `open` included, the
  // model is left empty and the error leaves as one XLSRWException: the one catch of every load.
  void Read(const std::function<TXLSLoadPlan()>& open);
  // The same for a caller with a road of its own for inputs it does not read (the search names
  // them with their reason): a load refused at its first look (the plan's `Refusal`: an empty
  // file, one of no known kind) leaves the model empty as above, and its reason is returned
  // instead of raised, since a tree of thousands of such files would pay for an exception each.
  // Nothing when the plan was read; any other failure raises as above.
  std::optional<std::string> ReadUnlessRefused(const std::function<TXLSLoadPlan()>& open);
  // A load whose version and reader are known (the version switch; tests of one reader).
  void Read(TExcelVersion version, const std::function<void()>& fill) {
    Read([&] { return TXLSLoadPlan{version, fill, {}}; });
  }

  // xvExcel97 while the component keeps a legacy reader object (from a legacy load to the next
  // clear or the switch away from it), else xvExcel2007. The version of the file read (xvExcel50
  // for a BIFF5 workbook, ...) is the hub's.
  TExcelVersion Version() const { return FBIFF ? TExcelVersion::xvExcel97 : TExcelVersion::xvExcel2007; }
  // The version switch. To xvExcel97: warning 6003 when sheets with content are discarded, then
  // the model holds one empty legacy workbook (the engine's, read by the hook ReadEmptyLegacy;
  // without it the load raises) with every number format, font, fill and border locked. To any other
  // version: the legacy reader object is freed and the hub becomes a package workbook
  // (xvExcel2007). The same version again changes nothing.
  void SetVersion(TExcelVersion version);
  // The name of the file loaded last (set by the file loader before its read; empty after a load
  // of bytes or a stream).
  const std::u16string& Filename() const { return FManager->FFilename; }
  void SetFilename(std::u16string_view file) { FManager->FFilename = file; }
  const std::u16string& Password() const { return FManager->FPassword; }
  void SetPassword(std::u16string_view p) { FManager->FPassword = p; }
  TXLSErrorManager& Errors() { return *FErrors; }
  // The component's own copy of its engine's hooks (a test may replace one).
  TXLSBookHooks& Hooks() { return FHooks; }
  // The engine the component was made with; nullptr for none.
  const TXLSEngine* Engine() const { return FEngine.get(); }
  TXLSLoadOptions& LoadOptions() { return FLoadOptions; }
  const TXLSLoadOptions& LoadOptions() const { return FLoadOptions; }
  // The legacy reader's object after a legacy load (kept for its name tables), else nullptr.
  TXLSFactoryObject* BIFF() const { return FBIFF.get(); }
  // The legacy reader object's macro storage (xls/biff's TXLSVBA) after a legacy load read with
  // ReadVBA, else nullptr.
  TXLSFactoryObject* VBA() const;
  // The legacy reader's defined-name table (xls/biff's TInternalNames) after a legacy load, else
  // nullptr.
  TXLSFactoryObject* InternalNames() const { return FManager->FNames97; }
  // Formulas are flagged as not calculated: the formula handler's flag, kept here until the
  // formula service exists and handed to it then.
  bool FormulasUncalced() const;
  void SetFormulasUncalced(bool v);
  void SetBIFF(std::unique_ptr<TXLSFactoryObject> biff) { FBIFF = std::move(biff); }
  // The formula service of a library above the model (the formula binding keeps its handler and
  // model views here), owned by the component and freed before the hub; nullptr until set.
  TXLSFactoryObject* FormulaService() const { return FFormulaService.get(); }
  void SetFormulaService(std::unique_ptr<TXLSFactoryObject> service);
  // Pass-throughs to the hub, the shared strings and the Boolean texts.
  bool DirectRead() const { return FManager->FDirectRead; }
  void SetDirectRead(bool v) { FManager->FDirectRead = v; }
  bool UseAlternateZip() const { return FManager->FileData().UseAlternateZip(); }
  void SetUseAlternateZip(bool v) { FManager->FileData().SetUseAlternateZip(v); }
  bool CompressStrings() const;
  void SetCompressStrings(bool v);
  void SetOnPassword(TStringEvent e) { FManager->FPasswordEvent = std::move(e); }
  void SetOnReadCell(TCellReadWriteEvent e) { FManager->FCellReadEvent = std::move(e); }
  // Direct write: while DirectWrite is on and OnWriteCell is set, a cell written through a sheet
  // object (SetAsBlank ... SetAsString) is not stored but handed to OnWriteCell in the hub's
  // event cell (sheet index and name, column, row, type and value). The same cell of the same
  // sheet twice in a row is error 1005 and is not handed on again. Switching DirectWrite on
  // forgets the previous cell.
  bool DirectWrite() const { return FManager->FDirectWrite; }
  void SetDirectWrite(bool v);
  const TCellReadWriteEvent& OnWriteCell() const { return FManager->FCellWriteEvent; }
  void SetOnWriteCell(TCellReadWriteEvent e) { FManager->FCellWriteEvent = std::move(e); }
  // Load progress of both roads: the legacy reader by its position in the record stream, the
  // package reader by the share of sheets read; 0 first and 100 last when the load succeeds.
  const TXLSProgressEvent& OnProgress() const { return FProgressEvent; }
  void SetOnProgress(TXLSProgressEvent e) { FProgressEvent = std::move(e); }
  // The function events of the component's interface. Formulas are never calculated, so
  // neither is raised: OnUserFunction is stored only; OnFunction always reads as unassigned, and
  // assigning it has no effect.
  const TXLSFunctionEvent& OnFunction() const { return FFunctionEvent; }
  void SetOnFunction(TXLSFunctionEvent) {}
  const TXLSUserFunctionEvent& OnUserFunction() const { return FUserFunctionEvent; }
  void SetOnUserFunction(TXLSUserFunctionEvent e) { FUserFunctionEvent = std::move(e); }

  bool ReadVBA = false;
  bool SkipExcel97Drawing = false;
  static std::u16string ComponentVersion() { return u"6.00.47"; }

 protected:
  void AfterReadWork();
  TXLSLegacyWorkbook* LegacyBook() const override { return dynamic_cast<TXLSLegacyWorkbook*>(FBIFF.get()); }

 private:
  void BindVirtualCells();
  void ClearModel(int32_t defaultSheets);
  // The one cleanup of a failed load: the model left empty (no sheets).
  void DiscardFailedLoad();

  std::unique_ptr<TXLSErrorManager> FErrors;
  std::unique_ptr<TXLSClassFactoryImpl> FClassFactoryImpl;
  std::unique_ptr<TXc12Manager> FManagerOwned;
  std::unique_ptr<TXLSFactoryObject> FBIFF;
  std::shared_ptr<const TXLSEngine> FEngine;
  TXLSLoadOptions FLoadOptions;
  TXLSBookHooks FHooks;
  std::unique_ptr<TXLSFactoryObject> FFormulaService;
  TXLSProgressEvent FProgressEvent;
  const TXLSFunctionEvent FFunctionEvent;  // never assigned
  TXLSUserFunctionEvent FUserFunctionEvent;
  bool FFormulasUncalced = false;  // while no formula service holds it
  uint64_t FClearCount = 0;
  bool FFailedEmpty = false;  // emptied by a failed load, nothing loaded or cleared since
};

// The formula flags a formula service (xls/formula's binding) keeps for the component.
class TXLSFormulaFlags {
 public:
  virtual ~TXLSFormulaFlags() = default;
  virtual bool FormulasUncalced() const = 0;
  virtual void SetFormulasUncalced(bool v) = 0;
};

}  // namespace xls

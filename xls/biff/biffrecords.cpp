/*
 * Routes legacy BIFF record bodies to the record methods of `TBIFFRecords`, which write what they
 * read into the model reached through the manager. `TBIFFReaderHost` wraps the reader object and
 * gives the record code its version, current sheet, record stream and raw-record lists. Every
 * entry point calls `Sync` before reading a body, so the version, codec and sheet are always those
 * of the host at that moment. `AddRecordHandlers` registers one closure per record id, and every
 * closure shares the same `TBIFFRecords`. A record that `Handle` takes clears the reader's
 * `InsertRecord` flag; the BIFF4 and SHRFMLA closures leave that flag as it is.
 */
#include "xls/biff/biffrecords.h"

#include "xls/biff/biff5.h"
#include "xls/biff/biffsst.h"
#include "xls/formula/xlsformuladecoder97.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls::biff {

// The fixup is kept as a callable whose argument order differs from `FixupSharedFormula`: the
// BIFF8 flag comes last here and first in the call.
TBIFFRecords::TBIFFRecords(TXc12Manager& manager) : FManager(manager) {
  SharedFixup = [](std::vector<uint8_t>& ptgs, int32_t col, int32_t row, bool biff8) {
    FixupSharedFormula(biff8, ptgs, col, row);
  };
}
TBIFFRecords::~TBIFFRecords() = default;

// `FExcel4Start` is the count of the model's number formats at this moment, taken before any file
// format is added. The built-in Excel 4 format texts are then loaded afresh, so a second call does
// not duplicate them.
void TBIFFRecords::StartExcel4Formats() {
  FExcel4Start = int32_t(FManager.StyleSheet().NumFmts().Count());
  FExcel4Formats.clear();
  for (const char16_t* f : Excel4NumberFormats()) FExcel4Formats.emplace_back(f);
}

// Takes the host's state for the record at hand. The codec is switched to BIFF8 text for Excel 97
// and later, so the text readers follow the stream's version.
void TBIFFRecords::Sync(TBIFFRecordHost& host) {
  FVersion = host.Version();
  FCodec.SetBIFF8(FVersion >= TExcelVersion::xvExcel97);
  FCurrSheet = host.CurrentSheet();
  FSheet = host.CurrentXc12Sheet();
  FHost = &host;
}

// For bare BIFF2-4 files. `FExcel4Started` makes the built-in format list load once, on the first
// record of this kind. Ids with a BIFF3/4 layout go to their `_4`, `_3` or `_2` readers. Ids whose
// layout is shared with later versions go on to `Handle`. Any other id answers false.
bool TBIFFRecords::HandleBIFF4(uint16_t id, std::span<const uint8_t> data, TBIFFRecordHost& host) {
  Sync(host);
  if (!FExcel4Started) {
    FExcel4Started = true;
    StartExcel4Formats();
  }
  const TBIFFBody b(data);
  switch (id) {
    case BIFFID_LABEL:
      RecLABEL_4(b);
      return true;
    // In a BIFF4 stream this id has the BIFF3/4 font layout. `HandleStyleRecord` sends the same id
    // to `RecFONT` from BIFF5 on.
    case BIFFID_FONT_3:
      RecFONT_4(b);
      return true;
    case BIFFID_FORMAT:
      RecFORMAT_4(b);
      return true;
    case BIFFID_XF_4:
      RecXF_4(b);
      return true;
    case BIFFID_CODEPAGE:
      RecCODEPAGE(b);
      return true;
    // ROW is read here whatever the version, while `HandleCellRecord` declines it below BIFF5.
    case BIFFID_ROW:
      RecROW(b);
      return true;
    case BIFFID_COLINFO:
      RecCOLINFO(b);
      return true;
    case BIFFID_COLWIDTH:
      RecCOLWIDTH(b);
      return true;
    case BIFFID_BLANK_2:
      RecBLANK_2(b);
      return true;
    case BIFFID_BOOLERR_2:
      RecBOOLERR_2(b);
      return true;
    case BIFFID_FORMULA_3:
    case BIFFID_FORMULA_4:
      RecFORMULA_3(b, host);
      return true;
    case BIFFID_INTEGER_2:
    case BIFFID_NUMBER_2:
    case BIFFID_LABEL_2:
    case BIFFID_BLANK:
    case BIFFID_NUMBER:
    case BIFFID_BOOLERR:
    case BIFFID_RK:
    case BIFFID_MULRK:
    case BIFFID_MULBLANK:
    case BIFFID_PALETTE:
      return Handle(id, data, host);
    default:
      return false;
  }
}

// Each fast case calls `Sync` itself. The default case reaches `HandleOther`, which syncs on its
// own.
bool TBIFFRecords::Handle(uint16_t id, std::span<const uint8_t> data, TBIFFRecordHost& host) {
  // The cell records, nearly every record of a workbook, take the short way.
  switch (id) {
    case BIFFID_NUMBER:
      Sync(host);
      RecNUMBER(TBIFFBody(data));
      return true;
    case BIFFID_LABELSST:
      Sync(host);
      RecLABELSST(TBIFFBody(data));
      return true;
    case BIFFID_RK:
    case BIFFID_RK_2:
      Sync(host);
      RecRK(TBIFFBody(data));
      return true;
    case BIFFID_MULRK:
      Sync(host);
      RecMULRK(TBIFFBody(data));
      return true;
    default:
      return HandleOther(id, data, host);
  }
}

// The first three handlers answer `nullopt` for an id that is not theirs, which lets the chain go
// on. An answer of false means the id was theirs but is declined, and the chain ends there with
// false. The bool handlers after them are tried in order until one answers true.
bool TBIFFRecords::HandleOther(uint16_t id, std::span<const uint8_t> data, TBIFFRecordHost& host) {
  Sync(host);
  const TBIFFBody b(data);
  if (const std::optional<bool> handled = HandleCellRecord(id, b, host)) return *handled;
  if (const std::optional<bool> handled = HandleStyleRecord(id, b, host)) return *handled;
  if (const std::optional<bool> handled = HandleGlobalRecord(id, data, host)) return *handled;
  return HandleCalcSetting(id, data, host) || HandleBookSetting(id, data, host) ||
         HandleSheet(id, data, host);
}

std::optional<bool> TBIFFRecords::HandleCellRecord(uint16_t id, const TBIFFBody& b, TBIFFRecordHost& host) {
  // "BIFF5 and later" means any version after Excel 4.0.
  const bool biff5up = FVersion > TExcelVersion::xvExcel40;
  switch (id) {
    case BIFFID_ROW:
      // Below BIFF5 a ROW reaches this point only through `Handle`; `HandleBIFF4` reads it
      // directly.
      if (!biff5up) return false;
      RecROW(b);
      return true;
    case BIFFID_BLANK:
      RecBLANK(b);
      return true;
    case BIFFID_NUMBER:
      RecNUMBER(b);
      return true;
    case BIFFID_RK:
    case BIFFID_RK_2:
      RecRK(b);
      return true;
    case BIFFID_MULRK:
      RecMULRK(b);
      return true;
    case BIFFID_MULBLANK:
      RecMULBLANK(b);
      return true;
    case BIFFID_LABEL:
      RecLABEL(b);
      return true;
    case BIFFID_LABELSST:
      RecLABELSST(b);
      return true;
    case BIFFID_BOOLERR:
      RecBOOLERR(b);
      return true;
    case BIFFID_INTEGER_2:
      RecINTEGER_2(b);
      return true;
    case BIFFID_NUMBER_2:
      RecNUMBER_2(b);
      return true;
    case BIFFID_LABEL_2:
      RecLABEL_2(b);
      return true;
    // Bare BIFF2-4 files (SheetJS writes BIFF2 BLANK and BOOLERR into all three).
    case BIFFID_BLANK_2:
      if (biff5up) return false;
      RecBLANK_2(b);
      return true;
    case BIFFID_BOOLERR_2:
      if (biff5up) return false;
      RecBOOLERR_2(b);
      return true;
    case BIFFID_FORMULA_3:
    case BIFFID_FORMULA_4:
      // Some writers give a BIFF5/BIFF8 FORMULA the id of BIFF3 or BIFF4: it is read as the
      // FORMULA record of its stream.
      if (biff5up)
        RecFORMULA(b, host);
      else
        RecFORMULA_3(b, host);
      return true;
    case BIFFID_FORMULA:
      // Excel 2.1 and earlier use the BIFF2 FORMULA layout under the same id.
      if (FVersion <= TExcelVersion::xvExcel21)
        RecFORMULA_2(b, host);
      else
        RecFORMULA(b, host);
      return true;
    case BIFFID_SST:
      RecSST(b, host);
      return true;
    default:
      return std::nullopt;
  }
}

// Answers true, and so skips the XF record, once the model's XF list already holds more than
// `kMaxLegacyXFs` entries. The post-increment makes the warning appear on the first skipped record
// only, while `FXFsDropped` goes on counting every skipped record.
bool TBIFFRecords::DropXF() {
  // The model's list holds its default format in front of the file's.
  if (FManager.StyleSheet().XFs().Count() <= kMaxLegacyXFs) return false;
  if (FXFsDropped++ == 0)
    FManager.Errors()->Warning(u"65535 cell formats (XF) are kept, no cell can hold an XF record after them",
                               XLSWARN_CONTENT_LOST);
  return true;
}

std::optional<bool> TBIFFRecords::HandleStyleRecord(uint16_t id, const TBIFFBody& b, TBIFFRecordHost& host) {
  const bool biff5up = FVersion > TExcelVersion::xvExcel40;
  switch (id) {
    // From BIFF5 on, FONT and FONT_3 are both read with the BIFF5/8 layout. Before that, FONT is
    // the BIFF2 layout and FONT_3 the BIFF3/4 one.
    case BIFFID_FONT:
      if (biff5up)
        RecFONT(b);
      else
        RecFONT_2(b);
      return true;
    case BIFFID_FONT_3:
      if (biff5up)
        RecFONT(b);
      else
        RecFONT_4(b);
      return true;
    case BIFFID_FORMAT:
      RecFORMAT(b);
      return true;
    case BIFFID_XF:
      // The BIFF5/8 XF id is declined below BIFF5.
      if (!biff5up) return false;
      if (DropXF()) return true;
      RecXF(b);
      return true;
    case BIFFID_XF_3:
    // The BIFF3 and BIFF4 XF ids share the BIFF4 reader.
    case BIFFID_XF_4:
      if (DropXF()) return true;
      RecXF_4(b);
      return true;
    case BIFFID_PALETTE:
      RecPALETTE(b);
      return true;
    case BIFFID_STYLE:
      RecSTYLE(b, host);
      return true;
    default:
      return std::nullopt;
  }
}

std::optional<bool> TBIFFRecords::HandleGlobalRecord(uint16_t id, std::span<const uint8_t> data,
                                                     TBIFFRecordHost& host) {
  const TBIFFBody b(data);
  const bool biff5up = FVersion > TExcelVersion::xvExcel40;
  switch (id) {
    case BIFFID_CODEPAGE:
      RecCODEPAGE(b);
      // From BIFF5 on, the record's default slot also takes the raw body.
      if (biff5up) host.UpdateDefault(id, data);
      return true;
    case BIFFID_NAME:
    case BIFFID_NAME_3:
      // Below BIFF5 a NAME is answered as handled but nothing is read from it.
      if (biff5up) RecNAME(b, host);
      return true;
    case BIFFID_SUPBOOK:
    case BIFFID_EXTERNSHEET:
    case BIFFID_EXTERNNAME:
    case BIFFID_EXTERNNAME_3:
      // External-reference records are declined below BIFF5.
      if (!biff5up) return false;
      RecExtern(id, b, host);
      return true;
    case BIFFID_XCT:
      RecXCT(b, host);
      return true;
    case BIFFID_WRITEACCESS:
      RecWRITEACCESS(b, host);
      return true;
    case BIFFID_WINDOW1:
      RecWINDOW1(b, host);
      return true;
    case BIFFID_FILESHARING:
      host.KeepFileSharing(data);
      return true;
    default:
      return std::nullopt;
  }
}

namespace {

// CALCMODE's value as the model's mode; `mode` stays for a value of no known mode.
void ReadCalcMode(uint16_t v, TXc12CalcMode& mode) {
  // Example: 0xFFFF gives automatic except tables, 1 gives automatic, and 2 leaves `mode`
  // unchanged.
  switch (v) {
    case 0xFFFF:
      mode = TXc12CalcMode::cmAutoExTables;
      break;
    case 0:
      mode = TXc12CalcMode::cmManual;
      break;
    case 1:
      mode = TXc12CalcMode::cmAutomatic;
      break;
    default:
      break;
  }
}

}  // namespace

// `one` tests the first u16 of any body, whether or not the record uses it as a flag. The `slot`
// lambda copies the record into its default slot only from BIFF5 on, while the model field is set
// in every version.
bool TBIFFRecords::HandleCalcSetting(uint16_t id, std::span<const uint8_t> data, TBIFFRecordHost& host) {
  const TBIFFBody b(data);
  TXc12DataWorkbook& wb = FManager.Workbook();
  const bool one = b.U16(0) == 1;
  // Settings records keep their slot from BIFF5 on.
  auto slot = [&] {
    if (FVersion > TExcelVersion::xvExcel40) host.UpdateDefault(id, data);
  };
  switch (id) {
    case BIFFID_CALCCOUNT:
      slot();
      wb.CalcPr().FIterateCount = b.U16(0);
      return true;
    case BIFFID_CALCMODE:
      slot();
      ReadCalcMode(b.U16(0), wb.CalcPr().FCalcMode);
      return true;
    case BIFFID_PRECISION:
      slot();
      wb.CalcPr().FFullPrecision = one;
      return true;
    case BIFFID_REFMODE:
      slot();
      // A REFMODE value of 0 is R1C1 and any other value is A1.
      wb.CalcPr().FRefMode = b.U16(0) == 0 ? TXc12RefMode::x12rmR1C1 : TXc12RefMode::x12rmA1;
      return true;
    case BIFFID_DELTA:
      slot();
      wb.CalcPr().FIterateDelta = b.F64(0);
      return true;
    case BIFFID_ITERATION:
      slot();
      wb.CalcPr().FIterate = one;
      return true;
    case BIFFID_SAVERECALC:
      slot();
      wb.CalcPr().FCalcOnSave = one;
      return true;
    default:
      return false;
  }
}

bool TBIFFRecords::HandleBookSetting(uint16_t id, std::span<const uint8_t> data, TBIFFRecordHost& host) {
  const TBIFFBody b(data);
  TXc12DataWorkbook& wb = FManager.Workbook();
  const bool one = b.U16(0) == 1;
  // Settings records: their slot from BIFF5 on (or in every version), the model field in every
  // version.
  auto slot = [&](bool always = false) {
    // With `always` true the slot is updated in every version, including BIFF2-4.
    if (always || FVersion > TExcelVersion::xvExcel40) host.UpdateDefault(id, data);
  };
  switch (id) {
    case BIFFID_DATEMODE:
      slot();
      wb.WorkbookPr().FDate1904 = one;
      return true;
    case BIFFID_BACKUP:
      slot();
      wb.WorkbookPr().FBackupFile = one;
      return true;
    case BIFFID_WINDOWPROTECT:
      slot();
      wb.WorkbookProtection().FLockWindows = one;
      return true;
    case BIFFID_REFRESHALL:
      slot(true);
      wb.WorkbookPr().FRefreshAllConnections = one;
      return true;
    case BIFFID_BOOKBOOL: {
      slot(true);
      // Bit 0 is "save external link values" and bits 5-6 are the update-links mode. Example:
      // 0x0041 sets bit 0 and gives (0x41 >> 5) & 3 = 2. A value of 3 leaves the model's mode
      // unchanged.
      wb.WorkbookPr().FSaveExternalLinkValues = (b.U16(0) & 1) != 0;
      const uint32_t u = (b.U16(0) >> 5) & 3;
      if (u <= 2) wb.WorkbookPr().FUpdateLinks = static_cast<TXc12UpdateLinks>(u);
      return true;
    }
    case BIFFID_PASSWORD:
      // A negative `FCurrSheet` means the record is in the globals. There the password goes to the
      // workbook and its slot. In a sheet the body is stored as a raw record and also set as that
      // sheet's protection password.
      if (FCurrSheet < 0) {
        slot(true);
        wb.WorkbookProtection().FWorkbookPassword = b.U16(0);
      } else {
        host.StoreRecord(id, data);
        if (FSheet) FSheet->SheetProtection().FPassword = b.U16(0);
      }
      return true;
    case BIFFID_PROTECT:
      // The slot is updated for a PROTECT in the globals as well as in a sheet. Only the sheet
      // case sets a model field.
      slot(true);
      // A sheet's PROTECT says whether the sheet is protected.
      if (FCurrSheet >= 0 && FSheet) FSheet->SheetProtection().FSheet = one;
      return true;
    case BIFFID_PROT4REV:
    case BIFFID_DSF:
    case BIFFID_FNGROUPCOUNT:
    case BIFFID_RECALCID:
      slot(true);
      return true;
    case BIFFID_HIDEOBJ:
      slot();
      return true;
    case BIFFID_COUNTRY:
      // COUNTRY updates its slot only from Excel 97 on. The record is taken as handled in every
      // version.
      if (FVersion >= TExcelVersion::xvExcel97) host.UpdateDefault(id, data);
      return true;
    default:
      return false;
  }
}

}  // namespace xls::biff

namespace xls::biff {

uint16_t TBIFFReaderHost::PeekId() { return FReader.Stream().PeekHeader(); }

// Answers false when the 4-byte header cannot be read in full. The body is then resized to the
// bytes actually read, so it is shorter than the header's length at the end of the stream.
bool TBIFFReaderHost::ReadRecord(uint16_t& id, std::vector<uint8_t>& body) {
  TBIFFHeader h;
  if (FReader.Stream().ReadHeader(h) != 4) return false;
  body.resize(h.Length);
  body.resize(FReader.Stream().Read(body.data(), h.Length));
  id = h.RecID;
  return true;
}

// The body is borrowed from the stream when `ReadInPlace` can lend it. Otherwise it is copied into
// `scratch`, and `body` then points into `scratch`. Clearing `scratch` first means a lent body
// never sits next to stale copied bytes.
bool TBIFFReaderHost::ReadRecordView(uint16_t& id, std::span<const uint8_t>& body,
                                     std::vector<uint8_t>& scratch) {
  TBIFFHeader h;
  if (FReader.Stream().ReadHeader(h) != 4) return false;
  id = h.RecID;
  scratch.clear();
  if (const auto lent = FReader.Stream().ReadInPlace(h.Length)) {
    body = *lent;
    return true;
  }
  scratch.resize(h.Length);
  scratch.resize(FReader.Stream().Read(scratch.data(), h.Length));
  body = scratch;
  return true;
}

void TBIFFReaderHost::DropViews() { FReader.DropLentViews(); }

// The position is clamped to the size, so a position past the end gives 0 rather than an unsigned
// wrap.
uint64_t TBIFFReaderHost::BytesLeft() const {
  const TXLSStream& s = FReader.Stream();
  return uint64_t(s.Size() - std::min(s.Pos(), s.Size()));
}

bool TBIFFReaderHost::PassOverUnknownRecord() { return FReader.PassOverUnknownRecord(); }

// Nothing is stored when the reader has no current record list. Example: a 70000-byte body is cut
// to 65535 bytes, because the header's length is a u16.
void TBIFFReaderHost::StoreRecord(uint16_t id, std::span<const uint8_t> body) {
  if (!FReader.CurrRecs) return;
  body = body.first(std::min<size_t>(body.size(), 0xFFFF));
  FReader.CurrRecs->AddRec(TBIFFHeader{id, uint16_t(body.size())}, body);
}

void TBIFFReaderHost::UpdateDefault(uint16_t id, std::span<const uint8_t> body) {
  if (!FReader.CurrRecs) return;
  // The body is cut to 0xFFFF bytes for the same reason as in `StoreRecord`.
  body = body.first(std::min<size_t>(body.size(), 0xFFFF));
  FReader.CurrRecs->UpdateDefault(TBIFFHeader{id, uint16_t(body.size())}, body);
}

// Unlike `StoreRecord`, the body here is not cut before its size is narrowed to u16.
void TBIFFReaderHost::KeepStyle(std::span<const uint8_t> copy) {
  FReader.XLS().Styles().AddRec(TBIFFHeader{BIFFID_STYLE, uint16_t(copy.size())}, copy);
}

void TBIFFReaderHost::KeepFileSharing(std::span<const uint8_t> body) { FReader.XLS().SetFILESHARING(body); }

TExcelVersion TBIFFReaderHost::Version() const { return FReader.Version(); }
int32_t TBIFFReaderHost::CurrentSheet() const { return FReader.FCurrSheet; }
TXc12DataWorksheet* TBIFFReaderHost::CurrentXc12Sheet() const { return FReader.FCurrXc12Sheet; }
TSharedFormulas& TBIFFReaderHost::SharedFormulas() { return FReader.FSharedFormulas; }
std::vector<uint8_t>& TBIFFReaderHost::LastARRAY() { return FReader.FLastARRAY; }
void TBIFFReaderHost::Warning(std::u16string_view text, int32_t number) { FReader.Warning(text, number); }
TFormulaHandler* TBIFFReaderHost::LegacyFormulas() { return &FReader.XLS().FormulaHandler(); }
void TBIFFReaderHost::UpdateInternal(uint16_t id) {
  if (FReader.CurrRecs) FReader.CurrRecs->UpdateInternal(id);
}
TSheet* TBIFFReaderHost::LegacySheet() { return FReader.CurrSheet(); }
bool TBIFFReaderHost::SkipDrawing() const { return FReader.FSkipMSO; }

// Every closure captures the same `TBIFFRecords` through `shared_ptr`, so its state persists
// across all records of the load.
void AddRecordHandlers(TBIFFRecordHandlers& handlers, std::shared_ptr<TBIFFRecords> records) {
  static constexpr uint16_t kIds[] = {
      BIFFID_ROW, BIFFID_BLANK, BIFFID_NUMBER, BIFFID_RK, BIFFID_RK_2, BIFFID_MULRK, BIFFID_MULBLANK,
      BIFFID_LABEL, BIFFID_LABELSST, BIFFID_BOOLERR, BIFFID_INTEGER_2, BIFFID_NUMBER_2, BIFFID_LABEL_2,
      BIFFID_FORMULA, BIFFID_SST, BIFFID_FONT, BIFFID_FONT_3, BIFFID_FORMAT, BIFFID_XF, BIFFID_XF_3,
      BIFFID_XF_4, BIFFID_PALETTE, BIFFID_STYLE, BIFFID_CODEPAGE, BIFFID_NAME, BIFFID_NAME_3, BIFFID_SUPBOOK,
      BIFFID_EXTERNSHEET, BIFFID_EXTERNNAME, BIFFID_EXTERNNAME_3, BIFFID_XCT, BIFFID_WRITEACCESS,
      BIFFID_WINDOW1, BIFFID_FILESHARING, BIFFID_DATEMODE, BIFFID_CALCCOUNT, BIFFID_CALCMODE,
      BIFFID_PRECISION, BIFFID_REFMODE, BIFFID_DELTA, BIFFID_ITERATION, BIFFID_SAVERECALC, BIFFID_BACKUP,
      BIFFID_WINDOWPROTECT, BIFFID_REFRESHALL, BIFFID_BOOKBOOL, BIFFID_PASSWORD, BIFFID_PROTECT,
      BIFFID_PROT4REV, BIFFID_DSF, BIFFID_FNGROUPCOUNT, BIFFID_RECALCID, BIFFID_HIDEOBJ, BIFFID_COUNTRY,
      BIFFID_BLANK_2, BIFFID_BOOLERR_2, BIFFID_FORMULA_3, BIFFID_FORMULA_4,
      // sheet records
      BIFFID_DIMENSIONS, BIFFID_DIMENSIONS_2, BIFFID_COLINFO, BIFFID_DEFCOLWIDTH, BIFFID_DEFAULTROWHEIGHT,
      BIFFID_WINDOW2, BIFFID_PANE, BIFFID_SELECTION, BIFFID_MERGEDCELLS, BIFFID_HLINK,
      BIFFID_HORIZONTALPAGEBREAKS, BIFFID_VERTICALPAGEBREAKS, BIFFID_HEADER, BIFFID_FOOTER, BIFFID_LEFTMARGIN,
      BIFFID_RIGHTMARGIN, BIFFID_TOPMARGIN, BIFFID_BOTTOMMARGIN, BIFFID_SETUP, BIFFID_PRINTHEADERS,
      BIFFID_PRINTGRIDLINES, BIFFID_GRIDSET, BIFFID_HCENTER, BIFFID_VCENTER, BIFFID_GUTS, BIFFID_WSBOOL,
      BIFFID_SHEETEXT, BIFFID_FEATHDR, BIFFID_CONDFMT, BIFFID_DVAL_, BIFFID_DV_, BIFFID_FILTERMODE,
      BIFFID_AUTOFILTERINFO};
  // BOUNDSHEET: the frame keeps the sheet list; the name is decoded in the file's code page.
  handlers.Set(
      BIFFID_BOUNDSHEET,
      [records](TXLSReadII& reader) {
        // `RecBOUNDSHEET` runs first. The rest runs only when that call added exactly one entry.
        // The entry's name is then decoded again by the record code, in the file's code page.
        const size_t before = reader.FBoundsheets.size();
        reader.RecBOUNDSHEET();
        if (reader.FBoundsheets.size() != before + 1) return;
        TBIFFReaderHost host(reader);
        TBoundsheetEntry& e = reader.FBoundsheets.back();
        e.Name = records->BoundSheetName(host, TBIFFBody(reader.Body().Span()));
        // The formula handler's sheet names grow in BOUNDSHEET order, so a sheet's position in
        // that list is its index in the file.
        reader.XLS().FormulaHandler().FSheetNames.push_back(e.Name);
        TXc12DataWorksheets& sheets = reader.Manager().Worksheets();
        // A worksheet entry renames the model's last sheet. `AddBoundsheet` gets that sheet's
        // index, or -1 for any other kind of sheet or when the model has no sheet.
        if (e.IsWorksheet && sheets.Count() > 0) sheets.Rename(sheets.Count() - 1, e.Name);
        records->AddBoundsheet(e.IsWorksheet && sheets.Count() > 0 ? int32_t(sheets.Count()) - 1 : -1);
      },
      false, TBIFFRecordKind::Frame);
  for (const uint16_t id :
       {BIFFID_LABEL,     BIFFID_FONT_3,   BIFFID_FORMAT,   BIFFID_XF_4,     BIFFID_CODEPAGE,
        BIFFID_INTEGER_2, BIFFID_NUMBER_2, BIFFID_LABEL_2,  BIFFID_BLANK,    BIFFID_NUMBER,
        BIFFID_BOOLERR,   BIFFID_RK,       BIFFID_MULRK,    BIFFID_MULBLANK, BIFFID_PALETTE,
        BIFFID_ROW,       BIFFID_COLINFO,  BIFFID_COLWIDTH, BIFFID_BLANK_2,  BIFFID_BOOLERR_2,
        BIFFID_FORMULA_3, BIFFID_FORMULA_4}) {
    // The answer of `HandleBIFF4` is ignored, so these closures leave the reader's `InsertRecord`
    // flag as it is.
    handlers.SetBIFF4(id, [records, id](TXLSReadII& reader) {
      TBIFFReaderHost host(reader);
      records->HandleBIFF4(id, reader.Body().Span(), host);
    });
  }
  // Stored raw as before; only its range is taken.
  for (const uint16_t id : {BIFFID_SHRFMLA, BIFFID_SHRFMLA_5}) {
    handlers.Set(id, [records](TXLSReadII& reader) {
      TBIFFReaderHost host(reader);
      records->RecSHRFMLA(TBIFFBody(reader.Body().Span()), host);
    });
  }
  for (const uint16_t id : kIds) {
    handlers.Set(id, [records, id](TXLSReadII& reader) {
      TBIFFReaderHost host(reader);
      // Only a record that `Handle` takes clears `InsertRecord`. A declined one keeps the reader's
      // own behaviour.
      if (records->Handle(id, reader.Body().Span(), host)) reader.InsertRecord = false;
    });
  }
  // Cell-run ids receive the raw pointer to the same records object that the closures share, so no
  // ownership passes with it.
  for (const uint16_t id : kCellRunIds) handlers.SetCells(id, records.get());
}

}  // namespace xls::biff

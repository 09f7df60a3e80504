// `TXLSReadII`: the record reader of one legacy load. It opens the record stream, reads it record
// by record, sends each record to its handler (the table of `TBIFF5::Handlers()`), stores what no
// handler consumed in the current raw storage, reports progress and wraps engine errors.
//
// States: workbook globals (`FCurrSheet` -1, `CurrRecs` the globals storage) -> sheet k after the
// k-th worksheet BOF (`CurrRecs` that sheet's storage; in a bare BIFF2/3 file from its INDEX
// record on) -> end after the EOF of the last sub-stream of the sheet list, at the end of the
// stream, or when the reader object is aborted. A chart-sheet sub-stream is read whole into its
// record tree (chartrecords.h) inside its BOF handling; one the tree reader cannot take stays raw
// with warning 2003; it is read up to the next sheet's BOF where the sheet list places it, and a
// cell record of its data cache (NUMBER, LABEL) whose length is damaged is checked as a
// worksheet's is. Each sheet's BOF is read as the entry of the sheet list that places it there
// (a later one than the next when the records before ran over the BOFs between). Records between
// USERSVIEWBEGIN and USERSVIEWEND are skipped and not counted.
//
// For handlers: `Header` is the current record's header and `Body()` a bounded view of its body
// as read (bytes past the body read 0). A body that lies whole and in clear in the stream is
// viewed where it lies instead of being copied; `Buffer()` copies it into the record buffer first
// (the buffer past the body is zero). A handler that rewrites the body into another layout
// (BIFF5 to BIFF8) uses `Buffer()` and `SetBodyLength`.
// Handlers that read their body themselves (`ReadsBody`) call `ReadBody()` or read the stream.
//
// The cell and row records take a short road (`ReadCellRun`): while they lie whole in the part of
// the stream read in place, they go to the cell handler one after the other without the general
// road's per-record work; the cells, warnings, record numbers and progress are the general road's.
//
// Damaged records. One policy for the load, the same as the package reader's: a content record
// that is short, names a cell outside the sheet or cannot be read otherwise is skipped with
// warning 2003 (record number, id, offset and reason; the per-load cap of `TXLSWarningCap` holds)
// and the load goes on with the next record; only a fault of the frame ends the load, with the
// wrapped error. What a handler raises counts by the kind of its table entry; the BIFF4
// worksheet reader's handlers are all content. Errors other than the engine's (compound file,
// memory) always end the load. A load that read no sheet fails with "The file holds no sheet"
// unless the file is a workbook without sheets: globals closed by their EOF, no record skipped,
// nothing behind them (cells outside any sheet, or garbage behind a valid header, are no
// workbook). A BIFF5 or BIFF8 stream that starts with a worksheet (no globals, no sheet list)
// reads it as "Sheet1".
//
//   ends the load (frame)                      | skipped with a warning (content)
//   -------------------------------------------+------------------------------------------------
//   compound file; no "Workbook"/"Book" stream | cells: BLANK, NUMBER, RK, MULRK, MULBLANK,
//   BOF: globals BOF size, workspace,          |   LABEL, LABELSST, BOOLERR, BIFF2 INTEGER,
//     worksheet without a sheet-list entry     |   NUMBER, LABEL; FORMULA (also with the BIFF3
//     (but the first of a stream without one), |   and BIFF4 ids) with the SHRFMLA, ARRAY, TABLE
//     too many sheets                          |   and STRING it reads; the BIFF4 reader's cell
//   EOF (sub-stream end, slot)                 |   records (a MULRK or MULBLANK keeps the cells
//   BOUNDSHEET (sheet list, sheet count)       |   before the fault); a record whose id has
//   no sheet read (below)                      |   bit 15 set (no record has such an id)
//                                              | rows: ROW
//   FILEPASS (encryption, password)            | SST (the strings before the fault stay)
//   INDEX (storage switch of BIFF2/3 files)    | names, references: NAME, SUPBOOK, EXTERNSHEET,
//   USERSVIEWBEGIN..USERSVIEWEND skip          |   EXTERNNAME, XCT with its CRNs
//                                              | styles: FONT and XF (a placeholder keeps the
//                                              |   place of a damaged one), FORMAT, PALETTE,
//                                              |   STYLE
//                                              | settings and sheet records: CODEPAGE, WINDOW1,
//                                              |   WRITEACCESS, FILESHARING, calculation and
//                                              |   protection settings, PASSWORD, ...
//                                              | objects kept raw: drawing records, OBJ, DV,
//                                              |   DVAL; every record without a handler
//                                              | charts: a chart sheet the tree reader cannot
//                                              |   take stays raw up to its EOF
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "xls/base/xlskeytable.h"
#include "xls/biff/biff5.h"
#include "xls/biff/biffrecordview.h"
#include "xls/biff/recordstorage.h"
#include "xls/biff/xlsstream.h"
#include "xls/model/xlserrors.h"

namespace xls {
class TXc12Manager;
class TXc12DataWorksheet;
}  // namespace xls

namespace xls::biff {

class TBIFFRecords;

namespace detail {
struct TSharedFormulasProbe;
}  // namespace detail

// Record ids of the frame.
inline constexpr uint16_t BIFFID_FILEPASS = 0x002F;
inline constexpr uint16_t BIFFID_BOUNDSHEET = 0x0085;
inline constexpr uint16_t BIFFID_INDEX = 0x020B;
inline constexpr uint16_t BIFFID_MSODRAWINGSELECTION = 0x00ED;
inline constexpr uint16_t BIFFID_NOTE = 0x001C;
inline constexpr uint16_t BIFFID_SST = 0x00FC;
inline constexpr uint16_t BIFFID_USERSVIEWBEGIN = 0x01AA;
inline constexpr uint16_t BIFFID_USERSVIEWEND = 0x01AB;
inline constexpr uint16_t BIFFID_BOF_4 = 0x0409;
inline constexpr uint16_t BIFFID_DVAL = 0x01B2;
inline constexpr uint16_t BIFFID_DV = 0x01BE;
// Sheet indexes of the format are 16-bit: a file names at most this many sheets. Each sheet costs
// the reader and the model a few kilobytes, so the cap also bounds what a stream of tiny
// BOUNDSHEET or BOF records can make us allocate.
inline constexpr size_t MAX_LEGACY_SHEETS = 65535;

// Any id whose low byte is 0x09 is a BOF.
inline constexpr bool IsBOFId(uint16_t id) { return (id & 0xFF) == 0x09; }

// One SHRFMLA of the current sheet.
struct TSharedFormula {
  uint16_t Row1 = 0, Row2 = 0;
  uint8_t Col1 = 0, Col2 = 0;
  std::vector<uint8_t> Formula;  // token bytes
};

// The shared formulas of the current sheet. A follower points at its group's first cell, so the
// group is found by that cell at once; a cell that starts no group is looked for in every range
// (only odd files point elsewhere). A sheet with many groups thus costs no search per follower.
class TSharedFormulas {
 public:
  void clear() {
    FItems.clear();
    FByFirst.Clear();
  }
  void push_back(TSharedFormula f) {
    FByFirst.TryEmplace(Key(f.Row1, f.Col1), FItems.size());  // the first group starting there stays
    FItems.push_back(std::move(f));
  }
  size_t size() const { return FItems.size(); }
  // The group that starts at the cell, else the first whose range holds it; nullptr when none.
  const TSharedFormula* Find(int32_t row, int32_t col) const {
    if (row >= 0 && row <= 0xFFFF && col >= 0 && col <= 0xFF)
      if (const size_t* at = FByFirst.Find(Key(uint16_t(row), uint8_t(col)))) return &FItems[*at];
    for (const TSharedFormula& f : FItems)
      if (row >= f.Row1 && row <= f.Row2 && col >= f.Col1 && col <= f.Col2) return &f;
    return nullptr;
  }

 private:
  static uint32_t Key(uint16_t row, uint8_t col) { return uint32_t(row) << 8 | col; }
  std::vector<TSharedFormula> FItems;
  friend struct detail::TSharedFormulasProbe;
  // First cell of a range -> the first such group: cells a file chooses, in the seeded table (an
  // unordered map under the standard hash, a number its own, let them share one bucket).
  TXLSKeyMap<uint32_t, size_t> FByFirst;
};

// One entry of the sheet list: the name and its visibility (0 visible, 1 hidden, 2 very hidden).
struct TBoundsheetEntry {
  std::u16string Name;
  int32_t Visibility = 0;
  bool IsWorksheet = true;  // worksheet or macro sheet (has a legacy sheet and a model worksheet)
  int64_t Offset = -1;      // where the sheet's BOF stands in the stream, as the entry says (BIFF5/8)
};

class TXLSReadII {
 public:
  explicit TXLSReadII(TBIFF5& xls);
  ~TXLSReadII();
  TXLSReadII(const TXLSReadII&) = delete;
  TXLSReadII& operator=(const TXLSReadII&) = delete;

  // The record loop over `data`.
  void LoadFromStream(std::span<const uint8_t> data);
  // As LoadFromStream over bytes taken from a source (a file read on demand).
  void LoadFromSource(const TLegacySource& data);

  TBIFF5& XLS() const { return *FXLS; }
  TXc12Manager& Manager() const { return *FManager; }
  TXLSStream& Stream() { return FXLSStream; }
  const TXLSStream& Stream() const { return FXLSStream; }
  // The bodies lent to the current record's handler are no longer used (the record's own then
  // reads as empty): the stream may fill their bytes again.
  void DropLentViews() {
    FLentBody = {};
    FXLSStream.ReleaseWindows();
  }
  TExcelVersion Version() const;

  // The current record's body as read (bounded).
  TRecordView Body() const {
    return FBodyLent ? TRecordView(FLentBody) : TRecordView(PBuf.data(), FBodyLength);
  }
  // The record buffer (at least MaxBuffSize bytes and at least the body's length), holding the
  // body.
  std::vector<uint8_t>& Buffer();
  // Sets the body length (and Header.Length) after a handler rewrote the body in the buffer;
  // the buffer grows as needed and new bytes are 0.
  void SetBodyLength(uint16_t length);
  // Reads the current record's body into the buffer (for handlers that read their body).
  size_t ReadBody();
  // The legacy sheet of FCurrSheet, nullptr in the globals or when there is none.
  TSheet* CurrSheet() const;
  // Records counted so far (the number of the current record).
  int32_t RecordNumber() const { return FRecordNumber; }
  // The progress percentage last reported.
  int32_t LastProgress() const { return FLastProgress; }
  // Warning `number` of this load through the component's error manager, within the load's cap.
  // While a record is read, a record skipped (2003) or a shared-string index out of range (2002)
  // is told with the record's place (number, id and offset) when its text does not say it.
  void Warning(std::u16string_view text, int32_t number);
  // Warning 2003 for record `recordNumber` (id `id`, starting at stream offset `start`) skipped
  // for `e`, within the load's cap.
  void SkippedRecord(const XLSRWException& e, int32_t recordNumber, uint16_t id, int64_t start);
  const TXLSWarningCap& Warnings() const { return FWarningCap; }
  // For a handler that looks for the records of its own group (a formula's STRING): the next
  // record, when no handler reads it (an id without a handler, or one no record has) and its
  // length keeps the stream in step, is passed over as the loop would pass over it (kept raw, or
  // skipped as a damaged record with warning 2003, counted among the records). False, with
  // nothing read, for any other record, the records of a formula's group among them.
  bool PassOverUnknownRecord();

  TBIFFHeader Header;
  int32_t FCurrSheet = -1;
  TXc12DataWorksheet* FCurrXc12Sheet = nullptr;
  std::vector<TBoundsheetEntry> FBoundsheets;
  int32_t FBoundsheetIndex = -1;
  TRecordStorage* CurrRecs = nullptr;
  bool InsertRecord = true;
  uint32_t FBIFFVer = 0;
  TSharedFormulas FSharedFormulas;
  std::vector<uint8_t> FLastARRAY;
  int32_t FLastARRAYSize = 0;
  // Number formats of the BIFF4 worksheet reader.
  int32_t FMaxFormat = 0, FFormatCnt = 0;
  std::vector<std::u16string> FEx40NumFmts;
  bool FEx40NumFmtsSaved = false;
  bool FSkipMSO = false;
  // With FSkipMSO: the drawing records are passed over, not kept raw (a load that leaves
  // drawings out, such as a search).
  bool FDropMSO = false;

  // Frame handlers, public so that tests and the handler table can reach them.
  void RecBOF();
  void RecEOF();
  void RecBOUNDSHEET();
  void RecFILEPASS();
  void RecINDEX();
  void RecMSODRAWINGGROUP();
  void RecMSODRAWING();
  void RecMSODRAWINGSELECTION();
  void RecNOTE();
  // After the load: the picture references of every sheet drawing become store positions
  // (a reference to no stored picture becomes 0, with warning 2003); `afterSheet` runs after
  // each sheet's, then the chart sheets' drawings follow.
  void AssignPictureIds(const std::function<void(size_t sheet)>& afterSheet = {});

 private:
  void RecordLoop();
  void ReadBIFF4Worksheet();
  void ReadChartSheet();
  // The records of the chart sheet read now, for its tree reader (see the definition).
  class TChartSheetSource;
  // A sheet's BOF at `bof` where the sheet list places a later entry than the next: the entries
  // between are told not read and passed, so that the BOF is read as the sheet listed there.
  void PassEntriesRunOver(int64_t bof);
  // A cell record of a chart sheet's data cache at `start` whose length fits nothing: told lost
  // (the stream goes on at `resumeAt`).
  void LoseChartRecord(int64_t start, int64_t resumeAt);
  void WarnEmbeddedCharts(TSheet& sheet);
  void ReadSubstreamRaw(TBaseRecordStorage* keep);
  void StoreCurrent();
  void StoreRecord(const TBIFFHeader& header, std::span<const uint8_t> body);
  void ReadNextRaw(TBIFFHeader& header, std::vector<uint8_t>& body);
  void AddMissingWorksheet();
  // Raises when the load read no sheet from a file that is not a workbook without sheets.
  void CheckSheetsRead();
  void KeepDrawingGroupRaw();
  void KeepDrawingRaw();
  bool ReadsDrawings() const;
  [[noreturn]] void WrapError(const std::exception& e);
  // The stream is out of step at the record that starts at `start` (its length runs past the end
  // of the stream, is more than a record holds with no record in step after it, or runs over the
  // next sheet's BOF): the rest of
  // the sub-stream is told as content lost (warning 2023, with the record's place and `why`), and
  // the load goes on at the next sheet's BOF when the sheet list places it, else ends there.
  void LoseRestOfSubstream(int64_t start, std::string_view why);
  // FNextBOF for the sub-stream begun: where the sheet list places the next sub-stream's BOF,
  // when a BOF stands there.
  void SetNextBOF();
  // True when the records from stream offset `pos` on look in step (see the definition).
  bool InStepAt(int64_t pos) const;
  // What a cell or row record's length proves to be (see the definition): as written, mended to
  // the length its type fixes or its content gives it, or lost with the stream read on at
  // `resumeAt`.
  enum class TLengthCheck : uint8_t { Sound, Mended, Lost };
  TLengthCheck CheckCellLength(int64_t start, int64_t& resumeAt);
  // How the records from a place line up (see LinesUpAt), worst first.
  enum class TLineUp : uint8_t { No, Blamed, Whole };
  TLineUp LinesUpAt(int64_t pos) const;
  // The place after the record at `pos` (its header into `h`) as LinesUpAt steps; -1 where no
  // record of the stream's ids stands there. Given `known`, a record whose id the list does not
  // hold is stepped over where a record of the list follows it (`*known` false).
  int64_t StepInStep(int64_t pos, TBIFFHeader& h, bool* known = nullptr) const;
  // True when the cell or row record whose header `h` stands at `pos` is as long as its type says.
  bool FitsItsTypeAt(int64_t pos, const TBIFFHeader& h) const;
  // How many records from `pos` on come before the first cell record as long as its type says
  // (see the definition).
  int RecordsBeforeACell(int64_t pos) const;
  // True when the records in step from `from` on end exactly at `to` (see the definition).
  bool InStepRecordsEndAt(int64_t from, int64_t to) const;
  // The lengths the content of the cell or row record whose body starts at `body` gives it
  // (see the definition), into `out`; false where its content cannot be read (encrypted).
  bool OwnLengths(int64_t body, std::vector<uint32_t>& out) const;
  // The record at `start`, whose `written` length was damaged, read at the length its type fixes
  // or its content gives it: told as read past, nothing lost.
  void TellMendedLength(int64_t start, uint16_t written);
  // What the cell or row record `id` at `start` covers ("cell E4", "cells E11:G11", "row 5 (its
  // height and format)"; see the definition); empty for another record.
  std::u16string CellsOfRecord(int64_t start, uint16_t id, bool& many) const;
  // The record at `start` with its length out of step, lost, told with its cell or row; the
  // stream goes on at `resumeAt`.
  void LoseCellRecord(int64_t start, int64_t resumeAt);
  // Where the sub-stream read now belongs: "Sheet "NAME"" or "the workbook globals".
  std::u16string SubstreamName() const;
  // "Sheet "S": " inside a sheet's sub-stream, else empty: the head of a record's warning.
  std::u16string SheetPlace() const;
  // "# N, ID Offs: X" of the record read now.
  std::string RecordPlace() const;
  // Warning 2003 for the current record, which started at `start`, skipped for `e`.
  void SkipDamaged(const XLSRWException& e, int64_t start);
  // Passes over what a handler left of the record it ended in.
  void PassOverRest();
  // Hands the cell records that follow to their cell handler directly while they lie whole in
  // the stream's current run; stops before the first record that is not one of them (or not
  // whole there). False when the load was aborted.
  bool ReadCellRun();
  // The cell handler of the run and the records it takes (bit k for kCellRunIds[k]), as the
  // handler table of generation FCellRunGeneration gives them.
  void FindCellRun();
  // Reports the percentage of `pos` when it is above the last one reported.
  void ReportProgress(int64_t pos);
  // The stream position below which the percentage cannot pass the last one reported.
  int64_t ProgressBound() const;

  TBIFF5* FXLS;
  TXc12Manager* FManager;
  TXLSStream FXLSStream;
  std::vector<uint8_t> PBuf;
  size_t FBodyLength = 0;
  size_t FDirtyLength = 0;             // bytes of PBuf that may be non-zero
  std::span<const uint8_t> FLentBody;  // the body where it lies in the stream, when FBodyLent
  bool FBodyLent = false;
  int32_t FRecordNumber = 0;
  // Records the current record's handler passed over (PassOverUnknownRecord): the loop counts them
  // after it.
  int32_t FRecordsPassedOver = 0;
  // The BIFF4 worksheet reader runs (its own handler table).
  bool FBIFF4Worksheet = false;
  int32_t FLastProgress = 0;
  // Below this stream position the percentage cannot pass FLastProgress.
  int64_t FProgressAt = 0;
  TBIFFRecords* FCellRun = nullptr;
  uint32_t FCellRunIds = 0;
  uint32_t FCellRunGeneration = 0;
  bool FCellRunKnown = false;
  bool FDone = false;
  int32_t FSkippedRecords = 0;  // records skipped as damaged in this load, warned of or not
  // The first record of the load whose length runs past the end of the stream or is more than a
  // record of the version holds (the stream is out of step from there on), which a load that
  // read no sheet names as the likely cause; Number -1 when none.
  struct TOverlong {
    int32_t Number = -1;
    uint16_t Id = 0;
    uint16_t Length = 0;
    int64_t Start = 0;
  } FOverlong;
  TXLSWarningCap FWarningCap;
  // Where the next sub-stream's BOF stands (SetNextBOF); INT64_MAX when not known. No record of
  // the sub-stream read now runs over it: one that does shows the stream out of step.
  int64_t FNextBOF = INT64_MAX;
  // Stream bytes a load may still scan for the next record in step after a cell record whose
  // length fits nothing (CheckCellLength): a file of such records by the million costs no more.
  int64_t FResyncBudget = 0;
  // The own lengths of the cell record checked last (CheckCellLength), kept to reuse its room.
  std::vector<uint32_t> FOwnLengths;
  // The start of the record read now, -1 outside the record loop.
  int64_t FRecordStart = -1;
  // The rest of the stream was told lost: its end before an EOF is not told again.
  bool FLostToEnd = false;
  // A globals or worksheet BOF was read and its EOF not yet.
  bool FSubstreamOpen = false;
  // The name of the chart sheet read now (warnings name it), else nullptr.
  const std::u16string* FChartSheet = nullptr;
  // The sheet list's BOF places with their entries, sorted (PassEntriesRunOver), made once.
  std::vector<std::pair<int64_t, size_t>> FListedBOFs;
  bool FListedBOFsMade = false;
};

}  // namespace xls::biff

#include "xls/biff/xlsreadii.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "platform/textcodec.h"
#include "xls/biff/biffrecords.h"
#include "xls/biff/chartobjects.h"
#include "xls/biff/recordids.h"
#include "xls/formula/xlslegacyfuncdata.gen.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbudgeterror.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls::biff {

namespace {

constexpr uint16_t BOF_GLOBALS = 0x0005, BOF_VBMODULE = 0x0006, BOF_WORKSHEET = 0x0010, BOF_CHART = 0x0020,
                   BOF_MACROSHEET = 0x0040, BOF_WORKSPACE = 0x0100;
// The password office programs use for workbooks encrypted without a user password (error 1003
// names it too).
constexpr char16_t DefaultPassword[] = u"VelvetSweatshop";

// Records that the loop consumes without reading further (no model data, no raw copy).
constexpr uint16_t DroppedIds[] = {0x00D7, 0x00FF, 0x01A9, 0x0863, 0x087C, 0x087D, 0x088C,
                                   0x088E, 0x0892, 0x0896, 0x089A, 0x089B, 0x08A3};

// A sheet name of the sheet list: a flag byte and `n` characters (UTF-16 for flag 1, else 8-bit
// in Latin-1), cut to what the body holds. Sized once and filled, so that a list of tens of
// thousands of names allocates once a name.
std::u16string FlaggedName(const TRecordView& b, size_t off, size_t n) {
  const bool wide = b.U8(off) == 1;
  n = b.Bound(n, off + 1, wide ? 2 : 1);
  std::u16string s(n, u'\0');
  for (size_t i = 0; i < n; ++i) s[i] = wide ? char16_t(b.U16(off + 1 + 2 * i)) : char16_t(b.U8(off + 1 + i));
  return s;
}

std::u16string PlainName(const TRecordView& b, size_t off, size_t n) {
  n = b.Bound(n, off, 1);
  std::u16string s(n, u'\0');
  for (size_t i = 0; i < n; ++i) s[i] = char16_t(b.U8(off + i));
  return s;
}

// Records that follow a place in step (LinesUpAt) for the stream to be in step there, unless the
// sheet ends before them.
constexpr int kLinedUpRun = 16;

// The largest body a BIFF8 record holds.
constexpr size_t kMaxRecordBody = 8224;

// Stream bytes a load scans at most for records in step after cell records whose lengths fit
// nothing (each position costs a few record headers peeked).
constexpr int64_t kResyncBudget = int64_t(1) << 21;

// "; 2 sheets after it are not read", "; 1 sheet after it is not read".
std::u16string SheetsAfterNotRead(size_t left) {
  return u"; " + kws::Utf8ToUtf16(std::to_string(left)) +
         (left == 1 ? u" sheet after it is not read" : u" sheets after it are not read");
}

TXc12Visibility VisibilityOf(int32_t v, TXc12Visibility dflt) {
  switch (v) {
    case 0:
      return TXc12Visibility::x12vVisible;
    case 1:
      return TXc12Visibility::x12vHidden;
    case 2:
      return TXc12Visibility::x12vVeryHidden;
    default:
      return dflt;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void AddFrameRecordHandlers(TBIFFRecordHandlers& h) {
  constexpr TBIFFRecordKind frame = TBIFFRecordKind::Frame;
  h.Set(
      BIFFID_BOUNDSHEET, [](TXLSReadII& r) { r.RecBOUNDSHEET(); }, false, frame);
  h.Set(
      BIFFID_FILEPASS, [](TXLSReadII& r) { r.RecFILEPASS(); }, false, frame);
  h.Set(
      BIFFID_INDEX, [](TXLSReadII& r) { r.RecINDEX(); }, false, frame);
  h.Set(
      BIFFID_MSODRAWINGGROUP, [](TXLSReadII& r) { r.RecMSODRAWINGGROUP(); }, true);
  h.Set(
      BIFFID_MSODRAWING, [](TXLSReadII& r) { r.RecMSODRAWING(); }, true);
  h.Set(BIFFID_NOTE, [](TXLSReadII& r) { r.RecNOTE(); });
  h.Set(BIFFID_MSODRAWINGSELECTION, [](TXLSReadII& r) { r.RecMSODRAWINGSELECTION(); });
  // Validations are read with the drawing layer; when drawings are skipped they are dropped.
  for (uint16_t id : {BIFFID_DVAL, BIFFID_DV})
    h.Set(id, [](TXLSReadII& r) {
      if (r.FSkipMSO) r.InsertRecord = false;
    });
  for (uint16_t id : DroppedIds) h.Set(id, [](TXLSReadII& r) { r.InsertRecord = false; });
}

const TBIFFRecordHandlers& FrameRecordHandlers() {
  static const TBIFFRecordHandlers handlers = [] {
    TBIFFRecordHandlers t;
    AddFrameRecordHandlers(t);
    return t;
  }();
  return handlers;
}

// ---------------------------------------------------------------------------------------------
TXLSReadII::TXLSReadII(TBIFF5& xls) : FXLS(&xls), FManager(&xls.Manager()) {
  FXLSStream.SaveVBA = xls.FPreserveMacros;
}

TXLSReadII::~TXLSReadII() = default;

TExcelVersion TXLSReadII::Version() const { return FXLS->Version(); }

TSheet* TXLSReadII::CurrSheet() const {
  if (FCurrSheet < 0 || size_t(FCurrSheet) >= FXLS->Sheets().Count()) return nullptr;
  return FXLS->Sheets().GetSheet(size_t(FCurrSheet));
}

void TXLSReadII::SetBodyLength(uint16_t length) {
  FBodyLent = false;
  if (PBuf.size() < length) PBuf.resize(length, 0);
  FBodyLength = length;
  FDirtyLength = std::max<size_t>(FDirtyLength, length);
  Header.Length = length;
}

// The body of `n` bytes now in the buffer: everything behind it up to what earlier records
// may have left is zeroed, so a short body never shows stale bytes.
static void ClearTail(std::vector<uint8_t>& buf, size_t n, size_t& dirty) {
  if (dirty > n) std::memset(buf.data() + n, 0, std::min(dirty, buf.size()) - n);
  dirty = n;
}

std::vector<uint8_t>& TXLSReadII::Buffer() {
  if (FBodyLent) {
    if (PBuf.size() < FLentBody.size()) PBuf.resize(FLentBody.size(), 0);
    if (!FLentBody.empty()) std::memcpy(PBuf.data(), FLentBody.data(), FLentBody.size());
    ClearTail(PBuf, FLentBody.size(), FDirtyLength);
    FBodyLength = FLentBody.size();
    FBodyLent = false;
  }
  return PBuf;
}

size_t TXLSReadII::ReadBody() {
  FBodyLent = false;
  if (PBuf.size() < Header.Length) PBuf.resize(Header.Length, 0);
  const size_t n = FXLSStream.ReadRecordBody(Header.RecID, PBuf.data(), Header.Length);
  ClearTail(PBuf, n, FDirtyLength);
  FBodyLength = n;
  return n;
}

void TXLSReadII::LoadFromStream(std::span<const uint8_t> data) { LoadFromSource(kws::ByteSource(data)); }

void TXLSReadII::LoadFromSource(const TLegacySource& data) {
  FCurrSheet = -1;
  FBoundsheets.clear();
  FBoundsheetIndex = -1;
  FDone = false;
  FSkippedRecords = 0;
  FOverlong = {};
  FNextBOF = INT64_MAX;
  FResyncBudget = kResyncBudget;
  FRecordStart = -1;
  FLostToEnd = false;
  FSubstreamOpen = false;
  FChartSheet = nullptr;
  FListedBOFs.clear();
  FListedBOFsMade = false;
  FXLS->FWriteDefaultData = false;
  // The other streams of the compound file are copied to be written back; a load that drops what
  // it does not read (a search's) reads only the workbook stream, however large the others.
  FXLSStream.SetExtraObjects(FDropMSO ? nullptr : &FXLS->ExtraObjects());
  FXLSStream.SetVBA(FXLS->VBA());
  FXLSStream.SetSource(data);

  struct Closer {
    TXLSReadII& r;
    ~Closer() {
      r.FXLSStream.CloseStorage();
      r.PBuf.clear();
      r.PBuf.shrink_to_fit();
    }
  } closer{*this};

  FXLS->SetVersion(FXLSStream.OpenStorageRead());
  if (FXLS->Version() == TExcelVersion::xvOffice2007Encrypted)
    throw XLSRWException("The file is not an Excel workbook");
  PBuf.assign(FXLS->MaxBuffSize(), 0);
  FBodyLength = FDirtyLength = 0;
  CurrRecs = &FXLS->Records();
  FLastProgress = 0;
  FWarningCap.Reset(FManager->Errors());
  if (!FXLSStream.LeftOut().empty()) Warning(kws::Utf8ToUtf16(FXLSStream.LeftOut()), XLSWARN_CONTENT_LOST);
  if (!FXLSStream.NotCopied().empty())
    Warning(kws::Utf8ToUtf16(FXLSStream.NotCopied()), XLSWARN_CONTENT_LOST);
  if (FXLS->FProgressEvent) FXLS->FProgressEvent(*this, 0);

  TBIFFHeader first;
  if (FXLSStream.ReadHeader(first) == 4 && first.RecID == BIFFID_BOF_4) {
    ReadBIFF4Worksheet();
    return;
  }
  FXLSStream.Seek(0, 0);
  RecordLoop();
  CheckSheetsRead();
}

// A load that found no sheet read nothing a search could find: unless the file is a workbook
// without sheets (its globals closed by their EOF, nothing damaged, nothing behind them), it fails
// instead of passing for an empty workbook. Cells outside a sheet and garbage behind a valid
// header end here.
void TXLSReadII::CheckSheetsRead() {
  if (FXLS->Aborted() || FManager->Worksheets().Count() > 0 || FXLS->SheetCharts().Count() > 0) return;
  if (FDone && FSkippedRecords == 0 && FXLSStream.PeekHeader() == 0) return;
  if (FOverlong.Number < 0) throw XLSRWException("The file holds no sheet");
  // A record that claimed more bytes than were there took the sheets with it: it is named.
  const bool pastEnd = FOverlong.Start + 4 + FOverlong.Length > FXLSStream.Size();
  char text[160];
  std::snprintf(
      text, sizeof text,
      "Error on reading record # %d, %.4X Offs: %.8X\rThe file holds no sheet: the record's length %u %s",
      FOverlong.Number, unsigned(FOverlong.Id), unsigned(FOverlong.Start), unsigned(FOverlong.Length),
      pastEnd ? "runs past the end of the stream" : "is more than a record holds");
  TXLSErrorPlace place;
  place.Part = FXLSStream.StreamName();
  place.Offset = FOverlong.Start;
  place.InMessage = true;
  throw XLSRWException(std::string(text), std::move(place));
}

void TXLSReadII::RecordLoop() {
  const TBIFFRecordHandlers& handlers = FXLS->Handlers();
  bool skipMode = false;
  FRecordNumber = 0;
  FRecordsPassedOver = 0;
  // The progress event is the one set when the load starts.
  FProgressAt = FXLS->FProgressEvent ? ProgressBound() : INT64_MAX;
  FCellRunKnown = false;
  while (!FDone) {
    if (!skipMode && !ReadCellRun()) return;
    if (FXLSStream.ReadHeader(Header) != 4) break;
    if (FXLS->Aborted()) return;
    const int64_t start = FXLSStream.Pos() - 4;
    FRecordStart = start;
    if (!skipMode) {
      int64_t resumeAt = 0;
      const uint16_t written = Header.Length;
      const TLengthCheck check = CheckCellLength(start, resumeAt);
      if (check == TLengthCheck::Lost) {
        LoseCellRecord(start, resumeAt);
        ++FRecordNumber;
        FXLSStream.ReleaseWindows();
        continue;
      }
      if (check == TLengthCheck::Mended) TellMendedLength(start, written);
    }
    // A length that runs past the end of the stream or is more than a record holds is damaged:
    // the record is read as far as it goes, and what follows is out of step. A record that runs
    // over the next sheet's BOF shows the stream out of step already: it is not read.
    const int64_t end = start + 4 + Header.Length;
    const bool tooLong = Header.Length > FXLS->MaxBuffSize();
    if (FOverlong.Number < 0 && (tooLong || end > FXLSStream.Size()))
      FOverlong = {FRecordNumber, Header.RecID, Header.Length, start};
    // A record longer than the version's records whose next records are in step is read whole.
    const char* outOfStep = end > FXLSStream.Size()     ? "runs past the end of the stream"
                            : tooLong && !InStepAt(end) ? "is more than a record holds"
                                                        : nullptr;
    if (start != FNextBOF && end > FNextBOF) {
      LoseRestOfSubstream(start, outOfStep ? outOfStep : "runs over the next sheet's BOF");
      ++FRecordNumber;
      FXLSStream.ReleaseWindows();
      continue;
    }
    bool content = false;  // an engine error now comes from a content record's handler
    try {
      const TBIFFRecordHandler* handler = handlers.Find(Header.RecID);
      const bool isBOF = IsBOFId(Header.RecID);
      const bool deferred = isBOF || (handler && handler->ReadsBody);
      if (Header.Length > FXLS->MaxBuffSize()) {
        if (Header.Length > PBuf.size()) PBuf.resize(Header.Length, 0);
      } else if (Header.RecID & 0x8000) {
        // No record has such an id, but its length keeps the stream in step: the record is
        // skipped as a damaged one and the load goes on with the next.
        content = true;
        throw XLSRWException("Bad record in file");
      }
      if (deferred) {
        FBodyLent = false;
        ClearTail(PBuf, 0, FDirtyLength);
        FBodyLength = 0;
      } else if (const auto lent = FXLSStream.ReadInPlace(Header.Length)) {
        FLentBody = *lent;
        FBodyLent = true;
      } else {
        ReadBody();
      }

      if (FXLSStream.Pos() >= FProgressAt) ReportProgress(FXLSStream.Pos());

      if (skipMode) {
        // Records of a custom view are ignored, bodies included, up to USERSVIEWEND.
        if (deferred) FXLSStream.Seek(FXLSStream.RecordRemaining(), 1);
        if (Header.RecID == BIFFID_USERSVIEWEND) skipMode = false;
        continue;
      }

      InsertRecord = true;
      if (isBOF)
        RecBOF();
      else if (Header.RecID == BIFFID_EOF)
        RecEOF();
      else if (Header.RecID == BIFFID_USERSVIEWBEGIN) {
        skipMode = true;
        InsertRecord = false;
      } else if (handler) {
        content = handler->Kind == TBIFFRecordKind::Content;
        handler->Handle(*this);
        content = false;
      }

      if (InsertRecord) StoreCurrent();
    } catch (const XLSRWException& e) {
      if (!content) WrapError(e);
      // A record whose length runs out of step is told once, with what it takes after it.
      if (outOfStep && !FDone)
        ++FSkippedRecords;
      else
        SkipDamaged(e, start);
    }
    PassOverRest();
    if (outOfStep && !FDone) LoseRestOfSubstream(start, outOfStep);
    FRecordNumber += 1 + std::exchange(FRecordsPassedOver, 0);
    // The bodies lent to this record's handler are no longer used.
    FXLSStream.ReleaseWindows();
  }
  FRecordStart = -1;
  if (FXLS->Aborted()) return;
  if (!FDone && !FLostToEnd) {
    // The stream ends inside a sub-stream, or before the sheets its list names.
    const size_t left = FBoundsheets.size() - std::min(FBoundsheets.size(), size_t(FBoundsheetIndex + 1));
    if (FSubstreamOpen || left > 0) {
      char at[64];
      std::snprintf(at, sizeof at, "the stream ends at Offs: %.8X", unsigned(FXLSStream.Size()));
      std::u16string text = FSubstreamOpen ? SubstreamName() + u" ends early: " + kws::Utf8ToUtf16(at) +
                                                 u" before its EOF, the records after it are not read"
                                           : kws::Utf8ToUtf16(at);
      if (left > 0) text += SheetsAfterNotRead(left);
      Warning(text, XLSWARN_CONTENT_LOST);
    }
  }
  // The closing 100, unless the last record already reported it: each percentage once.
  if (FXLS->FProgressEvent && FLastProgress < 100) {
    FLastProgress = 100;
    FXLS->FProgressEvent(*this, 100);
  }
}

// lround(100 pos / size) passes the last percentage p from (p + 0.5) size / 100 on; a byte less
// covers the rounding of that product.
int64_t TXLSReadII::ProgressBound() const {
  const int64_t size = FXLSStream.Size();
  if (size <= 0 || FLastProgress >= 100) return INT64_MAX;
  return int64_t((double(FLastProgress) + 0.5) * double(size) / 100.0) - 1;
}

void TXLSReadII::ReportProgress(int64_t pos) {
  const int64_t size = FXLSStream.Size();
  if (!FXLS->FProgressEvent || size <= 0) return;
  const auto p = int32_t(std::lround(100.0 * double(pos) / double(size)));
  if (p <= FLastProgress) return;
  FLastProgress = p;
  FProgressAt = ProgressBound();
  FXLS->FProgressEvent(*this, p);
}

namespace {

// The position of each cell record's id in kCellRunIds; kNoCellRun for any other id below the
// table's end (every id above it is another). kNoCellRun is a bit that no set of ids holds.
constexpr uint8_t kNoCellRun = 31;
constexpr auto kCellRunIndex = [] {
  std::array<uint8_t, 0x300> t{};
  t.fill(kNoCellRun);
  for (size_t k = 0; k < std::size(kCellRunIds); ++k) t[kCellRunIds[k]] = uint8_t(k);
  return t;
}();
constexpr unsigned CellRun(uint16_t id) { return kCellRunIndex[id]; }

// What each cell or row record of the run is, one description a type in the order of kCellRunIds,
// which the short road, the records' own lengths, the length check, the line-up and the messages
// all read: the body length its type fixes (0 where its content gives it); the bytes of its body
// that hold the word its content's length is read from (a LABEL's count of characters after its
// row, column and format, in BIFF8 with its width flag after it; a FORMULA's token count after its
// cached value and flags; a MULRK's or MULBLANK's row and first column); the bytes each cell of a
// MULRK or MULBLANK takes (its last column after them, at the record's end); whether that word
// alone gives the length, borne out by nothing else in the body (a LABEL's count, where a
// FORMULA's tokens and a MULRK's last column bear theirs out); whether a long body goes on in
// CONTINUE records (a LABEL of a long text: one of a fixed length never does); and what it covers.
enum class TCovers : uint8_t { Cell, Cells, Row };
struct TCellType {
  uint16_t id;
  uint8_t fixed;
  uint8_t countEnd;
  uint8_t each;
  bool countOnly;
  bool continued;
  TCovers covers;
};
constexpr TCellType kCellTypes[] = {{BIFFID_NUMBER, 14, 0, 0, false, false, TCovers::Cell},
                                    {BIFFID_RK, 10, 0, 0, false, false, TCovers::Cell},
                                    {BIFFID_LABELSST, 10, 0, 0, false, false, TCovers::Cell},
                                    {BIFFID_ROW, 16, 0, 0, false, false, TCovers::Row},
                                    {BIFFID_BLANK, 6, 0, 0, false, false, TCovers::Cell},
                                    {BIFFID_MULBLANK, 0, 4, 2, false, false, TCovers::Cells},
                                    {BIFFID_MULRK, 0, 4, 6, false, false, TCovers::Cells},
                                    {BIFFID_BOOLERR, 8, 0, 0, false, false, TCovers::Cell},
                                    {BIFFID_LABEL, 0, 8, 0, true, true, TCovers::Cell},
                                    {BIFFID_FORMULA, 0, 22, 0, false, false, TCovers::Cell}};
static_assert(std::size(kCellTypes) == std::size(kCellRunIds) && std::size(kCellRunIds) < kNoCellRun &&
              *std::max_element(std::begin(kCellRunIds), std::end(kCellRunIds)) < kCellRunIndex.size());
static_assert([] {
  for (size_t k = 0; k < std::size(kCellTypes); ++k)
    if (kCellTypes[k].id != kCellRunIds[k] || (kCellTypes[k].fixed == 0) == (kCellTypes[k].countEnd == 0))
      return false;
  return true;
}());

// The description of the run's record k.
constexpr const TCellType& CellType(unsigned k) { return kCellTypes[k]; }

// The bytes that hold the word a record's content length is read from (a LABEL's in BIFF8 with
// its width flag).
constexpr uint32_t CountEnd(const TCellType& t, bool biff8) {
  return t.countEnd + (t.id == BIFFID_LABEL && biff8 ? 1 : 0);
}

// The length a LABEL's count of characters gives it: its fixed part and its characters, 8-bit, or
// in BIFF8 8-bit or 16-bit by its flag; `at(i)` gives the body's byte i.
template <class TByteAt>
uint32_t LabelLength(const TByteAt& at, bool biff8) {
  const uint32_t count = uint32_t(at(6) | at(7) << 8);
  return biff8 ? 9 + count * ((at(8) & 1) ? 2u : 1u) : 8 + count;
}

// True where the `length` bytes of a MULRK or MULBLANK body end with its last column, the first
// one's plus its cells less one.
template <class TByteAt>
bool EndsWithItsLastColumn(const TCellType& t, const TByteAt& at, uint32_t length) {
  const auto u16 = [&at](size_t i) { return uint32_t(at(i) | at(i + 1) << 8); };
  return length >= 6u + t.each && (length - 6) % t.each == 0 &&
         u16(length - 2) == u16(2) + (length - 6) / t.each - 1;
}

// True when a body of `length` bytes of the run's record k is as long as its type says: its fixed
// length; a FORMULA's 22 bytes and its tokens (one whose tokens keep data after them is checked
// by TXLSReadII::OwnLengths); a LABEL's by its count; a MULRK or MULBLANK ending with its last
// column where a cell more or less would not (a chance column word among its cells or in the
// record after it makes the record the general road's to check). `at(i)` gives the body's byte
// i, asked only below `got` (the bytes there, `length` or more).
template <class TByteAt>
bool FitsItsType(unsigned k, const TByteAt& at, size_t got, uint16_t length, bool biff8) {
  const TCellType& t = CellType(k);
  if (t.fixed != 0) return length == t.fixed;
  if (length < CountEnd(t, biff8)) return false;
  if (t.id == BIFFID_FORMULA) return 22u + uint32_t(at(20) | at(21) << 8) == length;
  if (t.id == BIFFID_LABEL) return LabelLength(at, biff8) == length;
  return EndsWithItsLastColumn(t, at, length) && length + t.each <= got &&
         !EndsWithItsLastColumn(t, at, length + t.each) &&
         (length < 6u + 2 * t.each || !EndsWithItsLastColumn(t, at, length - t.each));
}

}  // namespace

void TXLSReadII::FindCellRun() {
  const TBIFFRecordHandlers& handlers = FXLS->Handlers();
  FCellRun = nullptr;
  FCellRunIds = 0;
  FCellRunGeneration = handlers.Generation();
  FCellRunKnown = true;
  for (size_t k = 0; k < std::size(kCellRunIds); ++k) {
    TBIFFRecords* cells = handlers.CellsOf(kCellRunIds[k]);
    if (!cells || (FCellRun && cells != FCellRun)) continue;
    FCellRun = cells;
    FCellRunIds |= uint32_t(1) << k;
  }
}

// The cell records, nearly every record of a workbook, take a short road: header and body are
// read where they lie, the handler is chosen by a switch, and the stream, the body lent and the
// progress are brought up to date only where someone can see them (a progress event, a damaged
// record's warning, the end of the run). Everything else - a record of another kind, one that
// lies across the run's end or is longer than a buffer, an encrypted stream, continuation mode,
// direct reading, a BIFF2 to BIFF4 stream - takes the general road of RecordLoop, which gives
// the same cells, warnings, progress and record numbers.
bool TXLSReadII::ReadCellRun() {
  if (Version() <= TExcelVersion::xvExcel40 || FManager->FDirectRead) return true;
  std::span<const uint8_t> ahead = FXLSStream.InPlaceAhead();
  // The run ends before the next sheet's BOF: a record that runs over it takes the general road,
  // which tells the stream out of step.
  if (FNextBOF != INT64_MAX)
    ahead = ahead.first(size_t(std::clamp<int64_t>(FNextBOF - FXLSStream.Pos(), 0, int64_t(ahead.size()))));
  if (ahead.size() < 4) return true;
  if (!FCellRunKnown || FCellRunGeneration != FXLS->Handlers().Generation()) FindCellRun();
  TBIFFRecords* const cells = FCellRun;
  const uint32_t ids = FCellRunIds;
  if (!cells) return true;
  TBIFFReaderHost host(*this);
  cells->Sync(host);

  const uint8_t* p = ahead.data();
  const uint8_t* const end = p + ahead.size();
  const uint8_t* passed = p;       // the stream stands here
  int64_t pos = FXLSStream.Pos();  // of p
  const size_t maxLength = FXLS->MaxBuffSize();
  std::span<const uint8_t> body;
  // The stream, the lent body and the header as the general road leaves them after the record
  // in hand.
  const auto pass = [&] {
    FLentBody = body;
    FBodyLent = true;
    if (p == passed) return;
    FXLSStream.PassInPlace(size_t(p - passed), Header);
    passed = p;
  };
  bool readOn = false;  // the record's handler read on in the stream
  // Once a LABEL record is met, the texts of LABEL records a few records ahead are told to the
  // shared strings, so that the hash's line for each is in the cache by the time the record is
  // read (a hint: nothing changes). Workbooks of shared strings never pay for looking ahead.
  constexpr int kAhead = 3;
  const TXc12DataSST& sst = FManager->SST();
  const bool biff8 = Version() >= TExcelVersion::xvExcel97;
  bool labels = false;
  const uint8_t* told = p;  // the first record not told yet
  int toldAhead = 0;        // records told from p on
  while (end - p >= 4) {
    if (labels) {
      if (told < p) {
        told = p;
        toldAhead = 0;
      }
      for (; toldAhead <= kAhead && end - told >= 4; ++toldAhead) {
        const size_t toldLength = size_t(told[2] | told[3] << 8);
        if (size_t(end - told) - 4 < toldLength) break;
        // LABEL: row, column, format, count, then (BIFF8) a flags byte; 8-bit characters only.
        const uint8_t* body = told + 4;
        if (uint16_t(told[0] | told[1] << 8) == BIFFID_LABEL && toldLength >= 9 && !(biff8 && body[8] != 0)) {
          const size_t first = biff8 ? 9 : 8;
          const size_t count = std::min<size_t>(size_t(body[6] | body[7] << 8), toldLength - first);
          sst.PrefetchStored(std::string_view(reinterpret_cast<const char*>(body + first), count));
        }
        told += 4 + toldLength;
      }
      if (toldAhead > 0) --toldAhead;  // the record at p is read next
    }
    const auto id = uint16_t(p[0] | p[1] << 8);
    const auto length = uint16_t(p[2] | p[3] << 8);
    const unsigned k = id < kCellRunIndex.size() ? kCellRunIndex[id] : kNoCellRun;
    if (!(ids >> k & 1) || length > std::min<size_t>(size_t(end - p) - 4, maxLength)) break;
    // A length other than its content gives it goes to the general road, which checks it.
    if (!FitsItsType(
            k, [b = p + 4](size_t i) { return b[i]; }, size_t(end - p) - 4, length, biff8))
      break;
    if (FXLS->Aborted()) {
      pass();
      Header = {id, length};
      return false;
    }
    Header = {id, length};
    const int64_t start = pos;
    FRecordStart = start;
    body = {p + 4, length};
    p += 4 + length;
    pos += 4 + length;
    if (pos >= FProgressAt) {
      pass();
      ReportProgress(pos);
    }
    try {
      const TBIFFBody b(body);
      static_assert(std::size(kCellRunIds) == 10, "a case below for each id of the run");
      switch (k) {
        case CellRun(BIFFID_NUMBER):
          cells->RecNUMBER(b);
          break;
        case CellRun(BIFFID_RK):
          cells->RecRK(b);
          break;
        case CellRun(BIFFID_LABELSST):
          cells->RecLABELSST(b);
          break;
        case CellRun(BIFFID_ROW):
          cells->RecROW(b);
          break;
        case CellRun(BIFFID_BLANK):
          cells->RecBLANK(b);
          break;
        case CellRun(BIFFID_MULBLANK):
          cells->RecMULBLANK(b);
          break;
        case CellRun(BIFFID_MULRK):
          cells->RecMULRK(b);
          break;
        case CellRun(BIFFID_BOOLERR):
          cells->RecBOOLERR(b);
          break;
        case CellRun(BIFFID_LABEL):
          labels = true;
          cells->RecLABEL(b);
          break;
        case CellRun(BIFFID_FORMULA):
          // It reads the records that belong to it (SHRFMLA, ARRAY, STRING) from the stream.
          pass();
          readOn = true;
          cells->RecFORMULA(b, host);
          break;
        default:  // not reached: k names an id of the run
          break;
      }
      InsertRecord = false;
    } catch (const XLSRWException& e) {
      InsertRecord = true;
      pass();
      SkipDamaged(e, start);
    }
    FRecordNumber += 1 + std::exchange(FRecordsPassedOver, 0);
    if (readOn) {
      // The stream is where the handler left it: the general road goes on from there.
      PassOverRest();
      FXLSStream.ReleaseWindows();
      return true;
    }
  }
  if (p != passed) pass();
  return true;
}

void TXLSReadII::WrapError(const std::exception& e) {
  char head[80];
  std::snprintf(head, sizeof head, "Error on reading record # %d, %.4X Offs: %.8X\r", FRecordNumber,
                unsigned(Header.RecID), unsigned(FXLSStream.Pos()));
  std::u16string msg = kws::Utf8ToUtf16(head);
  if (const auto* x = dynamic_cast<const XLSRWException*>(&e))
    msg += x->Message();
  else if (const auto* p = dynamic_cast<const XLSPlacedError*>(&e))
    msg += kws::Utf8ToUtf16(p->Message());
  else
    msg += kws::Utf8ToUtf16(e.what());
  TXLSErrorPlace place;
  place.Part = FXLSStream.StreamName();
  place.Offset = FXLSStream.Pos();
  place.InMessage = true;
  throw XLSRWException(std::u16string_view(msg), std::move(place));
}

// Whatever a handler left of the record it ended in is passed over, so that the next header is
// read where it really starts.
void TXLSReadII::PassOverRest() {
  if (FXLSStream.RecordRemaining() > 0 && !FXLSStream.ReadCONTINUEActive())
    FXLSStream.Seek(FXLSStream.RecordRemaining(), 1);
}

void TXLSReadII::Warning(std::u16string_view text, int32_t number) {
  if (!FWarningCap.Take(number)) return;
  if (FRecordStart >= 0 && number == XLSWARN_BIFF_RECORD_SKIPPED && !text.starts_with(u"# ")) {
    FManager->Errors()->Warning(SheetPlace() + kws::Utf8ToUtf16(RecordPlace() + ": ") + std::u16string(text),
                                number);
    return;
  }
  if (FRecordStart >= 0 && number == XLSWARN_BIFF_SST_INDEX) {
    // "5 (sheet "S", cell A1)" becomes "5 (sheet "S", cell A1; # 12, 00FD Offs: ...)".
    const std::u16string place = kws::Utf8ToUtf16(RecordPlace());
    std::u16string told(text);
    if (told.ends_with(u')'))
      told.insert(told.size() - 1, u"; " + place);
    else
      told += u" (" + place + u")";
    FManager->Errors()->Warning(told, number);
    return;
  }
  FManager->Errors()->Warning(text, number);
}

std::u16string TXLSReadII::SheetPlace() const {
  if (FChartSheet) return u"Chart sheet \"" + *FChartSheet + u"\": ";
  if (FCurrSheet < 0 || !FCurrXc12Sheet) return {};
  return u"Sheet \"" + FCurrXc12Sheet->FName + u"\": ";
}

std::string TXLSReadII::RecordPlace() const {
  char place[48];
  std::snprintf(place, sizeof place, "# %d, %.4X Offs: %.8X", FRecordNumber, unsigned(Header.RecID),
                unsigned(FRecordStart));
  return place;
}

std::u16string TXLSReadII::SubstreamName() const {
  if (FChartSheet) return u"Chart sheet \"" + *FChartSheet + u"\"";
  if (FCurrSheet < 0 || !FCurrXc12Sheet) return u"The workbook globals";
  return u"Sheet \"" + FCurrXc12Sheet->FName + u"\"";
}

bool TXLSReadII::InStepAt(int64_t pos) const {
  // Three record headers, each ending inside the stream (or the stream's end before them), each
  // of a length a record can have or of a record the loop knows: a writer that puts more in a
  // record than a record holds (a long text in one LABEL) does so in record after record, and
  // the stream stays in step through them. Random bytes rarely pass that: a length of 8,224 or
  // less one time in eight, an id the loop knows a few times in ten thousand.
  const TBIFFRecordHandlers& handlers = FXLS->Handlers();
  for (int k = 0; k < 3 && pos < FXLSStream.Size(); ++k) {
    TBIFFHeader h;
    if (!FXLSStream.PeekHeaderAt(pos, h)) return false;
    if (h.Length > FXLS->MaxBuffSize() && !handlers.Find(h.RecID) && !IsBOFId(h.RecID) &&
        h.RecID != BIFFID_EOF)
      return false;
    pos += 4 + h.Length;
    if (pos > FXLSStream.Size()) return false;
  }
  return true;
}

// The records from `pos` on are in step when each, up to kLinedUpRun of them or to the sheet's
// EOF, has an id a workbook stream may hold (IsFormatRecordId) and a length that ends inside the
// stream and before the next sheet's BOF (a cell or row record of a fixed length taken at its
// type's where a record of those ids follows, as it is read: several damaged in a row stay in
// step); a record whose id the list does not hold (a later version's) is stepped over where a
// record of the list follows it, and is not counted; a BOF opens a sub-stream (an embedded chart)
// that its EOF closes, and the sheet's own EOF must be followed by the next sheet's BOF, the
// stream's end or its zero padding. Random bytes rarely pass: an id of the format comes a few
// times in a thousand, and an EOF that does not end the sheet where the sheet ends is no EOF; the
// small numbers of a cell's body pass more often, for a record or two.
int64_t TXLSReadII::StepInStep(int64_t pos, TBIFFHeader& h, bool* known) const {
  if (!FXLSStream.PeekHeaderAt(pos, h)) return -1;
  if (known) *known = IsFormatRecordId(h.RecID);
  if (!IsFormatRecordId(h.RecID)) {
    // An id of the ranges where later versions add their records (the future records 0x08xx, the
    // chart records 0x10xx), a length that a record holds, and a record of the list after it; not
    // the small ids that a cell's row and column read as, nor those of BIFF2 to BIFF4 only.
    const unsigned range = h.RecID >> 8;
    if (!known || (range != 0x08 && range != 0x10) || h.Length > kMaxRecordBody ||
        !IsFormatRecordId(FXLSStream.PeekIdAt(pos + 4 + h.Length)))
      return -1;
    return pos + 4 + h.Length;
  }
  // A cell or row record of a fixed length is taken at it where a record of the stream's ids
  // stands after that, else at its written length (a body that lost bytes): one damaged after a
  // sound record longer than its type keeps that record in step.
  const unsigned run = h.RecID < kCellRunIndex.size() ? CellRun(h.RecID) : kNoCellRun;
  const uint32_t fixed = run != kNoCellRun ? CellType(run).fixed : 0;
  if (fixed != 0 && h.Length != fixed && IsFormatRecordId(FXLSStream.PeekIdAt(pos + 4 + fixed)))
    h.Length = uint16_t(fixed);
  return pos + 4 + h.Length;
}

// True when the cell or row record whose header `h` stands at `pos` is as long as its type says
// (FitsItsType, read from the stream); a record of another kind is.
bool TXLSReadII::FitsItsTypeAt(int64_t pos, const TBIFFHeader& h) const {
  const unsigned run = h.RecID < kCellRunIndex.size() ? CellRun(h.RecID) : kNoCellRun;
  if (run == kNoCellRun) return true;
  if (CellType(run).fixed == 0 && FXLSStream.IsEncrypted()) return true;
  const int64_t body = pos + 4;
  const auto byteAt = [&](size_t i) {
    uint8_t v = 0;
    FXLSStream.PeekAt(body + int64_t(i), &v, 1);
    return v;
  };
  const int64_t got = std::max<int64_t>(FXLSStream.Size() - body, 0);
  return FitsItsType(run, byteAt, size_t(got), h.Length, Version() >= TExcelVersion::xvExcel97);
}

// How many records from `pos` on come before the first cell or row record whose length is the
// one its type gives it (kLinedUpRun where none comes in that run): a writer's records after a
// cell are cells, while bytes that line up by chance read as other records first.
int TXLSReadII::RecordsBeforeACell(int64_t pos) const {
  for (int k = 0; k < kLinedUpRun && pos >= 0; ++k) {
    TBIFFHeader h;
    const int64_t next = StepInStep(pos, h);
    if (next >= 0 && h.RecID < kCellRunIndex.size() && CellRun(h.RecID) != kNoCellRun &&
        FitsItsTypeAt(pos, h))
      return k;
    pos = next;
  }
  return kLinedUpRun;
}

// True when the records in step from `from` on end exactly at `to`: a length that reaches `to`
// swallows whole records (a body cut short, its count word read from the records after it).
bool TXLSReadII::InStepRecordsEndAt(int64_t from, int64_t to) const {
  for (int k = 0; k < kLinedUpRun && from >= 0 && from < to; ++k) {
    TBIFFHeader h;
    from = StepInStep(from, h);
  }
  return from == to;
}

// Whole where the records from `pos` on are in step; Blamed where they are up to a break that
// comes after a cell record whose length is not its type's (that record's damage, which its own
// check finds when the loop comes to it: the records before it are in step); else No.
TXLSReadII::TLineUp TXLSReadII::LinesUpAt(int64_t pos) const {
  const int64_t size = FXLSStream.Size();
  const int64_t end = std::min(size, FNextBOF);
  int depth = 0;
  bool suspect = false;  // a cell record whose length is not its type's was stepped over
  const auto broken = [&suspect] { return suspect ? TLineUp::Blamed : TLineUp::No; };
  for (int k = 0, unknown = 0; k < kLinedUpRun;) {
    TBIFFHeader h;
    bool known = true;
    const int64_t at = pos;
    if (pos >= end || (pos = StepInStep(pos, h, &known)) < 0) return broken();
    if (!known) {  // not counted: the records after it are
      if (++unknown > kLinedUpRun || pos > end) return broken();
      continue;
    }
    ++k;
    // A cell record whose length is not its type's takes the blame for a break after it, or at it
    // where that length runs past the sheet.
    if (!suspect && h.RecID < kCellRunIndex.size() && CellRun(h.RecID) != kNoCellRun && !FitsItsTypeAt(at, h))
      suspect = true;
    if (pos > end) return broken();
    if (IsBOFId(h.RecID)) {
      if (h.Length < 4 || h.Length > 20) return broken();
      ++depth;
    } else if (h.RecID == BIFFID_EOF) {
      if (h.Length != 0) return broken();
      if (depth > 0) {
        --depth;
        continue;
      }
      if (pos == end) return TLineUp::Whole;
      if (FNextBOF != INT64_MAX) return broken();
      TBIFFHeader next;
      const bool ends = FXLSStream.PeekHeaderAt(pos, next) &&
                        (IsBOFId(next.RecID) || (next.RecID == 0 && next.Length == 0));
      return ends ? TLineUp::Whole : broken();
    }
  }
  return TLineUp::Whole;
}

namespace {

uint16_t U16At(const uint8_t* b) { return uint16_t(b[0] | b[1] << 8); }

// The length of a FORMULA's tokens and the data after them, when the `n` bytes at `t` are whole
// formula tokens of the version (BIFF8, else BIFF5/7), the last ending at the n-th byte, and the
// data their array and memory tokens keep after them lies whole in the `got` bytes at `t`: the
// token count and the record's length that the bytes bear out; 0 where they do not. Damaged
// counts rarely pass: a record header read as tokens holds a zero byte, which no token's id is.
// Array constants: a column byte and a row word, counts less one in BIFF8 (BIFF5: a column byte
// of 0 is 256), then each value's type byte and 8 bytes, a string its own length (BIFF8: a word,
// a width flag and its characters; BIFF5: a byte and 8-bit characters). Memory areas: a word and
// that many areas of 8 bytes (BIFF5: 6).
size_t FormulaDataLength(const uint8_t* t, size_t n, size_t got, bool biff8) {
  const auto& sizes = biff8 ? xls::detail::kSharedPtgSizes8 : xls::detail::kSharedPtgSizes5;
  constexpr size_t kMostData = 64;  // array and memory tokens followed; a formula with more is not checked
  std::array<bool, kMostData> isArray{};
  size_t data = 0;
  size_t i = 0;
  while (i < n) {
    const uint8_t id = t[i];
    size_t size = 0;
    if (id == 0x01 || id == 0x02)  // the cell of a shared or table formula
      size = 5;
    else if (id == 0x17)  // a string: its length and (BIFF8) its width flag
      size = i + 2 < n ? (biff8 ? 3 + size_t(t[i + 1]) * ((t[i + 2] & 1) ? 2 : 1) : 2 + size_t(t[i + 1]))
                       : n + 1;
    else if (id == 0x19)  // an attribute; with bit 2 (choose) a jump table of count + 1 words
      size = i + 3 < n ? ((t[i + 1] & 0x04) ? 6 + 2 * size_t(U16At(t + i + 2)) : 4) : n + 1;
    else if (id >= 0x20 && id < 0x80) {
      const uint8_t base = uint8_t((id & 0x1F) | 0x20);
      size = base >= 0x26 && base <= 0x28 ? 7 : base == 0x29 ? 3 : sizes[base];
      if (base == 0x20 || base == 0x26) {
        if (data == kMostData) return 0;
        isArray[data++] = base == 0x20;
      }
    } else if (id < 0x20)
      size = sizes[id];
    if (size == 0) return 0;
    i += size;
  }
  if (i != n) return 0;
  for (size_t d = 0; d < data; ++d) {
    if (!isArray[d]) {
      if (i + 2 > got) return 0;
      i += 2 + size_t(U16At(t + i)) * (biff8 ? 8 : 6);
      continue;
    }
    if (i + 3 > got) return 0;
    const size_t cols = biff8 ? t[i] + 1u : (t[i] ? t[i] : 256u);
    const size_t rows = U16At(t + i + 1) + (biff8 ? 1u : 0u);
    i += 3;
    for (size_t v = 0; v < cols * rows; ++v) {
      if (i >= got) return 0;
      const uint8_t type = t[i];
      if (type == 0x02) {
        if (biff8) {
          if (i + 4 > got) return 0;
          i += 4 + size_t(U16At(t + i + 1)) * (t[i + 3] ? 2 : 1);
        } else {
          if (i + 2 > got) return 0;
          i += 2 + size_t(t[i + 1]);
        }
      } else if (type == 0x00 || type == 0x01 || type == 0x04 || type == 0x10) {
        i += 9;
      } else {
        return 0;
      }
    }
  }
  return i <= got ? i : 0;
}

}  // namespace

// The lengths a cell or row record's content gives it (its type's description, kCellTypes),
// shortest first: its type's fixed length (NUMBER 14, RK and LABELSST 10, ROW 16, BLANK 6, BOOLERR
// 8); FORMULA 22, its tokens and the array constants and memory areas after them
// (FormulaDataLength); LABEL its fixed part and its characters (LabelLength); MULRK and MULBLANK 6
// and 6 or 2 bytes a cell, where the last column at the record's end is the first one's plus its
// cells less one (one or several lengths may fit). None for a record whose body is encrypted.
bool TXLSReadII::OwnLengths(int64_t body, std::vector<uint32_t>& out) const {
  out.clear();
  const TCellType& t = CellType(CellRun(Header.RecID));
  if (t.fixed != 0) {
    out.push_back(t.fixed);
    return true;
  }
  if (FXLSStream.IsEncrypted()) return false;
  const bool biff8 = Version() >= TExcelVersion::xvExcel97;
  if (t.id == BIFFID_FORMULA) {
    // Its tokens and the data after them where its bytes bear them out.
    uint8_t b[2];
    std::array<uint8_t, kMaxRecordBody - 22> tokens;
    if (FXLSStream.PeekAt(body + 20, b, 2) != 2) return false;
    const size_t count = U16At(b);
    const size_t got = FXLSStream.PeekAt(body + 22, tokens.data(), tokens.size());
    if (count == 0 || count > got) return true;
    if (const size_t n = FormulaDataLength(tokens.data(), count, got, biff8))
      out.push_back(22u + uint32_t(n));
  } else if (t.id == BIFFID_LABEL) {
    uint8_t b[9];
    if (FXLSStream.PeekAt(body, b, 9) < CountEnd(t, biff8)) return false;
    out.push_back(LabelLength([&b](size_t i) { return b[i]; }, biff8));
  } else {
    std::array<uint8_t, 6 + 6 * 256> w;
    const size_t got = FXLSStream.PeekAt(body, w.data(), w.size());
    if (got < 4) return false;
    const auto at = [&w](size_t i) { return w[i]; };
    for (uint32_t n = 1; n <= 256 && 6 + t.each * n <= got; ++n)
      if (EndsWithItsLastColumn(t, at, 6 + t.each * n)) out.push_back(6 + t.each * n);
  }
  std::erase_if(out, [](uint32_t n) { return n > 0xFFFF; });
  return true;
}

// A cell or row record (BIFF5 and BIFF8) whose length is not the one its type gives it
// (FitsItsType) is checked by the records after it (LinesUpAt). A written length followed by
// CONTINUE in step is sound where its type may go on so (a LABEL continued). A LABEL or FORMULA
// written shorter than the characters or tokens its count gives (and long enough to hold that
// count) lost bytes of its body: that length is not in step, whatever follows it. A length its
// content gives, where the records after it are in step, is taken (a length zeroed, lowered or
// raised); where the written one is in step too, the one whose records line up further (whole
// over up to a record of a damaged length after it) is taken, and of two alike the content's only
// when a cell comes after it as soon as after the written one (a length lowered onto bytes of its
// own body that read as records, or raised over whole records), and never over a written length
// too short to hold the word the content's is read from (a body that lost bytes). Else the written
// length where the records after it are in step (a writer's padding; the records up to a
// neighbour of a damaged length). Else the stream is looked over byte by byte from the record's
// least body up to a record's largest length past it, for the first place where the records are in
// step, and the record is lost (its cells or row told) and the stream read on from there. Where
// nothing is in step the record is read as written and the loop's rules hold.
TXLSReadII::TLengthCheck TXLSReadII::CheckCellLength(int64_t start, int64_t& resumeAt) {
  const uint16_t id = Header.RecID;
  if (Version() < TExcelVersion::xvExcel50 || id >= kCellRunIndex.size() || CellRun(id) == kNoCellRun)
    return TLengthCheck::Sound;
  const int64_t body = start + 4, size = FXLSStream.Size();
  const uint16_t written = Header.Length;
  const bool biff8 = Version() >= TExcelVersion::xvExcel97;
  const TCellType& t = CellType(CellRun(id));
  // Nearly every record is as long as its type says: told by a few bytes, as the short road does.
  if (body + written <= size && FitsItsTypeAt(start, Header)) return TLengthCheck::Sound;
  if (!OwnLengths(body, FOwnLengths) || (FOwnLengths.size() == 1 && FOwnLengths[0] == written))
    return TLengthCheck::Sound;
  const int64_t end = std::min(size, FNextBOF);
  TLineUp atWritten = body + written <= end ? LinesUpAt(body + written) : TLineUp::No;
  // A body continued in CONTINUE records (a long LABEL) is as long as written.
  if (t.continued && atWritten != TLineUp::No && FXLSStream.PeekIdAt(body + written) == BIFFID_CONTINUE)
    return TLengthCheck::Sound;
  // A count of characters or tokens that the written length does not hold.
  const uint32_t countEnd = CountEnd(t, biff8);
  bool cut = false;
  if (t.fixed == 0 && t.each == 0 && written >= countEnd) {
    uint8_t b[9] = {};
    FXLSStream.PeekAt(body, b, std::min<size_t>(written, sizeof b));
    uint8_t c[2] = {};
    FXLSStream.PeekAt(body + 20, c, 2);
    const uint32_t counted =
        t.id == BIFFID_LABEL ? LabelLength([&b](size_t i) { return b[i]; }, biff8) : 22u + U16At(c);
    cut = written < counted;
    if (cut) atWritten = TLineUp::No;
  }
  // A written length that the content bears out too (a MULRK whose next record's first word reads
  // as its next column) lines up as well as any where the records after it line up up to a damaged
  // record: the break is that record's.
  const bool writtenOwn = std::ranges::find(FOwnLengths, uint32_t(written)) != FOwnLengths.end();
  if (writtenOwn && atWritten == TLineUp::Blamed) atWritten = TLineUp::Whole;
  // The content's length whose records line up best, the shortest of those alike.
  uint32_t best = 0;
  TLineUp atBest = TLineUp::No;
  for (const uint32_t own : FOwnLengths) {
    if (own == written || body + own > end) continue;
    const TLineUp at = LinesUpAt(body + own);
    if (at > atBest) {
      best = own;
      atBest = at;
    }
  }
  if (atBest != TLineUp::No && (atBest > atWritten || (atBest == atWritten && !writtenOwn))) {
    // Both alike: the content's is taken where a cell comes after it as soon as after the written
    // one (a length lowered onto bytes of its own body that read as records, or raised over whole
    // records), else the written one (a body that lost bytes, the bytes after the content's length
    // reading as records by chance); and a written length too short to hold the word the
    // content's length is read from (a FORMULA's token count, a LABEL's count of characters) is
    // kept: that length was read past a body that lost bytes.
    if (atBest == atWritten) {
      const int ownCell = RecordsBeforeACell(body + best), writtenCell = RecordsBeforeACell(body + written);
      if (ownCell > writtenCell || (ownCell == writtenCell && written < countEnd)) return TLengthCheck::Sound;
      // A LABEL or FORMULA written long enough for its cell's place but too short to hold its
      // count, the content's length reached by swallowing whole records in step after it: the
      // count was read from those records (a body cut short whose neighbour, a SHRFMLA say, happens
      // to end where the count says). A length zeroed or lowered into the body is not of this kind.
      if (t.each == 0 && written >= 6 && written < countEnd &&
          InStepRecordsEndAt(body + written, body + best))
        return TLengthCheck::Sound;
    }
    FXLSStream.SetRecordLength(uint16_t(best));
    Header.Length = uint16_t(best);
    return TLengthCheck::Mended;
  }
  // A place past the content's length by less than a record header (a LABEL 2 bytes longer than
  // its characters, damaged), where the records after it are in step, is the record's end: no
  // record lies between. It goes before a written length whose records line up only up to a
  // record of a damaged length (which may be bytes of this record's own body).
  if (atWritten != TLineUp::Whole && !FOwnLengths.empty()) {
    for (uint32_t d = 1; d < 4; ++d) {
      const uint32_t at = FOwnLengths.front() + d;
      if (body + at > end || at > 0xFFFF) break;
      if ((at == written && atWritten != TLineUp::No) || LinesUpAt(body + at) != TLineUp::Whole) continue;
      FXLSStream.SetRecordLength(uint16_t(at));
      Header.Length = uint16_t(at);
      return TLengthCheck::Mended;
    }
  }
  if (atWritten != TLineUp::No) return TLengthCheck::Sound;
  // The least body the record can have: the length its content gives it where its content bears
  // it out (a FORMULA's tokens, a MULRK's or MULBLANK's last column), else the part of its type
  // before its content (a FORMULA's token count may be damaged, a LABEL's count of characters is
  // its own word).
  const uint32_t least = !t.countOnly && !FOwnLengths.empty() ? FOwnLengths.front()
                         : t.each != 0                        ? 6u + t.each
                                                              : countEnd;
  const int64_t last = std::min<int64_t>(end, body + int64_t(FXLS->MaxBuffSize()) + 4);
  for (int64_t at = body + least; at <= last && FResyncBudget > 0; ++at, --FResyncBudget) {
    if ((cut && at == body + written) || LinesUpAt(at) != TLineUp::Whole) continue;
    resumeAt = at;
    return TLengthCheck::Lost;
  }
  return TLengthCheck::Sound;  // nowhere in step: read as written, the loop tells what follows
}

// A damaged length read at the length its type fixes, or its content gives it, keeps every cell:
// told as read past, no loss.
void TXLSReadII::TellMendedLength(int64_t start, uint16_t written) {
  const bool fixed = CellType(CellRun(Header.RecID)).fixed == Header.Length;
  const bool own = std::ranges::find(FOwnLengths, uint32_t(Header.Length)) != FOwnLengths.end();
  char text[200];
  std::snprintf(text, sizeof text,
                ": record # %d, %.4X Offs: %.8X: its length %u is not the record's, it is read at the "
                "length %u %s and the records after it are in step",
                FRecordNumber, unsigned(Header.RecID), unsigned(start), unsigned(written),
                unsigned(Header.Length),
                fixed ? "its type holds"
                : own ? "its content gives it"
                      : "that holds its content");
  const int64_t keep = FRecordStart;
  FRecordStart = -1;  // the text says its place
  Warning(SubstreamName() + kws::Utf8ToUtf16(text), XLSWARN_READ_PAST);
  FRecordStart = keep;
}

// "cell E4", "cells E11:G11" (a MULRK or MULBLANK: the cells its content's first length gives it,
// else "the cells of row 11 from E11 on"), "row 5 (its height and format)": what the cell or row
// record at `start` (of the run: kCellTypes) covers, read from the stream whatever its length
// says; empty where its row and column are not there. `many` tells whether it is more than one.
std::u16string TXLSReadII::CellsOfRecord(int64_t start, uint16_t id, bool& many) const {
  many = false;
  uint8_t b[4] = {};
  if (id >= kCellRunIndex.size() || CellRun(id) == kNoCellRun || FXLSStream.PeekAt(start + 4, b, 4) != 4)
    return {};
  const TCellType& t = CellType(CellRun(id));
  const uint16_t row = uint16_t(b[0] | b[1] << 8), col = uint16_t(b[2] | b[3] << 8);
  switch (t.covers) {
    case TCovers::Row:
      return u"row " + kws::Utf8ToUtf16(std::to_string(row + 1)) + u" (its height and format)";
    case TCovers::Cell:
      return u"cell " + xls::ColRowToRefStr(col, row);
    case TCovers::Cells:
      break;
  }
  many = true;
  // The cells its content's first length gives it.
  std::array<uint8_t, 6 + 6 * 256> w;
  const size_t got = FXLSStream.PeekAt(start + 4, w.data(), w.size());
  const auto at = [&w](size_t i) { return w[i]; };
  uint32_t cells = 0;
  for (uint32_t n = 1; n <= 256 && 6 + t.each * n <= got && cells == 0; ++n)
    if (EndsWithItsLastColumn(t, at, 6 + t.each * n)) cells = n;
  if (cells == 0)
    return u"the cells of row " + kws::Utf8ToUtf16(std::to_string(row + 1)) + u" from " +
           xls::ColRowToRefStr(col, row) + u" on";
  const uint32_t lastCol = col + cells - 1;
  return u"cells " + xls::ColRowToRefStr(col, row) + u":" + xls::ColRowToRefStr(int32_t(lastCol), row);
}

void TXLSReadII::LoseCellRecord(int64_t start, int64_t resumeAt) {
  bool many = false;
  std::u16string what = CellsOfRecord(start, Header.RecID, many);
  if (what.empty()) what = u"the record";
  char head[160];
  std::snprintf(
      head, sizeof head,
      ": record # %d, %.4X Offs: %.8X: its length %u is not the record's and the records after it do "
      "not line up: ",
      FRecordNumber, unsigned(Header.RecID), unsigned(start), unsigned(Header.Length));
  char tail[64];
  std::snprintf(tail, sizeof tail, " %s lost, the records are read on from Offs: %.8X", many ? "are" : "is",
                unsigned(resumeAt));
  const int64_t keep = FRecordStart;
  FRecordStart = -1;  // the text says its place
  Warning(SubstreamName() + kws::Utf8ToUtf16(head) + what + kws::Utf8ToUtf16(tail), XLSWARN_CONTENT_LOST);
  FRecordStart = keep;
  FXLSStream.Seek(resumeAt, 0);
}

void TXLSReadII::SetNextBOF() {
  FNextBOF = INT64_MAX;
  const size_t next = size_t(FBoundsheetIndex + 1);
  if (next >= FBoundsheets.size()) return;
  const int64_t at = FBoundsheets[next].Offset;
  if (at > FXLSStream.Pos() && IsBOFId(FXLSStream.PeekIdAt(at))) FNextBOF = at;
}

void TXLSReadII::LoseRestOfSubstream(int64_t start, std::string_view why) {
  const bool resync = FNextBOF != INT64_MAX && FNextBOF > start;
  const size_t left = FBoundsheets.size() - std::min(FBoundsheets.size(), size_t(FBoundsheetIndex + 1));
  char head[96];
  std::snprintf(head, sizeof head, ": record # %d, %.4X Offs: %.8X: its length %u ", FRecordNumber,
                unsigned(Header.RecID), unsigned(start), unsigned(Header.Length));
  std::u16string text = SubstreamName() + kws::Utf8ToUtf16(std::string(head) + std::string(why)) +
                        u", the records after it are not read";
  if (!resync && left > 0) text += SheetsAfterNotRead(left);
  const int64_t keep = FRecordStart;
  FRecordStart = -1;  // the text says its place
  Warning(text, XLSWARN_CONTENT_LOST);
  FRecordStart = keep;
  if (resync) {
    FXLSStream.Seek(FNextBOF, 0);
    return;
  }
  FXLSStream.Seek(0, 2);
  FLostToEnd = true;
}

void TXLSReadII::SkipDamaged(const XLSRWException& e, int64_t start) {
  SkippedRecord(e, FRecordNumber, Header.RecID, start);
}

void TXLSReadII::SkippedRecord(const XLSRWException& e, int32_t recordNumber, uint16_t id, int64_t start) {
  ++FSkippedRecords;
  if (!FWarningCap.Take(XLSWARN_BIFF_RECORD_SKIPPED)) return;  // the text is not even made beyond the cap
  char head[48];
  std::snprintf(head, sizeof head, "# %d, %.4X Offs: %.8X: ", recordNumber, unsigned(id), unsigned(start));
  std::u16string text = SheetPlace() + kws::Utf8ToUtf16(head) + e.Message();
  // A cell or row record of a sheet says what it covers, where its body holds its row and column.
  bool many = false;
  const bool cellRecord =
      FCurrSheet >= 0 && Header.RecID == id && id < kCellRunIndex.size() && CellRun(id) != kNoCellRun;
  const std::u16string what = cellRecord && Header.Length >= 4 ? CellsOfRecord(start, id, many) : u"";
  if (!what.empty())
    text += u": " + what + (many ? u" are lost" : u" is lost");
  else if (cellRecord)
    text += CellType(CellRun(id)).covers == TCovers::Row
                ? u": its row is lost, the record too short to say which"
            : CellType(CellRun(id)).covers == TCovers::Cells
                ? u": its cells are lost, the record too short to say which"
                : u": its cell is lost, the record too short to say which";
  FManager->Errors()->Warning(text, XLSWARN_BIFF_RECORD_SKIPPED);
}

bool TXLSReadII::PassOverUnknownRecord() {
  const int64_t start = FXLSStream.Pos();
  TBIFFHeader h;
  if (!FXLSStream.PeekHeaderAt(start, h)) return false;
  const uint16_t id = h.RecID;
  const bool bad = (id & 0x8000) != 0 && !FBIFF4Worksheet;  // no record has such an id
  if (!bad) {
    // The records of a formula's group, and those of the frame, are never passed over here.
    for (const uint16_t own : {uint16_t(BIFFID_STRING), uint16_t(BIFFID_STRING_2), uint16_t(BIFFID_ARRAY),
                               uint16_t(BIFFID_TABLE), BIFFID_CONTINUE, BIFFID_EOF, BIFFID_USERSVIEWBEGIN})
      if (id == own) return false;
    if (IsBOFId(id)) return false;
    const TBIFFRecordHandlers& handlers = FXLS->Handlers();
    if (FBIFF4Worksheet ? handlers.FindBIFF4(id) != nullptr : handlers.Find(id) != nullptr) return false;
  }
  // A length out of step is the loop's to tell.
  const int64_t end = start + 4 + h.Length;
  if (h.Length > FXLS->MaxBuffSize() || end > FXLSStream.Size() || (start != FNextBOF && end > FNextBOF))
    return false;
  std::vector<uint8_t> body(h.Length);
  FXLSStream.ReadHeader(h);
  body.resize(FXLSStream.Read(body.data(), h.Length));
  ++FRecordsPassedOver;
  if (bad)
    SkippedRecord(XLSRWException("Bad record in file"), FRecordNumber + FRecordsPassedOver, id, start);
  else if (!FBIFF4Worksheet)
    StoreRecord(h, body);
  return true;
}

void TXLSReadII::StoreCurrent() { StoreRecord(Header, Body().Span()); }

void TXLSReadII::StoreRecord(const TBIFFHeader& header, std::span<const uint8_t> body) {
  if (CurrRecs) CurrRecs->AddRec(header, body);
}

// Reads the next record whole (BOF bodies are never encrypted).
void TXLSReadII::ReadNextRaw(TBIFFHeader& header, std::vector<uint8_t>& body) {
  body.clear();
  if (FXLSStream.ReadHeader(header) < 4) {
    header = {};
    return;
  }
  body.resize(header.Length);
  body.resize(FXLSStream.ReadRecordBody(header.RecID, body.data(), header.Length));
}

// ---------------------------------------------------------------------------------------------
void TXLSReadII::RecBOF() {
  InsertRecord = false;
  FSharedFormulas.clear();
  const size_t n = FXLSStream.ReadUnencryptedSync(PBuf.data(), Header.Length);
  ClearTail(PBuf, n, FDirtyLength);
  FBodyLength = n;
  const TRecordView b = Body();
  const uint16_t type = b.U16(2);
  if (type == BOF_VBMODULE || type == BOF_WORKSHEET || type == BOF_MACROSHEET || type == BOF_CHART ||
      (type != BOF_GLOBALS && type != BOF_WORKSPACE && !FSubstreamOpen))
    PassEntriesRunOver(FRecordStart);
  switch (type) {
    case BOF_GLOBALS:
      if (Header.Length > 256) throw XLSRWException("Invalid BOF size");
      if (n >= 6) {
        PBuf[4] = uint8_t(6319 & 0xFF);
        PBuf[5] = uint8_t(6319 >> 8);
      }
      CurrRecs = &FXLS->Records();
      CurrRecs->UpdateDefault(Header, Body().Span());
      FSubstreamOpen = true;
      break;
    case BOF_VBMODULE:
      // A sheet type the reader does not take: a warning, and the workbook is read on. A module
      // holds no cells: its substream is stepped over whole.
      Warning(u"Invalid sheet type in file", XLSWARN_BIFF_RECORD_SKIPPED);
      ++FBoundsheetIndex;
      ReadSubstreamRaw(nullptr);
      break;
    default:
      // A sheet the sheet list names whose BOF, between sub-streams, gives a type not known
      // (0x8000 in the BOF of an entry typed as a chart sheet, say) is read as a worksheet: the
      // cell records it holds are a worksheet's, as LibreOffice reads them. Elsewhere (inside a
      // sub-stream, or past the list) such a BOF opens nothing.
      if (Version() <= TExcelVersion::xvExcel40 || FSubstreamOpen ||
          size_t(FBoundsheetIndex + 1) >= FBoundsheets.size())
        break;
      [[fallthrough]];
    case BOF_WORKSHEET:
    case BOF_MACROSHEET: {
      // A macro sheet stores its cells as a worksheet does (its sheet-list entry made a
      // worksheet), so its text is read and searched like any other sheet's: nothing is lost, so
      // nothing is said.
      ++FBoundsheetIndex;
      ++FCurrSheet;
      if (size_t(FCurrSheet) >= MAX_LEGACY_SHEETS) throw XLSRWException("Too many sheets in the file");
      TXc12DataWorksheets& sheets = FManager->Worksheets();
      const bool early = Version() <= TExcelVersion::xvExcel40;
      const TBoundsheetEntry* entry =
          size_t(FBoundsheetIndex) < FBoundsheets.size() ? &FBoundsheets[size_t(FBoundsheetIndex)] : nullptr;
      // A stream that starts with a worksheet (no globals, no sheet list) has its cells read into
      // one sheet, named as an early file's.
      const bool listless = !early && FBoundsheets.empty() && FCurrSheet == 0;
      if (Version() < TExcelVersion::xvExcel40) {
        FXLS->Sheets().Add(TWorksheetType::wtSheet);
        FCurrXc12Sheet = sheets.Add(int32_t(sheets.Count()) + 1);
      } else {
        if (!early && !entry && !listless)
          throw XLSRWException("Worksheet substream without an entry in the sheet list");
        AddMissingWorksheet();
        FCurrXc12Sheet = sheets.Items(size_t(FCurrSheet));
      }
      TSheet* sheet = CurrSheet();
      if (!sheet) {  // bare BIFF2/3 files add their sheets above; this only guards the index
        AddMissingWorksheet();
        sheet = CurrSheet();
      }
      sheet->FHasDefaultRecords = true;
      if (early || listless) {
        sheet->SetName(u"Sheet1");
        sheets.Rename(size_t(FCurrXc12Sheet->Index()), u"Sheet1");
        if (listless) {
          sheet->FSheetIndex = FBoundsheetIndex;
          CurrRecs = &sheet->Records();
          CurrRecs->UpdateDefault(Header, Body().Span());
        }
      } else {
        sheet->FSheetIndex = FBoundsheetIndex;
        sheet->SetName(entry->Name);
        sheet->FHidden = entry->Visibility == 1   ? THiddenState::hsHidden
                         : entry->Visibility == 2 ? THiddenState::hsVeryHidden
                                                  : THiddenState::hsVisible;
        CurrRecs = &sheet->Records();
        CurrRecs->UpdateDefault(Header, Body().Span());
        sheets.Rename(size_t(FCurrXc12Sheet->Index()), entry->Name);
        FCurrXc12Sheet->FState = VisibilityOf(entry->Visibility, TXc12Visibility::x12vVisible);
      }
      // BIFF2-5 BOFs are shorter than 16 bytes: the view reads 0 where the field is absent.
      FBIFFVer = b.U32(12);
      FSubstreamOpen = true;
      break;
    }
    case BOF_CHART:
      ++FBoundsheetIndex;
      ReadChartSheet();
      break;
    case BOF_WORKSPACE:
      throw XLSRWException("BIFF4 Workbook unhandled");
  }
  SetNextBOF();
}

// A worksheet substream whose sheet-list entry made no worksheet (an entry typed as a chart or
// module sheet, or none in an early file) gets its legacy sheet and model worksheet here, so
// that sheet k always exists for the k-th worksheet substream.
void TXLSReadII::AddMissingWorksheet() {
  TXc12DataWorksheets& sheets = FManager->Worksheets();
  while (FXLS->Sheets().Count() <= size_t(FCurrSheet)) FXLS->Sheets().Add(TWorksheetType::wtSheet);
  while (sheets.Count() <= size_t(FCurrSheet))
    sheets.Add(int32_t(sheets.Count()) + 1, size_t(FBoundsheetIndex) < FBoundsheets.size()
                                                ? FBoundsheets[size_t(FBoundsheetIndex)].Name
                                                : std::u16string_view());
}

// The records of the chart sheet read now, for its tree reader: the workbook stream's up to the
// next sheet's BOF where the sheet list places it (FNextBOF), so that no damage inside the chart
// takes a later sheet's records into it. A record that runs over that BOF ends the chart there,
// told as the rest of a worksheet is; a cell record of the chart's data cache (NUMBER, LABEL)
// whose length is damaged is read at the length its content gives it, or lost alone, as a
// worksheet's is (CheckCellLength). The records are numbered as the loop numbers them. A chart
// the tree reader cannot take is read again from its start, raw: what the first reading told is
// not told again.
class TXLSReadII::TChartSheetSource : public TStreamChartSource {
 public:
  explicit TChartSheetSource(TXLSReadII& reader)
      : TStreamChartSource(reader.FXLSStream),
        FReader(reader),
        FStart(reader.FXLSStream.Pos()),
        FBofNumber(reader.FRecordNumber) {}
  bool NextHeader(TBIFFHeader& header) override;
  uint16_t PeekId() const override { return Pos() < FReader.FNextBOF ? TStreamChartSource::PeekId() : 0; }
  void Seek(int64_t pos) override {
    TStreamChartSource::Seek(pos);
    if (pos == FStart) FReader.FRecordNumber = FBofNumber;
  }

 private:
  TXLSReadII& FReader;
  const int64_t FStart;      // the first record after the BOF
  const int32_t FBofNumber;  // the BOF's record number
  int64_t FToldUpTo = -1;    // the records up to here were read (and told) before
};

bool TXLSReadII::TChartSheetSource::NextHeader(TBIFFHeader& header) {
  TXLSReadII& r = FReader;
  TXLSStream& stream = Stream();
  for (;;) {
    const int64_t start = stream.Pos();
    if (start >= r.FNextBOF || stream.ReadHeader(header) != 4) return false;
    const bool told = start <= FToldUpTo;
    FToldUpTo = std::max(FToldUpTo, start);
    ++r.FRecordNumber;
    r.Header = header;
    r.FRecordStart = start;
    int64_t resumeAt = 0;
    const TLengthCheck check = r.CheckCellLength(start, resumeAt);
    if (check == TLengthCheck::Lost) {
      if (!told) r.LoseChartRecord(start, resumeAt);
      stream.Seek(resumeAt, 0);
      continue;
    }
    if (check == TLengthCheck::Mended) {
      if (!told) r.TellMendedLength(start, header.Length);
      header.Length = r.Header.Length;
    }
    if (start + 4 + int64_t(header.Length) > r.FNextBOF) {
      if (!told) r.LoseRestOfSubstream(start, "runs over the next sheet's BOF");
      stream.Seek(r.FNextBOF, 0);
      return false;
    }
    return true;
  }
}

// A cell record of a chart's data cache whose length is none its content gives it, with no
// record in step after any length it could have: lost, and the chart read on from `resumeAt`.
void TXLSReadII::LoseChartRecord(int64_t start, int64_t resumeAt) {
  char text[200];
  std::snprintf(text, sizeof text,
                ": record # %d, %.4X Offs: %.8X: its length %u is not the record's and the records after "
                "it do not line up: the record is lost, the records are read on from Offs: %.8X",
                FRecordNumber, unsigned(Header.RecID), unsigned(start), unsigned(Header.Length),
                unsigned(resumeAt));
  const int64_t keep = FRecordStart;
  FRecordStart = -1;  // the text says its place
  Warning(SubstreamName() + kws::Utf8ToUtf16(text), XLSWARN_CONTENT_LOST);
  FRecordStart = keep;
}

// A chart sheet becomes a record tree; one the tree reader cannot take stays raw up to its EOF
// with warning 2003, and the load goes on. It is read up to the next sheet's BOF where the sheet
// list places it (TChartSheetSource); what stands between its EOF and that BOF belongs to no sheet
// and is passed over, told when it holds records.
void TXLSReadII::ReadChartSheet() {
  const int64_t start = FXLSStream.Pos() - Header.Length - 4;
  const TBIFFHeader bof = Header;
  const int32_t number = FRecordNumber;
  const std::u16string name =
      size_t(FBoundsheetIndex) < FBoundsheets.size() ? FBoundsheets[size_t(FBoundsheetIndex)].Name : u"Chart";
  SetNextBOF();
  struct TNamed {
    const std::u16string*& chart;
    ~TNamed() { chart = nullptr; }
  } named{FChartSheet};
  FChartSheet = &name;
  std::string failure;
  {
    TChartSheetSource source(*this);
    failure = FXLS->SheetCharts().LoadFromSource(source, name, PBuf, &FXLS->Fonts(), FBoundsheetIndex);
  }
  // The loop numbers the records after the chart from its BOF on, as it did.
  FRecordNumber = number;
  FRecordStart = start;
  Header = bof;
  if (!failure.empty()) SkipDamaged(XLSRWException("Chart kept raw: " + failure), start);
  const int64_t end = FXLSStream.Pos();
  if (FNextBOF != INT64_MAX && end < FNextBOF) {
    TBIFFHeader next;
    if (FXLSStream.PeekHeaderAt(end, next) && !(next.RecID == 0 && next.Length == 0)) {
      char text[160];
      std::snprintf(text, sizeof text,
                    ": the records from Offs: %.8X after its EOF up to the next sheet's BOF at Offs: %.8X "
                    "are not read",
                    unsigned(end), unsigned(FNextBOF));
      FRecordStart = -1;
      Warning(SubstreamName() + kws::Utf8ToUtf16(text), XLSWARN_CONTENT_LOST);
      FRecordStart = start;
    }
    FXLSStream.Seek(FNextBOF, 0);
  }
  if (FBoundsheetIndex >= int32_t(FBoundsheets.size()) - 1) FDone = true;
}

// The entries of the sheet list before the one that places a sheet's BOF at `bof` whose BOFs were
// not met: the records before ran over them (a record read to its EOF without the bound of the
// next BOF). Each is told not read and passed, a worksheet's model sheet left empty, so that the
// BOF at `bof` is read as the sheet the list places there and no sheet's records come under
// another's name. The list's places are indexed once, when the first sheet begins.
void TXLSReadII::PassEntriesRunOver(int64_t bof) {
  const size_t next = size_t(FBoundsheetIndex + 1);
  if (Version() < TExcelVersion::xvExcel50 || next >= FBoundsheets.size() || FBoundsheets[next].Offset == bof)
    return;
  if (!FListedBOFsMade) {
    FListedBOFsMade = true;
    FListedBOFs.reserve(FBoundsheets.size());
    for (size_t i = 0; i < FBoundsheets.size(); ++i) FListedBOFs.emplace_back(FBoundsheets[i].Offset, i);
    std::sort(FListedBOFs.begin(), FListedBOFs.end());
  }
  const auto at =
      std::lower_bound(FListedBOFs.begin(), FListedBOFs.end(), std::pair<int64_t, size_t>(bof, next));
  if (at == FListedBOFs.end() || at->first != bof) return;
  char offs[40];
  std::snprintf(offs, sizeof offs, "\"'s BOF at Offs: %.8X", unsigned(bof));
  const std::u16string ranOn = u"\" is not read: the records before it ran on to sheet \"" +
                               FBoundsheets[at->second].Name + kws::Utf8ToUtf16(offs) +
                               u", where the sheet list places it";
  for (size_t i = next; i < at->second; ++i) {
    const TBoundsheetEntry& e = FBoundsheets[i];
    Warning(u"Sheet \"" + e.Name + ranOn, XLSWARN_CONTENT_LOST);
    if (e.IsWorksheet) {
      ++FCurrSheet;
      if (TSheet* sheet = CurrSheet()) {
        sheet->FSheetIndex = int32_t(i);
        sheet->SetName(e.Name);
      }
    }
  }
  FBoundsheetIndex = int32_t(at->second) - 1;
}

// Reads the records after a substream's BOF up to its own EOF (nested substreams included),
// keeping them in `keep` when given.
void TXLSReadII::ReadSubstreamRaw(TBaseRecordStorage* keep) {
  int depth = 1;
  TBIFFHeader h;
  std::vector<uint8_t> body;
  while (depth > 0) {
    ReadNextRaw(h, body);
    if (h.RecID == 0 && h.Length == 0 && FXLSStream.Pos() >= FXLSStream.Size()) break;
    if (keep) keep->AddRec(h, body);
    if (IsBOFId(h.RecID))
      ++depth;
    else if (h.RecID == BIFFID_EOF)
      --depth;
  }
  if (FBoundsheetIndex >= int32_t(FBoundsheets.size()) - 1) FDone = true;
}

void TXLSReadII::RecEOF() {
  InsertRecord = false;
  FSubstreamOpen = false;
  if (CurrRecs) CurrRecs->UpdateDefault(Header, Body().Span());
  FSharedFormulas.clear();
  if (FBoundsheets.empty() || FBoundsheetIndex >= int32_t(FBoundsheets.size()) - 1) FDone = true;
}

void TXLSReadII::RecINDEX() {
  InsertRecord = false;
  if (Version() <= TExcelVersion::xvExcel40)
    if (TSheet* s = CurrSheet()) CurrRecs = &s->Records();
}

void TXLSReadII::RecBOUNDSHEET() {
  InsertRecord = false;
  CurrRecs->UpdateInternal(INTERNAL_BOUNDSHEETS);
  const TRecordView b = Body();
  const int32_t visibility = b.U8(4) & 3;
  const uint8_t type = b.U8(5);
  const size_t len = b.U8(6);
  if (FBoundsheets.size() >= MAX_LEGACY_SHEETS) throw XLSRWException("Too many sheets in the file");
  TBoundsheetEntry e;
  e.Name = Version() > TExcelVersion::xvExcel50 ? FlaggedName(b, 7, len) : PlainName(b, 7, len);
  e.Visibility = visibility;
  e.IsWorksheet = (type & 2) == 0;
  if (Version() >= TExcelVersion::xvExcel50) e.Offset = int64_t(b.U32(0));
  FBoundsheets.push_back(std::move(e));
  // The globals end where the first sheet begins.
  if (FBoundsheets.size() == 1 && FBoundsheetIndex < 0) SetNextBOF();
  const TBoundsheetEntry& listed = FBoundsheets.back();
  if (!listed.IsWorksheet) return;
  FXLS->Sheets().Add(TWorksheetType::wtSheet);
  TXc12DataWorksheets& sheets = FManager->Worksheets();
  TXc12DataWorksheet* ws = sheets.Add(int32_t(sheets.Count()) + 1, listed.Name);
  ws->FState = VisibilityOf(visibility, ws->FState);
}

void TXLSReadII::RecFILEPASS() {
  InsertRecord = false;
  const TRecordView b = Body();
  TXLSErrorManager& errors = *FManager->Errors();
  // Encryption type u16 (1 = RC4), then for RC4 the version major u16 and minor u16 (1.1 is the
  // RC4 scheme of Office binary documents; 2.x to 4.x are CryptoAPI), salt (16), encrypted
  // verifier (16) and its encrypted hash (16). Only RC4 of version 1.1 with its whole header is
  // decrypted here; XOR obfuscation, CryptoAPI RC4 and a body too short for its fields are an
  // unknown type of encryption.
  if (b.Size() < 54 || b.U16(0) != 1 || b.U16(2) != 1 || b.U16(4) != 1) {
    errors.Error(u"", XLSERR_UNKNOWN_ENCRYPTION);
    return;
  }
  if (FManager->FPasswordEvent || !FManager->FPassword.empty()) {
    std::u16string password = FManager->FPassword;
    if (FManager->FPasswordEvent) FManager->FPasswordEvent(password);
    if (FManager->FAborted) return;
    if (password.empty())
      errors.Error(u"", XLSERR_PASSWORD_MISSING);
    else if (!FXLSStream.SetReadDecrypt(b.Span(), password))
      errors.Error(u"", XLSERR_PASSWORD_WRONG);
  } else if (FXLSStream.SetReadDecrypt(b.Span(), DefaultPassword)) {
    FXLS->FPassword = DefaultPassword;
  } else {
    errors.Error(u"", XLSERR_PASSWORD_MISSING);
  }
}

// Drawings are read in BIFF8 files unless they are skipped. A damaged drawing group keeps the
// pictures read before the fault; a damaged sheet drawing is kept raw from its first MSODRAWING
// on, its records passed whole; both give warning 2003 and the load goes on.
bool TXLSReadII::ReadsDrawings() const { return !FSkipMSO && Version() == TExcelVersion::xvExcel97; }

void TXLSReadII::RecMSODRAWINGGROUP() {
  InsertRecord = false;
  if (!ReadsDrawings()) {
    KeepDrawingGroupRaw();
    return;
  }
  CurrRecs->UpdateInternal(INTERNAL_MSODRWGRP);
  TMSOPictures& store = FXLS->MSOPictures();
  struct Reset {
    TMSOPictures& s;
    ~Reset() { s.FOnWarning = nullptr; }
  } reset{store};
  store.FOnWarning = [this](std::u16string_view text) { Warning(text, XLSWARN_BIFF_RECORD_SKIPPED); };
  // The store reads as many entries as the load places pictures at most; the rest are named in
  // the budget's warning, also when the group fails after its store.
  store.FMaxEntries = FXLS->FMaxPictures;
  const auto warnDropped = [this, &store] {
    if (store.EntriesDropped() > 0)
      FManager->Errors()->Warning(kws::Utf8ToUtf16(std::to_string(store.EntriesDropped()) +
                                                   " picture store entries beyond the load's " +
                                                   std::to_string(FXLS->FMaxPictures) + " not read"),
                                  XLSWARN_BUDGET_DROPPED);
  };
  try {
    store.LoadFromStream(FXLSStream);
  } catch (const XLSRWException&) {
    warnDropped();
    throw;
  }
  warnDropped();
}

void TXLSReadII::RecMSODRAWING() {
  InsertRecord = false;
  TSheet* sheet = CurrSheet();
  if (!ReadsDrawings() || !sheet || sheet->FDrawingRead) {
    KeepDrawingRaw();
    return;
  }
  sheet->FDrawingRead = true;
  CurrRecs->UpdateInternal(INTERNAL_SUFFIXDATA);
  TDrawingRecords records;
  const auto pictures = FXLS->PictureCount();
  try {
    sheet->EscherDrawing().LoadFromStream(FXLSStream, records);
  } catch (const XLSRWException&) {
    sheet->ReleaseDrawingObjects();  // the drawing lost its shapes
    FXLS->SetPictureCount(pictures);
    for (size_t i = 0; i < records.Count(); ++i)
      StoreRecord(TBIFFHeader{records.Id(i), uint16_t(records.Body(i).size())}, records.Body(i));
    throw;
  }
  WarnEmbeddedCharts(*sheet);
}

// Every chart of the sheet's drawing (nested groups included) that its object kept raw or that
// the chart list could not bind is warning 2003; the chart keeps what could be read.
void TXLSReadII::WarnEmbeddedCharts(TSheet& sheet) {
  sheet.EscherDrawing().ForEachShape([this](TShape& shape, TShapeGroup&) {
    const TShapeOutsideMsoChart* chart = shape.FInterface ? shape.FInterface->AsChart() : nullptr;
    if (chart && !chart->Failure().empty())
      Warning(u"Embedded chart: " + kws::Utf8ToUtf16(chart->Failure()), XLSWARN_BIFF_RECORD_SKIPPED);
  });
}

void TXLSReadII::RecNOTE() {
  if (FSkipMSO) return;  // stored raw
  TSheet* sheet = CurrSheet();
  const TRecordView b = Body();
  if (!ReadsDrawings() || !sheet) {
    // A BIFF5 NOTE holds the note's text itself and has no shape: it stays raw.
    StoreCurrent();
    InsertRecord = false;
    throw XLSRWException("Note without its shape kept raw");
  }
  try {
    sheet->EscherDrawing().SetNoteData(b.U16(2), b.U16(0), b.U16(4), b.U16(6), FlaggedName(b, 10, b.U16(8)));
  } catch (const XLSRWException&) {
    StoreCurrent();
    InsertRecord = false;
    throw;
  }
  InsertRecord = false;
  CurrRecs->UpdateInternal(INTERNAL_SUFFIXDATA);
}

void TXLSReadII::AssignPictureIds(const std::function<void(size_t sheet)>& afterSheet) {
  std::vector<int32_t> blips;
  FXLS->MSOPictures().GetBlipIds(blips);
  for (size_t i = 0; i < FXLS->Sheets().Count(); ++i) {
    if (const TSheet* sheet = FXLS->Sheets().GetSheet(i); sheet->HasDrawing())
      sheet->EscherDrawing().AssignBlipIds(blips, [this, i](int32_t id) {
        char msg[96];
        std::snprintf(msg, sizeof msg,
                      "Sheet %d: a shape refers to picture %d, which the store does not hold", int(i + 1),
                      int(id));
        Warning(kws::Utf8ToUtf16(msg), XLSWARN_BIFF_RECORD_SKIPPED);
      });
    if (afterSheet) afterSheet(i);
  }
  for (size_t i = 0; i < FXLS->SheetCharts().Count(); ++i)
    if (TEscherDrawing* d = FXLS->SheetCharts().Items(i).Drawing()) d->AssignBlipIds(blips);
}

// Drawing records kept raw: the group with its continuation records, a sheet drawing with an
// embedded chart's records; the loop stays in step without reading the shapes. A load that
// leaves drawings out (FDropMSO) passes over them keeping nothing: a BIFF8 sheet drawing with
// every record the drawing's reader would take.
void TXLSReadII::KeepDrawingGroupRaw() {
  ReadBody();
  if (!FDropMSO) StoreCurrent();
  TBIFFHeader h;
  std::vector<uint8_t> body;
  for (uint16_t next = FXLSStream.PeekHeader(); next == BIFFID_CONTINUE || next == BIFFID_MSODRAWINGGROUP;
       next = FXLSStream.PeekHeader()) {
    ReadNextRaw(h, body);
    if (!FDropMSO) StoreRecord(h, body);
    // Each body is copied (or dropped): the stream windows it was read through are free again,
    // so a group of many megabytes holds one window, not all of them until the loop's next record.
    FXLSStream.ReleaseWindows();
  }
}

void TXLSReadII::KeepDrawingRaw() {
  if (FDropMSO && Version() == TExcelVersion::xvExcel97) {
    TEscherDrawing::PassOver(FXLSStream);
    return;
  }
  ReadBody();
  StoreCurrent();
  if (FXLSStream.PeekHeader() != BIFFID_OBJ) return;
  const int64_t objPos = FXLSStream.Pos();
  TBIFFHeader obj;
  std::vector<uint8_t> objBody;
  ReadNextRaw(obj, objBody);
  if (TRecordView(objBody).U16(4) == 5 && IsBOFId(FXLSStream.PeekHeader())) {
    StoreRecord(obj, objBody);
    TBIFFHeader h;
    std::vector<uint8_t> body;
    do {
      ReadNextRaw(h, body);
      if (h.RecID == 0 && h.Length == 0 && FXLSStream.Pos() >= FXLSStream.Size()) break;
      StoreRecord(h, body);
    } while (h.RecID != BIFFID_EOF);
  } else {
    FXLSStream.Seek(objPos, 0);  // the loop reads the OBJ as the next record
  }
}

// The selection of a sheet's drawing: kept with the raw records when the drawing is, else
// dropped with the drawing layer.
void TXLSReadII::RecMSODRAWINGSELECTION() { InsertRecord = FSkipMSO && !FDropMSO; }

// ---------------------------------------------------------------------------------------------
void TXLSReadII::ReadBIFF4Worksheet() {
  FFormatCnt = 0;
  FXLSStream.Seek(0, 0);
  TXc12DataWorksheets& sheets = FManager->Worksheets();
  FCurrXc12Sheet = sheets.Add(1, u"Sheet1");
  if (FManager->FDirectRead && FXLS->Sheets().Count() == 0) {
    FXLS->Clear();
    FXLS->Sheets().Clear();
    FCurrSheet = 0;
  }
  FXLS->SetVersion(TExcelVersion::xvExcel50);
  const TBIFFRecordHandlers& handlers = FXLS->Handlers();
  FRecordNumber = 0;
  FRecordsPassedOver = 0;
  FBIFF4Worksheet = true;
  while (FXLSStream.ReadHeader(Header) == 4) {
    const int64_t start = FXLSStream.Pos() - 4;
    if (Header.Length > MAXRECSIZE_50) {
      // No BIFF4 record is that long: what follows is not read, and the load says so.
      SkipDamaged(XLSRWException("Record longer than a BIFF4 record can be; reading stopped"), start);
      break;
    }
    bool content = false;
    try {
      ReadBody();
      if (Header.RecID == BIFFID_EOF) break;
      if (const TBIFFHandlerFunc* f = handlers.FindBIFF4(Header.RecID)) {
        content = true;
        (*f)(*this);
      }
    } catch (const XLSRWException& e) {
      if (!content) WrapError(e);
      SkipDamaged(e, start);
    }
    FRecordNumber += 1 + std::exchange(FRecordsPassedOver, 0);
  }
}

}  // namespace xls::biff

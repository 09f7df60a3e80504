/*
 * Implements the event cell's setters, the lists that keep unread package parts, the core
 * properties' text and date conversions, the range registry behind the graphic manager, the
 * locale's paper size and the hub's setup, clearing and teardown. Unread parts go through
 * ReadUnusedPart, which picks a list from the parent's relationship type: a sheet's record by its
 * Id, the workbook's list, the root's list, or the child list of an already kept part of the
 * parent's type. Relative cell ranges are listed in the hub's VirtualCells, and each range stores
 * its own index there so release can empty its slot directly.
 */
#include "xls/model/xc12manager.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <utility>

#include "platform/textcodec.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsrelcells.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsutils.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {

// ---- event cell

void TXLSEventCell::ClearValues() {
  // The value fields keep their old contents; only the type says that no value is set.
  FCellType = TXLSCellType::xctNone;
  FFormula.clear();
  FIsFormula = false;
  FXF = nullptr;
}

void TXLSEventCell::Clear() {
  // The column starts one left of the target area's first column (Col1 0 gives -1), and -1 in both
  // previous fields means no previous position.
  FCol = FTargetArea.Col1 - 1;
  FRow = FTargetArea.Row1;
  FPrevCol = -1;
  FPrevRow = -1;
  ClearValues();
}

void TXLSEventCell::SetAsBoolean(bool v) {
  FValBoolean = v;
  // The type depends on whether SetAsFormula ran since the last ClearValues: SetAsFormula then
  // SetAsFloat gives xctFloatFormula, SetAsFloat alone gives xctFloat.
  FCellType = FIsFormula ? TXLSCellType::xctBooleanFormula : TXLSCellType::xctBoolean;
}

void TXLSEventCell::SetAsError(TXc12CellError v) {
  FValError = v;
  FCellType = FIsFormula ? TXLSCellType::xctErrorFormula : TXLSCellType::xctError;
}

void TXLSEventCell::SetAsFloat(double v) {
  FValFloat = v;
  FCellType = FIsFormula ? TXLSCellType::xctFloatFormula : TXLSCellType::xctFloat;
}

void TXLSEventCell::SetAsString(std::u16string_view v) {
  FValString = v;
  FCellType = FIsFormula ? TXLSCellType::xctStringFormula : TXLSCellType::xctString;
}

void TXLSEventCell::SetRef(std::u16string_view ref) {
  int32_t c, r;
  // The comma operator assigns both only when the text parses, so a bad reference never moves just
  // one coordinate.
  if (RefStrToColRow(ref, c, r)) FCol = c, FRow = r;
}

// ---- kept parts

TXLSSavedFileDataList& TXLSSavedFileData::AddChilds() {
  // Made on first call; later calls return the same list.
  if (!FChilds) FChilds = std::make_unique<TXLSSavedFileDataList>();
  return *FChilds;
}

TXLSSavedFileData* TXLSSavedFileDataList::Add(std::u16string_view type, std::u16string_view target,
                                              std::vector<uint8_t> data, std::u16string_view content) {
  auto d = std::make_unique<TXLSSavedFileData>();
  // Looked up before entered: an entry copies its key first.
  int32_t typeAt = FTypes.Find(type);
  // FFirstOfType gets one entry per new type, in the order types first arrive, and FindByType
  // indexes it with the type's place in FTypes.
  const bool newType = typeAt < 0;
  if (newType) typeAt = FTypes.Insert(type).first;
  d->FType = FTypes.At(size_t(typeAt));
  d->FTarget = target;
  d->FData = std::move(data);
  int32_t contentAt = FContents.Find(content);
  if (contentAt < 0) contentAt = FContents.Insert(content).first;
  d->FContent = FContents.At(size_t(contentAt));
  // Once a macro project is kept the workbook has macros, whatever is added after it.
  if (target == u"vbaProject.bin") FHasVBA = true;
  // Sticky like FHasVBA, and independent of it.
  if (target == u"vbaProjectSignature.bin") FHasSignedVBA = true;
  FItems.push_back(std::move(d));
  TXLSSavedFileData* added = FItems.back().get();
  // Later parts of the same type are not recorded here, so FindByType gives the first one.
  if (newType) FFirstOfType.push_back(added);
  return added;
}

TXLSSavedFileData* TXLSSavedFileDataList::FindByType(std::u16string_view type) const {
  const int32_t at = FTypes.Find(type);
  // An index outside FFirstOfType also gives nullptr instead of reading past the vector.
  return at < 0 || size_t(at) >= FFirstOfType.size() ? nullptr : FFirstOfType[size_t(at)];
}

void TXLSSavedFileDataList::Clear() {
  // Items go before the sets, because their type and content views point into the sets' copies.
  FItems.clear();
  FTypes.Clear();
  FContents.Clear();
  FFirstOfType.clear();
  FHasVBA = FHasSignedVBA = false;
}

TXc12FileData::TXc12FileData(TXLSErrorManager* errors) : FErrors(errors) {}

void TXc12FileData::Clear() {
  FOPC.reset();
  FDocPropsCore.Clear();
  if (FDocPropsApp) FDocPropsApp->Clear();
  FSavedRoot.Clear();
  FSavedWorkbook.Clear();
  FSavedSheets.clear();
  FSavedSheetById.Clear();
  // Without a template maker, the core properties stay cleared.
  if (FCoreTemplate) FDocPropsCore.FDom = FCoreTemplate();
}

void TXc12FileData::AddSaveSheet(std::u16string_view id) {
  // TryEmplace keeps the first place of an Id: "rId1" added twice maps to 0, while FSavedSheets
  // still grows to 2 entries.
  FSavedSheetById.TryEmplace(id, FSavedSheets.size());
  FSavedSheets.emplace_back(std::u16string(id), nullptr);
}

namespace {
bool EndsWith(std::u16string_view s, std::u16string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}
bool StartsWith(std::u16string_view s, std::u16string_view head) { return s.substr(0, head.size()) == head; }
}  // namespace

void TXc12FileData::ReadUnusedData(std::vector<TXLSUnusedPart> parts) {
  for (TXLSUnusedPart& p : parts) ReadUnusedPart(std::move(p));
}

void TXc12FileData::ReadUnusedPart(TXLSUnusedPart p) {
  // External targets, the calculation chain, app.xml, printer settings and OLE objects are dropped
  // and not kept.
  if (!p.Internal || p.Name == u"calcChain.xml" || p.Name == u"app.xml" ||
      StartsWith(p.Name, u"printerSettings") || StartsWith(p.Name, u"oleObject"))
    return;
  TXLSSavedFileDataList* list = nullptr;
  if (EndsWith(p.ParentType, u"/officeDocument/2006/relationships/worksheet")) {
    if (const size_t* at = FSavedSheetById.Find(p.ParentId)) {
      auto& rec = FSavedSheets[*at].second;
      if (!rec) rec = std::make_unique<TXLSSavedFileDataSheet>();
      // Table parts of a sheet go to FTableData and every other part to FSheetData.
      list =
          EndsWith(p.Type, u"/officeDocument/2006/relationships/table") ? &rec->FTableData : &rec->FSheetData;
    } else {
      // A worksheet no sheet entry names: keep the part with the root's and go on loading.
      if (FErrors)
        FErrors->Warning(u"Unknown OPC sheet id \"" + std::u16string(p.ParentId) + u"\"", XLSWARN_XML_READ);
      list = &FSavedRoot;
    }
  } else if (EndsWith(p.ParentType, u"/officeDocument/2006/relationships/officeDocument")) {
    list = &FSavedWorkbook;
  } else if (p.ParentType == u"__ROOT__") {
    list = &FSavedRoot;
  } else {
    // Any other parent is looked up as the first kept part of that type, in the root's list first
    // and then the workbook's.
    TXLSSavedFileData* parent = FSavedRoot.FindByType(p.ParentType);
    if (!parent) parent = FSavedWorkbook.FindByType(p.ParentType);
    if (parent) {
      list = &parent->AddChilds();
    } else if (StartsWith(p.Name, u"image")) {
      // An image whose parent was not kept is dropped; any other orphan is kept with the root's
      // parts.
      return;
    } else {
      list = &FSavedRoot;
    }
  }
  // The source is moved onto the entry just added, so its bytes can be read later through Bytes().
  list->Add(p.Type, p.Target, std::move(p.Data), p.Content)->FSource = std::move(p.Source);
}

// ---- document properties

std::u16string_view TXc12DocProps::Template() {
  return u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
         u"<cp:coreProperties "
         u"xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         u"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         u"xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
         u"xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\r"
         u"  <dc:creator></dc:creator>\r"
         u"  <cp:lastModifiedBy></cp:lastModifiedBy>\r"
         u"  <dcterms:created xsi:type=\"dcterms:W3CDTF\">2000-01-01T12:00:00Z</dcterms:created>\r"
         u"  <dcterms:modified xsi:type=\"dcterms:W3CDTF\">2000-01-01T12:00:00Z</dcterms:modified>\r"
         u"</cp:coreProperties>";
}

std::u16string TXc12DocProps::Text(std::u16string_view path) const {
  // Empty text both when there is no file data and when the node is missing.
  const TXc12XmlNode* n = FData ? FData->FDocPropsCore.Find(path) : nullptr;
  return n ? std::u16string(n->NodeText()) : std::u16string();
}

void TXc12DocProps::SetText(std::u16string_view path, std::u16string_view text) {
  // A missing node is not created; the write is simply lost.
  if (TXc12XmlNode* n = FData ? FData->FDocPropsCore.Find(path) : nullptr) n->SetNodeText(text);
}

namespace {

// Reads `width` digits at `pos`; false when there are not that many.
bool Digits(std::u16string_view s, size_t& pos, size_t width, int32_t& out) {
  // On a non-digit, pos is not advanced, but out may already hold the digits read before it.
  if (pos + width > s.size()) return false;
  out = 0;
  for (size_t i = 0; i < width; ++i) {
    const char16_t c = s[pos + i];
    if (c < u'0' || c > u'9') return false;
    out = out * 10 + (c - u'0');
  }
  pos += width;
  return true;
}

bool Expect(std::u16string_view s, size_t& pos, char16_t c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

constexpr int64_t kSerialEpochDays = -25569;  // 1899-12-30 counted from 1970-01-01

}  // namespace

double TXc12DocProps::XmlTextToDateTime(std::u16string_view s) {
  size_t p = 0;
  int32_t y, mo, d, h = 0, mi = 0, sec = 0;
  if (!Digits(s, p, 4, y) || !Expect(s, p, u'-') || !Digits(s, p, 2, mo) || !Expect(s, p, u'-') ||
      !Digits(s, p, 2, d))
    return 0;
  // The day is checked only against the range 1..31.
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > 31) return 0;
  double fraction = 0;
  if (p < s.size() && s[p] == u'T') {
    ++p;
    if (!Digits(s, p, 2, h) || !Expect(s, p, u':') || !Digits(s, p, 2, mi) || !Expect(s, p, u':') ||
        !Digits(s, p, 2, sec))
      return 0;
    if (h > 23 || mi > 59 || sec > 59) return 0;
    if (p < s.size() && s[p] == u'.') {
      ++p;
      double scale = 0.1;
      const size_t start = p;
      while (p < s.size() && s[p] >= u'0' && s[p] <= u'9') fraction += (s[p++] - u'0') * scale, scale /= 10;
      // A dot with no digits after it makes the whole text invalid.
      if (p == start) return 0;
    }
  }
  int32_t offset = 0;  // minutes east of UTC
  if (p < s.size() && s[p] == u'Z') {
    ++p;
  } else if (p < s.size() && (s[p] == u'+' || s[p] == u'-')) {
    const int sign = s[p++] == u'-' ? -1 : 1;
    int32_t oh, om;
    if (!Digits(s, p, 2, oh) || !Expect(s, p, u':') || !Digits(s, p, 2, om)) return 0;
    // "-05:30" gives -(5*60+30) = -330 minutes.
    offset = sign * (oh * 60 + om);
  }
  // Trailing text of any kind makes the result 0, the same value serial 0 itself has.
  if (p != s.size()) return 0;
  const int64_t days = DaysFromCivil(y, unsigned(mo), unsigned(d)) - kSerialEpochDays;
  // The offset is subtracted to give UTC: "14:30:00+02:00" gives 52200 - 7200 = 45000 seconds,
  // that is 12:30.
  const double seconds = h * 3600.0 + mi * 60.0 + sec + fraction - offset * 60.0;
  // "2000-01-01T12:00:00Z": DaysFromCivil gives 10957, minus -25569 makes 36526, and 43200/86400
  // adds 0.5, so the result is 36526.5.
  return double(days) + seconds / 86400.0;
}

std::u16string TXc12DocProps::DateTimeToXmlText(double serial) {
  TDateParts t;
  // Milliseconds are dropped, so 36526.5 comes back as "2000-01-01T12:00:00Z".
  if (!DecodeDateSerial(serial, t)) return {};
  char buf[32];
  // Years 1..9999 keep the text at 20 characters, well inside the buffer.
  const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.Year, t.Month, t.Day,
                              t.Hour, t.Minute, t.Second);
  return std::u16string(buf, buf + n);
}

// ---- graphic manager

TXLSRelCells* TXc12GraphicManagerImpl::CreateRelativeCells(std::u16string_view ref) {
  // Gives nullptr when there is no class factory, or when the object made is not a TXLSRelCells.
  if (!FManager->ClassFactory()) return nullptr;
  auto o = FManager->ClassFactory()->CreateAClass(TXLSClassFactoryType::xcftVirtualCells, nullptr);
  auto* rc = dynamic_cast<TXLSRelCells*>(o.get());
  if (!rc) return nullptr;
  o.release();  // the caller owns the range
  rc->SetRef_(ref);
  // The slot is the index of the entry about to be pushed, so ReleaseRelativeCells finds it
  // without a search.
  rc->FBindSlot = FManager->VirtualCells().size();
  FManager->VirtualCells().push_back(rc);
  return rc;
}

void TXc12GraphicManagerImpl::ReleaseRelativeCells(TXLSRelCells* cells) {
  // The range knows its place in the list: its slot is emptied (binding steps over empty slots).
  auto& list = FManager->VirtualCells();
  // The slot is emptied only if it is in range and still holds this range, so a stale or SIZE_MAX
  // slot changes nothing; the list never shrinks, so other ranges' slots stay valid.
  if (cells && cells->FBindSlot < list.size() && list[cells->FBindSlot] == cells)
    list[cells->FBindSlot] = nullptr;
  // SIZE_MAX marks the range as no longer listed.
  if (cells) cells->FBindSlot = SIZE_MAX;
}

// ---- hub

TXc12PaperSize LocalePaperSize() {
  TXc12PaperSize result = TXc12PaperSize::psA4;
#ifdef _NL_PAPER_WIDTH
  // Where the C library has no paper items, the result is always A4; an empty locale name reads
  // the environment.
  if (locale_t loc = newlocale(LC_PAPER_MASK, "", static_cast<locale_t>(0))) {
    // For these items, glibc returns the size in millimetres inside the pointer value, not a
    // string.
    const auto h = int(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_HEIGHT, loc)));
    const auto w = int(reinterpret_cast<intptr_t>(nl_langinfo_l(_NL_PAPER_WIDTH, loc)));
    if (w == 216 && h == 279)
      result = TXc12PaperSize::psLetter;
    else if (w == 216 && h == 356)
      result = TXc12PaperSize::psLegal;
    else if (w == 297 && h == 420)
      result = TXc12PaperSize::psA3;
    freelocale(loc);
  }
#endif
  return result;
}

TXc12Manager::TXc12Manager(TXLSClassFactory* factory, TXLSErrorManager* errors,
                           const FormatSettings& settings)
    : FErrors(errors), FClassFactory(factory) {
  FDefaultPaperSz = LocalePaperSize();
  // With a "," decimal separator and no list separator, the column separator is "\\" and the row
  // separator is ";"; with "." both are ",".
  const bool comma = settings.DecimalSeparator == u',';
  FColSeparator = comma ? u'\\' : u',';
  FRowSeparator = ListSeparatorOf(settings);
  FPixelsPerInch = settings.PixelsPerInch;
  // Only the event cell exists here; the other members come from CreateMembers, which must run
  // before Clear, AfterRead or their accessors, since these dereference the pointers.
  FEventCell = std::make_unique<TXLSEventCell>();
}

TXc12Manager::~TXc12Manager() {
  // Worksheets hold back-references into the shared strings and the style sheet: free them first.
  FXLinks.reset();
  FWorksheets.reset();
  FWorkbook.reset();
  FSST.reset();
  // The remaining members are destroyed after this body in reverse declaration order, so the
  // document properties go before the file data they point to.
  FStyleSheet.reset();
}

void TXc12Manager::CreateMembers() {
  FFileData = std::make_unique<TXc12FileData>(FErrors);
  FStyleSheet = std::make_unique<TXc12DataStyleSheet>(FPixelsPerInch);
  // The style sheet is made first because the shared strings take its XF editor, and the
  // worksheets take both.
  FSST = std::make_unique<TXc12DataSST>(&FStyleSheet->XFEditor());
  FWorkbook = std::make_unique<TXc12DataWorkbook>(FClassFactory);
  FWorksheets = std::make_unique<TXc12DataWorksheets>(FClassFactory, FSST.get(), FStyleSheet.get());
  FXLinks = std::make_unique<TXc12DataXLinks>();
  FGrManager = std::make_unique<TXc12GraphicManagerImpl>(this, FErrors);
  FDocProps = std::make_unique<TXc12DocProps>(FFileData.get());
}

void TXc12Manager::Clear() {
  FXLinks->Clear();
  // Ranges still listed belong to the sheets' charts about to be freed: empty the list first.
  for (TXLSRelCells* rc : FVirtualCells)
    if (rc) rc->FBindSlot = SIZE_MAX;
  FVirtualCells.clear();
  FWorksheets->Clear();
  FWorkbook->Clear();
  FSST->Clear();
  FStyleSheet->Clear();
  FFileData->Clear();
  FGrManager->Clear();
  FVirtualCells.clear();
  FExtNames97 = nullptr;
  FExtSheet97 = nullptr;
}

void TXc12Manager::AfterRead() {
  // The hook runs last, after the style sheet and shared strings have finished.
  FIsUpdating = false;
  FStyleSheet->AfterRead();
  FSST->AfterRead();
  if (FXSSAfterRead) FXSSAfterRead(this);
}

void TXc12Manager::SetVersion(TExcelVersion v) {
  FVersion = v;
  // Guarded because this may run before CreateMembers; versions below Excel 2007 put the shared
  // strings in their 97 mode.
  if (FSST) FSST->SetIsExcel97(v < TExcelVersion::xvExcel2007);
}

std::u16string TXc12Manager::FilenameAsXLS() const {
  if (FFilename.empty()) return {};
  const size_t slash = FFilename.find_last_of(u"/\\");
  // "book.xlsx" gives "[book.xlsx]", and "C:\\a\\b.xls" gives "C:\\a\\[b.xls]".
  if (slash == std::u16string::npos) return u"[" + FFilename + u"]";
  return FFilename.substr(0, slash + 1) + u"[" + FFilename.substr(slash + 1) + u"]";
}

int32_t TXc12Manager::FindTable(std::u16string_view name, TXc12Tables*& tables, int32_t& sheetIndex) const {
  int32_t sheet = -1;
  const int32_t i = FWorksheets->FindTable(name, sheet);
  // When no table is found, tables and sheetIndex are left unchanged.
  if (i < 0) return -1;
  tables = &FWorksheets->Items(size_t(sheet))->Tables();
  sheetIndex = sheet;
  return i;
}

}  // namespace xls

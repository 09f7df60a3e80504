#include "xls/biff/biff5.h"

#include <algorithm>

#include "platform/casefold.h"
#include "xls/biff/biffinternalnames.h"
#include "xls/biff/escherdrawing.h"
#include "xls/biff/xlsreadii.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworkbookdata.h"

namespace xls::biff {

TBIFF5::TBIFF5(TXc12Manager& manager)
    : FManager(&manager),
      FMSOPictures(std::make_unique<TMSOPictures>()),
      FFormulaHandler(std::make_unique<TFormulaHandler>()),
      FSheets(std::make_unique<TSheets>(this, &manager)),
      FStyles(std::make_unique<TStyles>()),
      FRecords(std::make_unique<TRecordStorageGlobals>()),
      FExtraObjects(std::make_unique<TExtraObjects>()),
      FSheetCharts(std::make_unique<TSheetCharts>(FMSOPictures.get())),
      FHandlers(FrameRecordHandlers()) {
  FFormulaHandler->OnSheetName = [this](std::u16string_view name, int32_t& index, int32_t& tabCount) {
    SheetNameLookup(name, index, tabCount);
  };
  FFormulaHandler->OnSheetData = [this](TSheetDataType type, int32_t sheet, int32_t, int32_t) {
    return type == TSheetDataType::sdtName ? SheetNameOf(sheet) : std::u16string();
  };
  FFormulaHandler->OnDefinedName = [this](int32_t index) { return DefinedNameText(index); };
  FFormulaHandler->SetOnName([this](std::u16string_view name, int32_t& id) { id = DefinedNameIndex(name); });
  // A deleted legacy name: the controls' macro links of every sheet follow the names after it
  // (only those: the names before it keep their indexes).
  FFormulaHandler->InternalNames().OnNameDeleted = [this](TInternalNames& names, int32_t) {
    for (size_t i = 0; i < FSheets->Count(); ++i) FSheets->GetSheet(i)->NameDeleted(names.DeletedIndex());
  };
  // A legacy file's PALETTE record changes the entries after the first 8 of the default palette.
  manager.StyleSheet().Colors().Palette = DefaultPalette;
  FSheets->Add(TWorksheetType::wtSheet);
  SetVersion(TExcelVersion::xvExcel97);
}

TBIFF5::~TBIFF5() = default;

// Legacy references number sheets by the file's sheet list (FSheetNames, chart sheets included)
// once a file is read, else by the legacy sheets: the new sheet is the last of either.
void TBIFF5::SetBooleanTexts(std::u16string_view strTrue, std::u16string_view strFalse) {
  FStrTRUE = strTrue;
  FStrFALSE = strFalse;
  FFormulaHandler->Encoder().SetBooleanTexts(FStrTRUE, FStrFALSE);
}

void TBIFF5::AddLegacySheet(std::u16string_view name) {
  TSheet* sheet = FSheets->Add(TWorksheetType::wtSheet);
  sheet->SetName(name);
  std::vector<std::u16string>& fileSheets = FFormulaHandler->FSheetNames;
  if (fileSheets.empty()) {
    FFormulaHandler->InsertSheet(int32_t(FSheets->Count()) - 1);
  } else {
    FFormulaHandler->InsertSheet(int32_t(fileSheets.size()));
    fileSheets.emplace_back(name);
  }
}

void TBIFF5::RenameLegacySheet(int32_t index, std::u16string_view name) {
  if (index < 0 || size_t(index) >= FSheets->Count()) return;
  TSheet* sheet = FSheets->GetSheet(size_t(index));
  // A file's sheet list of worksheets only holds each sheet's name at its own index: renamed there,
  // not at the first entry of that name (an earlier sheet's when the names are the very same).
  std::vector<std::u16string>& fileSheets = FFormulaHandler->FSheetNames;
  if (fileSheets.size() == FSheets->Count() && fileSheets[size_t(index)] == sheet->Name()) {
    fileSheets[size_t(index)] = name;
  } else {
    for (std::u16string& n : fileSheets)
      if (n == sheet->Name()) {
        n = name;
        break;
      }
  }
  sheet->SetName(name);
}

void TBIFF5::SetReadMacros(bool v) {
  if (!v) {
    FVBA.reset();
    return;
  }
  if (FVBA) return;
  FVBA = std::make_unique<TXLSVBA>();
  FVBA->OnWarning = [manager = FManager](std::u16string_view text) {
    manager->Errors()->Warning(text, XLSWARN_BIFF_RECORD_SKIPPED);
  };
}

TXc12Fonts& TBIFF5::Fonts() const { return FManager->StyleSheet().Fonts(); }

void TBIFF5::SetVersion(TExcelVersion v) {
  FVersion = v;
  FMaxBuffsize = v < TExcelVersion::xvExcel97 ? MAXRECSIZE_50 : MAXRECSIZE_97;
}

void TBIFF5::Clear() {
  FRecords->SetDefaultData();
  FWriteDefaultData = true;
  ClearCells();
  FMSOPictures->Clear();
  FStyles->Clear();
  FExtraObjects->Clear();
  if (FVBA) FVBA->Clear();
  FFormulaHandler->Clear();
  FSheetCharts->Clear();
  FFILESHARING.clear();
  FAborted = false;
  FOrigVersion = TExcelVersion::xvNone;
  FPicturesKept = FPicturesDropped = 0;
  FPictureKinds.clear();
  FPictureKindsOf = SIZE_MAX;
}

bool TBIFF5::KeepShape(TShape& shape) {
  if (shape.ShapeType() != 75 || !shape.AsClientAnchor()) return true;
  const int64_t blip = shape.FOPT.BlipId();
  if (blip <= 0) return true;
  // A store entry the store passed over (beyond the budget) names a picture beyond it too.
  if (FMSOPictures->EntriesDropped() > 0 && blip > FMSOPictures->FMaxEntries) {
    ++FPicturesDropped;
    return false;
  }
  if (FPictureKindsOf != FMSOPictures->Count()) {
    // The first picture of an id is the one a reference names.
    FPictureKinds.clear();
    for (size_t i = 0; i < FMSOPictures->Count(); ++i) {
      const TMSOPicture& p = *FMSOPictures->GetMSOPicture(i);
      FPictureKinds.emplace_back(int64_t(p.FileBlipId()) + 1, p.PictType());
    }
    std::stable_sort(FPictureKinds.begin(), FPictureKinds.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    FPictureKindsOf = FMSOPictures->Count();
  }
  const auto it = std::lower_bound(FPictureKinds.begin(), FPictureKinds.end(), blip,
                                   [](const auto& e, int64_t id) { return e.first < id; });
  if (it == FPictureKinds.end() || it->first != blip || !PictureFileExt(it->second)) return true;
  if (FPicturesKept < FMaxPictures) {
    ++FPicturesKept;
    return true;
  }
  ++FPicturesDropped;
  return false;
}

void TBIFF5::ClearCells() { FSheets->Clear(); }

void TBIFF5::ReadSource(const TLegacySource& data) {
  LoadFromSource(data);
  FOrigVersion = FVersion;
}

void TBIFF5::LoadFromStream(std::span<const uint8_t> data) { LoadFromSource(kws::ByteSource(data)); }

void TBIFF5::LoadFromSource(const TLegacySource& data) {
  Clear();
  FSheets->ClearAll();
  BeginUpdate();
  // The reader lives to the end: the picture ids, assigned last, warn under its warning cap.
  std::optional<TXLSReadII> reader;
  try {
    reader.emplace(*this);
    reader->FSkipMSO = FSkipDrawing;
    reader->FDropMSO = FSkipDrawing && FDropDrawing;
    reader->LoadFromSource(data);
    // The folder of the file read, with its separator (empty for a workbook read from memory).
    if (!FFilename.empty() && FFilename.has_parent_path()) {
      std::filesystem::path folder = FFilename.parent_path();
      folder += std::filesystem::path::preferred_separator;
      FFormulaHandler->ExternalNames().FFilePath = folder.u16string();
    }
    if (FAfterLoad) FAfterLoad(*this);
  } catch (...) {
    EndUpdate();
    if (FSheets->Count() == 0) Clear();  // leaves one empty sheet
    throw;
  }
  EndUpdate();
  if (FSheets->Count() == 0) Clear();
  FRecords->PostCheck();
  // Last: the shapes' picture references become positions in the picture store, each sheet's
  // before its after-read step, then the chart sheets' drawings.
  reader->AssignPictureIds([this](size_t sheet) { FSheets->GetSheet(sheet)->AfterFileRead(); });
}

bool TBIFF5::RecomendReadOnly() const {
  return FFILESHARING.size() >= 2 && (FFILESHARING[0] | (FFILESHARING[1] << 8)) == 1;
}

void TBIFF5::SetRecomendReadOnly(bool v) {
  if (v) {
    if (FFILESHARING.size() < 2) FFILESHARING.assign(6, 0);
    FFILESHARING[0] = 1;
    FFILESHARING[1] = 0;
  } else if (FFILESHARING.size() >= 2) {
    FFILESHARING[0] = 0;
    FFILESHARING[1] = 0;
    bool allZero = true;
    for (uint8_t b : FFILESHARING) allZero = allZero && b == 0;
    if (allZero) FFILESHARING.clear();
  }
}

void TBIFF5::SheetNameLookup(std::u16string_view name, int32_t& index, int32_t& tabCount) const {
  index = -1;
  tabCount = 0;
  const std::vector<std::u16string>& book = FFormulaHandler->FSheetNames;
  if (!book.empty()) {
    for (size_t i = 0; i < book.size(); ++i)
      if (kws::SameFolded(book[i], name)) {
        index = int32_t(i);
        tabCount = int32_t(book.size());
        return;
      }
    return;
  }
  if (const TSheet* s = FSheets->SheetByName(name)) {
    index = s->Index();
    tabCount = int32_t(FSheets->Count());
  }
}

std::u16string TBIFF5::SheetNameOf(int32_t index) const {
  const std::vector<std::u16string>& book = FFormulaHandler->FSheetNames;
  if (!book.empty())
    return index >= 0 && size_t(index) < book.size() ? book[size_t(index)] : std::u16string();
  if (index < 0 || size_t(index) >= FSheets->Count()) return {};
  return FSheets->GetSheet(size_t(index))->Name();
}

int32_t TBIFF5::DefinedNameIndex(std::u16string_view name) const {
  return FManager->Workbook().DefinedNames().FindId(name, -1);
}

std::u16string TBIFF5::DefinedNameText(int32_t index) const {
  const TXc12DefinedNames& names = FManager->Workbook().DefinedNames();
  if (index < 0 || size_t(index) >= names.Count()) return {};
  const TXc12DefinedName& name = *names.Items(size_t(index));
  if (!name.Name().empty()) return name.Name();
  const size_t kind = size_t(name.BuiltIn());
  return kind < std::size(Xc12BuiltInNameTexts) ? std::u16string(Xc12BuiltInNameTexts[kind])
                                                : std::u16string();
}

}  // namespace xls::biff

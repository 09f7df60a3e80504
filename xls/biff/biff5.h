// `TBIFF5`: the legacy workbook reader object of one legacy load (.xls/.xlm), kept by the
// component after the load. It owns what stays on the legacy side (legacy sheets, the globals
// raw record storage, STYLE records, the copy of the compound file's other elements, chart sheets
// as record trees) and hands cells, strings, styles and names to the model hub `TXc12Manager`.
//
// A load: `LoadFromStream`(bytes) or `LoadFromSource` (bytes or an open file) clears the object,
// runs one record reader `TXLSReadII` over the bytes (see xlsreadii.h), and then, when no sheet was read,
// leaves one empty legacy sheet. Errors reach the caller; inside a record they arrive wrapped as
// "Error on reading record # n, IIII Offs: OOOOOOOO\r" and the message.
//
// Design: record handlers are looked up in a table (`Handlers()`, copied from
// `FrameRecordHandlers()` at creation) so that the cell, string, globals and style handlers
// live in their own units and tests can install their own. The legacy formula handler with its
// name tables (`FormulaHandler()`) is emptied with the object and answers sheet names and the
// model's defined names through this object. The macro storage (`VBA()`) exists only while
// `ReadMacros` is on; a compound file's macro project is then read with the workbook stream. The
// picture store (`MSOPictures()`) is held here.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/filebytes.h"
#include "xls/biff/biffformulahandler.h"
#include "xls/biff/biffhandlers.h"
#include "xls/biff/biffvba.h"
#include "xls/biff/chartrecords.h"
#include "xls/biff/escherpictures.h"
#include "xls/biff/recordstorage.h"
#include "xls/biff/sheets.h"
#include "xls/biff/xlsstream.h"
#include "xls/model/xlscellarea.h"
#include "xls/model/xlsclassfactory.h"
#include "xls/model/xlsevents.h"
#include "xls/model/xlslegacybook.h"

namespace xls {
class TXc12Manager;
class TXc12Fonts;
}  // namespace xls

namespace xls::biff {

class TXLSReadII;

// Raw STYLE records (0x0293), in file order.
class TStyles : public TBaseRecordStorage {};

using TBIFFProgressEvent = std::function<void(TXLSReadII& sender, int32_t percent)>;

class TBIFF5 : public TXLSLegacyWorkbook {
 public:
  explicit TBIFF5(TXc12Manager& manager);
  ~TBIFF5() override;
  TBIFF5(const TBIFF5&) = delete;
  TBIFF5& operator=(const TBIFF5&) = delete;

  // Back to the state after creation (one empty sheet; defaults in the globals storage).
  void Clear();
  void ClearCells();

  // A file load from bytes taken from the file (the component's load of a named file): as
  // LoadFromSource, then OrigVersion := Version. The file itself is opened by the component's
  // load (xls/engine/xlsfileload.h), never here.
  void ReadSource(const TLegacySource& data);
  // Reads a workbook held in memory (a compound file or a bare BIFF2-4 file). The bytes must
  // stay alive for the call.
  void LoadFromStream(std::span<const uint8_t> data);
  // As LoadFromStream over bytes taken from a source: a compound file in an open file, which
  // stays open for the call, is read on demand (through its root when the caller opened it).
  void LoadFromSource(const TLegacySource& data);

  TXc12Manager& Manager() const { return *FManager; }
  const std::filesystem::path& Filename() const { return FFilename; }
  void SetFilename(std::filesystem::path f) { FFilename = std::move(f); }
  TExcelVersion Version() const { return FVersion; }
  // Also sets the buffer size: 2080 below xvExcel97, else 8224.
  void SetVersion(TExcelVersion v);
  TExcelVersion OrigVersion() const { return FOrigVersion; }
  uint32_t MaxBuffSize() const { return FMaxBuffsize; }

  TSheets& Sheets() { return *FSheets; }
  // The workbook's drawing group and picture store.
  TMSOPictures& MSOPictures() { return *FMSOPictures; }
  TSheet* GetSheet(size_t index) const { return FSheets->GetSheet(index); }
  TRecordStorageGlobals& Records() { return *FRecords; }
  TStyles& Styles() { return *FStyles; }
  TExtraObjects& ExtraObjects() { return *FExtraObjects; }
  // The macro storage; nullptr while ReadMacros is off.
  TXLSVBA* VBA() const { return FVBA.get(); }
  TXLSFactoryObject* MacroStorage() const override { return FVBA.get(); }
  // A sheet the component adds or renames in the model (see xlslegacybook.h).
  void AddLegacySheet(std::u16string_view name) override;
  void RenameLegacySheet(int32_t index, std::u16string_view name) override;
  // The texts of Boolean cells ("TRUE" and "FALSE" at creation). The component that makes the
  // object hands its own texts over, then and whenever they change; the legacy encoder writes
  // them (upper-cased) as Boolean constants.
  const std::u16string& StrTRUE() const { return FStrTRUE; }
  const std::u16string& StrFALSE() const { return FStrFALSE; }
  void SetStrTRUE(std::u16string_view v) { SetBooleanTexts(v, FStrFALSE); }
  void SetStrFALSE(std::u16string_view v) { SetBooleanTexts(FStrTRUE, v); }
  void SetBooleanTexts(std::u16string_view strTrue, std::u16string_view strFalse) override;
  bool ReadMacros() const { return FVBA != nullptr; }
  // On: makes the macro storage (its failures become warnings of the hub); off: frees it.
  void SetReadMacros(bool v);
  // The chart sheets, each a chart record tree (chartrecords.h).
  TSheetCharts& SheetCharts() { return *FSheetCharts; }
  TXc12Fonts& Fonts() const;
  TBIFFRecordHandlers& Handlers() { return FHandlers; }
  TFormulaHandler& FormulaHandler() { return *FFormulaHandler; }
  // The legacy defined names: the formula handler's table (the hub refers to it after a load).
  // Read-only: the table belongs to the handler.
  TInternalNames& InternalNames() { return FFormulaHandler->InternalNames(); }

  bool Aborted() const { return FAborted; }
  // Asks the running load to stop before the next record (for example from a progress handler).
  void Abort() { FAborted = true; }
  void BeginUpdate() {}
  void EndUpdate() {}

  void SetFILESHARING(std::span<const uint8_t> body) { FFILESHARING.assign(body.begin(), body.end()); }
  const std::vector<uint8_t>& FILESHARING() const { return FFILESHARING; }
  bool RecomendReadOnly() const;
  void SetRecomendReadOnly(bool v);

  // Settings over the globals storage's slots.
  uint16_t Codepage() const { return FRecords->CODEPAGE(); }
  void SetCodepage(uint16_t v) { FRecords->SetCODEPAGE(v == 0 ? 1252 : v); }
  std::u16string UserName() const { return FRecords->WRITEACCESS(); }
  void SetUserName(std::u16string_view v) { FRecords->SetWRITEACCESS(v); }
  bool BookProtected() const { return FRecords->WINDOWPROTECT(); }
  void SetBookProtected(bool v) { FRecords->SetWINDOWPROTECT(v); }
  bool Backup() const { return FRecords->BACKUP(); }
  void SetBackup(bool v) { FRecords->SetBACKUP(v); }
  bool RefreshAll() const { return FRecords->REFRESHALL(); }
  void SetRefreshAll(bool v) { FRecords->SetREFRESHALL(v); }
  static std::u16string ComponentVersion() { return u"6.00.47"; }

  // Lookups the legacy formula handler asks for: the legacy sheet of a name (its index and the
  // sheet count; -1 and 0 when none) and the name of legacy sheet `index` (empty outside).
  void SheetNameLookup(std::u16string_view name, int32_t& index, int32_t& tabCount) const;
  std::u16string SheetNameOf(int32_t index) const;
  // Formula text of the model's defined name `index` (built-in names in their file form); empty
  // outside the list.
  std::u16string DefinedNameText(int32_t index) const;
  // Index of the model's workbook-wide defined name `name` (FindId of the hub's names with no
  // sheet); -1 when none. A name of one sheet's scope is not found here.
  int32_t DefinedNameIndex(std::u16string_view name) const;

  // Settings the component keeps with the reader object; reading does not use them.
  bool FShowFormulas = false;
  bool FSaveFormulasAs2007 = false;
  int32_t FDefaultCountryIndex = 0, FWinIniCountry = 0;
  TXc12PaperSize FDefaultPaperSize = TXc12PaperSize::psNone;
  TXLSFunctionEvent FFunctionEvent;  // OnFunction
  bool ShowFormulas() const { return FShowFormulas; }
  void SetShowFormulas(bool v) { FShowFormulas = v; }
  TXc12PaperSize DefaultPaperSize() const { return FDefaultPaperSize; }
  void SetDefaultPaperSize(TXc12PaperSize v) { FDefaultPaperSize = v; }
  const TXLSFunctionEvent& OnFunction() const { return FFunctionEvent; }
  void SetOnFunction(TXLSFunctionEvent e) { FFunctionEvent = std::move(e); }

  // Settings.
  bool FWriteDefaultData = true;
  bool FIsMac = false;
  bool FPreserveMacros = true;
  bool FSkipDrawing = false;
  // With FSkipDrawing: the drawing records are passed over, not kept raw.
  bool FDropDrawing = false;
  // Pictures one load keeps from its sheet drawings (the load options' MaxPictures): a picture
  // shape a placement could take (anchored to cells, naming a picture the store holds, of a kind
  // with a file name) beyond it is read past and not kept, nor its anchor nor its records.
  int64_t FMaxPictures = INT64_MAX;
  // Whether a shape just read from a sheet drawing is kept; counts the pictures kept and dropped.
  bool KeepShape(TShape& shape);
  // Pictures the load dropped beyond FMaxPictures.
  int64_t PicturesDropped() const { return FPicturesDropped; }
  // The pictures kept and dropped so far, and back to such a count (a drawing that failed holds
  // none of the pictures it counted).
  std::pair<int64_t, int64_t> PictureCount() const { return {FPicturesKept, FPicturesDropped}; }
  void SetPictureCount(std::pair<int64_t, int64_t> count) {
    std::tie(FPicturesKept, FPicturesDropped) = count;
  }
  std::u16string FPassword;  // the default password when it opened the file
  TBIFFProgressEvent FProgressEvent;
  std::function<void(TBIFF5&)> FAfterLoad;
  std::function<void(std::u16string& password)> FPasswordEvent;  // the hub's event is asked instead

 private:
  friend class TXLSReadII;
  TXc12Manager* FManager;
  std::filesystem::path FFilename;
  TExcelVersion FVersion = TExcelVersion::xvExcel97;
  TExcelVersion FOrigVersion = TExcelVersion::xvNone;
  uint32_t FMaxBuffsize = 8224;
  // Made before the sheets and freed after them: their drawings hold clusters of its DGG.
  std::unique_ptr<TMSOPictures> FMSOPictures;
  std::unique_ptr<TFormulaHandler> FFormulaHandler;
  std::unique_ptr<TSheets> FSheets;
  std::unique_ptr<TStyles> FStyles;
  std::unique_ptr<TRecordStorageGlobals> FRecords;
  std::unique_ptr<TExtraObjects> FExtraObjects;
  std::unique_ptr<TXLSVBA> FVBA;
  std::unique_ptr<TSheetCharts> FSheetCharts;
  std::vector<uint8_t> FFILESHARING;
  std::u16string FStrTRUE = u"TRUE", FStrFALSE = u"FALSE";
  bool FAborted = false;
  int64_t FPicturesKept = 0, FPicturesDropped = 0;
  // The kinds of the stored pictures by the blip id a shape names (its file id + 1), made for the
  // store as it is when the first sheet drawing asks.
  std::vector<std::pair<int64_t, uint8_t>> FPictureKinds;
  size_t FPictureKindsOf = SIZE_MAX;
  TBIFFRecordHandlers FHandlers;
};

}  // namespace xls::biff

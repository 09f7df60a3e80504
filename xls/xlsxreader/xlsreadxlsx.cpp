#include "xls/xlsxreader/xlsreadxlsx.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "platform/textcodec.h"
#include "xls/base/detail/hashindexwalks.h"
#include "xls/base/detail/keytableprobe.h"
#include "xls/formula/xlsformulabinding.h"
#include "xls/formula/xlsformulahandler.h"
#include "xls/model/xc12manager.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlsbudgeterror.h"
#include "xls/model/xlscellmmu.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlssst.h"
#include "xls/model/xlsstylesheet.h"
#include "xls/model/xlsworkbookdata.h"
#include "xls/model/xlsworksheetdata.h"
#include "xls/package/xlspackageopc.h"
#include "xls/package/xlspartfault.h"
#include "xls/package/xlsstream.h"
#include "xls/package/xlszip.h"
#include "xls/package/xlszlib.h"
#include "xls/package/xpgdom.h"
#include "xls/package/xpgreadwork.h"
#include "xls/package/xpgvalues.h"
#include "xls/spreadsheetml/xpgparsexlinks.h"
#include "xls/spreadsheetml/xpgparsexlsx.h"
#include "xls/xlsxreader/detail/valuetexts.h"
#include "xls/xlsxreader/detail/workbookpackage.h"
#include "xls/xlsxreader/xlsdocpropsapp.h"
#include "xls/xlsxreader/xlsreadxlsxconv.h"
#include "xls/xlsxreader/xlsreadxlsxobjects.h"

namespace xls {

using namespace xpgxlsx;
using namespace xlsxtexts;

namespace {

constexpr size_t kMaxSheets = kOPCMaxSheets;
// The most entries the shared strings take room for from the count their part states (a count
// the file states is not trusted beyond it): a million slots, 8 MB untouched.
constexpr int32_t kMaxSSTReserve = int32_t{1} << 20;

TXc12Visibility VisibilityOf(uint8_t state) {
  return state <= 2 ? TXc12Visibility(state) : TXc12Visibility::x12vVisible;
}

// Frees the package's current sheet item on every exit.
struct TSheetCloser {
  TOPC_XLSX& Package;
  ~TSheetCloser() {
    if (Package.FCurrSheet) {
      try {
        Package.CloseSheet();
      } catch (...) {
      }
    }
  }
};

}  // namespace

// ---- the road -------------------------------------------------------------------------------

TXLSReadXLSX::TXLSReadXLSX(TXc12Manager& manager, TXLSFormulaHandler* formulas)
    : FManager(manager), FFormulas(formulas) {
  // The file data owns the package of the load, as it owns the load's other package objects.
  auto package = std::make_unique<TOPC_XLSX>();
  FPackage = package.get();
  FManager.FileData().FOPC = std::move(package);
}

TXLSReadXLSX::~TXLSReadXLSX() = default;

void TXLSReadXLSX::Warning(std::u16string_view text, int32_t number) {
  // A warning the manager drops spends nothing of the cap: it would hide one that is reported.
  if (FManager.Errors()->DropsWarning(number)) return;
  if (FWarningCap.Take(number)) FManager.Errors()->Warning(text, number);
}

void TXLSReadXLSX::BindErrors(TXPGDocBase& doc) {
  doc.Errors().OnError = [this](TXpgPErrors& e) { Warning(e.LastErrorText()); };
}

void TXLSReadXLSX::LoadFromStream(TXLSStream& zip, TXLSXSheetWork* work) {
  FWork = work;
  FTotCells = FTotRows = 0;
  FFaultNamesLeft = kXpgMaxFaultNames;
  FSSTPartCount = 0;
  FWarningCap.Reset(FManager.Errors());
  FKeptXml = {};
  FLastProgress = 0;
  FPackage->SetAutoCheckout(true);
  FPackage->OnWarning = [this](const std::u16string& w) { Warning(w); };
  FPackage->InflateRoad = InflateRoad;
  FPackage->OpenRead(zip, FManager.FileData().UseAlternateZip());
  // What the package was opened without (its zip directory, its relationships) is content lost.
  for (const std::u16string& lost : FPackage->Losses()) Warning(lost, XLSWARN_CONTENT_LOST);
  struct TCloser {
    TOPC_XLSX& P;
    ~TCloser() {
      try {
        P.Close();
      } catch (...) {
      }
    }
  } closer{*FPackage};
  if (OnProgress) OnProgress(0);
  LoadDocPropsCore();
  LoadDocPropsApp();
  LoadTheme();
  LoadStyles();
  LoadSST();
  // The cells' shared-string indexes name the part's items only, never a text the load adds after
  // them (an inline string's).
  FSSTPartCount = FManager.SST().TotalCount();
  LoadConnections();
  LoadWorkbook();
  LoadSheets();
  ReadUnusedData();
  if (OnProgress && FLastProgress < 100) OnProgress(100);
}

void TXLSReadXLSX::LoadTheme() {
  std::unique_ptr<TXLSStream> s = FPackage->ReadTheme();
  if (!s) return;
  TXpgSimpleDOM dom;
  // A theme is not worth a workbook: one that cannot be read (damaged, or more nodes than the
  // budget) is dropped with a warning and the default colours stay.
  try {
    dom.LoadFromStream(*s);
  } catch (const std::exception& e) {
    Warning(u"Theme not read: " + kws::Utf8ToUtf16(e.what()), XLSWARN_CONTENT_LOST);
    return;
  }
  TXpgDOMNode* scheme = dom.Root() ? dom.Root()->Find(u"a:theme/a:themeElements/a:clrScheme") : nullptr;
  if (!scheme) return;
  for (int slot = 0; slot < XLS_THEME_COLOR_COUNT; ++slot) {
    TXpgDOMNode* n = scheme->Find(std::u16string(u"a:") + Xc12ClrSchemeColorNames[slot]);
    TXpgDOMNode* rgb = n ? n->Find(u"a:srgbClr") : nullptr;
    if (rgb) FManager.StyleSheet().Colors().SetThemeColor(slot, rgb->Attributes().FindValue(u"val"));
  }
}

void TXLSReadXLSX::LoadDocPropsCore() {
  TXc12KeptXml& core = FManager.FileData().FDocPropsCore;
  core.Clear();
  if (std::unique_ptr<TXLSStream> s = FManager.FSkipKeptParts ? nullptr : FPackage->ReadDocPropsCore()) {
    ReadKeptXml(*s, u"docProps/core.xml", core, FKeptXml,
                [this](std::u16string_view w, int32_t number) { Warning(w, number); });
    if (core.FDom) return;
  }
  // Without a readable part the properties start from the template (every property empty).
  auto dom = std::make_unique<TXpgSimpleDOM>();
  dom->LoadFromString(TXc12DocProps::Template());
  core.FDom = std::move(dom);
}

// The application properties into the file data's document, unless the load leaves kept parts
// out (a search finds nothing in them). They hold no content of the workbook: a part that cannot
// be read is dropped (the document cleared) with an XML read warning, as a part that is missing
// is, never as content lost.
void TXLSReadXLSX::LoadDocPropsApp() {
  auto* app = dynamic_cast<TXLSDocPropsApp*>(FManager.FileData().DocPropsApp());
  if (!app || FManager.FSkipKeptParts) return;
  std::unique_ptr<TXLSStream> s = FPackage->ReadDocPropsApp();
  if (!s) return;
  // The document outlives this reader: its error sink lets go of the reader on every exit (a
  // warning may raise).
  struct TUnbind {
    TXpgPErrors& Errors;
    ~TUnbind() { Errors.OnError = nullptr; }
  } unbind{app->Document().Errors()};
  BindErrors(app->Document());
  try {
    app->Load(*s);
  } catch (const std::exception& e) {
    app->Clear();
    Warning(u"Application properties not read: " + kws::Utf8ToUtf16(e.what()));
  }
}

void TXLSReadXLSX::LoadConnections() {
  TXc12KeptXml& connections = FManager.Workbook().Connections();
  connections.Clear();
  if (FManager.FSkipKeptParts) return;
  if (std::unique_ptr<TXLSStream> s = FPackage->ReadConnections())
    ReadKeptXml(*s, u"connections", connections, FKeptXml,
                [this](std::u16string_view w, int32_t number) { Warning(w, number); });
}

// ---- styles -----------------------------------------------------------------------------------

namespace {

// Overwrites the built-in entries the part has and appends the others: entry i of the part is
// entry i of the model.
template <class List, class Elem, class Apply>
void ReadStyleList(List& list, const TXpgList<Elem>& src, Apply apply) {
  const size_t n = list.DefaultCount();
  for (int i = 0; i < src.Count(); ++i) {
    auto* item = size_t(i) < n ? list.Items(size_t(i)) : list.Add();
    if (size_t(i) < n) item->Clear();
    apply(*src[i], *item);
  }
}

// What the model takes of one cell or style format of the part, kept from its element as the
// format ends (about 60 bytes; the element objects of a format are ten times that): the numbers
// of the entries it names, resolved once the lists are read, and its own settings.
struct TXfRead {
  int32_t NumFmtId = 0, FontId = 0, FillId = 0, BorderId = 0, XfId = 0;
  TXc12ApplyFormats Apply;
  TXc12CellProtections Protection;
  bool HasAlignment = false, HasProtection = false, QuotePrefix = false, PivotButton = false;
  TXc12CellAlignment Alignment;
};

TXfRead ReadXf(const TCT_Xf& e) {
  TXfRead r;
  r.NumFmtId = e.NumFmtId(), r.FontId = e.FontId(), r.FillId = e.FillId(), r.BorderId = e.BorderId();
  r.XfId = e.XfId();
  r.Apply = ReadXfApply(e);
  r.HasAlignment = e.Alignment()->Available();
  if (r.HasAlignment) ApplyAlignment(*e.Alignment(), r.Alignment);
  r.HasProtection = e.Protection()->Available();
  if (r.HasProtection) r.Protection = ReadProtection(*e.Protection());
  r.QuotePrefix = e.QuotePrefix() != 0;
  r.PivotButton = e.PivotButton() != 0;
  return r;
}

using TStyleWarning = std::function<void(std::u16string_view)>;

// Lookups by number: a number beyond the list gives entry 0 (and a warning).
template <class List>
auto* PickStyle(List& list, int32_t id, const char16_t* what, const TStyleWarning& warn) {
  if (id < 0 || size_t(id) >= list.Count() || !list.Items(size_t(id))) {
    warn(std::u16string(what) + u" " + NumText(id) + u" out of range");
    id = 0;
  }
  return list.Count() > 0 ? list.Items(size_t(id)) : nullptr;
}

void ReadXfs(TXc12DataStyleSheet& ss, TXc12XFs& target, const std::vector<TXfRead>& src, bool styleXfs,
             const TStyleWarning& warn) {
  const size_t n = target.DefaultCount();
  for (size_t i = 0; i < src.size(); ++i) {
    const TXfRead& e = src[i];
    TXc12XF* xf = i < n ? target.Items(i) : target.Add();
    xf->FApply = e.Apply;
    xf->SetFill(PickStyle(ss.Fills(), e.FillId, u"Fill id", warn));
    xf->SetBorder(PickStyle(ss.Borders(), e.BorderId, u"Border id", warn));
    xf->SetFont(PickStyle(ss.Fonts(), e.FontId, u"Font id", warn));
    xf->SetNumFmt(PickStyle(ss.NumFmts(), e.NumFmtId, u"Number format id", warn));
    if (!styleXfs || size_t(e.XfId) < ss.StyleXFs().Count())
      xf->SetXF(ss.StyleXFs().Count() > 0 ? PickStyle(ss.StyleXFs(), e.XfId, u"Style format id", warn)
                                          : nullptr);
    if (e.HasAlignment) xf->Alignment().Assign(e.Alignment);
    if (e.HasProtection) xf->SetProtection(e.Protection);
    xf->SetQuotePrefix(e.QuotePrefix);
    xf->SetPivotButton(e.PivotButton);
  }
}

void ReadStyleRest(TXc12DataStyleSheet& ss, const TCT_Stylesheet* st, const TStyleWarning& warn);

}  // namespace

// The style part is read with its fonts and formats handed on as each ends: a font goes into the
// model at once (it names nothing), a format is kept in its compact form until the lists it names
// are read. A damaged part is dropped whole with a warning: the cells load with the built-in
// formats (the theme's colours stay).
void TXLSReadXLSX::LoadStyles() {
  std::unique_ptr<TXLSStream> s = FPackage->ReadStyles();
  if (!s) return;
  TXPGDocXLSX doc;
  BindErrors(doc);
  TXc12DataStyleSheet& ss = FManager.StyleSheet();
  TCT_Stylesheet& part = *doc.Root()->StyleSheet();
  const size_t builtInFonts = ss.Fonts().DefaultCount();
  size_t fonts = 0;
  part.Fonts()->OnReadFont = [&](const TCT_Font& e) {
    TXc12Font* font = fonts < builtInFonts ? ss.Fonts().Items(fonts) : ss.Fonts().Add();
    if (fonts++ < builtInFonts) font->Clear();
    ApplyFont(e, *font, ss.Colors());
  };
  std::vector<TXfRead> styleXfs, cellXfs;
  part.CellStyleXfs()->OnReadXf = [&styleXfs](const TCT_Xf& e) { styleXfs.push_back(ReadXf(e)); };
  part.CellXfs()->OnReadXf = [&cellXfs](const TCT_Xf& e) { cellXfs.push_back(ReadXf(e)); };
  try {
    doc.LoadFromStream(*s);
  } catch (const std::exception& e) {
    const TXLSColors colors = ss.Colors();
    ss.Clear();
    ss.Colors() = colors;
    Warning(u"Styles not read: " + kws::Utf8ToUtf16(e.what()), XLSWARN_CONTENT_LOST);
    return;
  }
  const TCT_Stylesheet* st = doc.StyleSheet();
  if (!st || !st->Available()) return;
  ss.NumFmts().Errors = FManager.Errors();

  for (const auto& nf : *st->NumFmts()->NumFmtXpgList()) {
    if (!ss.NumFmts().Add(nf->FormatCode(), nf->NumFmtId()))
      Warning(u"Number format id " + NumText(nf->NumFmtId()) + u" out of range");
  }
  ReadStyleList(ss.Fills(), *st->Fills()->FillXpgList(),
                [&ss](const TCT_Fill& e, TXc12Fill& m) { ApplyFill(e, m, ss.Colors()); });
  ReadStyleList(ss.Borders(), *st->Borders()->BorderXpgList(),
                [&ss](const TCT_Border& e, TXc12Border& m) { ApplyBorder(e, m, ss.Colors()); });
  const TStyleWarning warn = [this](std::u16string_view text) { Warning(text); };
  ReadXfs(ss, ss.StyleXFs(), styleXfs, true, warn);
  ReadXfs(ss, ss.XFs(), cellXfs, false, warn);
  ReadStyleRest(ss, st, warn);
}

namespace {

// The named styles, differential formats, table styles and colours of the part.
void ReadStyleRest(TXc12DataStyleSheet& ss, const TCT_Stylesheet* st, const TStyleWarning& warn) {
  const auto pick = [&warn](auto& list, int32_t id, const char16_t* what) {
    return PickStyle(list, id, what, warn);
  };
  for (const auto& e : *st->CellStyles()->CellStyleXpgList()) {
    if (ss.StyleXFs().Count() == 0) break;
    TXc12CellStyle* cs = ss.Styles().Add();
    cs->FName = e->Name();
    cs->FBuiltInId = e->BuiltinId();
    cs->FCustomBuiltIn = e->CustomBuiltin() != 0;
    cs->FHidden = e->Hidden() != 0;
    cs->FLevel = e->ILevel();
    cs->FXF = pick(ss.StyleXFs(), e->XfId(), u"Style format id");
    if (TXc12XF* xf = cs->FXF) {
      xf->AddRef();
      if (xf->NumFmt()) xf->NumFmt()->AddRef();
      if (xf->Font()) xf->Font()->AddRef();
      if (xf->Fill()) xf->Fill()->AddRef();
      if (xf->Border()) xf->Border()->AddRef();
    }
  }

  for (const auto& e : *st->Dxfs()->DxfXpgList()) {
    TXc12DXF* d = ss.DXFs().Add();
    if (e->Font()->Available()) ApplyFont(*e->Font(), *d->AddFont(), ss.Colors());
    if (e->NumFmt()->Available()) d->AddNumFmt()->SetValue(e->NumFmt()->FormatCode());
    if (e->Fill()->Available()) ApplyFill(*e->Fill(), *d->AddFill(), ss.Colors());
    if (e->Alignment()->Available()) ApplyAlignment(*e->Alignment(), *d->AddAlignment());
    if (e->Border()->Available()) ApplyBorder(*e->Border(), *d->AddBorder(), ss.Colors());
    if (e->Protection()->Available()) d->FProtection = ReadProtection(*e->Protection());
  }

  const TCT_TableStyles& ts = *st->TableStyles();
  ss.TableStyles().FDefaultTableStyle = ts.DefaultTableStyle();
  ss.TableStyles().FDefaultPivotStyle = ts.DefaultPivotStyle();
  for (const auto& e : *ts.TableStyleXpgList()) {
    TXc12TableStyle* t = ss.TableStyles().Add();
    t->FName = e->Name();
    t->FPivot = e->Pivot() != 0;
    t->FTable = e->Table() != 0;
    for (const auto& el : *e->TableStyleElementXpgList()) {
      TXc12TableStyleElement m;
      m.FType = el->Type();
      m.FSize = el->Size();
      if (el->DxfId() >= 0 && size_t(el->DxfId()) < ss.DXFs().Count())
        m.FDXF = ss.DXFs().Items(size_t(el->DxfId()));
      else if (el->DxfId() >= 0)
        warn(u"Differential format id " + NumText(el->DxfId()) + u" out of range");
      t->FTableStyleElements.push_back(m);
    }
  }

  int idx = 0;
  for (const auto& c : *st->Colors()->IndexedColors()->RgbColorXpgList()) {
    const uint32_t argb = uint32_t(c->Rgb());
    // Package colours are AARRGGBB; the model keeps 00BBGGRR.
    const uint32_t rgb = ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
    ss.InxColors().Add()->SetRGB(rgb);
    if (idx < XLS_PALETTE_SIZE) ss.Colors().Palette[size_t(idx)] = rgb;
    ++idx;
  }
  for (const auto& c : *st->Colors()->MruColors()->ColorXpgList())
    ss.MruColors().Add(ReadColor(*c, ss.Colors()));
}

}  // namespace

// ---- shared strings ----------------------------------------------------------------------------

static_assert(TCT_Rst::kMaxTextUnits == TXLSString::kMaxLen);

void TXLSReadXLSX::DoSSTItem(TCT_Rst& item) {
  TXc12DataSST& sst = FManager.SST();
  if (item.TextUnits() > TXLSString::kMaxLen) {
    // Refused before its runs are joined (their texts were let go as the item was read); the
    // entry keeps its place, empty, so that the cells of the items after it read their own.
    Warning(u"Shared string " + NumText(sst.TotalCount()) + u" of " + NumText(int64_t(item.TextUnits())) +
                u" characters dropped: String too long",
            XLSWARN_CONTENT_LOST);
    sst.FileAddString(u"");
  } else if (item.Runs().empty()) {
    sst.FileAddString(item.T());
  } else {
    // The text goes into its entry part by part from the item (a text at the bound, 268 million
    // units, would otherwise be held whole as UTF-16 beside its entry), and so do the font runs.
    TXc12DataStyleSheet& styles = FManager.StyleSheet();
    sst.AddFormattedParts(RichTextUnits(item), RichTextNarrow(item), RichTextParts(item), RunFontCount(item),
                          [&](std::span<TXc12FontRun> runs) { ReadRunFonts(styles, item, runs); });
  }
  item.Clear();
}

void TXLSReadXLSX::LoadSST() {
  // A shared-strings part the package lacks loses the texts the cells take from it (each cell
  // then told as an index out of range); the numbers, inline strings and formulas are read.
  if (const std::u16string missing = FPackage->MissingSSTPart(); !missing.empty()) {
    Warning(u"Shared strings: part " + missing +
                u" is not in the package, the texts of the cells that use them are lost",
            XLSWARN_CONTENT_LOST);
    return;
  }
  std::unique_ptr<TXLSStream> s = FPackage->ReadSST();
  if (!s) return;
  TXPGDocXLSX doc;
  BindErrors(doc);
  // An end tag that closes nothing open is stepped over, and told once below.
  TXpgReadXML& reader = TXpgReadWork::ReaderOf(doc);
  reader.RecoverEndTags(true);
  reader.ShareFaultWork(&FFaultNamesLeft);
  // The table takes room for its entries at the first one, as many as the part says it holds up
  // to a million (8 MB of slots, taken from the system untouched), so that a count a file makes
  // up costs nothing that matters.
  TCT_Sst& table = *doc.Root()->Sst();
  TXc12DataStyleSheet& styles = FManager.StyleSheet();
  TRunFontIndex runFonts(styles);
  table.Si()->OnRunProperties = [&runFonts](const TCT_RPrElt& pr) { return runFonts(pr); };
  bool reserved = false;
  table.OnReadSi = [this, &table, &reserved](TCT_Rst& item) {
    if (!reserved) {
      reserved = true;
      if (table.UniqueCount() > 0)
        FManager.SST().Reserve(size_t(std::min(table.UniqueCount(), kMaxSSTReserve)));
    }
    DoSSTItem(item);
  };
  // A part that cannot be read to its end (cut, not well-formed, a damaged zip entry) keeps the
  // strings read before the fault at their indexes; the cells that name a string after them are
  // told one by one, as for a missing part. One whose bytes inflated whole but whose CRC-32
  // differs kept every string, and is told so. Only a fault of the frame (the file, a budget) and
  // the reader's own end the load (the entry's one rule, TXLSEntryBytes::FaultOf).
  TXLSEntryBytes part(*s);
  const auto lost = [&](std::u16string_view why) {
    // A part whose data ends a few bytes before its declared size, inside or just before the end
    // tag of its table with no item open, lost no string. Its data ended early all the same: cut,
    // the strings are those written, but deflate data damaged before its end also ends early, its
    // last strings inflated as junk; which of the two cannot be told, so the strings are told as
    // read as they inflated.
    const int64_t missing = part.Size() - part.BytesRead();
    if (reader.Depth() <= 1 && FManager.SST().TotalCount() > 0 && missing > 0 &&
        missing <= int64_t(sizeof "</sst>" - 1)) {
      Warning(u"Shared strings: part " + s->PartName() + u" ends " + NumText(missing) +
                  (missing == 1 ? u" byte" : u" bytes") + u" short, in the end tag of its table: its " +
                  NumText(FManager.SST().TotalCount()) + u" strings read whole" +
                  kws::Utf8ToUtf16(AsInflatedText(true)) + u" (" + std::u16string(why) + u")",
              XLSWARN_READ_PAST);
      return;
    }
    // Strings read from damaged bytes are those the bytes inflated to.
    Warning(u"Shared strings: part " + s->PartName() + u" is damaged, the strings after its first " +
                NumText(FManager.SST().TotalCount()) +
                u" are lost with the texts of the cells that use them" +
                (part.Damaged() ? u", those read" + kws::Utf8ToUtf16(AsInflatedText(true)) + u" (" : u" (") +
                std::u16string(why) + u")",
            XLSWARN_CONTENT_LOST);
  };
  try {
    doc.LoadFromStream(part);
    if (doc.EndedEarly()) lost(u"elements left open at the end of " + s->PartName());
  } catch (const XLSBudgetException&) {
    throw;
  } catch (const std::exception& e) {
    if (part.KeepBeforeFault(e) == TEntryFault::Xml)
      lost(kws::Utf8ToUtf16(e.what()));
    else if (part.ReadWhole())
      TellPart(DamageTold(part, std::to_string(FManager.SST().TotalCount()) + " strings", true, e.what()),
               u"Shared strings: part " + s->PartName(),
               [this](std::u16string_view text, int32_t number) { Warning(text, number); });
    else if (part.Ended() == TXLSEntryBytes::TEnded::AtFault)
      lost(kws::Utf8ToUtf16(part.Damage()) + u"; the fault where the reading ended: " +
           kws::Utf8ToUtf16(e.what()));
    else
      lost(kws::Utf8ToUtf16(part.Damage()));
  }
  // Faults read past lose nothing: told apart from a loss.
  TellSteppedOver(reader, u"Shared strings: part " + s->PartName(),
                  [this](std::u16string_view text, int32_t number) { Warning(text, number); });
}

// ---- workbook ---------------------------------------------------------------------------------

void TXLSReadXLSX::DoDefinedName(TCT_DefinedName& e) {
  if (e.Name() == u"LOCAL_MYSQL_DATE_FORMAT") return;
  try {
    TXc12DefinedName* n = FManager.Workbook().DefinedNames().Add(e.Name(), e.LocalSheetId());
    if (!n) return;
    n->FContent = e.Content();
    if (!e.Comment().empty() || !e.CustomMenu().empty() || !e.Description().empty() || !e.Help().empty() ||
        !e.StatusBar().empty() || !e.ShortcutKey().empty()) {
      TXc12DefinedNameTexts& t = n->EditTexts();
      t.Comment = e.Comment();
      t.CustomMenu = e.CustomMenu();
      t.Description = e.Description();
      t.Help = e.Help();
      t.StatusBar = e.StatusBar();
      t.ShortcutKey = e.ShortcutKey();
    }
    n->FFunctionGroupId = e.FunctionGroupId();
    n->FHidden = e.Hidden() != 0;
    n->FFunction = e.Function_() != 0;
    n->FVbProcedure = e.VbProcedure() != 0;
    n->FXlm = e.Xlm() != 0;
    n->FPublishToServer = e.PublishToServer() != 0;
    n->FWorkbookParameter = e.WorkbookParameter() != 0;
  } catch (const XLSRWException& x) {
    Warning(u"Defined name " + Quote(e.Name()) + u" skipped: " + x.Message());
  }
}

TOPCPartWanted TXLSReadXLSX::ReadOnce(std::u16string reader, std::u16string head, std::u16string_view middle,
                                      std::u16string_view tail) {
  return [this, reader = std::move(reader), head = std::move(head), middle = std::u16string(middle),
          tail = std::u16string(tail)](const std::u16string& name) {
    const std::u16string* before = FPackage->ReadBefore(name, reader);
    if (before) Warning(head + name + middle + *before + tail, XLSWARN_CONTENT_LOST);
    return !before;
  };
}

void TXLSReadXLSX::LoadPivotCaches(const TCT_PivotCaches& src) {
  TXc12PivotCacheList* caches = FManager.Workbook().PivotCaches();
  if (!caches || !src.PivotCacheXpgList()) return;
  for (const auto& c : *src.PivotCacheXpgList()) {
    std::u16string recordsId;
    const std::u16string reader = u"pivot cache " + kws::Utf8ToUtf16(std::to_string(c->CacheId()));
    {
      std::unique_ptr<TXLSStream> stream;
      std::optional<TXLSEntryBytes> part;
      try {
        // A definition part that another cache named before is read for that cache alone (with
        // its records): a later cache id naming it has no cache, as one whose part cannot be read.
        stream = FPackage->ReadPivotCacheDefinition(
            c->R_Id(), ReadOnce(reader, u"P" + reader.substr(1) + u" (" + c->R_Id() + u"): definition part ",
                                u" is read as ", u" already, left out"));
        if (!stream) continue;
        recordsId = caches->LoadDefinition(part.emplace(*stream), c->CacheId());
      } catch (const XLSBudgetException& e) {
        Warning(u"pivot cache definition " + c->R_Id() + u" dropped (" + e.Message() + u")",
                XLSWARN_BUDGET_DROPPED);
        continue;
      } catch (const std::exception& e) {
        // The damage of the part's entry named first (the entry's one rule).
        Warning(u"Pivot cache definition " + c->R_Id() + u" not read: " +
                    kws::Utf8ToUtf16(PartFaultText(part, e)),
                XLSWARN_CONTENT_LOST);
        continue;
      }
    }
    if (recordsId.empty()) continue;
    if (!caches->RecordsBudgetLeft()) {
      Warning(u"pivot cache records " + recordsId + u" of cache definition " + c->R_Id() +
                  u" dropped unread (the load's budget was spent before them)",
              XLSWARN_BUDGET_DROPPED);
      continue;
    }
    std::unique_ptr<TXLSStream> stream;
    std::optional<TXLSEntryBytes> part;
    try {
      // Records are read for each definition that names them, the same part or not: a writer
      // (openpyxl) names one records part from two definitions, each cache holding them; the
      // load's record budget bounds what they cost together.
      stream = FPackage->ReadPivotCacheRecords(c->R_Id(), recordsId);
      caches->LoadRecords(part.emplace(*stream));
    } catch (const XLSBudgetException& e) {
      Warning(u"pivot cache records " + recordsId + u" of cache definition " + c->R_Id() +
                  u" read up to the budget, the rest dropped (" + e.Message() + u")",
              XLSWARN_BUDGET_DROPPED);
    } catch (const std::exception& e) {
      Warning(u"Pivot cache records " + recordsId + u" of cache definition " + c->R_Id() + u" not read: " +
                  kws::Utf8ToUtf16(PartFaultText(part, e)),
              XLSWARN_CONTENT_LOST);
    }
  }
}

namespace {

// These copy the elements of the workbook part into the model as they stand.

void ReadWorkbookPr(const TCT_WorkbookPr& pr, TXc12WorkbookPr& mp) {
  mp.FDate1904 = pr.Date1904() != 0;
  mp.FShowObjects = TXc12Objects(DefaultIfUnset(pr.ShowObjects(), 0) % 3);
  mp.FShowBorderUnselectedTables = pr.ShowBorderUnselectedTables() != 0;
  mp.FFilterPrivacy = pr.FilterPrivacy() != 0;
  mp.FPromptedSolutions = pr.PromptedSolutions() != 0;
  mp.FShowInkAnnotation = pr.ShowInkAnnotation() != 0;
  mp.FBackupFile = pr.BackupFile() != 0;
  mp.FSaveExternalLinkValues = pr.SaveExternalLinkValues() != 0;
  mp.FUpdateLinks = TXc12UpdateLinks(DefaultIfUnset(pr.UpdateLinks(), 0) % 3);
  mp.FCodeName = pr.CodeName();
  mp.FHidePivotFieldList = pr.HidePivotFieldList() != 0;
  mp.FShowPivotChartFilter = pr.ShowPivotChartFilter() != 0;
  mp.FAllowRefreshQuery = pr.AllowRefreshQuery() != 0;
  mp.FPublishItems = pr.PublishItems() != 0;
  mp.FCheckCompatibility = pr.CheckCompatibility() != 0;
  mp.FAutoCompressPictures = pr.AutoCompressPictures() != 0;
  mp.FRefreshAllConnections = pr.RefreshAllConnections() != 0;
  mp.FDefaultThemeVersion = pr.DefaultThemeVersion();
}

// The book's own settings beside <workbookPr>: version, sharing and protection.
void ReadBookSettings(const TCT_Workbook& wb, TXc12DataWorkbook& m) {
  const TCT_FileVersion& fv = *wb.FileVersion();
  m.FileVersion().SetAppName(fv.AppName());
  m.FileVersion().SetLastEdited(fv.LastEdited());
  m.FileVersion().SetLowestEdited(fv.LowestEdited());
  m.FileVersion().SetRupBuild(fv.RupBuild());
  m.FileVersion().SetCodeName(fv.CodeName());

  const TCT_FileSharing& fs = *wb.FileSharing();
  m.FileSharing().FReadOnlyReccomended = fs.ReadOnlyRecommended() != 0;
  m.FileSharing().FUsername = fs.UserName();
  m.FileSharing().FReservationPassword = fs.ReservationPassword();

  const TCT_WorkbookProtection& wp = *wb.WorkbookProtection();
  m.WorkbookProtection().FWorkbookPassword = wp.WorkbookPassword();
  m.WorkbookProtection().FRevisionPassword = wp.RevisionsPassword();
  m.WorkbookProtection().FLockStructure = wp.LockStructure() != 0;
  m.WorkbookProtection().FLockWindows = wp.LockWindows() != 0;
  m.WorkbookProtection().FLockRevision = wp.LockRevision() != 0;
}

// The views of the file replace the model's default view; none keeps it.
void ReadBookViews(const TCT_BookViews& src, TXc12BookViews& dst) {
  const auto& views = *src.WorkbookViewXpgList();
  if (views.Count() > 0) dst.Clear(false);
  for (const auto& v : views) {
    TXc12BookView* b = dst.Add();
    b->FVisibility = VisibilityOf(v->Visibility());
    b->FMinimized = v->Minimized() != 0;
    b->FShowHorizontalScroll = v->ShowHorizontalScroll() != 0;
    b->FShowVerticalScroll = v->ShowVerticalScroll() != 0;
    b->FShowSheetTabs = v->ShowSheetTabs() != 0;
    b->FXWindow = v->XWindow();
    b->FYWindow = v->YWindow();
    b->FWindowWidth = v->WindowWidth();
    b->FWindowHeight = v->WindowHeight();
    b->FTabRatio = v->TabRatio();
    b->FFirstSheet = v->FirstSheet();
    b->FActiveTab = v->ActiveTab();
    b->FAutoFilterDateGrouping = v->AutoFilterDateGrouping() != 0;
  }
}

void ReadCalcPr(const TCT_CalcPr& cp, TXc12CalcPr& mc) {
  mc.FCalcId = cp.CalcId();
  mc.FCalcMode = TXc12CalcMode(DefaultIfUnset(cp.CalcMode(), 1) % 3);
  mc.FFullCalcOnLoad = cp.FullCalcOnLoad() != 0;
  mc.FRefMode = TXc12RefMode(DefaultIfUnset(cp.RefMode(), 0) & 1);
  mc.FIterate = cp.Iterate() != 0;
  mc.FIterateCount = cp.IterateCount();
  mc.FIterateDelta = cp.IterateDelta();
  mc.FFullPrecision = cp.FullPrecision() != 0;
  mc.FCalcCompleted = cp.CalcCompleted() != 0;
  mc.FCalcOnSave = cp.CalcOnSave() != 0;
  mc.FConcurrentCalc = cp.ConcurrentCalc() != 0;
  mc.FConcurrentManualCount = cp.ConcurrentManualCount();
  mc.FForceFullCalc = cp.ForceFullCalc() != 0;
}

void ReadCustomWorkbookViews(const TCT_CustomWorkbookViews& src,
                             TXc12PlainList<TXc12CustomWorkbookView>& dst) {
  for (const auto& v : *src.CustomWorkbookViewXpgList()) {
    TXc12CustomWorkbookView* c = dst.Add();
    c->FName = v->Name();
    c->FGuid = v->Guid();
    c->FAutoUpdate = v->AutoUpdate() != 0;
    c->FMergeInterval = v->MergeInterval();
    c->FChangesSavedWin = v->ChangesSavedWin() != 0;
    c->FOnlySync = v->OnlySync() != 0;
    c->FPersonalView = v->PersonalView() != 0;
    c->FIncludePrintSettings = v->IncludePrintSettings() != 0;
    c->FIncludeHiddenRowCol = v->IncludeHiddenRowCol() != 0;
    c->FMaximized = v->Maximized() != 0;
    c->FMinimized = v->Minimized() != 0;
    c->FShowHorizontalScroll = v->ShowHorizontalScroll() != 0;
    c->FShowVerticalScroll = v->ShowVerticalScroll() != 0;
    c->FShowSheetTabs = v->ShowSheetTabs() != 0;
    c->FXWindow = v->XWindow();
    c->FYWindow = v->YWindow();
    c->FWindowWidth = v->WindowWidth();
    c->FWindowHeight = v->WindowHeight();
    c->FTabRatio = v->TabRatio();
    c->FActiveSheetId = v->ActiveSheetId();
    c->FShowFormulaBar = v->ShowFormulaBar() != 0;
    c->FShowStatusbar = v->ShowStatusbar() != 0;
    c->FShowComments = TXc12Comments_(DefaultIfUnset(v->ShowComments(), 1) % 3);
    c->FShowObjects = TXc12Objects(DefaultIfUnset(v->ShowObjects(), 0) % 3);
  }
}

void ReadSmartTags(const TCT_Workbook& wb, TXc12DataWorkbook& m) {
  m.SmartTagPr().FEmbed = wb.SmartTagPr()->Embed() != 0;
  m.SmartTagPr().FShow = TXc12SmartTagShow(DefaultIfUnset(wb.SmartTagPr()->Show(), 0) % 3);
  for (const auto& t : *wb.SmartTagTypes()->SmartTagTypeXpgList()) {
    TXc12SmartTagType* x = m.SmartTagTypes().Add();
    x->FNamespaceUri = t->NamespaceUri();
    x->FName = t->Name();
    x->FUrl = t->Url();
  }
}

// <webPublishing>, then <fileRecoveryPr> and <webPublishObjects>.
void ReadWebPublishing(const TCT_Workbook& wb, TXc12DataWorkbook& m) {
  const TCT_WebPublishing& web = *wb.WebPublishing();
  TXc12WebPublishing& mw = m.WebPublishing();
  mw.FCss = web.Css() != 0;
  mw.FThicket = web.Thicket() != 0;
  mw.FLongFileNames = web.LongFileNames() != 0;
  mw.FVml = web.Vml() != 0;
  mw.FAllowPng = web.AllowPng() != 0;
  mw.FTargetScreenSize = DefaultIfUnset(web.TargetScreenSize(), 3);
  mw.FDpi = web.Dpi();
  mw.FCodePage = web.CodePage();

  for (const auto& r : *wb.FileRecoveryPrXpgList()) {
    TXc12FileRecoveryPr* x = m.FileRecoveryPrs().Add();
    x->FAutoRecover = r->AutoRecover() != 0;
    x->FCrashSave = r->CrashSave() != 0;
    x->FDataExtractLoad = r->DataExtractLoad() != 0;
    x->FRepairLoad = r->RepairLoad() != 0;
  }
  for (const auto& o : *wb.WebPublishObjects()->WebPublishObjectXpgList()) {
    TXc12WebPublishObject* x = m.WebPublishObjects().Add();
    x->FId = o->Id();
    x->FDivId = o->DivId();
    x->FSourceObject = o->SourceObject();
    x->FDestinationFile = o->DestinationFile();
    x->FTitle = o->Title();
    x->FAutoRepublish = o->AutoRepublish() != 0;
  }
}

// The sheet list; a sheet without a relationship has no part and is left out.
void ReadSheets(const TCT_Sheets& src, TXc12Sheets& dst) {
  for (const auto& sh : *src.SheetXpgList()) {
    if (sh->R_Id().empty()) continue;
    // As many sheets as a legacy workbook can hold.
    if (dst.Count() >= kMaxSheets) throw XLSRWException("Too many sheets in the file");
    TXc12Sheet* x = dst.Add();
    // A sheet name's _xHHHH_ escapes are read as a cell text's are.
    x->FName = DecodePackageEscapes(sh->Name());
    x->FSheetId = sh->SheetId();
    x->FState = VisibilityOf(sh->State());
    x->FRId = sh->R_Id();
  }
}

}  // namespace

void TXLSReadXLSX::LoadWorkbook() {
  std::unique_ptr<TXLSStream> s = FPackage->ReadWorkbook();
  if (!s) return;
  TXPGDocXLSX doc;
  BindErrors(doc);
  doc.Root()->Workbook()->DefinedNames()->OnReadDefinedName = [this](TCT_DefinedName& n) {
    DoDefinedName(n);
  };
  doc.LoadFromStream(*s);
  const TCT_Workbook* wb = doc.Workbook();
  if (!wb || !wb->Available()) return;
  TXc12DataWorkbook& m = FManager.Workbook();

  ReadBookSettings(*wb, m);
  ReadWorkbookPr(*wb->WorkbookPr(), m.WorkbookPr());
  FDate1904 = m.WorkbookPr().FDate1904;
  ReadBookViews(*wb->BookViews(), m.BookViews());

  m.FunctionGroups().FBuiltInGroupCount = wb->FunctionGroups()->BuiltInGroupCount();
  for (const auto& g : *wb->FunctionGroups()->FunctionGroupXpgList()) m.FunctionGroups().Add(g->Name());

  for (const auto& x : *wb->ExternalReferences()->ExternalReferenceXpgList()) LoadXLink(x->R_Id());

  ReadCalcPr(*wb->CalcPr(), m.CalcPr());
  AreaStrToCellArea(wb->OleSize()->Ref(), m.FOleSize);
  ReadCustomWorkbookViews(*wb->CustomWorkbookViews(), m.CustomWorkbookViews());
  if (wb->PivotCaches()) LoadPivotCaches(*wb->PivotCaches());
  ReadSmartTags(*wb, m);
  ReadWebPublishing(*wb, m);
  ReadSheets(*wb->Sheets(), m.Sheets());
}

// ---- external links -------------------------------------------------------------------------

void TXLSReadXLSX::LoadXLink(std::u16string_view rId) {
  std::unique_ptr<TXLSStream> s;
  // A link part that an external reference named before is read for that one alone: the later
  // references keep an empty link each, so that formulas naming external book k still find the
  // k-th, and thousands of references to one part of cached cells cost one reading of it.
  const std::u16string reader =
      u"external reference " + kws::Utf8ToUtf16(std::to_string(FManager.XLinks().Count() + 1));
  try {
    s = FPackage->ReadXLink(
        rId, ReadOnce(reader, u"E" + reader.substr(1) + u" (" + std::u16string(rId) + u"): link part ",
                      u" is read as ", u" already, the reference is left empty"));
  } catch (const XLSRWException& e) {
    Warning(u"External link " + Quote(rId) + u" not read: " + e.Message(), XLSWARN_CONTENT_LOST);
  }
  // Each reference keeps its place in the list, read or not: formulas name external books by
  // their position.
  TXc12ExternalLink* link = FManager.XLinks().Add();
  link->FRId = std::u16string(rId);
  if (!s) return;
  xpgxlinks::TXPGDocXLink doc;
  // A damaged link is dropped with a warning naming its part (its place kept empty); the cells load.
  try {
    doc.LoadFromStream(*s);
  } catch (const std::exception& e) {
    const TOPCItem* part = FPackage->FWorkbook ? FPackage->FWorkbook->Find(rId) : nullptr;
    Warning(u"External link " + (part ? FPackage->PartName(part) : Quote(rId)) + u" not read: " +
                kws::Utf8ToUtf16(e.what()),
            XLSWARN_CONTENT_LOST);
    return;
  }
  const xpgxlinks::TCT_ExternalLink* el = doc.ExternalLink();
  if (!el || !el->Available()) return;
  TOPCItem* item = FPackage->FWorkbook ? FPackage->FWorkbook->Find(rId) : nullptr;
  auto targetOf = [item](std::u16string_view id) -> std::u16string {
    if (!item || id.empty()) return {};
    const TOPCItem* t = item->Find(id);
    return t ? t->Target() : std::u16string();
  };
  if (el->ExternalBook()->Available()) {
    const auto& b = *el->ExternalBook();
    TXc12XExternalBook& mb = link->FExternalBook;
    mb.FFilename = targetOf(b.R_Id());
    for (const auto& n : *b.SheetNames()->SheetNameXpgList()) mb.FSheetNames.push_back(n->Val());
    for (const auto& n : *b.DefinedNames()->DefinedNameXpgList())
      mb.FDefinedNames.push_back({n->Name(), n->RefersTo(), n->SheetId()});
    for (const auto& sd : *b.SheetDataSet()->SheetDataXpgList()) {
      TXc12XSheetData& d = mb.FSheetDataSet.emplace_back();
      d.FSheetId = sd->SheetId();
      d.FRefreshError = sd->RefreshError() != 0;
      for (const auto& r : *sd->RowXpgList()) {
        TXc12XRow& row = d.FRows.emplace_back();
        row.FRow = std::max(r->R(), 0) - 1;  // no row number (or a negative one): -1
        for (const auto& c : *r->CellXpgList()) {
          TXc12XCell& cell = row.FCells.emplace_back();
          cell.SetCellRef(c->R());
          cell.FValueMetadata = c->Vm();
          switch (c->T()) {
            case xpgxlinks::stectB:
              cell.SetAsBoolean(BoolOf(c->V()));
              break;
            case xpgxlinks::stectN:
              cell.SetAsFloat(NumberOf(c->V()));
              break;
            case xpgxlinks::stectE:
              cell.SetAsError(ErrorTextToCellError(c->V()));
              break;
            case xpgxlinks::stectStr:
              cell.SetAsString(c->V());
              break;
            default:
              break;
          }
        }
      }
    }
  }
  if (el->DdeLink()->Available()) {
    const auto& d = *el->DdeLink();
    link->FDdeLink.FDdeService = d.DdeService();
    link->FDdeLink.FDdeTopic = d.DdeTopic();
    for (const auto& it : *d.DdeItems()->DdeItemXpgList()) {
      TXc12DdeItem& mi = link->FDdeLink.FItems.emplace_back();
      mi.FName = it->Name();
      mi.FOle = it->Ole() != 0;
      mi.FAdvise = it->Advise() != 0;
      mi.FPreferPic = it->PreferPic() != 0;
      mi.FCols = it->Values()->Cols();
      mi.FRows = it->Values()->Rows();
      for (const auto& v : *it->Values()->ValueXpgList()) {
        TXc12XCellValue& mv = mi.FValues.emplace_back();
        switch (v->T()) {
          case xpgxlinks::stdvtNil:
            mv.SetAsNil(true);
            break;
          case xpgxlinks::stdvtB:
            mv.SetAsBoolean(BoolOf(v->Val()));
            break;
          case xpgxlinks::stdvtN:
            mv.SetAsFloat(NumberOf(v->Val()));
            break;
          case xpgxlinks::stdvtE:
            mv.SetAsError(ErrorTextToCellError(v->Val()));
            break;
          case xpgxlinks::stdvtStr:
            mv.SetAsString(v->Val());
            break;
          default:
            break;
        }
      }
    }
  }
  if (el->OleLink()->Available()) {
    const auto& o = *el->OleLink();
    link->FOleLink.FFilename = targetOf(o.R_Id());
    link->FOleLink.FProgId = o.ProgId();
    for (const auto& it : *o.OleItems()->OleItemXpgList()) {
      TXc12OleItem& mi = link->FOleLink.FItems.emplace_back();
      mi.FName = it->Name();
      mi.FIcon = it->Icon() != 0;
      mi.FAdvice = it->Advise() != 0;
      mi.FPreferPic = it->PreferPic() != 0;
    }
  }
}

// ---- sheets -----------------------------------------------------------------------------------

void TXLSReadXLSX::LoadSheets() {
  TXc12Sheets& list = FManager.Workbook().Sheets();
  TXc12DataWorksheets& sheets = FManager.Worksheets();
  const size_t first = sheets.Count();
  for (size_t i = 0; i < list.Count(); ++i) {
    const TXc12Sheet& e = *list.Items(i);
    // A sheet id below 1 (the lowest 32-bit one included) leaves the numbering to the list.
    TXc12DataWorksheet* ws = sheets.Add(e.FSheetId > 0 ? e.FSheetId - 1 : -1, e.FName);
    ws->FState = e.FState;
    ws->FRId = e.FRId;
  }
  TXLSReadXLSXObjects objects(FManager, *FPackage, FFormulas, &FWarningCap, &FKeptXml);
  objects.FaultNamesLeft = &FFaultNamesLeft;
  const std::u16string worksheetType = opc::RelType(opc::kWorksheet);
  const std::u16string chartsheetType = opc::RelType(opc::kChartsheet);
  for (size_t i = 0; i < list.Count(); ++i) {
    TXc12DataWorksheet& ws = *sheets.Items(first + i);
    FManager.FileData().AddSaveSheet(ws.FRId);
    const TOPCItem* item = FPackage->FWorkbook ? FPackage->FWorkbook->Find(ws.FRId) : nullptr;
    if (!item) {
      Warning(u"Sheet " + Quote(ws.FName) + u" has no part", XLSWARN_CONTENT_LOST);
      continue;
    }
    const bool worksheet = opc::SameUnits(item->Type_(), worksheetType);
    const bool chart = !worksheet && opc::SameUnits(item->Type_(), chartsheetType);
    const bool known = worksheet || chart || opc::IsMacroSheetType(item->Type_());
    // A sheet whose part the package lacks stays an empty sheet, the others are read.
    // What read this one's part before, when something did (the package keeps the parts read in
    // this load): a part that more sheets name is read for the first alone, so that a package of
    // kilobytes naming one part thousands of times costs what its bytes hold, not thousands of loads.
    const auto readBefore = [&]() -> const std::u16string* {
      if (!known || item->TargetMode() != TOPCTargetMode::otmInternal) return nullptr;
      return FPackage->ReadBefore(FPackage->PartName(item), u"sheet " + Quote(ws.FName));
    };
    if (const std::u16string missing = known ? FPackage->MissingSheetPart(ws.FRId) : std::u16string();
        !missing.empty()) {
      Warning(u"Sheet " + Quote(ws.FName) + u": part " + missing +
                  u" is not in the package, the sheet is left empty",
              XLSWARN_CONTENT_LOST);
    } else if (const std::u16string* before = readBefore()) {
      Warning(u"Sheet " + Quote(ws.FName) + u": part " + FPackage->PartName(item) + u" is read as " +
                  *before + u" already, the sheet is left empty",
              XLSWARN_CONTENT_LOST);
    } else if (chart) {
      ws.FIsChartSheet = true;
      objects.LoadChartSheet(ws.FRId, ws);
    } else if (worksheet) {
      LoadSheet(ws.FRId, ws, objects);
    } else if (opc::IsMacroSheetType(item->Type_())) {
      LoadSheet(ws.FRId, ws, objects, true);
    } else {
      // A dialog sheet (or a sheet of a kind not known): its part stays unread with the kept parts.
      Warning(u"Sheet " + Quote(ws.FName) + u" of type " + Quote(item->Type_()) + u" not read");
    }
    if (OnProgress) {
      const auto p = int32_t(100 * (i + 1) / list.Count());
      if (p > FLastProgress) OnProgress(FLastProgress = p);
    }
  }
  list.Clear();
}

void TXLSReadXLSX::LoadSheet(std::u16string_view rId, TXc12DataWorksheet& sheet, TXLSReadXLSXObjects& objects,
                             bool macro) {
  FSharedFormulas.Clear();
  FOrphanFollowerWarned = false;
  FArrayAreas.Clear();
  FCurrSheet = &sheet;
  FCells = nullptr;
  FCurrSheetRId = rId;
  FPrevRow = -1;
  FRowInProgress = -1;
  FLastCol = -1;
  FFront = -1;
  FSheetSoundAsked = false;
  FPrevRowPast = false;
  {
    std::unique_ptr<TXLSStream> s =
        macro ? FPackage->OpenAndReadMacroSheet(rId) : FPackage->OpenAndReadSheet(rId);
    TSheetCloser closer{*FPackage};
    TXPGDocXLSX doc;
    BindErrors(doc);
    // A counted load: the cells one by one are the cells of the sheet less those its runs of bare
    // cells took at once, so that the per-cell step counts nothing.
    const int64_t cellsBefore = FTotCells;
    uint64_t takenAtOnce = 0;
    TXpgReadXML& reader = TXpgReadWork::ReaderOf(doc);
    if (FWork) reader.CountWork(&FWork->Xml);
    // A cell where no row holds it (the rest of a row after an end of the sheet data and of the
    // document element inside it, which the recovering reading leaves outside the rows) is not
    // read: counted, and told as lost below.
    int64_t cellsOutside = 0;
    doc.Errors().OnError = [this, &reader, &cellsOutside](TXpgPErrors& e) {
      if (reader.RawLocalName() == "c" && reader.Namespace() == TXpgNs::SpreadsheetML &&
          e.LastErrorText().find(u"Unknown Element") != std::u16string::npos) {
        ++cellsOutside;
        return;
      }
      Warning(e.LastErrorText());
    };
    // An end tag that closes nothing open is stepped over, and told once below.
    reader.RecoverEndTags(true);
    reader.ShareFaultWork(&FFaultNamesLeft);
    TCT_Worksheet& w = macro ? *doc.Root()->Macrosheet() : *doc.Root()->Worksheet();
    TCT_SheetData& sd = *w.SheetData();
    FRowElement = sd.Row();
    const bool direct = FManager.FDirectRead;
    if (direct) {
      FManager.EventCell().FSheetName = sheet.FName;
      sd.Row()->OnReadC = [this](TCT_Cell& c) { DoCellDirect(c); };
      sd.OnReadRow = [this](TCT_Row& r) {
        ++FTotRows;
        const int32_t row = CurrentRow();
        FRowInProgress = -1;
        FLastCol = -1;
        if (!RowPastTheSheet(row)) FPrevRow = row;
        r.Clear();
      };
    } else {
      sd.Row()->OnReadC = [this](TCT_Cell& c) { DoCell(c); };
      sd.OnReadRow = [this](TCT_Row& r) { DoRow(r); };
      doc.OnReadWorksheetColsCol = [this](TCT_Col& c) { DoCol(c); };
    }
    sd.Row()->OnReadBareCells = [this, &takenAtOnce](size_t count) {
      const size_t n = DoBareCells(count);
      takenAtOnce += n;
      return n;
    };
    sd.OnTextAhead = [&sst = FManager.SST()](std::string_view text) { sst.PrefetchStored(text); };
    w.MergeCells()->OnReadMergeCell = [this](TCT_MergeCell& m) { DoMergeCell(m); };
    w.Hyperlinks()->OnReadHyperlink = [this](TCT_Hyperlink& h) { DoHyperlink(h); };
    // A sheet that ends early (cut inside a tag, or with elements left open) keeps the cells
    // read before the end, with a warning; what follows the cells in the part is not there.
    const auto endedEarly = [&](std::u16string_view why) {
      Warning(u"Sheet " + Quote(sheet.FName) + u" ends early: the cells after its end are not read (" +
                  std::u16string(why) + u")",
              XLSWARN_CONTENT_LOST);
    };
    // Likewise a sheet whose part's bytes are damaged (in the zip entry) or whose XML cannot be read
    // past a fault (not well-formed beyond what the reader steps over: a tag cut, ...): the other
    // sheets are whole and load. Only a fault of the frame (the file, memory) ends the load.
    TXLSEntryBytes part(*s);
    FSheetBytes = &part;
    try {
      doc.LoadFromStream(part);
      if (doc.EndedEarly()) endedEarly(u"elements left open at the end of " + s->PartName());
    } catch (const XLSBudgetException& e) {
      objects.BudgetWarning(u"sheet part " + s->PartName() + u" of " + Quote(sheet.FName) +
                            u" read up to its last row, the rest dropped (" + e.Message() + u")");
    } catch (const std::exception& e) {
      // The entry's one rule (TXLSEntryBytes::FaultOf): the damage named first; a sheet whose
      // bytes inflated whole but whose CRC-32 differs, read to their end, kept every cell. A sheet
      // whose reading ended at a fault in damaged bytes (found first by the reading ahead, or at
      // the fault) keeps the cells before it, read as they inflated, the damage and the fault both
      // named.
      const TPartTold told = PartEndTold(part, e, "cells", true);
      if (told.kind == TPartToldKind::Lost && !part.Damaged() && doc.EndedEarly())
        endedEarly(kws::Utf8ToUtf16(e.what()));
      else
        TellPart(told, u"Sheet " + Quote(sheet.FName) + u": part " + s->PartName(),
                 [this](std::u16string_view text, int32_t number) { Warning(text, number); });
    }
    FSheetBytes = nullptr;
    // (Cells outside the rows in damaged bytes are junk: the part is told as damaged.)
    if (part.Damaged()) cellsOutside = 0;
    // Faults read past lose nothing: told apart from a loss, unless cells were left outside the rows.
    const std::u16string head = u"Sheet " + Quote(sheet.FName) + u": part " + s->PartName();
    const std::u16string outside =
        NumText(cellsOutside) + (cellsOutside == 1 ? u" cell" : u" cells") + u" outside a row not read";
    TellSteppedOver(reader, head, [&](std::u16string_view text, int32_t number) {
      if (cellsOutside == 0) return Warning(text, number);
      Warning(std::u16string(text) + u"; after them " + outside, XLSWARN_CONTENT_LOST);
      cellsOutside = 0;
    });
    if (cellsOutside > 0) Warning(head + u": " + outside, XLSWARN_CONTENT_LOST);
    FRowElement = nullptr;
    if (FWork) FWork->CellsOneByOne += uint64_t(FTotCells - cellsBefore) - takenAtOnce;
    // The sheet-level objects, then the parts the sheet names: tables, the drawing, the legacy
    // drawing and the pivot tables (each linked to its workbook cache).
    objects.ReadWorksheetObjects(w, sheet);
  }
  if (FPackage->SheetNamesParts(rId)) objects.LoadComments(rId, sheet);
  if (FWork)
    FWork->SharedFormulaPlaces +=
        detail::THashIndexWalks::Total(detail::TKeyTableProbe::Index(FSharedFormulas));
  FSharedFormulas.Clear();
  FArrayAreas.Clear();
  FCurrSheet = nullptr;
  FCells = nullptr;
}

// ---- kept parts -----------------------------------------------------------------------------

void TXLSReadXLSX::ReadUnusedData() {
  TOPCItemList list;
  FPackage->SaveUnchecked(list);
  for (TOPCItem* item : list) {
    // A relationship whose part the package lacks (or cannot give) keeps nothing a save could
    // write back, and one to a resource outside the package is not kept by the model: neither is
    // copied (a workbook may name hundreds of thousands of parts that are not there). Each part
    // is handed over as views of the item's texts, the file data copying what it keeps.
    if (item->TargetMode() != TOPCTargetMode::otmInternal || !item->Source()) continue;
    TXLSUnusedPart p;
    p.Name = item->Name();
    p.Internal = item->TargetMode() == TOPCTargetMode::otmInternal;
    TOPCItem* parent = item->Parent();
    if (!parent || parent == FPackage->Root())
      p.ParentType = u"__ROOT__";
    else
      p.ParentType = parent->Type_(), p.ParentId = parent->GetId();
    p.Type = item->Type_();
    p.Target = item->Target();
    p.Content = item->Content();
    p.Source = item->Source();  // unpacked only when the model needs the bytes
    FManager.FileData().ReadUnusedPart(std::move(p));
  }
}

// ---- the component's road ---------------------------------------------------------------------

void ReadWorkbookPackage(TXLSBook& book, const kws::ByteSource& zip, TZipInflateRoad road) {
  TXLSSourceStream stream(zip);
  TXLSReadXLSX reader(book.Manager(), &FormulaHandlerOf(book));
  reader.OnProgress = book.OnProgress();
  reader.InflateRoad = road;
  reader.LoadFromStream(stream);
}

}  // namespace xls

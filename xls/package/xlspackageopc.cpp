#include "xls/package/xlspackageopc.h"

#include <algorithm>
#include <cstring>

#include "platform/textcodec.h"
#include "xls/base/xlsexception.h"
#include "xls/base/xlspartsource.h"
#include "xls/package/detail/opcparts.h"
#include "xls/package/xlspartfault.h"

namespace xls {

using kws::AsciiUpperCopy;
using kws::Utf16ToUtf8;
using kws::Utf8ToUtf16;

namespace {

constexpr char16_t kContentTypesPart[] = u"[Content_Types].xml";
constexpr char16_t kPackageRelsPart[] = u"_rels/.rels";

[[noreturn]] void Raise(const std::string& message) { throw XLSRWException(message); }
[[noreturn]] void Raise(const std::string& message, std::u16string_view arg) {
  std::string text = message;
  const auto p = text.find("%s");
  if (p != std::string::npos) text.replace(p, 2, Utf16ToUtf8(arg));
  throw XLSRWException(text);
}

// Joins the segments of slash-separated paths, dropping empty and "." segments and removing each
// ".." together with the folder before it; a ".." with no folder before it stays.
// Written into `out` as the segments come: a ".." takes back the segment before it (one that is
// not itself a ".." left at the start), "" and "." are dropped. Paths handed one after another
// (a folder, then a name in it) are joined as if by a "/".
class TNormalised {
 public:
  explicit TNormalised(std::u16string& out) : FOut(out) {}
  void Append(std::u16string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
      size_t end = path.find(u'/', start);
      if (end == std::u16string_view::npos) end = path.size();
      const std::u16string_view seg = path.substr(start, end - start);
      start = end + 1;
      if (seg.empty() || seg == u".") continue;
      if (seg == u".." && FKept > FClimbs) {
        const size_t slash = FOut.rfind(u'/');
        FOut.erase(slash == std::u16string::npos ? 0 : slash);
        --FKept;
        continue;
      }
      if (FKept) FOut += u'/';
      FOut += seg;
      ++FKept;
      if (seg == u"..") ++FClimbs;
    }
  }

 private:
  std::u16string& FOut;
  size_t FKept = 0;    // segments in FOut
  size_t FClimbs = 0;  // of them, the ".." at its start that had nothing to take back
};

std::u16string NormalisePath(std::u16string_view path) {
  std::u16string out;
  out.reserve(path.size());
  TNormalised(out).Append(path);
  return out;
}

bool HasDotOrEmptySegment(std::u16string_view path);

// `folder` and `target` joined by a "/" and normalised, in one allocation; joined as they are
// when neither has a segment that normalising changes.
std::u16string NormaliseJoined(std::u16string_view folder, std::u16string_view target) {
  std::u16string out;
  out.reserve(folder.size() + 1 + target.size());
  if (!HasDotOrEmptySegment(target) && (folder.empty() || !HasDotOrEmptySegment(folder))) {
    if (!folder.empty()) out.append(folder).append(1, u'/');
    out.append(target);
    return out;
  }
  TNormalised joined(out);
  joined.Append(folder);
  joined.Append(target);
  return out;
}

int HexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

// %XX escapes decoded as UTF-8 bytes; a "%" not followed by two hex digits stays.
std::u16string opc::PercentDecode(std::u16string_view s) {
  std::string bytes = Utf16ToUtf8(s);
  std::string out;
  out.reserve(bytes.size());  // one allocation, however long the name
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int hi = i + 2 < bytes.size() ? HexValue(static_cast<unsigned char>(bytes[i + 1])) : -1;
    const int lo = i + 2 < bytes.size() ? HexValue(static_cast<unsigned char>(bytes[i + 2])) : -1;
    if (bytes[i] == '%' && hi >= 0 && lo >= 0) {
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(bytes[i]);
    }
  }
  return Utf8ToUtf16(out);
}

namespace {

// The fewest code units PercentDecode makes of `s`, counted without decoding: an escape is one
// byte and an ASCII byte one unit, and Utf8ToUtf16 makes at least one unit of at most four other
// bytes (a unit that is not ASCII is one byte or more). A name of kilobytes of escapes is told
// from the archive's names by this alone.
size_t DecodedLengthAtLeast(std::u16string_view s) {
  size_t ascii = 0, other = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const int hi = s[i] == u'%' && i + 2 < s.size() ? HexValue(s[i + 1]) : -1;
    if (hi >= 0 && HexValue(s[i + 2]) >= 0) {
      ++(hi < 8 ? ascii : other);
      i += 2;
    } else {
      ++(s[i] < 0x80 ? ascii : other);
    }
  }
  return ascii + (other + 3) / 4;
}

// A part kept packed: its zip entry's bytes, unpacked each time they are asked for.
class TOPCKeptPart final : public TXLSPartSource {
 public:
  explicit TOPCKeptPart(TXLSZipStoredEntry entry) : FEntry(std::move(entry)) {}
  std::vector<uint8_t> Bytes() const override {
    const std::string s = OpenStoredEntry(FEntry)->ReadAll(static_cast<size_t>(kZipMemoryEntryLimit));
    return std::vector<uint8_t>(s.begin(), s.end());
  }

 private:
  TXLSZipStoredEntry FEntry;
};

// Whether a segment of the slash-separated path is empty, "." or "..", in one pass over its units.
bool HasDotOrEmptySegment(std::u16string_view path) {
  size_t start = 0;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != u'/') continue;
    const size_t size = i - start;
    if (size == 0 || (path[start] == u'.' && (size == 1 || (size == 2 && path[start + 1] == u'.'))))
      return true;
    start = i + 1;
  }
  return false;
}

std::u16string_view FolderOf(std::u16string_view path) {
  const auto p = path.rfind(u'/');
  return p == std::u16string_view::npos ? std::u16string_view() : path.substr(0, p);
}

}  // namespace

bool opc::IsMacroSheetType(std::u16string_view type) {
  const size_t slash = type.rfind(u'/');
  constexpr std::u16string_view kFolder = u"/relationships";
  if (slash == std::u16string_view::npos || slash < kFolder.size() ||
      !opc::SameUnits(type.substr(slash - kFolder.size(), kFolder.size()), kFolder))
    return false;
  const std::u16string_view last = type.substr(slash + 1);
  return opc::SameUnits(last, u"xlMacrosheet") || opc::SameUnits(last, u"xlIntlMacrosheet");
}

std::u16string opc::RelType(std::u16string_view path) {
  // One allocation: a load asks for the types of a sheet's parts several times a sheet.
  constexpr std::u16string_view host(kSchemaHost);
  std::u16string type;
  type.reserve(host.size() + path.size());
  type.append(host).append(path);
  return type;
}

std::u16string opc::ResolvePartName(std::u16string_view folder, std::u16string_view target) {
  if (target.starts_with(u"/")) return NormalisePath(target);
  return NormaliseJoined(folder, target);
}

bool opc::MayBeEscaped(std::u16string_view name, size_t longest) {
  return name.find(u'%') != std::u16string_view::npos && DecodedLengthAtLeast(name) <= longest;
}

bool opc::MayNameEntry(std::u16string_view name, size_t longest) {
  if (name.size() <= longest) return true;
  return name.find(u'%') != std::u16string_view::npos && DecodedLengthAtLeast(name) <= longest;
}

// ---- TOPCItem ------------------------------------------------------------------------------

namespace {

// The type of an item none was given, and its text and content type when it has none.
const std::u16string& Empty() {
  static const std::u16string none;
  return none;
}
const std::u16string& RootType() {
  static const std::u16string root = u"__ROOT__";
  return root;
}

// Ids compare with their ASCII letters in upper case.
char16_t IdUnit(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - (u'a' - u'A')) : c; }

uint64_t IdHash(uint64_t seed, std::u16string_view id) {
  return SeededHashOfUnits(seed, id.data(), id.size(), IdUnit);
}

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (IdUnit(a[i]) != IdUnit(b[i])) return false;
  return true;
}

// Children up to this many are found by Id by looking at each; past it, through the table.
constexpr size_t kChildrenLookedAt = 8;

}  // namespace

TOPCItem::TOPCItem(TOPCContainer* owner, TOPCItem* parent)
    : FOwner(owner), FParent(parent), FIndex(parent ? parent->Count() : -1), FType(&Empty()) {}

TOPCItem::~TOPCItem() = default;

const std::vector<std::unique_ptr<TOPCItem>>& TOPCItem::Childs() const {
  static const std::vector<std::unique_ptr<TOPCItem>> none;
  return FKids ? FKids->Childs : none;
}

TOPCItem::TExtra& TOPCItem::Extra() const {
  if (!FExtra) FExtra = std::make_unique<TExtra>();
  return *FExtra;
}

const std::u16string& TOPCItem::Text() const { return FExtra ? FExtra->Text : Empty(); }

void TOPCItem::SetText(std::u16string_view t) {
  if (!t.empty() || FExtra) Extra().Text = std::u16string(t);
}

const std::u16string& TOPCItem::Content() const {
  return FExtra && FExtra->Content ? *FExtra->Content : Empty();
}

const std::shared_ptr<const TXLSPartSource>& TOPCItem::Source() const {
  static const std::shared_ptr<const TXLSPartSource> none;
  return FExtra ? FExtra->Source : none;
}

void TOPCItem::SetType(std::u16string_view t) { FType = &FOwner->KeptType(t); }

TXLSMemoryStream* TOPCItem::Data() const {
  if (!FExtra || !FExtra->Source) return nullptr;
  if (!FExtra->Data) {
    try {
      const std::vector<uint8_t> bytes = FExtra->Source->Bytes();
      TXLSViewStream view(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      FExtra->Data = std::make_unique<TXLSMemoryStream>(FOwner->ReadHeld(view));
    } catch (...) {
      return nullptr;
    }
  }
  return FExtra->Data.get();
}

void TOPCItem::Clear() {
  if (FExtra) {
    FExtra->Data.reset();
    FExtra->Source.reset();
  }
  FKids.reset();
}

TOPCItem* TOPCItem::Add(std::u16string_view id, std::unique_ptr<TOPCItem> child) {
  child->FIndex = Count();
  child->FId = std::u16string(id);
  if (!FKids) FKids = std::make_unique<TChildren>();
  auto& childs = FKids->Childs;
  childs.push_back(std::move(child));
  if (childs.size() > kChildrenLookedAt)
    while (FKids->Indexed < childs.size()) IndexChild(FKids->Indexed++);
  return childs.back().get();
}

void TOPCItem::IndexChild(size_t index) {
  const auto& childs = FKids->Childs;
  const auto hashOf = [&](int32_t i) { return IdHash(FKids->Table.Seed(), childs[size_t(i)]->FId); };
  // The first of equal Ids keeps its place.
  FKids->Table.FindOrAdd(
      hashOf(int32_t(index)), int32_t(index),
      [&](int32_t i) { return SameNoCase(childs[size_t(i)]->FId, childs[index]->FId); }, hashOf);
}

TOPCItem* TOPCItem::Find(std::u16string_view id) const {
  if (!FKids) return nullptr;
  const auto& childs = FKids->Childs;
  if (FKids->Indexed == 0) {
    for (const auto& c : childs)
      if (SameNoCase(c->FId, id)) return c.get();
    return nullptr;
  }
  const int32_t i = FKids->Table.Find(
      IdHash(FKids->Table.Seed(), id), [&](int32_t c) { return SameNoCase(childs[size_t(c)]->FId, id); },
      [&](int32_t c) { return IdHash(FKids->Table.Seed(), childs[size_t(c)]->FId); });
  return i < 0 ? nullptr : childs[size_t(i)].get();
}

bool TOPCItem::FindByType(std::u16string_view type, TOPCItemList& list, bool clear) const {
  if (clear) list.clear();
  for (const auto& c : Childs())
    if (opc::SameUnits(*c->FType, type)) list.push_back(c.get());
  return !list.empty();
}

TOPCItem* TOPCItem::FindByType(std::u16string_view type) const {
  TOPCItem* found = nullptr;
  for (const auto& c : Childs()) {
    if (!opc::SameUnits(*c->FType, type)) continue;
    if (found) Raise("OPC: only one item of type %s excpected", type);
    found = c.get();
  }
  return found;
}

std::u16string TOPCItem::FindTarget(std::u16string_view id) const {
  const TOPCItem* c = Find(id);
  return c ? c->Target() : std::u16string();
}

void TOPCItem::CheckoutAll() {
  FCheckedOut = true;
  for (const auto& c : Childs()) c->CheckoutAll();
}

std::u16string_view TOPCItem::Path() const {
  // A target in the package's root folder written absolute ("/x.xml") keeps its slash as its
  // path, so that it is not read as a name beside its parent's part.
  return std::u16string_view(FTarget).substr(0, FNameAt <= 1 ? FNameAt : FNameAt - 1);
}

void TOPCItem::SetTarget(std::u16string_view target) {
  const auto p = target.rfind(u'/');
  FTarget = std::u16string(target);
  FNameAt = FTargetMode == TOPCTargetMode::otmExternal || p == std::u16string_view::npos
                ? 0
                : static_cast<uint32_t>(p + 1);
  FAbsoluteKnown = false;
}

// An absolute target counts from the package root; a relative one from the folder of the
// parent's part. "." and ".." segments are applied in both, so "./a.xml", "x/../a.xml" and
// "/xl/./a.xml" name the parts they mean.
const std::u16string& TOPCItem::AbsoluteTarget() const {
  if (FAbsoluteKnown) return FAbsolute;
  if (FParent) {
    if (FNameAt > 0 && FTarget.front() == u'/')
      FAbsolute = NormalisePath(FTarget);
    else
      FAbsolute = NormaliseJoined(FolderOf(FParent->AbsoluteTarget()), FTarget);
  }
  FAbsoluteKnown = true;
  return FAbsolute;
}

std::u16string TOPCItem::AbsolutePath() const { return std::u16string(FolderOf(AbsoluteTarget())); }

std::u16string TOPCItem::RelationshipsPartName() const {
  std::u16string name;
  RelationshipsPartNameTo(name);
  return name;
}

void TOPCItem::RelationshipsPartNameTo(std::u16string& name) const {
  constexpr std::u16string_view kFolder = u"/_rels/", kExtension = u".rels";
  const std::u16string_view folder = FolderOf(AbsoluteTarget());
  name.clear();
  name.reserve(folder.size() + kFolder.size() + Name().size() + kExtension.size());
  if (folder.empty())
    name.append(kFolder.substr(1));  // without a folder the name starts at "_rels/"
  else
    name.append(folder).append(kFolder);
  name.append(Name()).append(kExtension);
}

// ---- TOPC_ContentTypes ---------------------------------------------------------------------

TOPC_ContentTypes::TOPC_ContentTypes(bool xlsxMode) : FXLSXMode(xlsxMode) { SetDefault(); }

void TOPC_ContentTypes::SetDefault() {
  struct Builtin {
    const char16_t* ext;
    const char16_t* type;
    bool xlsx;
    bool other;
  };
  static constexpr Builtin kBuiltins[] = {
      {u"bin", u"application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings", true, false},
      {u"rels", u"application/vnd.openxmlformats-package.relationships+xml", true, true},
      {u"xml", u"application/xml", true, true},
      {u"vml", u"application/vnd.openxmlformats-officedocument.vmlDrawing", true, false},
      {u"jpeg", u"image/jpeg", true, true},
      {u"png", u"image/png", true, true},
      {u"gif", u"image/gif", true, true},
      {u"bmp", u"image/bmp", false, true},
      {u"wmf", u"image/x-wmf", true, true},
      {u"emf", u"image/x-emf", true, true},
  };
  FItems.clear();
  FKeyUnits.clear();
  FTypes.clear();
  FTable.Clear();
  FTypeTable.Clear();
  for (const Builtin& b : kBuiltins)
    if (FXLSXMode ? b.xlsx : b.other) AddDefault(b.ext, b.type);
}

namespace {

uint64_t KeyHash(uint64_t seed, bool isOverride, std::u16string_view key) {
  return SeededHashOfUnits(isOverride ? seed ^ 0x9E3779B97F4A7C15ull : seed, key.data(), key.size());
}

}  // namespace

void TOPC_ContentTypes::Reserve(size_t entries, size_t units) {
  FItems.reserve(FItems.size() + entries);
  FKeyUnits.reserve(FKeyUnits.size() + units);
}

void TOPC_ContentTypes::AddDefault(std::u16string_view extension, std::u16string_view contentType) {
  Add(false, extension, false, contentType);
}

void TOPC_ContentTypes::AddOverride(std::u16string_view partName, std::u16string_view contentType) {
  Add(true, partName, partName.empty() || partName.front() != u'/', contentType);
}

void TOPC_ContentTypes::Add(bool isOverride, std::u16string_view key, bool slash,
                            std::u16string_view contentType) {
  // The key as kept: the part name of an override with its leading "/".
  const size_t at = FKeyUnits.size();
  if (slash) FKeyUnits += u'/';
  FKeyUnits += key;
  const std::u16string_view kept = std::u16string_view(FKeyUnits).substr(at);
  FItems.push_back({static_cast<uint32_t>(at), static_cast<uint32_t>(kept.size()), 0, isOverride});
  const auto position = static_cast<int32_t>(FItems.size() - 1);
  const int32_t found = FTable.FindOrAdd(
      KeyHash(FTable.Seed(), isOverride, kept), position,
      [&](int32_t i) {
        const TItem& other = FItems[size_t(i)];
        return other.IsOverride == isOverride && opc::SameUnits(KeyOf(other), kept);
      },
      [this](int32_t i) {
        return KeyHash(FTable.Seed(), FItems[size_t(i)].IsOverride, KeyOf(FItems[size_t(i)]));
      });
  if (found >= 0) {  // the first entry of a key wins
    FItems.pop_back();
    FKeyUnits.resize(at);
    return;
  }
  // The one before is most often the one.
  FItems.back().Type = position > 0 && opc::SameUnits(FTypes[FItems[size_t(position) - 1].Type], contentType)
                           ? FItems[size_t(position) - 1].Type
                           : TypeIndex(contentType);
}

uint32_t TOPC_ContentTypes::TypeIndex(std::u16string_view contentType) {
  FTypes.emplace_back(contentType);
  const auto position = static_cast<int32_t>(FTypes.size() - 1);
  const int32_t found = FTypeTable.FindOrAdd(
      KeyHash(FTypeTable.Seed(), false, contentType), position,
      [&](int32_t t) { return opc::SameUnits(FTypes[size_t(t)], contentType); },
      [this](int32_t t) { return KeyHash(FTypeTable.Seed(), false, FTypes[size_t(t)]); });
  if (found < 0) return static_cast<uint32_t>(position);
  FTypes.pop_back();
  return static_cast<uint32_t>(found);
}

int TOPC_ContentTypes::Find(bool isOverride, std::u16string_view key) const {
  return FTable.Find(
      KeyHash(FTable.Seed(), isOverride, key),
      [&](int32_t i) {
        const TItem& item = FItems[size_t(i)];
        return item.IsOverride == isOverride && opc::SameUnits(KeyOf(item), key);
      },
      [this](int32_t i) {
        return KeyHash(FTable.Seed(), FItems[size_t(i)].IsOverride, KeyOf(FItems[size_t(i)]));
      });
}

TOPC_ContentType TOPC_ContentTypes::Items(int index) const {
  const TItem& item = FItems.at(static_cast<size_t>(index));
  return {item.IsOverride, KeyOf(item), FTypes[item.Type]};
}

// ---- TOPCContainer -------------------------------------------------------------------------

TOPCContainer::TOPCContainer(bool xlsxMode)
    : FRoot(std::make_unique<TOPCItem>(this, nullptr)),
      FContentTypes(std::make_unique<TOPC_ContentTypes>(xlsxMode)) {
  FRoot->FType = &RootType();
}

TOPCContainer::~TOPCContainer() = default;

void TOPCContainer::Clear() {
  FRoot->Clear();
  FContentTypes->Clear();
  FExpanded.Clear();
  FTypes.Clear();
  FLeftOut = FLeftOutParts = FLeftOutLine = 0;
  FFirstLeftOut.clear();
  FReaders.Clear();
  FReadBy.clear();
  FReaderUnits.clear();
  FKept.Clear();
  FHeldBytes = 0;
  FItemCount = 0;
  FWarnings.clear();
  FLosses.clear();
}

void TOPCContainer::Warning(const std::u16string& text) {
  FWarnings.push_back(text);
  if (OnWarning) OnWarning(text);
}

void TOPCContainer::OpenRead(TXLSStream& stream, bool useAlternateZip) {
  if (FState != TOPCState::opcsClosed) Raise("OPC is allready open");
  FZIP = CreateZipArchiveIntf(useAlternateZip, InflateRoad);
  FZIP->CountNameWork(NameWork);
  Clear();
  FState = TOPCState::opcsRead;
  try {
    FZIP->LoadFromStream(stream);
    // Bytes that only begin like an archive, or an archive cut short before its directory, are
    // said to be that, not a package without content types.
    if (const TXLSZipArchive* own = FZIP->OwnArchive();
        own && !own->HasDirectory() && FZIP->Find(kContentTypesPart) < 0)
      RaiseNoDirectory(*own, Utf16ToUtf8(kContentTypesPart));
    if (const TXLSZipArchive* own = FZIP->OwnArchive(); own && !own->HasDirectory())
      FLosses.push_back(u"zip directory missing or damaged, " + Utf8ToUtf16(std::to_string(own->Count())) +
                        (own->Count() == 1 ? u" entry" : u" entries") + u" found by their local headers");
    if (const TXLSZipArchive* own = FZIP->OwnArchive(); own && own->ScanEndsByRecord() > 0)
      FLosses.push_back(Utf8ToUtf16(own->ScanBudgetNote()));
    if (const TXLSZipArchive* own = FZIP->OwnArchive()) {
      for (const TXLSZipArchive::TLeftOut& left : own->LeftOut())
        FLosses.push_back(u"zip entry " + left.Name +
                          u" not read: its directory record places it past the end of the file (" +
                          Utf8ToUtf16(left.Why) + u")");
      if (const size_t more = own->LeftOutCount() - own->LeftOut().size())
        FLosses.push_back(Utf8ToUtf16(std::to_string(more)) +
                          u" more zip entries not read: their directory records place them past the end of "
                          u"the file");
    }
    // The relationships first: a package that names more than its kind allows is refused
    // before its content types (one per part) are read.
    // The package relationships, unless they are not there or damaged: what was wrong with them
    // is kept, for a kind of package that can find its main part without them.
    FRootRelsFault.clear();
    if (FindPart(kPackageRelsPart) < 0)
      FRootRelsFault = u"not in the package";
    else
      ReadRelationships(FRoot.get(), 0);
    // Without its content types (in an archive whose directory is whole) the parts are still
    // found through their relationships: only the content types' own checks and the content type
    // kept with an unread part go without them, told as a part not read. Content types whose XML
    // cannot be read past a fault are taken alike, with the entries read before the fault (so
    // their checks hold where those entries reach).
    if (FindPart(kContentTypesPart) < 0) {
      FLosses.push_back(std::u16string(kContentTypesPart) +
                        u" not in the package: the parts found through their relationships alone");
    } else {
      auto types = FZIP->OpenStream(kContentTypesPart);
      types->SetPartName(kContentTypesPart);
      std::string fault;
      detail::ReadContentTypesPart(*types, *FContentTypes, &fault);
      if (!fault.empty())
        FLosses.push_back(std::u16string(kContentTypesPart) + u" " +
                          Utf8ToUtf16(NotReadPastFaultText("content types", true, fault)) +
                          u": the parts found through their relationships, with the content types before it");
    }
  } catch (...) {
    // Nothing of a package that failed to open stays behind, and the next one can open.
    Clear();
    FZIP.reset();
    FState = TOPCState::opcsClosed;
    throw;
  }
}

int TOPCContainer::FindPart(std::u16string_view name) const { return FZIP ? FZIP->Find(name) : -1; }

std::u16string TOPCContainer::EntryName(std::u16string_view name) const {
  if (!FZIP) return std::u16string(name);
  return opc::EntryName(
      name, [this](std::u16string_view n) { return FindPart(n) >= 0; }, FZIP->LongestName());
}

int TOPCContainer::FindEntry(std::u16string_view name) const {
  if (!FZIP) return -1;
  const int found = FZIP->Find(name);
  if (found >= 0 || !opc::MayBeEscaped(name, FZIP->LongestName())) return found;
  return FZIP->Find(opc::PercentDecode(name));
}

std::u16string TOPCContainer::PartName(const TOPCItem* item) const {
  return EntryName(item->AbsoluteTarget());
}

// The package's own relationships part is read as the others are, but what is wrong with it (not
// XML, damaged, empty) is kept in FRootRelsFault instead of raised, for a kind of package that
// can find its main part without it.
void TOPCContainer::ReadRelationships(TOPCItem* item, int depth) {
  const bool root = item == FRoot.get();
  // Most parts have no relationships part: its name is made in a buffer kept for the next, as the
  // archive has it (EntryName), and so is its upper-cased form: a part that a hundred thousand
  // relationships name is reached that often.
  item->RelationshipsPartNameTo(FNameBuffer);
  if (FindPart(FNameBuffer) < 0) {
    if (!FZIP || !opc::MayBeEscaped(FNameBuffer, FZIP->LongestName())) return;
    std::u16string decoded = opc::PercentDecode(FNameBuffer);
    if (FindPart(decoded) < 0) return;
    FNameBuffer = std::move(decoded);
  }
  if (const auto [told, first] = FExpanded.TryEmplace(UpperInBuffer(FNameBuffer), false); !first) {
    if (!told)
      Warning(u"OPC: the relationships of \"" + item->AbsoluteTarget() +
              u"\" are reached again and not followed");
    told = true;
    return;
  }
  const std::u16string relsName = FNameBuffer;
  if (depth >= kOPCMaxDepth) {
    Warning(u"OPC: relationships nested deeper than " + Utf8ToUtf16(std::to_string(kOPCMaxDepth)) +
            u" levels are not followed");
    return;
  }
  // A part not well-formed keeps the relationships read before its fault and the open goes on:
  // what only the rest named is lost, told once (the part is read once per load). Its stream's
  // faults and the bounds below still end the open.
  std::unique_ptr<detail::TOPCRelationshipsPart> rels;
  const std::u16string folder = item->AbsolutePath();
  try {
    auto stream = FZIP->OpenStream(relsName);
    if (stream) stream->SetPartName(relsName);
    rels = std::make_unique<detail::TOPCRelationshipsPart>(
        *stream,
        [this, item, &folder](std::u16string& target, uint8_t mode) {
          return KeepTarget(item, folder, target, mode);
        },
        !root);
  } catch (const std::exception& e) {
    if (!root) throw;
    FRootRelsFault = Utf8ToUtf16(e.what());
    return;
  }
  if (root && rels->size() + rels->LeftOut() == 0) {
    FRootRelsFault = u"no relationship in it";
    return;
  }
  if (!rels->Fault().empty())
    FLosses.push_back(u"Relationships part " + relsName + u" " +
                      Utf8ToUtf16(NotReadPastFaultText("parts named", true, rels->Fault())));
  if (rels->LeftOut() > 0) TellLeftOut(relsName, *rels);
  RelationshipsRead(*item, *rels);
  // The items' types, each the package's one copy, by the part's type index.
  std::vector<const std::u16string*> types(rels->TypeCount(), nullptr);
  for (size_t i = 0; i < rels->size(); ++i) {
    const detail::TOPCRelationshipView rel = (*rels)[i];
    if (++FItemCount > MaxItems) Raise("OPC: too many relationships in the package");
    auto child = std::make_unique<TOPCItem>(this, item);
    child->FTargetMode = rel.TargetMode == 0 ? TOPCTargetMode::otmExternal : TOPCTargetMode::otmInternal;
    const std::u16string*& type = types[rel.TypeIndex];
    if (!type) type = &KeptType(rel.Type);
    child->FType = type;
    child->SetTarget(rel.Target);
    child->SetText(rel.Text);
    TOPCItem* added = item->Add(rel.Id, std::move(child));
    if (added->FTargetMode != TOPCTargetMode::otmInternal) continue;
    ReadRelationships(added, depth + 1);
  }
}

const std::u16string& TOPCContainer::UpperInBuffer(std::u16string_view name) {
  FUpperBuffer.assign(name);
  kws::AsciiUpperInPlace(FUpperBuffer);
  return FUpperBuffer;
}

const std::u16string& TOPCContainer::KeptType(std::u16string_view type) {
  // Looked up before entered: an entry copies its key first, and most types are kept already.
  const int32_t at = FTypes.Find(type);
  return FTypes.At(size_t(at >= 0 ? at : FTypes.Insert(type).first));
}

void TOPCContainer::TellLeftOut(const std::u16string& part, const detail::TOPCRelationshipsPart& rels) {
  if (FLeftOut == 0) {
    std::u16string id = rels.FirstLeftOutId(), target = rels.FirstLeftOutTarget();
    if (id.size() > kOPCKeptMissingTarget) CutTarget(id);
    if (target.size() > kOPCKeptMissingTarget) CutTarget(target);
    FFirstLeftOut = u"\"" + id + u"\" of " + part + u", target \"" + target + u"\"";
    FLeftOutLine = FLosses.size();
    FLosses.emplace_back();
  }
  FLeftOut += rels.LeftOut();
  ++FLeftOutParts;
  const auto count = [](size_t n, std::u16string_view one, std::u16string_view many) {
    return Utf8ToUtf16(std::to_string(n)) + u" " + std::u16string(n == 1 ? one : many);
  };
  FLosses[FLeftOutLine] =
      count(FLeftOut, u"relationship names no part and is", u"relationships name no part and are") +
      u" not kept (a target that is the package's root, a folder, a relationships part or a name above the "
      u"package's root), in " +
      count(FLeftOutParts, u"relationships part", u"relationships parts") + u"; the first: " + FFirstLeftOut;
}

bool TOPCContainer::NamesNoPart(std::u16string_view folder, std::u16string_view target) {
  const auto lastSegment = [](std::u16string_view path) {
    const size_t slash = path.rfind(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  };
  const std::u16string_view last = lastSegment(target);
  if (last.empty() || last == u"." || last == u"..") return true;
  const bool relsName = last.size() >= 5 && SameNoCase(last.substr(last.size() - 5), u".rels");
  const bool absolute = target.front() == u'/';
  const std::u16string_view written = target.substr(absolute ? 1 : 0);
  if (!HasDotOrEmptySegment(written)) {
    // Resolved, it stays below the root, in the target's own folder or else in `folder`.
    if (!relsName) return false;
    const size_t slash = written.rfind(u'/');
    const std::u16string_view in = slash != std::u16string_view::npos ? written.substr(0, slash)
                                   : absolute                         ? std::u16string_view()
                                                                      : folder;
    return SameNoCase(lastSegment(in), u"_rels");
  }
  const std::u16string name = opc::ResolvePartName(folder, target);
  if (name == u".." || name.starts_with(u"../")) return true;
  return relsName && SameNoCase(lastSegment(FolderOf(name)), u"_rels");
}

bool TOPCContainer::KeepTarget(TOPCItem* parent, std::u16string_view folder, std::u16string& target,
                               uint8_t targetMode) {
  if (targetMode == 0) return true;
  if (NamesNoPart(folder, target)) return false;
  if (target.size() <= kOPCKeptMissingTarget) return true;
  // Found as the item made of it would find its part and its relationships part. The latter's
  // name is the former's with "_rels/" and ".rels" added, so a part name longer than every entry
  // name, as written and decoded, leaves both unfound without a look-up.
  // A target without "", "." or ".." segments keeps all its units in the part name, so it is
  // told by itself, without the copies of making that name.
  const size_t longest = FZIP ? FZIP->LongestName() : 0;
  const std::u16string_view written = std::u16string_view(target).substr(target.front() == u'/' ? 1 : 0);
  if (!HasDotOrEmptySegment(written) && !opc::MayNameEntry(written, longest)) {
    CutTarget(target);
    return true;
  }
  TOPCItem probe(this, parent);
  probe.SetTarget(target);
  const std::u16string part = probe.AbsoluteTarget();
  if (FZIP && opc::MayNameEntry(part, longest)) {
    if (FindPart(EntryName(part)) >= 0 || FindPart(EntryName(probe.RelationshipsPartName())) >= 0)
      return true;
  }
  CutTarget(target);
  return true;
}

void TOPCContainer::CutTarget(std::u16string& target) {
  size_t keep = kOPCKeptMissingTarget;
  if (target[keep - 1] >= 0xD800 && target[keep - 1] <= 0xDBFF) --keep;  // a pair stays whole
  target.resize(keep);
  target += u'\u2026';
}

void TOPCContainer::OpenWrite(TXLSStream& stream, bool useAlternateZip) {
  if (FState != TOPCState::opcsClosed) Raise("OPC is allready open");
  FZIP = CreateZipArchiveIntf(useAlternateZip);
  FState = TOPCState::opcsWrite;
  FWriteStream = &stream;
  FZIP->SaveToStream(stream);
}

void TOPCContainer::WriteRelationships(TOPCItem* item) {
  if (item->Count() == 0) return;
  std::vector<detail::TOPCRelationshipEntry> rels;
  for (int i = 0; i < item->Count(); ++i) {
    const TOPCItem* c = item->Items(i);
    detail::TOPCRelationshipEntry e;
    e.Id = c->GetId();
    e.Type = c->Type_();
    e.Target = c->Target();
    e.Text = c->Text();
    e.TargetMode = c->FTargetMode == TOPCTargetMode::otmExternal ? 0 : 255;
    rels.push_back(std::move(e));
  }
  TXLSMemoryStream part;
  detail::WriteRelationshipsPart(part, FXmlns, rels);
  FZIP->Write(item->RelationshipsPartName(), part);
  for (int i = 0; i < item->Count(); ++i) WriteRelationships(item->Items(i));
}

void TOPCContainer::Close() {
  if (FState == TOPCState::opcsWrite && FZIP) {
    std::vector<detail::TOPCContentTypeEntry> entries;
    for (const auto& t : {true, false})
      for (int i = 0; i < FContentTypes->Count(); ++i)
        if (FContentTypes->Items(i).IsOverride == t)
          entries.push_back({t, std::u16string(FContentTypes->Items(i).Key),
                             std::u16string(FContentTypes->Items(i).ContentType)});
    TXLSMemoryStream part;
    detail::WriteContentTypesPart(part, opc::kContentTypesNamespace, entries);
    FZIP->Write(kContentTypesPart, part);
    WriteRelationships(FRoot.get());
    FZIP->Close();
    FWriteStream = nullptr;
  }
  FState = TOPCState::opcsClosed;
}

std::unique_ptr<TXLSStream> TOPCContainer::ReadContentType() {
  if (FindPart(kContentTypesPart) < 0) return nullptr;
  return FZIP->OpenStream(kContentTypesPart);
}

TOPCItem* TOPCContainer::ItemOpenRead(TOPCItem* owner, std::u16string_view type, std::u16string_view id) {
  if (!owner) return nullptr;
  TOPCItem* item = owner->Find(id);
  if (!item) return nullptr;
  if (!opc::SameUnits(item->Type_(), type)) Raise("OPC Item is not of excpected type \"%s\"", type);
  item->FState = TOPCState::opcsRead;
  return item;
}

TOPCItem* TOPCContainer::ItemOpenRead(TOPCItem* owner, std::u16string_view type) {
  if (!owner) return nullptr;
  TOPCItem* item = owner->FindByType(type);
  if (item) item->FState = TOPCState::opcsRead;
  return item;
}

std::unique_ptr<TXLSStream> TOPCContainer::ItemOpenStream(TOPCItem* item) {
  if (!FZIP) Raise("Can not find file %s in ZIP", item->AbsoluteTarget());
  std::u16string name = PartName(item);
  auto stream = FZIP->OpenStream(name);
  if (stream) stream->SetPartName(std::move(name));
  if (FAutoCheckout) item->Checkout();
  return stream;
}

void TOPCContainer::ItemClose(TOPCItem* item) {
  if (!item || (item->FState != TOPCState::opcsRead && item->FState != TOPCState::opcsWrite))
    Raise("Close on not open OPC Item.");
  item->FState = TOPCState::opcsClosed;
}

void TOPCContainer::CollectUnchecked(TOPCItemList& list) {
  std::vector<TOPCItem*> stack;
  for (int i = FRoot->Count() - 1; i >= 0; --i) stack.push_back(FRoot->Items(i));
  while (!stack.empty()) {
    TOPCItem* item = stack.back();
    stack.pop_back();
    if (!item->FCheckedOut && !item->Name().empty()) list.push_back(item);
    for (int i = item->Count() - 1; i >= 0; --i) stack.push_back(item->Items(i));
  }
}

void TOPCContainer::SaveUnchecked(TOPCItemList& list) {
  CollectUnchecked(list);
  for (TOPCItem* item : list)
    if (item->FTargetMode == TOPCTargetMode::otmInternal) SaveItemData(item);
}

void TOPCContainer::SaveItemData(TOPCItem* item) {
  try {
    const std::u16string name = PartName(item);
    if (FindPart(name) < 0) return;
    std::shared_ptr<const TXLSPartSource>& kept = FKept[UpperInBuffer(name)];
    if (!kept) kept = std::make_shared<TOPCKeptPart>(FZIP->ReadStoredEntry(name));
    TOPCItem::TExtra& extra = item->Extra();
    extra.Data.reset();
    extra.Source = kept;
    FUpperBuffer.assign(1, u'/').append(item->AbsoluteTarget());
    const int ct = FContentTypes->FindOverride(FUpperBuffer);
    if (ct >= 0) extra.Content = &KeptType(FContentTypes->Items(ct).ContentType);
  } catch (...) {
    if (item->FExtra) {
      item->FExtra->Data.reset();
      item->FExtra->Source.reset();
    }
  }
}

const std::u16string* TOPCContainer::ReadBefore(const std::u16string& partName, std::u16string_view reader) {
  // A part of the archive is known by its entry (the names that find it are the same part): what
  // read it is a place in one buffer of the readers' texts.
  if (const int entry = FindPart(partName); entry >= 0) {
    if (FReadBy.empty()) FReadBy.resize(static_cast<size_t>(FZIP->Count()));
    TReadBy& by = FReadBy.at(static_cast<size_t>(entry));
    if (by.At == 0) {
      by = {static_cast<uint32_t>(FReaderUnits.size() + 1), static_cast<uint32_t>(reader.size())};
      FReaderUnits += reader;
      return nullptr;
    }
    FReadBefore.assign(FReaderUnits, by.At - 1, by.Size);
    return &FReadBefore;
  }
  const auto [readBy, fresh] = FReaders.TryEmplace(AsciiUpperCopy(partName), reader);
  return fresh ? nullptr : &readBy;
}

std::string TOPCContainer::ReadHeld(TXLSStream& stream) {
  const int64_t room = std::max<int64_t>(0, MaxHeldBytes - FHeldBytes);
  std::string out;
  char buf[65536];
  for (;;) {
    const size_t n = stream.Read(buf, sizeof buf);
    if (n == 0) break;
    if (static_cast<int64_t>(out.size() + n) > kZipMemoryEntryLimit)
      throw std::runtime_error("Stream too large");
    if (static_cast<int64_t>(out.size() + n) > room)
      Raise("OPC: parts read whole exceed " + std::to_string(MaxHeldBytes) + " bytes");
    out.append(buf, n);
  }
  FHeldBytes += static_cast<int64_t>(out.size());
  return out;
}

// ---- TOPC_XLSX -----------------------------------------------------------------------------

namespace {

// The full type of a relationship type path of this package (opc::kWorksheet, ...), made once:
// the accessors ask for the types of a sheet's parts several times a sheet.
std::u16string_view FullType(std::u16string_view path) {
  static const std::vector<std::pair<const char16_t*, std::u16string>> kTypes = [] {
    std::vector<std::pair<const char16_t*, std::u16string>> all;
    for (const char16_t* p : {opc::kOfficeDocument,
                              opc::kStyles,
                              opc::kSharedStrings,
                              opc::kConnections,
                              opc::kTheme,
                              opc::kCoreProperties,
                              opc::kCorePropertiesAlt,
                              opc::kExtendedProperties,
                              opc::kWorksheet,
                              opc::kChartsheet,
                              opc::kComments,
                              opc::kPrinterSettings,
                              opc::kTable,
                              opc::kQueryTable,
                              opc::kCustomProperty,
                              opc::kDrawing,
                              opc::kImage,
                              opc::kChart,
                              opc::kVmlDrawing,
                              opc::kPivotTable,
                              opc::kPivotCacheDefinition,
                              opc::kPivotCacheRecords,
                              opc::kExternalLink,
                              opc::kCalcChain})
      all.emplace_back(p, opc::RelType(p));
    return all;
  }();
  // Callers name the paths by the constants above: found by their address first, several times a
  // sheet, then by their units.
  for (const auto& [constant, type] : kTypes)
    if (path.data() == constant) return type;
  constexpr size_t kHost = std::u16string_view(opc::kSchemaHost).size();
  for (const auto& [constant, type] : kTypes)
    if (type.size() == kHost + path.size() && opc::SameUnits(std::u16string_view(type).substr(kHost), path))
      return type;
  thread_local std::u16string other;  // a path not listed above: made for this call
  other = opc::RelType(path);
  return other;
}

// True for the content type of the main part of a document of another kind than a workbook (a
// word-processing document, a presentation, a drawing): a type ending in "main+xml" outside the
// spreadsheet families. A main part of a workbook's type, of a generic type or of none is read.
bool OtherDocumentsMainType(std::u16string_view type) {
  const std::u16string t = AsciiUpperCopy(type);
  if (!t.ends_with(u"MAIN+XML")) return false;
  return t.find(u"SPREADSHEETML") == std::u16string::npos && t.find(u"MS-EXCEL") == std::u16string::npos;
}

}  // namespace

TOPC_XLSX::TOPC_XLSX() : TOPCContainer(true) {
  FAutoCheckout = true;
  FXmlns = opc::kRelationshipsNamespace;
}

TOPC_XLSX::~TOPC_XLSX() = default;

void TOPC_XLSX::Clear() {
  TOPCContainer::Clear();
  FResultList.clear();
  FWorkbook = FCurrSheet = FCurrChart = FCurrDrawing = FCurrTable = nullptr;
}

void TOPC_XLSX::OpenRead(TXLSStream& stream, bool useAlternateZip) {
  TOPCContainer::OpenRead(stream, useAlternateZip);
  FCurrSheet = FCurrChart = FCurrDrawing = FCurrTable = nullptr;
  FResultList.clear();
  try {
    FRoot->FindByType(FullType(opc::kOfficeDocument), FResultList, true);
    // A Strict package is whole; it is only of a form not read: said so, so that it is not
    // taken for a damaged one.
    if (FResultList.empty() && FRoot->FindByType(opc::kStrictOfficeDocument))
      Raise(
          "Can not find workbook in OPC: the file is a Strict Open XML workbook, a form of the format "
          "that is not read");
    if (FResultList.empty()) FindWorkbookByItsUsualName();
    if (FResultList.size() > 1) Raise("More than one workbook in OPC");
    FWorkbook = FResultList[0];
    // A package of another kind (a word-processing document named .xlsx) is refused here, before
    // any of its parts is read: its main part is no workbook, and the parts below it would be
    // taken for a workbook's (its styles, its theme) before the main part itself.
    const std::u16string main = u"/" + FWorkbook->AbsoluteTarget();
    const int type = FContentTypes->FindOverride(main);
    if (type >= 0 && OtherDocumentsMainType(FContentTypes->Items(type).ContentType))
      Raise("Can not find workbook in OPC: the package's main part is " + Utf16ToUtf8(main.substr(1)) + " (" +
            Utf16ToUtf8(FContentTypes->Items(type).ContentType) + ")");
    if (TOPCItem* chain = FWorkbook->FindByType(FullType(opc::kCalcChain))) chain->Checkout();
  } catch (...) {
    Clear();
    FZIP.reset();
    FState = TOPCState::opcsClosed;
    throw;
  }
}

// A package whose relationships part is not there, damaged or empty still has its workbook where
// writers put it: read from there, and the loss of the package relationships told.
void TOPC_XLSX::FindWorkbookByItsUsualName() {
  constexpr char16_t kUsual[] = u"xl/workbook.xml";
  TXLSErrorPlace place;
  place.Part = kPackageRelsPart;
  if (FRootRelsFault.empty())
    throw XLSRWException("Can not find workbook in OPC: the package relationships name none", place);
  if (FindPart(kUsual) < 0)
    throw XLSRWException(
        "Can not find workbook in OPC: the package relationships are " +
            std::string(FRootRelsFault == u"not in the package" ? "not in the package" : "damaged or empty") +
            ", and " + Utf16ToUtf8(kUsual) + " is not in the package either",
        place);
  auto child = std::make_unique<TOPCItem>(this, FRoot.get());
  child->SetTargetMode(TOPCTargetMode::otmInternal);
  child->SetType(FullType(opc::kOfficeDocument));
  child->SetTarget(kUsual);
  TOPCItem* added = FRoot->Add(u"rIdWorkbook", std::move(child));
  ReadRelationships(added, 1);
  FResultList.push_back(added);
  FLosses.push_back(u"Package relationships " + std::u16string(kPackageRelsPart) + u" not read (" +
                    FRootRelsFault + u"): the workbook read from " + kUsual);
}

void TOPC_XLSX::RelationshipsRead(const TOPCItem& item, const detail::TOPCRelationshipsPart& rels) {
  if (!opc::SameUnits(item.Type_(), FullType(opc::kOfficeDocument))) return;
  // Each distinct type of the part is compared once.
  std::vector<bool> sheetType(rels.TypeCount());
  for (size_t t = 0; t < rels.TypeCount(); ++t)
    sheetType[t] = opc::SameUnits(rels.Type(t), FullType(opc::kWorksheet)) ||
                   opc::SameUnits(rels.Type(t), FullType(opc::kChartsheet));
  size_t sheets = 0;
  for (size_t i = 0; i < rels.size(); ++i)
    if (sheetType[rels.TypeIndex(i)] && ++sheets > kOPCMaxSheets)
      throw XLSRWException("Too many sheets in the file");
}

void TOPC_XLSX::OpenWrite(TXLSStream& stream, bool useAlternateZip) {
  TOPCContainer::OpenWrite(stream, useAlternateZip);
  FPrinterSettingsCount = 0;
}

void TOPC_XLSX::Close() {
  TOPCContainer::Close();
  FWorkbook = nullptr;
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadChild(TOPCItem* owner, std::u16string_view typePath,
                                                 const std::u16string_view* id, bool required,
                                                 const TOPCPartWanted& wanted) {
  const std::u16string_view type = FullType(typePath);
  TOPCItem* item = id ? ItemOpenRead(owner, type, *id) : ItemOpenRead(owner, type);
  if (!item) return nullptr;
  if (Refused(item, wanted)) {
    ItemClose(item);
    return nullptr;
  }
  auto stream = required ? ItemOpenStream(item) : OpenNamedPart(item);
  ItemClose(item);
  return stream;
}

TOPCPartWanted TOPC_XLSX::Noting(const TOPCPartWanted& wanted, bool& refused) {
  if (!wanted) return {};
  return [&wanted, &refused](const std::u16string& name) { return !(refused = !wanted(name)); };
}

bool TOPC_XLSX::Refused(TOPCItem* item, const TOPCPartWanted& wanted) {
  if (!wanted || item->TargetMode() != TOPCTargetMode::otmInternal || wanted(PartName(item))) return false;
  item->Checkout();
  return true;
}

std::unique_ptr<TXLSStream> TOPC_XLSX::OpenNamedPart(TOPCItem* item) {
  if (FZIP && FindEntry(item->AbsoluteTarget()) < 0) {
    item->Checkout();
    Warning(u"Part " + PartName(item) + u" named by relationship " + item->GetId() +
            u" is not in the package: left out");
    return nullptr;
  }
  return ItemOpenStream(item);
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadWorkbook() {
  FWorkbook = ItemOpenRead(FRoot.get(), FullType(opc::kOfficeDocument));
  if (!FWorkbook) return nullptr;
  auto stream = ItemOpenStream(FWorkbook);
  ItemClose(FWorkbook);
  return stream;
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadStyles() { return ReadChild(FWorkbook, opc::kStyles, nullptr); }
std::unique_ptr<TXLSStream> TOPC_XLSX::ReadSST() {
  return ReadChild(FWorkbook, opc::kSharedStrings, nullptr, true);
}
std::unique_ptr<TXLSStream> TOPC_XLSX::ReadConnections() {
  return ReadChild(FWorkbook, opc::kConnections, nullptr);
}
std::unique_ptr<TXLSStream> TOPC_XLSX::ReadTheme() { return ReadChild(FWorkbook, opc::kTheme, nullptr); }
std::unique_ptr<TXLSStream> TOPC_XLSX::ReadDocPropsCore() {
  if (auto s = ReadChild(FRoot.get(), opc::kCoreProperties, nullptr)) return s;
  return ReadChild(FRoot.get(), opc::kCorePropertiesAlt, nullptr);
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadDocPropsApp() {
  return ReadChild(FRoot.get(), opc::kExtendedProperties, nullptr);
}

std::unique_ptr<TXLSStream> TOPC_XLSX::OpenAndReadSheet(std::u16string_view id) {
  FCurrSheet = ItemOpenRead(FWorkbook, FullType(opc::kWorksheet), id);
  if (!FCurrSheet) Raise("Can not find worksheet in OPC");
  return ItemOpenStream(FCurrSheet);
}

std::unique_ptr<TXLSStream> TOPC_XLSX::OpenAndReadChartSheet(std::u16string_view id) {
  FCurrSheet = ItemOpenRead(FWorkbook, FullType(opc::kChartsheet), id);
  if (!FCurrSheet) Raise("Can not find worksheet in OPC");
  return ItemOpenStream(FCurrSheet);
}

std::unique_ptr<TXLSStream> TOPC_XLSX::OpenAndReadMacroSheet(std::u16string_view id) {
  TOPCItem* item = FWorkbook ? FWorkbook->Find(id) : nullptr;
  if (!item) Raise("Can not find worksheet in OPC");
  if (!opc::IsMacroSheetType(item->Type_())) Raise("OPC Item is not of excpected type \"%s\"", item->Type_());
  FCurrSheet = ItemOpenRead(FWorkbook, item->Type_(), id);
  return ItemOpenStream(FCurrSheet);
}

bool TOPC_XLSX::SheetIsChartSheet(std::u16string_view id) {
  const TOPCItem* item = FWorkbook ? FWorkbook->Find(id) : nullptr;
  return item && opc::SameUnits(item->Type_(), FullType(opc::kChartsheet));
}

std::u16string TOPC_XLSX::MissingPart(TOPCItem* item) {
  if (!item || !FZIP) return {};
  // A part the package must hold named outside it (TargetMode="External") is a part it lacks: its
  // target is never opened as an entry of the archive.
  if (item->TargetMode() != TOPCTargetMode::otmInternal) {
    item->Checkout();
    std::u16string target = item->Target();
    if (target.size() > kOPCKeptMissingTarget) CutTarget(target);
    return u"\"" + target + u"\" (a target outside the package)";
  }
  if (FindEntry(item->AbsoluteTarget()) >= 0) return {};
  item->Checkout();
  return PartName(item);
}

std::u16string TOPC_XLSX::MissingSheetPart(std::u16string_view id) {
  return FWorkbook ? MissingPart(FWorkbook->Find(id)) : std::u16string();
}

std::u16string TOPC_XLSX::MissingSSTPart() {
  return FWorkbook ? MissingPart(FWorkbook->FindByType(FullType(opc::kSharedStrings))) : std::u16string();
}

std::u16string TOPC_XLSX::FindSheetItemTarget(std::u16string_view sheetId, std::u16string_view itemId) {
  const TOPCItem* sheet = FWorkbook ? FWorkbook->Find(sheetId) : nullptr;
  if (!sheet) Raise("Can not find worksheet in OPC");
  return sheet->FindTarget(itemId);
}

bool TOPC_XLSX::SheetNamesParts(std::u16string_view sheetId) const {
  const TOPCItem* sheet = FWorkbook ? FWorkbook->Find(sheetId) : nullptr;
  return sheet && sheet->Count() > 0;
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadComments(std::u16string_view sheetId,
                                                    const TOPCPartWanted& wanted) {
  // A macro sheet has comments as a worksheet has.
  const TOPCItem* found = FWorkbook ? FWorkbook->Find(sheetId) : nullptr;
  const bool macro = found && opc::IsMacroSheetType(found->Type_());
  TOPCItem* sheet = ItemOpenRead(
      FWorkbook, macro ? std::u16string_view(found->Type_()) : FullType(opc::kWorksheet), sheetId);
  if (!sheet) return nullptr;
  auto stream = ReadChild(sheet, opc::kComments, nullptr, false, wanted);
  ItemClose(sheet);
  return stream;
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadPrinterSettings(std::u16string_view id,
                                                           const TOPCPartWanted& wanted) {
  return ReadChild(FCurrSheet, opc::kPrinterSettings, &id, false, wanted);
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadTable(std::u16string_view id, const TOPCPartWanted& wanted) {
  FCurrTable = ItemOpenRead(FCurrSheet, FullType(opc::kTable), id);
  if (!FCurrTable) Raise("Can not find Table in OPC");
  if (Refused(FCurrTable, wanted)) return nullptr;
  return ItemOpenStream(FCurrTable);
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadQueryTable(const TOPCPartWanted& wanted) {
  return ReadChild(FCurrTable, opc::kQueryTable, nullptr, false, wanted);
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadCustomProperty(std::u16string_view id,
                                                          const TOPCPartWanted& wanted) {
  return ReadChild(FCurrSheet, opc::kCustomProperty, &id, false, wanted);
}

std::unique_ptr<TXLSStream> TOPC_XLSX::OpenAndReadDrawing(std::u16string_view id) {
  FCurrDrawing = ItemOpenRead(FCurrSheet, FullType(opc::kDrawing), id);
  if (!FCurrDrawing) Raise("Can not find Drawing in OPC");
  return ItemOpenStream(FCurrDrawing);
}

bool TOPC_XLSX::GetDrawingImages(std::vector<std::u16string>& ids) {
  if (!FCurrDrawing || !FCurrDrawing->FindByType(FullType(opc::kImage), FResultList, true)) return false;
  for (const TOPCItem* item : FResultList) ids.push_back(item->GetId());
  return !ids.empty();
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadDrawingMedia(
    std::u16string_view id, std::u16string& target,
    const std::function<bool(const std::u16string&)>& wanted) {
  TOPCItem* item = ItemOpenRead(FCurrDrawing, FullType(opc::kImage), id);
  if (!item) Raise("Can not find Image in OPC");
  std::unique_ptr<TXLSStream> stream;
  target.clear();
  if (item->TargetMode() == TOPCTargetMode::otmInternal) {
    if (!wanted || wanted(item->AbsoluteTarget())) stream = ItemOpenStream(item);
    target = item->Target();
  }
  ItemClose(item);
  return stream;
}

TOPCItem* TOPC_XLSX::FindAndOpenChart(std::u16string_view id) {
  TOPCItem* item = ItemOpenRead(FCurrDrawing, FullType(opc::kChart), id);
  if (!item) Raise("Can not find Chart %s in OPC", id);
  return item;
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadChartPart(TOPCItem* chart, std::u16string_view type,
                                                     std::u16string_view id) {
  TOPCItem* item = ItemOpenRead(chart, type, id);
  if (!item)
    Raise(type == opc::kChartStyleType ? "Can not find ChartStyle %s in OPC"
                                       : "Can not find ChartColorStyle %s in OPC",
          id);
  auto stream = ItemOpenStream(item);
  ItemClose(item);
  return stream;
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadChartStyle(TOPCItem* chart, std::u16string_view id) {
  return ReadChartPart(chart, opc::kChartStyleType, id);
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadChartColors(TOPCItem* chart, std::u16string_view id) {
  return ReadChartPart(chart, opc::kChartColorStyleType, id);
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadVmlDrawing(std::u16string_view id,
                                                      std::vector<std::u16string>& items,
                                                      const TOPCPartWanted& wanted) {
  TOPCItem* item = ItemOpenRead(FCurrSheet, FullType(opc::kVmlDrawing), id);
  if (!item) Raise("Can not find VmlDrawing %s in OPC", id);
  if (Refused(item, wanted)) {
    ItemClose(item);
    return nullptr;
  }
  for (int i = 0; i < item->Count(); ++i)
    items.push_back(item->Items(i)->Type_() + u"&" + item->Items(i)->Target());
  auto stream = OpenNamedPart(item);
  ItemClose(item);
  return stream;
}

bool TOPC_XLSX::GetSheetPivotTables(std::vector<std::u16string>& ids) {
  if (!FCurrSheet || !FCurrSheet->FindByType(FullType(opc::kPivotTable), FResultList, true)) return false;
  for (const TOPCItem* item : FResultList) ids.push_back(item->GetId());
  return !ids.empty();
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadPivotTable(std::u16string_view id, const TOPCPartWanted& wanted) {
  TOPCItem* item = ItemOpenRead(FCurrSheet, FullType(opc::kPivotTable), id);
  if (!item) Raise("Can not find pivotTable %s in OPC", id);
  item->CheckoutAll();
  if (Refused(item, wanted)) {
    ItemClose(item);
    return nullptr;
  }
  auto stream = ItemOpenStream(item);
  ItemClose(item);
  return stream;
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadPivotCacheDefinition(std::u16string_view id,
                                                                const TOPCPartWanted& wanted) {
  bool refused = false;
  auto stream = ReadChild(FWorkbook, opc::kPivotCacheDefinition, &id, true, Noting(wanted, refused));
  if (!stream && !refused) Raise("Can not find pivotCacheDefintion %s in OPC", id);
  return stream;
}

namespace {
// The item of that type naming the same part as `like` and holding its relationships, searched
// depth first; nullptr when none has any.
TOPCItem* ExpandedTwin(TOPCItem* item, const TOPCItem* like, std::u16string_view type,
                       const std::u16string& target) {
  for (int i = 0; i < item->Count(); ++i) {
    TOPCItem* c = item->Items(i);
    if (c != like && c->Count() > 0 && c->Type_() == type && c->AbsoluteTarget() == target) return c;
    if (TOPCItem* found = ExpandedTwin(c, like, type, target)) return found;
  }
  return nullptr;
}
}  // namespace

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadPivotCacheRecords(std::u16string_view ownerId,
                                                             std::u16string_view id) {
  TOPCItem* owner = ItemOpenRead(FWorkbook, FullType(opc::kPivotCacheDefinition), ownerId);
  if (!owner) Raise("Can not find pivotCacheDefintion %s in OPC", ownerId);
  ItemClose(owner);
  // A definition part is also named by its pivot tables; its relationships are followed once,
  // under whichever item the tree reached first (often a table's, below a sheet).
  if (owner->Count() == 0)
    if (TOPCItem* twin = ExpandedTwin(Root(), owner, owner->Type_(), owner->AbsoluteTarget())) owner = twin;
  auto stream = ReadChild(owner, opc::kPivotCacheRecords, &id, true);
  if (!stream) Raise("Can not find pivotCacheRecords %s in OPC", id);
  return stream;
}

std::unique_ptr<TXLSStream> TOPC_XLSX::ReadXLink(std::u16string_view id, const TOPCPartWanted& wanted) {
  bool refused = false;
  auto stream = ReadChild(FWorkbook, opc::kExternalLink, &id, false, Noting(wanted, refused));
  if (!stream && !refused) Raise("Can not find ExternalLink in OPC");
  return stream;
}

void TOPC_XLSX::CloseSheet() {
  ItemClose(FCurrSheet);
  FCurrSheet = nullptr;
}

void TOPC_XLSX::CloseDrawing() {
  ItemClose(FCurrDrawing);
  FCurrDrawing = nullptr;
}

void TOPC_XLSX::CloseTable() {
  ItemClose(FCurrTable);
  FCurrTable = nullptr;
}

}  // namespace xls

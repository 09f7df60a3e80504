// The OPC package of a workbook: content types, the relationship tree, and part access by
// relationship type and Id.
//
// Format facts (ECMA-376 Part 2): a package is a zip archive; "[Content_Types].xml" maps file
// extensions (Default) and part names (Override) to content types; the relationships of a part
// "dir/name" live in "dir/_rels/name.rels", those of the package in "_rels/.rels". A relationship
// has an Id (unique within its part, compared without case here), a type URI, a target (relative
// to the source part's folder, or absolute from the package root when it starts with "/") and a
// target mode (Internal by default, or External for a URI outside the package).
//
// TOPCContainer opens the archive through a zip back-end and builds the whole relationship tree
// at once: one TOPCItem per relationship, under a root item that stands for the package (none for
// an internal relationship whose target can be no part: the package's root, a folder, a name above
// the root, a relationships part; those are counted and told in one line of Losses()).
// TOPC_XLSX adds the spreadsheet accessors; every part it hands out is checked out, and the parts
// nobody checked out can be collected with their bytes afterwards.
//
// Design: the tree is built once, depth first in document order, and every part's relationships
// are read at most once. A part reached again (a cycle, or a part shared by two relationships)
// keeps its relationship item but is not expanded again, and a warning says so; the tree has a
// depth limit and an item cap, so no package can make the build loop, recurse without end or
// exhaust memory. A failed open leaves the container closed and empty, ready for the next package.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/smallpool.h"
#include "xls/base/xlshashindex.h"
#include "xls/base/xlshashseed.h"
#include "xls/base/xlskeptxml.h"
#include "xls/base/xlskeytable.h"
#include "xls/package/xlsstream.h"
#include "xls/package/xlsziparchiveintf.h"

namespace xls {

enum class TOPCState : uint8_t { opcsClosed, opcsRead, opcsWrite };
// Same ordinals as the relationship parser's target mode.
enum class TOPCTargetMode : uint8_t { otmExternal = 0, otmInternal = 1 };

// Most items a relationship tree may hold, and the deepest chain of relationships followed.
inline constexpr int kOPCMaxItems = 1000000;
inline constexpr int kOPCMaxDepth = 64;
// The most units of a relationship's target kept when it names no part of the package (and no
// relationships part of its own): the rest is only ever told, and a package of kilobytes can hold
// thousands of such targets of kilobytes each. The kept head ends with "\u2026".
inline constexpr size_t kOPCKeptMissingTarget = 256;
// Most sheets a spreadsheet package may name.
inline constexpr size_t kOPCMaxSheets = 65535;
// Most bytes one load holds unpacked from parts read whole (pictures, printer settings, kept
// parts asked for): twice what one part may unpack to (kZipMemoryEntryLimit). Parts are streamed
// or kept packed otherwise, so a real workbook stays far below; a package whose relationships
// name big parts again and again fails cleanly instead of taking gigabytes.
inline constexpr int64_t kOPCMaxHeldBytes = int64_t{512} << 20;

class TOPCContainer;
class TXLSPartSource;
class TOPCItem;
namespace detail {
struct TOPCTablesProbe;
}
using TOPCItemList = std::vector<TOPCItem*>;

// Relationship type URIs.
namespace opc {
inline constexpr char16_t kSchemaHost[] = u"http://schemas.openxmlformats.org";
std::u16string RelType(std::u16string_view path);  // kSchemaHost + path
inline constexpr char16_t kOfficeDocument[] = u"/officeDocument/2006/relationships/officeDocument";
// The main part's relationship type of a Strict Open XML package (whose parts use their own
// namespaces, which the element classes do not read).
inline constexpr char16_t kStrictOfficeDocument[] =
    u"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
inline constexpr char16_t kStyles[] = u"/officeDocument/2006/relationships/styles";
inline constexpr char16_t kSharedStrings[] = u"/officeDocument/2006/relationships/sharedStrings";
inline constexpr char16_t kConnections[] = u"/officeDocument/2006/relationships/connections";
inline constexpr char16_t kTheme[] = u"/officeDocument/2006/relationships/theme";
inline constexpr char16_t kCoreProperties[] = u"/package/2006/relationships/metadata/core-properties";
// The type LibreOffice (and other writers) give the core-properties relationship.
inline constexpr char16_t kCorePropertiesAlt[] =
    u"/officedocument/2006/relationships/metadata/core-properties";
inline constexpr char16_t kExtendedProperties[] = u"/officeDocument/2006/relationships/extended-properties";
inline constexpr char16_t kWorksheet[] = u"/officeDocument/2006/relationships/worksheet";
inline constexpr char16_t kChartsheet[] = u"/officeDocument/2006/relationships/chartsheet";
inline constexpr char16_t kComments[] = u"/officeDocument/2006/relationships/comments";
inline constexpr char16_t kPrinterSettings[] = u"/officeDocument/2006/relationships/printerSettings";
inline constexpr char16_t kTable[] = u"/officeDocument/2006/relationships/table";
inline constexpr char16_t kQueryTable[] = u"/officeDocument/2006/relationships/queryTable";
inline constexpr char16_t kCustomProperty[] = u"/officeDocument/2006/relationships/customProperty";
inline constexpr char16_t kDrawing[] = u"/officeDocument/2006/relationships/drawing";
inline constexpr char16_t kImage[] = u"/officeDocument/2006/relationships/image";
inline constexpr char16_t kChart[] = u"/officeDocument/2006/relationships/chart";
inline constexpr char16_t kVmlDrawing[] = u"/officeDocument/2006/relationships/vmlDrawing";
inline constexpr char16_t kPivotTable[] = u"/officeDocument/2006/relationships/pivotTable";
inline constexpr char16_t kPivotCacheDefinition[] =
    u"/officeDocument/2006/relationships/pivotCacheDefinition";
inline constexpr char16_t kPivotCacheRecords[] = u"/officeDocument/2006/relationships/pivotCacheRecords";
inline constexpr char16_t kExternalLink[] = u"/officeDocument/2006/relationships/externalLink";
inline constexpr char16_t kCalcChain[] = u"/officeDocument/2006/relationships/calcChain";
inline constexpr char16_t kChartStyleType[] =
    u"http://schemas.microsoft.com/office/2011/relationships/chartStyle";
inline constexpr char16_t kChartColorStyleType[] =
    u"http://schemas.microsoft.com/office/2011/relationships/chartColorStyle";
// An Excel 4 macro sheet (and its international form): the office vendor's relationship types,
// ".../relationships/xlMacrosheet" and ".../relationships/xlIntlMacrosheet".
bool IsMacroSheetType(std::u16string_view type);
// Equal unit by unit, compared as bytes: a relationship or content type is some eighty units, which
// the standard comparison of 16-bit strings takes one at a time.
inline bool SameUnits(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0);
}

// Part names. A relationship's target counts from the package root when it starts with "/", else
// from `folder` (the folder of the part that names it); "." and ".." segments are applied. The
// name has no leading "/".
std::u16string ResolvePartName(std::u16string_view folder, std::u16string_view target);
// `name` with its %XX escapes decoded as UTF-8 bytes; a "%" not followed by two hex digits stays.
std::u16string PercentDecode(std::u16string_view name);
// Whether `name` holds a "%" and may decode to a name of at most `longest` units (bounded from
// below without decoding).
bool MayBeEscaped(std::u16string_view name, size_t longest);
// The archive's name for part `name`: as written when `has` finds it, else with its %XX escapes
// decoded when that one is found, else as written. With `longest`, the length of the archive's
// longest name, a name that decodes to a longer one is not decoded.
template <class Has>
std::u16string EntryName(std::u16string_view name, const Has& has, size_t longest = SIZE_MAX) {
  if (MayBeEscaped(name, longest) && !has(name)) {
    std::u16string decoded = PercentDecode(name);
    if (has(decoded)) return decoded;
  }
  return std::u16string(name);
}
// Whether `name`, as written or with its %XX escapes decoded, is at most `longest` units long
// (may name an entry of an archive whose longest name is that long); decodes nothing.
bool MayNameEntry(std::u16string_view name, size_t longest);

inline constexpr char16_t kRelationshipsNamespace[] =
    u"http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr char16_t kContentTypesNamespace[] =
    u"http://schemas.openxmlformats.org/package/2006/content-types";
}  // namespace opc

// One relationship and the part it targets; its children are the part's own relationships.
// An item holds its Id, its target as written and its part name once worked out; its type is the
// container's one copy of that type, and what only some items have (a text, a kept part) is held
// apart, so that a package of hundreds of thousands of relationships costs a few small strings
// each. Children are found by Id through a table of their indexes once there are more than a few.
class TOPCItem : public kws::PooledObject {
 public:
  // `owner` holds the item's type (see SetType).
  TOPCItem(TOPCContainer* owner, TOPCItem* parent);
  ~TOPCItem();
  TOPCItem(const TOPCItem&) = delete;
  TOPCItem& operator=(const TOPCItem&) = delete;

  // Frees the kept part data and every child.
  void Clear();
  int Count() const { return FKids ? static_cast<int>(FKids->Childs.size()) : 0; }
  TOPCItem* Items(int index) const { return Childs().at(static_cast<size_t>(index)).get(); }
  // Adds a child under its relationship Id (the first of equal Ids wins lookups).
  TOPCItem* Add(std::u16string_view id, std::unique_ptr<TOPCItem> child);
  // The child with that Id (compared without ASCII case), or nullptr.
  TOPCItem* Find(std::u16string_view id) const;
  // Appends every child of exactly that type (emptying `list` first when asked); true when the
  // list is not empty afterwards.
  bool FindByType(std::u16string_view type, TOPCItemList& list, bool clear) const;
  // The only child of that type, or nullptr; raises "OPC: only one item of type %s excpected"
  // when there are several.
  TOPCItem* FindByType(std::u16string_view type) const;
  // The target text of the child with that Id, or empty.
  std::u16string FindTarget(std::u16string_view id) const;
  void Checkout() { FCheckedOut = true; }
  void CheckoutAll();
  void Close() { FState = TOPCState::opcsClosed; }
  // The Id under which the parent holds this item (empty for the root).
  const std::u16string& GetId() const { return FId; }

  // The target as written (Path + "/" + Name, or Name alone).
  const std::u16string& Target() const { return FTarget; }
  // Internal targets are split at the last "/" into Path and Name; external ones are all Name.
  void SetTarget(std::u16string_view target);
  // The part name in the archive (no leading "/"), resolved against the parent's folder with
  // "." and ".." segments applied; empty for the root.
  // Worked out once per item (a target is set when the item is made) and kept.
  const std::u16string& AbsoluteTarget() const;
  // The folder of AbsoluteTarget; empty when it has none.
  std::u16string AbsolutePath() const;
  // Name of this item's relationships part: AbsolutePath + "/_rels/" + Name + ".rels".
  std::u16string RelationshipsPartName() const;
  // The same, written into `name` (its buffer kept).
  void RelationshipsPartNameTo(std::u16string& name) const;

  TOPCContainer* Owner() const { return FOwner; }
  TOPCItem* Parent() const { return FParent; }
  int Index() const { return FIndex; }
  TOPCState State() const { return FState; }
  void SetState(TOPCState s) { FState = s; }
  std::u16string_view Path() const;
  std::u16string_view Name() const { return std::u16string_view(FTarget).substr(FNameAt); }
  const std::u16string& Type_() const { return *FType; }
  // The type is kept once by the owner for all its items (until the owner's Clear).
  void SetType(std::u16string_view t);
  TOPCTargetMode TargetMode() const { return FTargetMode; }
  void SetTargetMode(TOPCTargetMode m) { FTargetMode = m; }
  const std::u16string& Text() const;
  void SetText(std::u16string_view t);
  bool CheckedOut() const { return FCheckedOut; }
  // The kept part's bytes, unpacked at the first call (counted against the load's cap); nullptr
  // when the item keeps no part or it cannot be unpacked.
  TXLSMemoryStream* Data() const;
  // The kept part, still packed; shared by every item that names the same part.
  const std::shared_ptr<const TXLSPartSource>& Source() const;
  const std::u16string& Content() const;

 private:
  friend class TOPCContainer;
  friend struct detail::TOPCTablesProbe;
  // What few items have: the relationship's text, and the part kept for the model.
  struct TExtra {
    std::u16string Text;
    const std::u16string* Content = nullptr;  // the kept part's content type, the owner's one copy
    std::shared_ptr<const TXLSPartSource> Source;
    std::unique_ptr<TXLSMemoryStream> Data;  // Source unpacked, once asked for
  };
  TExtra& Extra() const;
  // Enters child `index` in the table of Ids.
  void IndexChild(size_t index);
  // The children, and past a few of them the seeded table of their upper-cased Ids
  // (xls/base/xlshashindex.h: a package cannot crowd them); the first child of an Id holds its
  // place. Held apart: most items have no children.
  struct TChildren {
    std::vector<std::unique_ptr<TOPCItem>> Childs;
    mutable TXLSHashIndex Table;
    size_t Indexed = 0;  // the first children entered in Table (none while they are a few)
  };
  const std::vector<std::unique_ptr<TOPCItem>>& Childs() const;

  TOPCContainer* FOwner;
  TOPCItem* FParent;
  int32_t FIndex;
  uint32_t FNameAt = 0;  // where Name starts in FTarget
  TOPCState FState = TOPCState::opcsClosed;
  TOPCTargetMode FTargetMode = TOPCTargetMode::otmInternal;
  bool FCheckedOut = false;
  mutable bool FAbsoluteKnown = false;
  const std::u16string* FType;
  std::unique_ptr<TChildren> FKids;
  std::u16string FId;
  std::u16string FTarget;
  mutable std::u16string FAbsolute;  // AbsoluteTarget, once worked out
  mutable std::unique_ptr<TExtra> FExtra;
};

// A content type for an extension (Default) or a part name (Override), as views of the table
// that hands it out (valid until the table changes).
struct TOPC_ContentType {
  bool IsOverride = false;
  std::u16string_view Key;  // the extension, or the part name with a leading "/"
  std::u16string_view ContentType;
};

// The content-type table, in insertion order; the first entry per key wins. Keys are found through
// a hash, so a package of many parts costs linear time to list. The keys are kept one after
// another in one buffer, each distinct content type once, and a record of a few numbers an entry,
// so that a package of a part per sheet costs some 80 bytes a part here.
class TOPC_ContentTypes {
 public:
  explicit TOPC_ContentTypes(bool xlsxMode);
  // Empties the table and adds the built-in extension defaults.
  void Clear() { SetDefault(); }
  void SetDefault();
  void AddDefault(std::u16string_view extension, std::u16string_view contentType);
  void AddOverride(std::u16string_view partName, std::u16string_view contentType);
  // Room for `entries` more entries whose keys hold `units` code units in all.
  void Reserve(size_t entries, size_t units);
  // Index of the first entry of that kind with exactly that key (letter case compared), or -1.
  int FindDefault(std::u16string_view extension) const { return Find(false, extension); }
  int FindOverride(std::u16string_view partName) const { return Find(true, partName); }
  int Count() const { return static_cast<int>(FItems.size()); }
  TOPC_ContentType Items(int index) const;
  bool XLSXMode() const { return FXLSXMode; }

 private:
  friend struct detail::TOPCTablesProbe;
  struct TItem {
    uint32_t KeyAt, KeySize;
    uint32_t Type;  // in FTypes
    bool IsOverride;
  };
  // `key` is the part name with its leading "/" for an override.
  void Add(bool isOverride, std::u16string_view key, bool slash, std::u16string_view contentType);
  int Find(bool isOverride, std::u16string_view key) const;
  std::u16string_view KeyOf(const TItem& item) const {
    return std::u16string_view(FKeyUnits).substr(item.KeyAt, item.KeySize);
  }
  // The index of `contentType` in FTypes, added when new.
  uint32_t TypeIndex(std::u16string_view contentType);
  std::vector<TItem> FItems;
  std::u16string FKeyUnits;
  std::vector<std::u16string> FTypes;
  // The entries by kind and key, and the distinct content types, through the seeded table
  // (xls/base/xlshashindex.h), each seed drawn again at every SetDefault, so that a package
  // cannot choose keys that crowd into a run of places.
  mutable TXLSHashIndex FTable;
  TXLSHashIndex FTypeTable;
  bool FXLSXMode;
};

namespace detail {
class TOPCRelationshipsPart;
}

// A package open for reading (or writing) with its relationship tree.
class TOPCContainer {
 public:
  explicit TOPCContainer(bool xlsxMode = false);
  virtual ~TOPCContainer();
  TOPCContainer(const TOPCContainer&) = delete;
  TOPCContainer& operator=(const TOPCContainer&) = delete;

  // Opens the package in `stream` (which must outlive the reading) with the own zip back-end, or
  // libzip when `useAlternateZip` is set. Raises "OPC is allready open" when not closed.
  virtual void OpenRead(TXLSStream& stream, bool useAlternateZip);
  virtual void OpenWrite(TXLSStream& stream, bool useAlternateZip);
  // Writing: writes "[Content_Types].xml" and every relationships part, then the archive's
  // directory. Reading: the back-end stays until the next open.
  virtual void Close();
  // Frees the tree and resets the content types.
  void Clear();

  // The stream of "[Content_Types].xml", or nullptr when the archive lacks it.
  std::unique_ptr<TXLSStream> ReadContentType();
  // The owner's child with that Id, opened for reading; nullptr when there is none (or no owner);
  // a child of another type raises "OPC Item is not of excpected type \"%s\"".
  TOPCItem* ItemOpenRead(TOPCItem* owner, std::u16string_view type, std::u16string_view id);
  // The owner's only child of that type, opened for reading; nullptr when there is none.
  TOPCItem* ItemOpenRead(TOPCItem* owner, std::u16string_view type);
  // The part of the item, owned by the caller; checks the item out when AutoCheckout is set.
  std::unique_ptr<TXLSStream> ItemOpenStream(TOPCItem* item);
  // Raises "Close on not open OPC Item." unless the item is open.
  void ItemClose(TOPCItem* item);
  // Appends, depth first, every item not checked out that has a name (never the root).
  void CollectUnchecked(TOPCItemList& list);
  // CollectUnchecked, then SaveItemData for every internal item collected.
  void SaveUnchecked(TOPCItemList& list);
  // Keeps the item's part packed, as a reference unpacked only when used (one per part, however
  // many items name it), and its override content type. Failures leave the item without a part
  // and are not passed on.
  void SaveItemData(TOPCItem* item);
  // Reads a part's stream whole, counting its bytes against MaxHeldBytes for this load; raises
  // "OPC: parts read whole exceed %d bytes" beyond it (and "Stream too large" beyond
  // kZipMemoryEntryLimit for one part).
  std::string ReadHeld(TXLSStream& stream);
  int64_t HeldBytes() const { return FHeldBytes; }
  // The archive name under which the item's part is found: its AbsoluteTarget, or the same with
  // %XX escapes decoded when only that form is in the archive.
  std::u16string PartName(const TOPCItem* item) const;
  // The parts read for their content in this load, by archive name (case folded, as part names
  // compare), each with what read it: the first call for a part takes it for `reader` and answers
  // null; a later one answers what read it, so that a part thousands of elements name is read
  // once and each later name is told, not read again. The text answered stays until the next call.
  const std::u16string* ReadBefore(const std::u16string& partName, std::u16string_view reader);

  TOPCState State() const { return FState; }
  bool AutoCheckout() const { return FAutoCheckout; }
  void SetAutoCheckout(bool v) { FAutoCheckout = v; }
  TOPCItem* Root() const { return FRoot.get(); }
  const std::u16string& Xmlns() const { return FXmlns; }
  void SetXmlns(std::u16string_view v) { FXmlns = std::u16string(v); }
  TOPC_ContentTypes& ContentTypes() { return *FContentTypes; }
  TXLSZipArchiveIntf* Zip() const { return FZIP.get(); }

  // How the own zip back-end of the next OpenRead inflates its entries (Auto: by size and by
  // whether the package is in memory).
  TZipInflateRoad InflateRoad = TZipInflateRoad::Auto;
  // Where the zip back-end of the next OpenRead counts its look-ups of entries by name, if
  // anywhere.
  TZipNameWork* NameWork = nullptr;
  // Conditions that do not end the open (a part reached twice, a chain too deep); the host
  // passes them on to its error manager. The texts are also kept in Warnings().
  std::function<void(const std::u16string&)> OnWarning;
  const std::vector<std::u16string>& Warnings() const { return FWarnings; }
  // What the open went on without, each a text that the host tells as content lost: the zip
  // directory (the entries found by their local headers), the content types of an archive whose
  // directory is whole (the parts then found through their relationships alone), an entry whose
  // directory record places it past the end of the file, the package relationships that name no
  // main part (the main part then taken by its usual name), the content types' entries and a
  // part's relationships past a fault of their XML (each told once, what stood before it kept).
  const std::vector<std::u16string>& Losses() const { return FLosses; }
  // Most relationship items one package may hold; a package with more fails to open.
  int MaxItems = kOPCMaxItems;
  // Most bytes one load holds from parts read whole.
  int64_t MaxHeldBytes = kOPCMaxHeldBytes;

 protected:
  void Warning(const std::u16string& text);
  // The archive's index of the entry of that name, or -1.
  int FindPart(std::u16string_view name) const;
  // opc::EntryName over this archive: a name too long for any entry is not decoded.
  std::u16string EntryName(std::u16string_view name) const;
  // The archive's index of the entry EntryName(name) names, or -1; copies nothing unless the name
  // is found only with its escapes decoded.
  int FindEntry(std::u16string_view name) const;
  // Called with an item's relationships once they are read, before any target of them is
  // followed: a kind of package can refuse what it will not load before the walk costs anything.
  virtual void RelationshipsRead(const TOPCItem& /*item*/, const detail::TOPCRelationshipsPart& /*rels*/) {}

  TOPCState FState = TOPCState::opcsClosed;
  std::unique_ptr<TXLSZipArchiveIntf> FZIP;
  // Reads the relationships of `item`'s part and the parts they name, depth first.
  void ReadRelationships(TOPCItem* item, int depth);
  // Whether a relationship of `parent` (whose part's folder is `folder`) as read is made an item:
  // not when it is internal and its target can never name a part (NamesNoPart). The target of one
  // made is cut to its first kOPCKeptMissingTarget units when it is internal and names neither a
  // part nor a relationships part of the package.
  bool KeepTarget(TOPCItem* parent, std::u16string_view folder, std::u16string& target, uint8_t targetMode);
  // True when an internal target, resolved against `folder` (that of the part naming it), can be
  // no part: it names a folder or the package's root (its last segment "", "." or ".."), a name
  // above the package's root (a ".." left at its start), or a relationships part (a name ending in
  // ".rels" in a folder "_rels", letter case aside), which holds relationships and is no
  // relationship's target.
  static bool NamesNoPart(std::u16string_view folder, std::u16string_view target);
  // The target cut to its first kOPCKeptMissingTarget units (a pair kept whole) and "…".
  static void CutTarget(std::u16string& target);
  std::vector<std::u16string> FLosses;
  // Why the package relationships gave nothing (not there, damaged, empty); empty when they were read.
  std::u16string FRootRelsFault;
  bool FAutoCheckout = false;
  std::unique_ptr<TOPCItem> FRoot;
  std::u16string FXmlns;
  std::unique_ptr<TOPC_ContentTypes> FContentTypes;

 private:
  void WriteRelationships(TOPCItem* item);

  friend class TOPCItem;
  friend struct detail::TOPCTablesProbe;
  // The one copy of a relationship type (or a kept part's content type) that the items of this
  // package share.
  const std::u16string& KeptType(std::u16string_view type);
  // Tells, in one line of Losses() kept up to date, the relationships left out for naming no part
  // (NamesNoPart) in the relationships part `part` just read.
  void TellLeftOut(const std::u16string& part, const detail::TOPCRelationshipsPart& rels);

  // Upper-cased relationships parts already read, and whether reaching one again was told (once a
  // part: a package naming one part 200,000 times is told so once, not 200,000 times).
  TXLSKeyMap<std::u16string, bool> FExpanded;
  TXLSKeySet<std::u16string> FTypes;  // see KeptType
  // The relationships left out so far (TellLeftOut), the parts that held them, their line in
  // FLosses, and the first one's part, Id and target.
  size_t FLeftOut = 0, FLeftOutParts = 0, FLeftOutLine = 0;
  std::u16string FFirstLeftOut;
  // See ReadBefore: per entry of the archive, where its reader's text is in FReaderUnits (+ 1; 0
  // for a part not read), made at the first call; by name for a part the archive lacks.
  struct TReadBy {
    uint32_t At = 0, Size = 0;
  };
  std::vector<TReadBy> FReadBy;
  std::u16string FReaderUnits;
  std::u16string FReadBefore;  // the text ReadBefore answered last
  TXLSKeyMap<std::u16string, std::u16string> FReaders;
  // The name of a relationships part looked for (ReadRelationships), its buffer kept; and a
  // buffer of a name upper-cased (UpperInBuffer) or a part name with its "/".
  std::u16string FNameBuffer, FUpperBuffer;
  // `name` with its letters a-z in upper case (as AsciiUpperCopy), in FUpperBuffer.
  const std::u16string& UpperInBuffer(std::u16string_view name);
  // Upper-cased part name -> the part kept packed, shared by the items that name it.
  TXLSKeyMap<std::u16string, std::shared_ptr<const TXLSPartSource>> FKept;
  int64_t FHeldBytes = 0;
  int FItemCount = 0;
  std::vector<std::u16string> FWarnings;
  TXLSStream* FWriteStream = nullptr;
};

// Asked with the archive name of a part before it is read: false leaves the part unread (the
// accessor then gives nullptr).
using TOPCPartWanted = std::function<bool(const std::u16string&)>;

// A spreadsheet package: finds the one workbook part and offers one accessor per kind of part.
// Accessors that return a stream give nullptr when the part is not there (unless they raise).
// The model's file data owns the package of the last load (TXc12PackageObject).
class TOPC_XLSX : public TOPCContainer, public TXc12PackageObject {
 public:
  TOPC_XLSX();
  ~TOPC_XLSX() override;

  void Clear();
  // Raises "Can not find workbook in OPC" / "More than one workbook in OPC"; a Strict Open XML
  // package (a workbook under the Strict relationship types) is refused saying so.
  void OpenRead(TXLSStream& stream, bool useAlternateZip) override;
  void OpenWrite(TXLSStream& stream, bool useAlternateZip) override;
  void Close() override;

  std::unique_ptr<TXLSStream> ReadWorkbook();
  std::unique_ptr<TXLSStream> ReadStyles();
  std::unique_ptr<TXLSStream> ReadSST();
  std::unique_ptr<TXLSStream> ReadConnections();
  std::unique_ptr<TXLSStream> ReadTheme();
  // Under either relationship type writers use for it; nullptr when there is none.
  std::unique_ptr<TXLSStream> ReadDocPropsCore();
  // The application-properties part (docProps/app.xml) below the package root; nullptr when none.
  std::unique_ptr<TXLSStream> ReadDocPropsApp();
  std::unique_ptr<TXLSStream> OpenAndReadSheet(std::u16string_view id);
  std::unique_ptr<TXLSStream> OpenAndReadChartSheet(std::u16string_view id);
  // A macro sheet (opc::IsMacroSheetType) as the current sheet; raises as OpenAndReadSheet.
  std::unique_ptr<TXLSStream> OpenAndReadMacroSheet(std::u16string_view id);
  bool SheetIsChartSheet(std::u16string_view id);
  // The archive name of the part that the workbook's relationship `id` names, when the archive
  // does not hold it or the relationship names a target outside the package (the item is then
  // checked out: nothing is kept of it; see MissingPart); empty otherwise.
  std::u16string MissingSheetPart(std::u16string_view id);
  // The same for the shared-strings part the workbook names.
  std::u16string MissingSSTPart();
  std::u16string FindSheetItemTarget(std::u16string_view sheetId, std::u16string_view itemId);
  // Whether the sheet part of the workbook's relationship `sheetId` has relationships of its own
  // (comments, drawings, tables, ...): most sheets name no other part.
  bool SheetNamesParts(std::u16string_view sheetId) const;
  // `wanted`, when given, is asked as TOPCPartWanted says (also for the printer settings, tables,
  // custom properties, VML drawings, pivot tables and external links).
  std::unique_ptr<TXLSStream> ReadComments(std::u16string_view sheetId, const TOPCPartWanted& wanted = {});
  std::unique_ptr<TXLSStream> ReadPrinterSettings(std::u16string_view id, const TOPCPartWanted& wanted = {});
  std::unique_ptr<TXLSStream> ReadTable(std::u16string_view id, const TOPCPartWanted& wanted = {});
  std::unique_ptr<TXLSStream> ReadQueryTable(const TOPCPartWanted& wanted = {});
  // The current sheet's custom-property part of that Id; nullptr when there is none.
  std::unique_ptr<TXLSStream> ReadCustomProperty(std::u16string_view id, const TOPCPartWanted& wanted = {});
  std::unique_ptr<TXLSStream> OpenAndReadDrawing(std::u16string_view id);
  bool GetDrawingImages(std::vector<std::u16string>& ids);
  // The picture of the current drawing's image relationship `id` (nullptr when it is external)
  // and its target. `wanted`, when given, is asked with the picture's part name first: when it
  // answers false (a picture read before for another drawing) the part is not read again and
  // nullptr comes back with `target` set.
  std::unique_ptr<TXLSStream> ReadDrawingMedia(std::u16string_view id, std::u16string& target,
                                               const std::function<bool(const std::u16string&)>& wanted = {});
  // Raises "Can not find Chart %s in OPC" (the Id in place of %s) when the drawing has no chart
  // of that Id.
  TOPCItem* FindAndOpenChart(std::u16string_view id);
  std::unique_ptr<TXLSStream> ReadChartStyle(TOPCItem* chart, std::u16string_view id);
  std::unique_ptr<TXLSStream> ReadChartColors(TOPCItem* chart, std::u16string_view id);
  std::unique_ptr<TXLSStream> ReadVmlDrawing(std::u16string_view id, std::vector<std::u16string>& items,
                                             const TOPCPartWanted& wanted = {});
  bool GetSheetPivotTables(std::vector<std::u16string>& ids);
  std::unique_ptr<TXLSStream> ReadPivotTable(std::u16string_view id, const TOPCPartWanted& wanted = {});
  // Raises "Can not find pivotCacheDefintion %s in OPC" when missing, not when `wanted` refuses it.
  std::unique_ptr<TXLSStream> ReadPivotCacheDefinition(std::u16string_view id,
                                                       const TOPCPartWanted& wanted = {});
  std::unique_ptr<TXLSStream> ReadPivotCacheRecords(std::u16string_view ownerId, std::u16string_view id);
  // Raises "Can not find ExternalLink in OPC" when the part is missing, not when `wanted` refuses it.
  std::unique_ptr<TXLSStream> ReadXLink(std::u16string_view id, const TOPCPartWanted& wanted = {});
  void CloseSheet();
  void CloseDrawing();
  void CloseTable();

  TOPCItem* FWorkbook = nullptr;
  TOPCItem* FCurrSheet = nullptr;
  TOPCItem* FCurrChart = nullptr;
  TOPCItem* FCurrDrawing = nullptr;
  TOPCItem* FCurrTable = nullptr;
  int FPrinterSettingsCount = 0;
  int FChartCount = 0;
  int FTableCount = 0;
  int FQueryTableCount = 0;
  int FPivotTableCount = 0;
  TOPCItemList& ResultList() { return FResultList; }

 protected:
  // The workbook's relationships name at most kOPCMaxSheets worksheets and chart sheets (as many
  // as a legacy workbook holds); more raise "Too many sheets in the file" before any sheet's own
  // relationships are walked.
  void RelationshipsRead(const TOPCItem& item, const detail::TOPCRelationshipsPart& rels) override;

 private:
  void FindWorkbookByItsUsualName();
  // The archive name of the part `item` names when the archive lacks it (the item is then checked
  // out: nothing is kept of it), or its target, quoted and said to be outside the package, when
  // the relationship's target mode is External; empty otherwise.
  std::u16string MissingPart(TOPCItem* item);
  // The part of the owner's child (by Id, or the only one of the type when `id` is null), read
  // and closed again; nullptr when there is none, and (see OpenNamedPart) when the archive lacks
  // the part, unless it is `required` (then "Can not find file %s in ZIP"); nullptr too when
  // `wanted` refuses the part (the item is then checked out: the part's content is the model's).
  std::unique_ptr<TXLSStream> ReadChild(TOPCItem* owner, std::u16string_view typePath,
                                        const std::u16string_view* id, bool required = false,
                                        const TOPCPartWanted& wanted = {});
  // The stream of an item's part; a part that a relationship names but the archive lacks is left
  // out with a warning naming it, and nullptr comes back (only the workbook, its sheets and the
  // shared strings are worth the load).
  std::unique_ptr<TXLSStream> OpenNamedPart(TOPCItem* item);
  // True when `wanted` refuses the part of the internal `item`, which is then checked out (its
  // content is the model's, through the reading the filter let pass).
  bool Refused(TOPCItem* item, const TOPCPartWanted& wanted);
  // `wanted` (none when it is none) that also sets `refused` when it refuses a part: for the
  // accessors that raise for a missing part but not for a refused one.
  static TOPCPartWanted Noting(const TOPCPartWanted& wanted, bool& refused);
  // A chart's style or colour part by Id; raises "Can not find ChartStyle %s in OPC" or "Can not
  // find ChartColorStyle %s in OPC" (the Id in place of %s) when missing.
  std::unique_ptr<TXLSStream> ReadChartPart(TOPCItem* chart, std::u16string_view type,
                                            std::u16string_view id);

  TOPCItemList FResultList;
};

}  // namespace xls

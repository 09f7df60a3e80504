// Reading and writing the package's bookkeeping parts for the OPC container: the relationships
// parts and "[Content_Types].xml", through their generated element documents (which match
// elements by namespace, whatever prefix a part binds to it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "xls/base/xlshashindex.h"
#include "xls/package/xlsstream.h"

namespace xls {
class TOPC_ContentTypes;
}
namespace xls::xpgopc {
class TXPGDocOPC;
}

namespace xls::detail {

struct TOPCTablesProbe;

struct TOPCRelationshipEntry {
  std::u16string Id;
  std::u16string Type;
  std::u16string Target;
  std::u16string Text;       // the element's text, if any
  uint8_t TargetMode = 255;  // 0 External, 1 Internal, 255 not given
};

struct TOPCContentTypeEntry {
  bool IsOverride = false;
  std::u16string Key;  // Extension, or PartName
  std::u16string ContentType;
};

// One relationship as read; the views last as long as the part that hands it out.
struct TOPCRelationshipView {
  std::u16string_view Id;
  std::u16string_view Type;
  std::u16string_view Target;
  std::u16string_view Text;
  uint8_t TargetMode = 255;
  uint32_t TypeIndex = 0;  // one per distinct type of the part, counted from 0 in the order met
};

// Called with each relationship's target and target mode as it is read: may shorten the target
// kept (a long one that names no part), and answers false for a relationship that is left out
// (one whose target can never name a part: only counted, the first kept for the telling).
// A reference to the caller's callable (no copy, no allocation), which must outlive the reading.
class TOPCTargetFilter {
 public:
  TOPCTargetFilter() = default;
  template <class F>
  requires(!std::is_same_v<std::decay_t<F>, TOPCTargetFilter>)
      TOPCTargetFilter(const F& f)  // NOLINT: made from any callable, as a std::function is
      : FCallable(&f), FCall([](const void* c, std::u16string& target, uint8_t mode) {
          return bool((*static_cast<const F*>(c))(target, mode));
        }) {}
  explicit operator bool() const { return FCall != nullptr; }
  bool operator()(std::u16string& target, uint8_t mode) const { return FCall(FCallable, target, mode); }

 private:
  const void* FCallable = nullptr;
  bool (*FCall)(const void*, std::u16string&, uint8_t) = nullptr;
};

// The relationships of a relationships part read whole, in document order, handed out as views.
// Each is taken from the part's document as its element ends (the document holds one at a time)
// and kept once, its target as `filter` leaves it, so that a part of many relationships costs one
// copy of what is kept of them while its items are made (or while it is refused): the Ids, targets
// and texts one after another in one buffer, each distinct type once, and a record of a few
// numbers a relationship. A part whose document element is a lone Relationship gives none.
// With `keepBeforeXmlFault`, a part whose XML cannot be read past a fault (`XpgIsXmlFault`) keeps
// the relationships whose elements ended before it, and `Fault()` tells the fault; any other
// failure (the part's stream, its zip entry found damaged when read on to its end, a budget,
// memory) raises, as every failure does without it.
class TOPCRelationshipsPart {
 public:
  explicit TOPCRelationshipsPart(TXLSStream& stream, const TOPCTargetFilter& filter = {},
                                 bool keepBeforeXmlFault = false);
  ~TOPCRelationshipsPart();
  TOPCRelationshipsPart(const TOPCRelationshipsPart&) = delete;
  TOPCRelationshipsPart& operator=(const TOPCRelationshipsPart&) = delete;
  size_t size() const { return FEntries.size(); }
  TOPCRelationshipView operator[](size_t index) const;
  // The distinct types of the relationships kept, and the index of relationship `index`'s type.
  size_t TypeCount() const { return FTypes.size(); }
  std::u16string_view Type(size_t type) const { return FTypes[type]; }
  uint32_t TypeIndex(size_t index) const { return FEntries[index].Type; }
  // The relationships the filter left out, and the first of them (its Id and target as read).
  size_t LeftOut() const { return FLeftOut; }
  const std::u16string& FirstLeftOutId() const { return FFirstLeftOutId; }
  const std::u16string& FirstLeftOutTarget() const { return FFirstLeftOutTarget; }
  // The fault that ended the part's XML, the tokenizer's text with its place; empty when whole.
  const std::string& Fault() const { return FFault; }

 private:
  friend struct TOPCTablesProbe;
  struct TEntry {
    size_t At;  // the Id's first unit in FUnits; the target and the text follow it
    uint32_t IdSize, TargetSize, TextSize;
    uint32_t Type;  // in FTypes
    uint8_t TargetMode;
  };
  std::vector<TEntry> FEntries;
  std::u16string FUnits;
  // The distinct types in the order met, found through the seeded table (xls/base/xlshashindex.h):
  // a package cannot choose types that crowd into a run of places.
  std::vector<std::u16string> FTypes;
  TXLSHashIndex FTypeIndex;
  size_t FLeftOut = 0;
  std::u16string FFirstLeftOutId, FFirstLeftOutTarget;
  std::string FFault;
};
// Adds to `into` every Default in document order, then every Override in document order. Given
// `fault`, a part whose XML cannot be read past a fault gives the entries whose elements it read
// before it, and the fault's text is put in `fault`; any other failure (its zip entry found
// damaged as above) raises, as every failure does without it.
void ReadContentTypesPart(TXLSStream& stream, TOPC_ContentTypes& into, std::string* fault = nullptr);

void WriteRelationshipsPart(TXLSStream& out, std::u16string_view xmlns,
                            const std::vector<TOPCRelationshipEntry>& relationships);
void WriteContentTypesPart(TXLSStream& out, std::u16string_view xmlns,
                           const std::vector<TOPCContentTypeEntry>& entries);

}  // namespace xls::detail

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
#include <vector>

#include "xls/package/xlsstream.h"

namespace xls::xpgopc {
class TXPGDocOPC;
}

namespace xls::detail {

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
};

// Called with each relationship's target and target mode as it is read: may shorten the target
// kept (a long one that names no part).
using TOPCTargetTrim = std::function<void(std::u16string& target, uint8_t targetMode)>;

// The relationships of a relationships part read whole, in document order, handed out as views.
// Each is taken from the part's document as its element ends (the document holds one at a time)
// and kept once, its target as `trim` leaves it, so that a part of many relationships costs one
// copy of what is kept of them while its items are made (or while it is refused). A part whose
// document element is a lone Relationship gives none.
// With `keepBeforeXmlFault`, a part whose XML cannot be read past a fault (`XpgIsXmlFault`) keeps
// the relationships whose elements ended before it, and `Fault()` tells the fault; any other
// failure (the part's stream, its zip entry found damaged when read on to its end, a budget,
// memory) raises, as every failure does without it.
class TOPCRelationshipsPart {
 public:
  explicit TOPCRelationshipsPart(TXLSStream& stream, const TOPCTargetTrim& trim = {},
                                 bool keepBeforeXmlFault = false);
  ~TOPCRelationshipsPart();
  TOPCRelationshipsPart(const TOPCRelationshipsPart&) = delete;
  TOPCRelationshipsPart& operator=(const TOPCRelationshipsPart&) = delete;
  size_t size() const { return FEntries.size(); }
  TOPCRelationshipView operator[](size_t index) const;
  // The fault that ended the part's XML, the tokenizer's text with its place; empty when whole.
  const std::string& Fault() const { return FFault; }

 private:
  std::vector<TOPCRelationshipEntry> FEntries;
  std::string FFault;
};
// Every Default in document order, then every Override in document order. Given `fault`, a part
// whose XML cannot be read past a fault gives the entries whose elements it read before it, and
// the fault's text is put in `fault`; any other failure (its zip entry found damaged as above)
// raises, as every failure does without it.
std::vector<TOPCContentTypeEntry> ReadContentTypesPart(TXLSStream& stream, std::string* fault = nullptr);

void WriteRelationshipsPart(TXLSStream& out, std::u16string_view xmlns,
                            const std::vector<TOPCRelationshipEntry>& relationships);
void WriteContentTypesPart(TXLSStream& out, std::u16string_view xmlns,
                           const std::vector<TOPCContentTypeEntry>& entries);

}  // namespace xls::detail

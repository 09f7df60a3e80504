#include "xls/package/detail/opcparts.h"

#include <cstring>

#include "xls/base/xlsexception.h"
#include "xls/package/xlspackageopc.h"
#include "xls/package/xlszip.h"
#include "xls/package/xpgparsecontenttype.h"
#include "xls/package/xpgparseopc.h"
#include "xls/package/xpgreadxml.h"

namespace xls::detail {
namespace {

std::u16string XmlnsAttribute(std::u16string_view xmlns) {
  return u"xmlns=\"" + std::u16string(xmlns) + u"\"";
}

// Loads a part's document from `stream`. With `keep`, a fault of its XML ends the load quietly,
// its text put in `fault`; by the entry's one rule (TXLSEntryBytes::FaultOf) a damaged entry
// (also where the damage lies past the XML's fault) ends the open naming the damage, and so do a
// fault of the frame and the reader's own.
template <class Doc>
void LoadKeepingXmlFault(Doc& doc, TXLSStream& stream, bool keep, std::string& fault) {
  if (!keep) return doc.LoadFromStream(stream);
  TXLSEntryBytes entry(stream);
  try {
    doc.LoadFromStream(entry);
  } catch (const std::exception& e) {
    if (entry.KeepBeforeFault(e) == TEntryFault::Damage) throw XLSRWException(entry.Damage());
    fault = e.what();
  }
}

}  // namespace

TOPCRelationshipsPart::TOPCRelationshipsPart(TXLSStream& stream, const TOPCTargetFilter& filter,
                                             bool keepBeforeXmlFault) {
  xpgopc::TXPGDocOPC doc;
  std::u16string target;
  doc.Root()->Relationships()->OnReadRelationship = [this, &filter, &target](xpgopc::TCT_Relationship& r) {
    const auto mode = static_cast<uint8_t>(r.TargetMode());
    target = r.Target();
    if (filter && !filter(target, mode)) {
      if (FLeftOut++ == 0) FFirstLeftOutId = r.Id(), FFirstLeftOutTarget = r.Target();
      return;
    }
    // The type of the relationship before is most often this one's: compared, not hashed.
    uint32_t type = 0;
    if (const std::u16string* last = FEntries.empty() ? nullptr : &FTypes[FEntries.back().Type];
        last && *last == r.Type()) {
      type = FEntries.back().Type;
    } else {
      FTypes.push_back(r.Type());
      const auto at = static_cast<int32_t>(FTypes.size() - 1);
      const auto hashOf = [this](std::u16string_view t) {
        return SeededHashOfUnits(FTypeIndex.Seed(), t.data(), t.size());
      };
      const int32_t found = FTypeIndex.FindOrAdd(
          hashOf(r.Type()), at, [&](int32_t t) { return FTypes[size_t(t)] == FTypes.back(); },
          [&](int32_t t) { return hashOf(FTypes[size_t(t)]); });
      if (found >= 0) FTypes.pop_back();
      type = static_cast<uint32_t>(found >= 0 ? found : at);
    }
    FEntries.push_back({FUnits.size(), static_cast<uint32_t>(r.Id().size()),
                        static_cast<uint32_t>(target.size()), static_cast<uint32_t>(r.Content().size()), type,
                        mode});
    FUnits += r.Id();
    FUnits += target;
    FUnits += r.Content();
  };
  LoadKeepingXmlFault(doc, stream, keepBeforeXmlFault, FFault);
}

TOPCRelationshipsPart::~TOPCRelationshipsPart() = default;

TOPCRelationshipView TOPCRelationshipsPart::operator[](size_t index) const {
  const TEntry& e = FEntries[index];
  const std::u16string_view units(FUnits);
  return {units.substr(e.At, e.IdSize),
          FTypes[e.Type],
          units.substr(e.At + e.IdSize, e.TargetSize),
          units.substr(e.At + e.IdSize + e.TargetSize, e.TextSize),
          e.TargetMode,
          e.Type};
}

void ReadContentTypesPart(TXLSStream& stream, TOPC_ContentTypes& into, std::string* fault) {
  xpgct::TXPGDocContentType doc;
  std::string kept;
  LoadKeepingXmlFault(doc, stream, fault != nullptr, kept);
  if (fault) *fault = std::move(kept);
  if (!doc.Types()) return;
  // The table's room made at once: its keys are one buffer.
  size_t entries = 0, units = 0;
  for (const auto& d : *doc.Types()->DefaultXpgList()) ++entries, units += d->Extension().size();
  for (const auto& o : *doc.Types()->OverrideXpgList()) ++entries, units += o->PartName().size() + 1;
  into.Reserve(entries, units);
  for (const auto& d : *doc.Types()->DefaultXpgList()) into.AddDefault(d->Extension(), d->ContentType());
  for (const auto& o : *doc.Types()->OverrideXpgList()) into.AddOverride(o->PartName(), o->ContentType());
}

void WriteRelationshipsPart(TXLSStream& out, std::u16string_view xmlns,
                            const std::vector<TOPCRelationshipEntry>& relationships) {
  xpgopc::TXPGDocOPC doc;
  if (!xmlns.empty()) doc.Root()->RootAttributes().Add(XmlnsAttribute(xmlns));
  for (const auto& e : relationships) {
    xpgopc::TCT_Relationship* r = doc.Relationships()->RelationshipXpgList()->Add();
    r->SetId(e.Id);
    r->SetType(e.Type);
    r->SetTarget(e.Target);
    r->SetContent(e.Text);
    r->SetTargetMode(static_cast<xpgopc::TST_TargetMode>(e.TargetMode));
  }
  doc.SaveToStream(out);
}

void WriteContentTypesPart(TXLSStream& out, std::u16string_view xmlns,
                           const std::vector<TOPCContentTypeEntry>& entries) {
  xpgct::TXPGDocContentType doc;
  if (!xmlns.empty()) doc.Root()->RootAttributes().Add(XmlnsAttribute(xmlns));
  for (const auto& e : entries) {
    if (e.IsOverride) {
      xpgct::TCT_Override* o = doc.Types()->OverrideXpgList()->Add();
      o->SetContentType(e.ContentType);
      o->SetPartName(e.Key);
    } else {
      xpgct::TCT_Default* d = doc.Types()->DefaultXpgList()->Add();
      d->SetExtension(e.Key);
      d->SetContentType(e.ContentType);
    }
  }
  doc.SaveToStream(out);
}

}  // namespace xls::detail

namespace xls::xpgopc {

// The relationship just ended to the event and freed: the document holds one at a time.
void TCT_Relationships::HandleChildEnd() {
  if (!OnReadRelationship || FRelationshipXpgList->Count() == 0) return;
  OnReadRelationship(*(*FRelationshipXpgList)[FRelationshipXpgList->Count() - 1]);
  FRelationshipXpgList->RemoveLast();
}

}  // namespace xls::xpgopc

// Foreign elements inside an extension list (an "ext" of a drawing, a chart or a pivot part):
// elements no generated class describes, kept by name, text and attributes so that reading goes
// on past them. Each charges its document's element budget like any element object.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xls/package/xpgruntime.h"

namespace xls {

// An element no class describes: its name as written, its text, its attributes; everything
// below it lands on the same object.
class TXPGAnyElement : public TXPGBase {
 public:
  explicit TXPGAnyElement(TXPGDocBase* owner) : TXPGBase(owner) {
    if (owner) owner->ChargeElement();
  }
  TXPGBase* HandleElement(TXPGReader& reader) override;
  void AssignAttributes(const TXpgXMLAttributeList& attributes) override;
  std::u16string FElementName;
  std::u16string FContent;
  // Name as written and decoded value of every attribute, in order.
  std::vector<std::pair<std::u16string, std::u16string>> FAttributes;
};

class TXPGAnyElements {
 public:
  explicit TXPGAnyElements(TXPGDocBase* owner) : FOwner(owner) {}
  TXPGAnyElement* Add(std::u16string_view elementName, std::u16string_view content);
  int Count() const { return static_cast<int>(FItems.size()); }
  TXPGAnyElement* GetItems(int index) const {
    if (index < 0 || index >= Count()) XpgListIndexError(index);
    return FItems[index].get();
  }

 private:
  TXPGDocBase* FOwner;
  std::vector<std::unique_ptr<TXPGAnyElement>> FItems;
};

}  // namespace xls

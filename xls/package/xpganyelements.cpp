/*
 * Implements the catch-all element: it stays the handler for everything nested in it and copies
 * its attributes in order. The list creates, names and owns each element.
 */
#include "xls/package/xpganyelements.h"

#include "xls/package/xpgreadxml.h"

namespace xls {

TXPGBase* TXPGAnyElement::HandleElement(TXPGReader& reader) {
  (void)reader;
  return this;
}

void TXPGAnyElement::AssignAttributes(const TXpgXMLAttributeList& attributes) {
  for (int i = 0; i < attributes.Count(); ++i)
    FAttributes.emplace_back(attributes.GetAttributes(i), attributes.GetValues(i));
}

TXPGAnyElement* TXPGAnyElements::Add(std::u16string_view elementName, std::u16string_view content) {
  FItems.push_back(std::make_unique<TXPGAnyElement>(FOwner));
  TXPGAnyElement* e = FItems.back().get();
  e->FElementName = elementName;
  e->FContent = content;
  return e;
}

}  // namespace xls

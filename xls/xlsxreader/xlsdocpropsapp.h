// The file data's application-properties document (docProps/app.xml, ECMA-376 Part 1, 22.2
// extended properties, with the variant types of 22.4): the generated element tree of
// xls/spreadsheetml behind the model's TXc12DocPropsAppDoc, which the package reader fills.
//
// Design choice: the model owns the document but cannot see the element classes, so this library
// (which reads the part) registers the maker; the model keeps the document through the small
// interface and everything that reads the properties asks for this class.
#pragma once

#include <string>
#include <vector>

#include "xls/model/xc12manager.h"
#include "xls/spreadsheetml/xpgparsedocpropsapp.h"

namespace xls {

class TXLSStream;

class TXLSDocPropsApp : public TXc12DocPropsAppDoc {
 public:
  // Cleared (see Clear).
  TXLSDocPropsApp();
  // No properties, and the root attributes of a new part: "xmlns" with the extended-properties
  // namespace and "xmlns:vt" with the variant-types namespace.
  void Clear() override;
  bool Loaded() const override { return FLoaded; }
  // Reads the part (the root's attributes become the part's own); the reader's complaints go to
  // the document's error sink.
  void Load(TXLSStream& part);

  xpgdocpropsapp::TXPGDocDocPropsApp& Document() { return FDoc; }
  const xpgdocpropsapp::TCT_Properties& Properties() const { return *FDoc.Properties(); }
  // The titles of the parts (the lpstr, else lpwstr, values of TitlesOfParts' vector).
  std::vector<std::u16string> TitlesOfParts() const;

 private:
  xpgdocpropsapp::TXPGDocDocPropsApp FDoc;
  bool FLoaded = false;
};

}  // namespace xls

#include "xls/xlsxreader/xlsdocpropsapp.h"

namespace xls {

using namespace xpgdocpropsapp;

TXLSDocPropsApp::TXLSDocPropsApp() { Clear(); }

void TXLSDocPropsApp::Clear() {
  // The reader lets go of the elements before they are freed (a load that failed or ended with
  // elements open leaves it inside them).
  FDoc.Reader().Reset();
  FDoc.Root()->Clear();
  TStringXpgList& attributes = FDoc.Root()->RootAttributes();
  attributes.Add(u"xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\"");
  attributes.Add(u"xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\"");
  FLoaded = false;
}

void TXLSDocPropsApp::Load(TXLSStream& part) {
  FDoc.Reader().Reset();
  FDoc.Root()->Clear();
  FLoaded = true;
  FDoc.Reader().LoadFromStream(part);
}

std::vector<std::u16string> TXLSDocPropsApp::TitlesOfParts() const {
  const TCT_VectorLpstr* titles = Properties().TitlesOfParts();
  const TCT_Vector* v = titles ? titles->Vt_Vector() : nullptr;
  if (!v) return {};
  return v->Vt_LpstrXpgList().empty() ? v->Vt_LpwstrXpgList() : v->Vt_LpstrXpgList();
}

}  // namespace xls

#include "xls/engine/xlsengine.h"

#include "xls/biff/biffreader.h"
#include "xls/crypto/encryption/xlsencryption.h"
#include "xls/drawingml/xlsdrawing.h"
#include "xls/formula/xlsformulabinding.h"
#include "xls/pivot/xpgpivotroots.h"
#include "xls/xlsxreader/xlsdocpropsapp.h"
#include "xls/xlsxreader/xlsreadxlsx.h"

namespace xls {

std::shared_ptr<const TXLSEngine> Engine() {
  static const std::shared_ptr<const TXLSEngine> engine = [] {
    auto e = std::make_shared<TXLSEngine>();
    e->Readers.ReadPackage = ReadWorkbookPackage;
    e->Readers.ReadLegacy = biff::ReadLegacyWorkbook;
    e->Readers.DecryptPackage = DecryptWorkbookPackage;
    e->Readers.AttachServices = AttachFormulaBinding;
    e->Readers.AfterReadLegacy = biff::PutLegacyDrawingsIntoModel;
    e->Drawings = DrawingFactory();
    e->Pivots = xpgpivot::PivotFactory();
    // The application-properties document of the file data is made by the package reader's
    // class; the model keeps one maker slot for it, set here once for every book.
    RegisterDocPropsApp();
    return std::shared_ptr<const TXLSEngine>(std::move(e));
  }();
  return engine;
}

TXLSLoadOptions SearchLoadOptions() {
  TXLSLoadOptions o;
  o.Drawings = false;
  o.Pivots = false;
  return o;
}

std::unique_ptr<TXLSBook> NewBook(const TXLSLoadOptions& options, const FormatSettings& settings) {
  auto book = std::make_unique<TXLSBook>(Engine(), settings);
  book->LoadOptions() = options;
  return book;
}

}  // namespace xls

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
    e->Readers.ReadPackage = [](TXLSBook& book, std::span<const uint8_t> zip) { ReadWorkbookPackage(book, zip); };
    e->Readers.ReadLegacy = biff::ReadLegacyWorkbook;
    e->Readers.DecryptPackage = DecryptWorkbookPackage;
    e->Readers.AttachServices = AttachFormulaBinding;
    e->Readers.AfterReadLegacy = biff::PutLegacyDrawingsIntoModel;
    e->Drawings = DrawingFactory();
    e->Pivots = xpgpivot::PivotFactory();
    e->DocPropsApp = [] { return std::make_unique<TXLSDocPropsApp>(); };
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

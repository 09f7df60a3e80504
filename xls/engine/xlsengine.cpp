/*
 * Builds one shared engine, filling a TXLSEngine with reader callbacks, load hooks and makers
 * inside a function-local static. Every call returns that same const object. NewBook makes a book
 * over it with the caller's load options, and SearchLoadOptions turns off drawings, pivots,
 * comments and kept parts.
 */
#include "xls/engine/xlsengine.h"

#include "xls/biff/biffreader.h"
#include "xls/biff/detail/legacyworkbook.h"
#include "xls/crypto/encryption/xlsencryption.h"
#include "xls/drawingml/xlsdrawing.h"
#include "xls/engine/xlsfileload.h"
#include "xls/formula/xlsformulabinding.h"
#include "xls/model/xc12manager.h"
#include "xls/package/xpgdom.h"
#include "xls/pivot/xpgpivotroots.h"
#include "xls/xlsxreader/detail/workbookpackage.h"
#include "xls/xlsxreader/xlsdocpropsapp.h"

namespace xls {

std::shared_ptr<const TXLSEngine> Engine() {
  // The lambda runs once, on first use. Initialisation of a function-local static is thread-safe
  // in C++11 and later.
  static const std::shared_ptr<const TXLSEngine> engine = [] {
    auto e = std::make_shared<TXLSEngine>();
    // The readers of the file kinds, which the file loader (xlsfileload.h) routes to.
    e->Readers.ReadPackage = [](TXLSBook& book, const kws::ByteSource& zip) {
      ReadWorkbookPackage(book, zip);
    };
    e->Readers.ReadLegacy = [](TXLSBook& book, std::span<const uint8_t> data) {
      biff::ReadLegacyWorkbook(book, data);
    };
    e->Readers.DecryptPackage = DecryptWorkbookPackage;
    e->Readers.ReadLegacyFile = [](TXLSBook& book, const kws::ByteSource& file, const kws::CfbStorage& root) {
      biff::ReadLegacyWorkbook(book, file, &root);
    };
    // The hooks the model calls during a load.
    e->Hooks.AttachServices = AttachFormulaBinding;
    e->Hooks.AfterReadLegacy = biff::PutLegacyDrawingsIntoModel;
    // An empty legacy book is read through the same legacy reader as a file, from the built-in
    // bytes.
    e->Hooks.ReadEmptyLegacy = [](TXLSBook& book) { biff::ReadLegacyWorkbook(book, EmptyLegacyWorkbook()); };
    e->Drawings = DrawingFactory();
    e->Pivots = xpgpivot::PivotFactory();
    e->DocPropsApp = [] { return std::make_unique<TXLSDocPropsApp>(); };
    e->DocPropsCore = []() -> std::unique_ptr<TXc12XmlDocument> {
      auto dom = std::make_unique<TXpgSimpleDOM>();
      dom->LoadFromString(TXc12DocProps::Template());
      return dom;
    };
    // The engine is frozen as const before it is shared, so no host can change the readers or
    // hooks.
    return std::shared_ptr<const TXLSEngine>(std::move(e));
  }();
  return engine;
}

TXLSLoadOptions SearchLoadOptions() {
  TXLSLoadOptions o;
  o.Drawings = false;
  o.Pivots = false;
  o.Comments = false;
  o.KeptParts = false;
  return o;
}

std::unique_ptr<TXLSBook> NewBook(const TXLSLoadOptions& options, const FormatSettings& settings) {
  auto book = std::make_unique<TXLSBook>(Engine(), settings);
  // The settings go to the constructor, while the load options are copied in afterwards and can
  // still be changed before a load.
  book->LoadOptions() = options;
  return book;
}

}  // namespace xls

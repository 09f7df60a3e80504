// Routing of mutated compound files, zip headers and plain bytes into a component: every
// input either loads through a reader or raises XLSRWException, and a failure leaves an empty model.
#include <gtest/gtest.h>

#include "tests/support/cfbwriter.h"
#include "tests/support/mutator.h"
#include "tests/xls/engine/ownreaders.h"
#include "xls/engine/xlsfileload.h"
#include "xls/model/xlsbook.h"
#include "xls/model/xlsworksheetdata.h"

namespace xls {
namespace {

// Each input loads into the same component in turn, so the count checks also show that a failed
// load drops the sheet an earlier load left.
TEST(FileLoadFuzz_Routing, MutatedInputsLoadOrRaiseCleanly) {
  std::vector<std::string> corpus;
  // One compound file per top-level stream name seeds every route: legacy, encrypted package, and
  // a stream of no known kind. The nested stream adds a storage.
  for (const char16_t* stream : {u"Workbook", u"Book", u"EncryptionInfo", u"Other"}) {
    kws::test::CfbWriter w;
    w.AddStream(stream, std::string(700, 'w'));
    w.AddStream(u"Dir/Inner", std::string(5000, 'i'));
    corpus.push_back(w.Build().bytes);
  }
  // The zip signature followed by filler goes to the package reader.
  corpus.push_back(std::string("PK\x03\x04", 4) + std::string(60, 'z'));
  corpus.push_back("{\\rtf1 text}");

  TXLSFileReaders readers;
  // Each reader adds exactly one sheet, so any successful load leaves a count of 1.
  readers.ReadPackage = [](TXLSBook& b, const kws::ByteSource&) { b.Manager().Worksheets().Add(-1); };
  readers.ReadLegacy = [](TXLSBook& b, std::span<const uint8_t>) { b.Manager().Worksheets().Add(-1); };
  // Decryption always fails, so encrypted inputs must end in the exception with an empty model.
  readers.DecryptPackage = [](std::span<const uint8_t>, const std::u16string&, std::vector<uint8_t>&) {
    return TXLSCryptoResult::xcrWrongPassword;
  };
  auto owned = kws::test::BookWithReaders(readers);
  TXLSBook& book = *owned;
  const auto budget = kws::test::FuzzBudget::FromEnvironment(1000, 20261211);
  const uint64_t runs = kws::test::RunFuzz(budget, corpus, [&](const std::string& input) {
    const std::span<const uint8_t> data(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    try {
      LoadFromBytes(book, data);
      EXPECT_EQ(book.Count(), 1u);
    } catch (const XLSRWException&) {
      EXPECT_EQ(book.Count(), 0u);
    }
  });
  // Requires that at least one input actually ran, so an empty budget cannot pass unnoticed.
  EXPECT_GT(runs, 0u);
}

}  // namespace
}  // namespace xls

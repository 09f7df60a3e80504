// Streaming a generated worksheet part of about 40 MB through the sheet-data container of the
// SpreadsheetML unit (rows and cells read into their reused objects, empty row and cell events)
// next to the tokenizer alone over the same bytes (start and end tags with no work). The goal:
// the element layer costs at most half again the tokenizer's time.
//
// Benchmarks (bytes/s is the throughput over the part):
//   Tokenizer   TXpgReadXML over the part, empty events
//   SheetData   TXPGDocXLSX over the part, OnReadRow and OnReadC assigned and empty
//   SheetDataUse the same, the cell event touching reference, type, style and value text
#include <benchmark/benchmark.h>

#include <string>

#include "bench/common/sheetxml.h"
#include "xls/package/xpgreadxml.h"
#include "xls/spreadsheetml/xpgparsexlsx.h"

namespace {

using namespace xls;
using namespace xls::xpgxlsx;

using kws::bench::Sheet;

struct NullReader : TXpgReadXML {
  long tags = 0;
  void BeginTag() override { ++tags; }
};

void BM_Tokenizer(benchmark::State& state) {
  const std::string& xml = Sheet();
  for (auto _ : state) {
    NullReader r;
    r.LoadFromBytes(xml);
    benchmark::DoNotOptimize(r.tags);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

void BM_SheetData(benchmark::State& state) {
  const std::string& xml = Sheet();
  for (auto _ : state) {
    TXPGDocXLSX doc;
    long cells = 0;
    doc.Worksheet()->SheetData()->OnReadRow = [](TCT_Row&) {};
    doc.Worksheet()->SheetData()->Row()->OnReadC = [&](TCT_Cell&) { ++cells; };
    doc.LoadFromBytes(xml);
    benchmark::DoNotOptimize(cells);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

void BM_SheetDataUse(benchmark::State& state) {
  const std::string& xml = Sheet();
  for (auto _ : state) {
    TXPGDocXLSX doc;
    size_t n = 0;
    doc.Worksheet()->SheetData()->OnReadRow = [](TCT_Row&) {};
    doc.Worksheet()->SheetData()->Row()->OnReadC = [&](TCT_Cell& c) {
      n += c.R().size() + c.V().size() + c.T() + c.S() + c.F()->Content().size();
    };
    doc.LoadFromBytes(xml);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(xml.size()));
}

BENCHMARK(BM_Tokenizer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetData)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SheetDataUse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

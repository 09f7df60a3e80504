// What the chart unit adds to the drawing runtime: the cell range a chart data reference owns,
// and the two counters of the unit (default axis ids, plot-area order stamps), kept by each
// document.
//
// A data reference (c:f of c:strRef or c:numRef) asks the workbook's graphic manager for a
// relative cell range, which the manager lists for binding when the workbook load ends. The
// reference owns the range; when it frees it (a second c:f in the same reference, a chart
// dropped during the load, a chart document freed before the load ended) the range leaves the
// manager's list first, so that binding never touches freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "xls/model/xlsrelcells.h"

namespace xls {
class TXPGDocBase;
class TXc12GraphicManager;
}  // namespace xls

namespace xls::xpgchart {

class TXpgChartRange {
 public:
  TXpgChartRange() = default;
  ~TXpgChartRange() { Reset(); }
  TXpgChartRange(const TXpgChartRange&) = delete;
  TXpgChartRange& operator=(const TXpgChartRange&) = delete;
  // A new range for `ref` through the graphic manager of `owner` (a drawing document), replacing
  // the one made before; none when the document has no graphic manager.
  void Make(TXPGDocBase* owner, std::u16string_view ref);
  // Takes `cells` in place of the range held (freed as Reset does); a range made by the graphic
  // manager of `owner` leaves its list when it is reset in turn.
  void Set(TXPGDocBase* owner, std::unique_ptr<TXLSRelCells> cells);
  // Frees the range after taking it off the manager's list.
  void Reset();
  TXLSRelCells* Get() const { return FCells.get(); }

 private:
  TXc12GraphicManager* FGrManager = nullptr;
  std::unique_ptr<TXLSRelCells> FCells;
};

// The next default axis id of the document `owner` (a drawing document): 1001 for its first
// axis, then one more each time; 1001 for an axis made without a document.
int32_t NextAxisId(TXPGDocBase* owner);
// The next plot-area order stamp of the document `owner`: 0 first, then one more each time; 0
// without a document.
int32_t NextPlotAreaOrder(TXPGDocBase* owner);

}  // namespace xls::xpgchart

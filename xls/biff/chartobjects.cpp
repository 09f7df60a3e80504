// Binding of the chart object layer to a chart record tree (chartobjects.h).
#include "xls/biff/chartobjects.h"

#include <cstdio>
#include <stdexcept>

#include "xls/biff/escherdrawing.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsstyles.h"

namespace xls::biff {

namespace {

// Reads the little-endian 16-bit word at byte `at` of the record's body, so bytes 0x34 0x12 give
// 0x1234. A body too short for two bytes there gives 0, which callers cannot tell from a stored
// zero.
uint16_t W(const TChartRecord& r, size_t at) {
  const std::span<const uint8_t> b = r.Body();
  return at + 1 < b.size() ? uint16_t(b[at] | b[at + 1] << 8) : 0;
}

// Every binding failure in this file leaves through here as an XLSRWException. The first
// TDrwCharts::AddFromFile catches it and returns its text.
[[noreturn]] void Fail(const std::string& text) { throw XLSRWException(text); }

}  // namespace

// Gives the bound record. With `child` set, the record must also have at least one child record;
// otherwise this raises "Property has no data."
TChartRecord& TRecordObject::Need(bool child) const {
  if (!FRecord || (child && FRecord->Count() == 0)) Fail("Property has no data.");
  return *FRecord;
}

// The font is reset first, so a text without a FONTX child ends with no font. The loop does not
// stop at a match, so the last FONTX child gives the font.
void TChartText::SetRecord(TChartRecord* record) {
  FRecord = record;
  FFont = nullptr;
  if (!record) return;
  for (size_t i = 0; i < record->Count(); ++i)
    if (record->Items(i)->RecId() == CHARTREC_FONTX) FFont = record->Items(i)->Font();
}

// Binds each line, area and gel-frame child to its member. When two children share an id, the
// later one wins. A member whose kind is absent keeps whatever it was bound to before.
void TPaintFrame::SetRecord(TChartRecord* record) {
  FRecord = record;
  if (!record) return;
  for (size_t i = 0; i < record->Count(); ++i) {
    TChartRecord* c = record->Items(i);
    switch (c->RecId()) {
      case CHARTREC_LINEFORMAT:
        FLineFormat.SetRecord(c);
        break;
      case CHARTREC_AREAFORMAT:
        FAreaFormat.SetRecord(c);
        break;
      case CHARTREC_GELFRAME:
        FGelFrame.SetRecord(c);
        break;
      default:
        break;
    }
  }
}

// Empties the property table and then loads it again from the body. For an updatable record it
// hooks OnUpdate, so that a change to the record calls UpdateRecord on this frame.
void TGelFrame::SetRecord(TChartRecord* record) {
  FRecord = record;
  FOPT.Clear();
  if (!record) return;
  auto* update = dynamic_cast<TChartRecordUpdate*>(record);
  if (update) update->OnUpdate = [this](TChartRecordUpdate&) { UpdateRecord(); };
  const std::span<const uint8_t> b = record->Body();
  // Has no bounds check of its own. Both callers keep `at + 1` inside the body: the check below
  // needs at least 8 bytes, and the loop needs `p + 8` bytes.
  auto u16 = [&](size_t at) { return uint32_t(b[at] | b[at + 1] << 8); };
  // A body of 8 bytes or more must begin with a record whose type word is 0xF00B. A shorter body
  // skips this check, and the loop then reads nothing.
  if (b.size() >= 8 && u16(2) != 0xF00B) Fail("First MSO record in Gelframe is not OPT");
  // Escher records of 8-byte headers (instance in the upper 12 bits of the first word); each OPT
  // record is loaded into the table, its instance the number of its properties.
  size_t p = 0;
  while (p + 8 <= b.size()) {
    // The instance is the first word shifted right by 4: 0x0043 gives 4 properties. The type is
    // the second word. The length is 32 bits, with the third word low and the fourth word high.
    const uint32_t count = u16(p) >> 4, type = u16(p + 2), length = u16(p + 4) | u16(p + 6) << 16;
    // Clamps the stated length to the bytes left, so an overlong record ends the walk. For
    // example, a 20-byte body at `p` = 0 stating 100 gives `n` = 12, then `p` = 20 and the loop
    // stops.
    const size_t n = std::min<size_t>(length, b.size() - p - 8);
    if (type == 0xF00B) FOPT.LoadFromBuffer(b.subspan(p + 8, n), count);
    p += 8 + n;
  }
  // Empties the record's bytes only when OnUpdate was hooked. After this the table holds the
  // loaded properties.
  if (update) record->Bytes().clear();
}

// Binds the axis and, when one is found, its TICK child. Without a TICK child, FTick keeps its
// earlier binding.
void TChartAxis::SetRecord(TChartRecord* record) {
  FRecord = record;
  if (!record) return;
  if (TChartRecord* t = record->Find(CHARTREC_TICK)) FTick.SetRecord(t);
}

// The base class binds the axis and tick first. Then the CATSERRANGE child, if there is one, binds
// the scaling.
void TCategoryAxis::SetRecord(TChartRecord* record) {
  TChartAxis::SetRecord(record);
  if (record)
    if (TChartRecord* s = record->Find(CHARTREC_CATSERRANGE)) FCatSerAxisScaling.SetRecord(s);
}

// As for the category axis, but the scaling comes from a VALUERANGE child.
void TValueAxis::SetRecord(TChartRecord* record) {
  TChartAxis::SetRecord(record);
  if (record)
    if (TChartRecord* s = record->Find(CHARTREC_VALUERANGE)) FValueAxisScaling.SetRecord(s);
}

// The legend's frame is bound only when a FRAME child is found.
void TChartLegend::SetRecord(TChartRecord* record) {
  FRecord = record;
  if (record)
    if (TChartRecord* f = record->Find(CHARTREC_FRAME)) FFrame.SetRecord(f);
}

// A null record unbinds everything. A childless DATAFORMAT raises before FRecord changes, so the
// earlier binding stays.
void TDataPoint::SetRecord(TChartRecord* record) {
  if (!record) return Unbind();
  if (record->Count() == 0) Fail("DATAFORMAT has no child records");
  FRecord = record;
  for (size_t i = 0; i < record->Count(); ++i) {
    TChartRecord* c = record->Items(i);
    switch (c->RecId()) {
      case CHARTREC_LINEFORMAT:
        FLineFormat.SetRecord(c);
        break;
      case CHARTREC_MARKERFORMAT:
        FMarkerFormat.SetRecord(c);
        break;
      case CHARTREC_AREAFORMAT:
        FAreaFormat.SetRecord(c);
        break;
      case CHARTREC_PIEFORMAT:
        FRecPIEFORMAT = c;
        break;
      case CHARTREC_ATTACHEDLABEL:
        FRecATTACHEDLABEL = c;
        break;
      default:
        break;
    }
  }
}

// Clears the three record pointers and passes null down to each sub-object, which resets their own
// bindings.
void TDataPoint::Unbind() {
  FRecord = FRecPIEFORMAT = FRecATTACHEDLABEL = nullptr;
  FLineFormat.SetRecord(nullptr);
  FAreaFormat.SetRecord(nullptr);
  FMarkerFormat.SetRecord(nullptr);
}

// A DATAFORMAT child binds the default data point only when its word at offset 4 is above 0xF000.
// W gives 0 for a short body, so a short DATAFORMAT is passed over.
void TChartStyle::SetRecord(TChartRecord* record) {
  FRecord = record;
  if (!record) return;
  for (size_t i = 0; i < record->Count(); ++i) {
    TChartRecord* c = record->Items(i);
    switch (c->RecId()) {
      case CHARTREC_DATAFORMAT:
        if (W(*c, 4) > 0xF000) FDefDatapoint.SetRecord(c);
        break;
      case CHARTREC_LEGEND:
        FLegend.SetRecord(c);
        break;
      case CHARTREC_CHART3D:
        FChart3D.SetRecord(c);
        break;
      default:
        break;
    }
  }
}

// The style class of a chart type record; nullptr for an id that names none.
static std::unique_ptr<TChartStyle> NewStyle(uint16_t id) {
  // Chooses the style class from the id of the first child of CHARTFORMAT.
  switch (id) {
    case CHARTREC_BAR:
      return std::make_unique<TChartStyleBarColumn>();
    case CHARTREC_LINE:
      return std::make_unique<TChartStyleLine>();
    case CHARTREC_PIE:
      return std::make_unique<TChartStylePie>();
    case CHARTREC_AREA:
      return std::make_unique<TChartStyleArea>();
    case CHARTREC_SCATTER:
      return std::make_unique<TChartStyleScatter>();
    case CHARTREC_RADAR:
      return std::make_unique<TChartStyleRadar>();
    case CHARTREC_SURF:
      return std::make_unique<TChartStyleSurface>();
    case CHARTREC_RADARAREA:
      return std::make_unique<TChartStyleRadarArea>();
    case CHARTREC_BOPPOP:
      return std::make_unique<TChartStyleBopPop>();
    default:
      return nullptr;
  }
}

// Each CHARTFORMAT child replaces FChartStyle. The new style is built and checked before it is
// assigned, so an unknown type id raises and leaves the previous style in place.
void TChartPlotArea::SetRecord(TChartRecord* record) {
  FRecord = record;
  if (!record) return;
  for (size_t i = 0; i < record->Count(); ++i) {
    TChartRecord* c = record->Items(i);
    switch (c->RecId()) {
      case CHARTREC_CHARTFORMAT: {
        // The style type is the first child, so a childless CHARTFORMAT cannot name one.
        if (c->Count() == 0) Fail("Chart style record is missing");
        std::unique_ptr<TChartStyle> style = NewStyle(c->Items(0)->RecId());
        if (!style) {
          char text[48];
          // The id is printed as four upper-case hex digits, for example "Unknown chart style
          // 1020". This fits easily in 48 bytes.
          std::snprintf(text, sizeof text, "Unknown chart style %.4X", unsigned(c->Items(0)->RecId()));
          Fail(text);
        }
        FChartStyle = std::move(style);
        FChartStyle->SetRecord(c);
        break;
      }
      case CHARTREC_AXIS:
        // The first body word picks the axis: 0 for category, 1 for value, 2 for series. A body
        // shorter than two bytes reads as 0 and binds as the category axis.
        switch (W(*c, 0)) {
          case 0:
            FCategoryAxis.SetRecord(c);
            break;
          case 1:
            FValueAxis.SetRecord(c);
            break;
          case 2:
            FSerieAxis.SetRecord(c);
            break;
          default:
            Fail("Unknown axis type " + std::to_string(W(*c, 0)));
        }
        break;
      case CHARTREC_FRAME:
        FFrame.SetRecord(c);
        break;
      default:
        break;
    }
  }
}

// Resets the four indexes to -1, meaning not found, and drops the data points before the walk. A
// null record therefore leaves the series empty.
void TXLSChartSerie::SetRecord(TChartRecord* record) {
  FRecord = record;
  FiRecAI_Values = FiRecAI_Values2 = FiRecAI_Category = FiRecAI_SerieName = -1;
  PRecGeomtery = nullptr;
  FDataPoints.clear();
  FDefDatapoint.Unbind();
  if (!record) return;
  for (size_t i = 0; i < record->Count(); ++i) {
    TChartRecord* c = record->Items(i);
    if (c->RecId() == CHARTREC_DATAFORMAT) {
      // The word 0xFFFF at offset 0 marks the series-wide default format. Every other DATAFORMAT
      // becomes a data point, kept in child order.
      if (W(*c, 0) == 0xFFFF) {
        FDefDatapoint.SetRecord(c);
        // The geometry record is taken only when it is the first child of the default format.
        if (c->Count() > 0 && c->Items(0)->RecId() == CHARTREC_3DBARSHAPE) PRecGeomtery = c->Items(0);
      } else {
        FDataPoints.push_back(std::make_unique<TDataPoint>());
        FDataPoints.back()->SetRecord(c);
      }
    } else if (c->RecId() == CHARTREC_BRAI && c->Length() > 0) {
      switch (c->Body()[0]) {
        case 0:
          FiRecAI_SerieName = int32_t(i);
          break;
        case 1:
          FiRecAI_Values = int32_t(i);
          break;
        case 2:
          FiRecAI_Category = int32_t(i);
          break;
        case 3:
          FiRecAI_Values2 = int32_t(i);
          break;
        default:
          break;
      }
    }
  }
}

// All four pointers are cleared first, so a kind that is absent reads as null. For repeated kinds,
// the last child wins.
void TChartLabel::SetRecord(TChartRecord* record) {
  FRecord = record;
  FRecPOS = FRecAI = FRecOBJECTLINK = FRecSERIESTEXT = nullptr;
  if (!record) return;
  for (size_t i = 0; i < record->Count(); ++i) {
    TChartRecord* c = record->Items(i);
    switch (c->RecId()) {
      case CHARTREC_SERIESTEXT:
        FRecSERIESTEXT = c;
        break;
      case CHARTREC_OBJECTLINK:
        FRecOBJECTLINK = c;
        break;
      case CHARTREC_POS:
        FRecPOS = c;
        break;
      case CHARTREC_BRAI:
        FRecAI = c;
        break;
      default:
        break;
    }
  }
}

// The tree counts as a chart substream only when its first child is BOF. Only then is its CHART
// record looked up; otherwise the result is nullptr.
TChartRecord* ChartRecordOf(TChartRecord& root) {
  if (root.Count() > 0 && root.Items(0)->RecId() == BIFFID_BOF) return root.Find(CHARTREC_CHART);
  return nullptr;
}

// For a substream, the walk runs over the CHART record. Any other root is walked as it stands,
// which is how a new empty root binds. A null record raises.
void TDrwChart::SetRecord(TChartRecord* record) {
  FRecord = record;
  TChartRecord* r = record;
  if (r)
    if (TChartRecord* chart = ChartRecordOf(*r)) {
      FRecCHART = chart;
      r = chart;
    }
  if (!r) Fail("Can not find CHART record.");
  for (size_t i = 0; i < r->Count(); ++i) {
    TChartRecord* c = r->Items(i);
    switch (c->RecId()) {
      case CHARTREC_SERIES:
        FSeries.push_back(std::make_unique<TXLSChartSerie>(FFormulaHandler));
        FSeries.back()->SetRecord(c);
        break;
      // DEFAULTTEXT must be directly followed by TEXT. Id 2 binds that TEXT to the first default
      // text and id 3 to the second. The `++i` skips the TEXT, so it is not also added as a label.
      case CHARTREC_DEFAULTTEXT: {
        if (i + 1 >= r->Count() || r->Items(i + 1)->RecId() != CHARTREC_TEXT)
          Fail("Excpected Chart record missing: TEXT");
        const uint16_t id = W(*c, 0);
        if (id == 2) FDefaultTextA.SetRecord(r->Items(i + 1));
        if (id == 3) FDefaultTextB.SetRecord(r->Items(i + 1));
        ++i;
        break;
      }
      case CHARTREC_TEXT:
        FLabels.push_back(std::make_unique<TChartLabel>());
        FLabels.back()->SetRecord(c);
        break;
      // Skips the record that follows FONTX as well, so it is never bound at this level.
      case CHARTREC_FONTX:
        ++i;
        break;
      case CHARTREC_FRAME:
        FFrame.SetRecord(c);
        break;
      case CHARTREC_AXISPARENT:
        FPlotArea.SetRecord(c);
        break;
      case CHARTREC_SHTPROPS:
        FRecSHTPROPS = c;
        break;
      default:
        break;
    }
  }
}

TDrwChart::TDrwChart(int32_t id, TFormulaHandler* handler) : FFormulaHandler(handler) {
  FPrefix = u"Chart ";
  FId = id;
}

// Gives the chart object of the bound shape. It is nullptr when there is no shape, no interface,
// or the interface is not a chart.
TShapeOutsideMsoChart* TDrwChart::ChartShape() const {
  return FShape && FShape->FInterface ? FShape->FInterface->AsChart() : nullptr;
}

// Raises std::out_of_range instead of indexing past the list.
TDrwChart& TDrwCharts::Items(size_t index) const {
  if (index >= FItems.size()) throw std::out_of_range("List index out of bounds");
  return *FItems[index];
}

// The id is taken before binding, so a chart that fails to bind still uses up a number. A binding
// failure drops the chart and returns the message. Success returns an empty text. Exceptions other
// than XLSRWException pass through.
std::string TDrwCharts::AddFromFile(TShapeClientAnchor* shape, TChartRecord* root) {
  auto chart = std::make_unique<TDrwChart>(FNextId++, FFormulaHandler);
  chart->FShape = shape;
  try {
    chart->SetRecord(root);
  } catch (const XLSRWException& e) {
    return e.what();
  }
  FItems.push_back(std::move(chart));
  return {};
}

// A raw chart's records were not parsed into a tree, so binding is skipped and its stored failure
// is returned. A binding failure is recorded on the object with the prefix "Chart kept without
// objects: ".
std::string TDrwCharts::AddFromFile(TShapeClientAnchor& shape) {
  TShapeOutsideMsoChart* object = shape.FInterface ? shape.FInterface->AsChart() : nullptr;
  if (!object) return "Shape is not a chart";
  if (object->Raw()) return object->Failure();  // a flat list of records has no objects to bind
  const std::string failure = AddFromFile(&shape, &object->Records());
  if (!failure.empty()) object->FFailure = "Chart kept without objects: " + failure;
  return object->Failure();
}

// The chart is added to the list before binding. A binding that raises therefore leaves it listed.
TDrwChart& TDrwCharts::Add() {
  if (!FDrawing) throw XLSRWException("Chart list without a drawing");
  TShapeClientAnchor* shape = FDrawing->AddChart();
  auto chart = std::make_unique<TDrwChart>(FNextId++, FFormulaHandler);
  chart->FShape = shape;
  TDrwChart& c = *chart;
  FItems.push_back(std::move(chart));
  // A new tree is an empty root: bound to itself, it holds nothing yet.
  if (TShapeOutsideMsoChart* object = c.ChartShape()) c.SetRecord(&object->Records());
  return c;
}

// ---- the chart shape's object -----------------------------------------------------------------

TShapeOutsideMsoChart::TShapeOutsideMsoChart(TEscherGroup* drawingGroup, TXc12Fonts* fonts)
    : TShapeOutsideMso(TMSOShapeType::mstChart),
      FDrawingGroup(drawingGroup),
      FFonts(fonts),
      FRecords(NewChartRoot(this)) {}
TShapeOutsideMsoChart::~TShapeOutsideMsoChart() = default;

// The colours come through the fonts; there are none when no fonts were given.
const TXLSColors* TShapeOutsideMsoChart::Colors() const { return FFonts ? FFonts->Colors : nullptr; }

void TShapeOutsideMsoChart::SetDrawing(std::unique_ptr<TEscherDrawing> drawing) {
  FDrawing = std::move(drawing);
}

// On a failed read, the chart is marked raw, its drawing is dropped and the reason is kept with
// the prefix "Chart kept raw: ". The returned text is empty on success.
std::string TShapeOutsideMsoChart::Read(TChartRecordSource& source) {
  const std::string failure = ReadChartOrRaw(*FRecords, source, FFonts, source.Pos());
  if (!failure.empty()) {
    FRaw = true;
    FDrawing.reset();
    FFailure = "Chart kept raw: " + failure;
  }
  return failure;
}

// Returns true only when it has just made a drawing with one empty entry. An existing drawing is
// left as it is and gives false.
bool TShapeOutsideMsoChart::NeedDrawing() {
  if (FDrawing) return false;
  FDrawing = std::make_unique<TEscherDrawing>(FDrawingGroup, nullptr, nullptr);
  FDrawing->AddEmpty();
  return true;
}

// ---- the record tree as a dump reads it ----------------------------------------------------

TChartSummary SummarizeChart(TChartRecord& root) {
  // Counts the SERIES records and takes the format from the first AXISPARENT that has a
  // CHARTFORMAT. The type comes from the format's first child: a BAR with bit 0 of word 4 set
  // gives "bar", and a PIE with a nonzero word at 2 gives "doughnut". An id not listed leaves the
  // type at its default.
  TChartSummary s;
  TChartRecord* chart = ChartRecordOf(root);
  if (!chart) return s;
  TChartRecord* format = nullptr;
  for (size_t i = 0; i < chart->Count(); ++i) {
    TChartRecord* c = chart->Items(i);
    if (c->RecId() == CHARTREC_SERIES) ++s.SeriesCount;
    if (c->RecId() == CHARTREC_AXISPARENT && !format) format = c->Find(CHARTREC_CHARTFORMAT);
  }
  if (!format || format->Count() == 0) return s;
  s.Is3D = format->Find(CHARTREC_CHART3D) != nullptr;
  const TChartRecord& type = *format->Items(0);
  switch (type.RecId()) {
    case CHARTREC_BAR:
      s.Type = (W(type, 4) & 1) ? "bar" : "column";
      break;
    case CHARTREC_LINE:
      s.Type = "line";
      break;
    case CHARTREC_PIE:
      s.Type = W(type, 2) > 0 ? "doughnut" : "pie";
      break;
    case CHARTREC_AREA:
      s.Type = "area";
      break;
    case CHARTREC_SCATTER:
      s.Type = (W(type, 4) & 1) ? "bubble" : "scatter";
      break;
    case CHARTREC_RADAR:
      s.Type = "radar";
      break;
    case CHARTREC_SURF:
      s.Type = "surface";
      break;
    case CHARTREC_RADARAREA:
      s.Type = "radararea";
      break;
    case CHARTREC_BOPPOP:
      s.Type = "boppop";
      break;
    default:
      break;
  }
  return s;
}

}  // namespace xls::biff

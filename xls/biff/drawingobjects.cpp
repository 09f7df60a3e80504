/*
 * Implements the items and lists declared in the header over a legacy sheet's drawing. An item
 * reads and writes its shape directly: the anchor, the property table `FOPT`, the OBJ records and
 * the text or note object hanging off `FInterface`. A list gives each item an id and a name. It
 * asks the drawing for a new shape in `Add`, and deletes the item's shape by its `SpId` in
 * `Delete` and `Clear`. `AddFromFile` raises the list's `FFileAdd` around the virtual `Add` so
 * that no shape is made, then attaches the file's shape. `TDrawingObjects::AddFromFile` sorts each
 * read shape into one of its five lists by shape type.
 */
#include "xls/biff/drawingobjects.h"

#include <algorithm>
#include <cmath>

#include "xls/biff/biffformulahandler.h"
#include "xls/biff/escherdrawing.h"
#include "xls/biff/shapeobjects.h"
#include "xls/model/xlserrors.h"

namespace xls::biff {

namespace {

// Shape properties.
constexpr uint16_t PROP_ROTATION = 0x0004;
constexpr uint16_t PROP_PICTURE = 0x0104;
constexpr uint16_t PROP_PICTURE_NAME = 0x0105;
constexpr uint16_t PROP_FILL_COLOR = 0x0181;
constexpr uint16_t PROP_LINE_COLOR = 0x01C0;
constexpr uint16_t PROP_LINE_END = 0x01D1;
constexpr uint16_t PROP_SHAPE_NAME = 0x0380;

// Cap on a text object's length in UTF-16 units; `SetText` keeps only the first 32767.
constexpr size_t MAX_TEXT = 32767;
// Converts between centimetres and EMU: a 0.25 cm margin is stored as 90000.
constexpr double EMU_PER_CM = 360000.0;

// A fraction of a cell in 1/`scale`: clamped to 0..1 (not a number counts as 1), rounded half to even.
uint32_t CellFraction(double v, double scale) {
  // Examples: 0.3 at scale 1024 gives 307.2 and stores 307; 1.7 or NaN clamps to 1 and stores
  // 1024; -0.2 stores 0.
  if (std::isnan(v) || v > 1) v = 1;
  if (v < 0) v = 0;
  return uint32_t(std::nearbyint(v * scale));
}

// The value of a property as a signed 32-bit number; `absent` when the shape has none.
int64_t SignedProp(const TShape* shape, uint16_t id, int64_t absent) {
  if (!shape) return absent;
  const int i = shape->FOPT.Find(id);
  // The stored 32-bit value is read as signed, so 0xFFFF0000 gives -65536 (a rotation of -1
  // degree) rather than a large positive number.
  return i < 0 ? absent : int64_t(int32_t(shape->FOPT.GetValue(size_t(i))));
}

// Changes only a property the table already has: an absent one is not added, and a null shape is a
// no-op.
void SetExistingProp(TShape* shape, uint16_t id, uint32_t v) {
  if (!shape) return;
  const int i = shape->FOPT.Find(id);
  if (i >= 0) shape->FOPT.SetValue(size_t(i), v);
}

// Both separators count, so "C:\pics/a.png" gives "a.png"; a name without a separator is returned
// whole.
std::u16string FileNamePart(const std::u16string& name) {
  const size_t slash = name.find_last_of(u"\\/");
  return slash == std::u16string::npos ? name : name.substr(slash + 1);
}

// Only a to z are folded; every other character must match exactly.
bool SameText(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           auto up = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
           return up(x) == up(y);
         });
}

}  // namespace

// --- anchors -------------------------------------------------------------------------------------

#define KWS_ANCHOR_FIELD(Name, Field)                                                      \
  int32_t TDrwAnchor::Name() const { return FShape ? int32_t(FShape->FAnchor.Field) : 0; } \
  void TDrwAnchor::Set##Name(int32_t v) {                                                  \
    if (FShape) FShape->FAnchor.Field = uint32_t(v);                                       \
  }
// Each line defines a getter and a setter. The getter casts the stored unsigned field to int32_t,
// so a value above 2^31-1 reads negative. The setter stores the bits unchanged.
KWS_ANCHOR_FIELD(Col1, FCol1)
KWS_ANCHOR_FIELD(Row1, FRow1)
KWS_ANCHOR_FIELD(Col2, FCol2)
KWS_ANCHOR_FIELD(Row2, FRow2)
#undef KWS_ANCHOR_FIELD

#define KWS_ANCHOR_OFFSET(Name, Field, Scale)                                            \
  double TDrwAnchor::Name() const { return FShape ? FShape->FAnchor.Field / Scale : 0; } \
  void TDrwAnchor::Set##Name(double v) {                                                 \
    if (FShape) FShape->FAnchor.Field = CellFraction(v, Scale);                          \
  }
KWS_ANCHOR_OFFSET(Col1Offset, FCol1Offset, 1024.0)
KWS_ANCHOR_OFFSET(Col2Offset, FCol2Offset, 1024.0)
KWS_ANCHOR_OFFSET(Row1Offset, FRow1Offset, 256.0)
KWS_ANCHOR_OFFSET(Row2Offset, FRow2Offset, 256.0)
#undef KWS_ANCHOR_OFFSET

bool TDrwAnchor::FlipHorizontal() const { return FShape && FShape->FlipHorizontal(); }
bool TDrwAnchor::FlipVertical() const { return FShape && FShape->FlipVertical(); }
void TDrwAnchor::SetFlipHorizontal(bool v) {
  if (FShape) FShape->SetFlipHorizontal(v);
}
void TDrwAnchor::SetFlipVertical(bool v) {
  if (FShape) FShape->SetFlipVertical(v);
}
// An item without a shape reads 0.
uint32_t TDrwAnchor::SpId() const { return FShape ? FShape->FSpId : 0; }

// --- custom items ------------------------------------------------------------------------------

void TDrwCustom::SetMacroName(std::u16string_view name) {
  if (!FShape) return;
  // The handler is reached through the collection's owning `TDrawingObjects`; without one nothing
  // is added before the throw.
  TFormulaHandler* handler = FOwner->Owner() ? FOwner->Owner()->FormulaHandler() : nullptr;
  if (!handler) throw XLSRWException("No formula handler for macro names");
  TInternalNames& names = handler->InternalNames();
  // The name is added first, so `names.Count()` below is the new name's 1-based position.
  TInternalName& added = names.Add();
  added.SetName(name);
  added.SetOption(TNameOption::noVBProcedure, true);
  handler->ExternalNames().AddSelf(0xFFFE, 1);
  // ftMacro: 7 token bytes, 4 reserved, PtgNameX with sheet 0 and the new name's position from 1.
  std::vector<uint8_t> macro(14, 0);
  macro[0] = 7;
  macro[6] = 0x39;
  // Little-endian position: with 300 names, byte 9 gets 0x2C and byte 10 gets 0x01.
  const auto position = uint16_t(names.Count());
  macro[9] = uint8_t(position);
  macro[10] = uint8_t(position >> 8);
  TBaseRecordStorage& obj = FShape->FOBJ;
  // An existing ftMacro record is overwritten in place. Otherwise a trailing ftEnd record is
  // replaced by the macro record, or the macro is appended, and a new ftEnd is appended in either
  // case, so ftEnd stays last.
  const int existing = obj.FindRecord(ftMacro);
  if (existing >= 0) {
    obj.UpdateRec(size_t(existing), macro);
  } else {
    auto rec = std::make_unique<TRecordData>();
    rec->RecId = ftMacro;
    rec->Length = uint16_t(macro.size());
    rec->Data = macro;
    if (obj.Count() > 0 && obj.Items(obj.Count() - 1) && obj.Items(obj.Count() - 1)->RecId == ftEnd)
      obj.SetItems(obj.Count() - 1, std::move(rec));
    else
      obj.AddRec(uint32_t(ftMacro) | uint32_t(macro.size()) << 16, macro);
    obj.AddRec(ftEnd, {});
  }
  FShape->MakeMacro();
}

// 16.16 fixed point: a stored 0x002D0000 (2949120) reads as 45 degrees; a negative stored value
// gives a negative angle.
double TDrwCustom::Rotation() const { return double(SignedProp(FShape, PROP_ROTATION, 0)) / 65536.0; }

void TDrwCustom::SetRotation(double value) {
  // The range check comes before the shape check, so a bad value throws even for an item without a
  // shape.
  if (std::isnan(value) || value < -180 || value > 180)
    throw XLSRWException("Rotation must be between -180 and 180");
  if (!FShape) return;
  // -90.5 degrees becomes -5931008, stored as its two's-complement bits.
  const auto stored = uint32_t(int32_t(std::nearbyint(value * 65536.0)));
  const int i = FShape->FOPT.Find(PROP_ROTATION);
  if (i >= 0) {
    FShape->FOPT.SetValue(size_t(i), stored);
  } else {
    // Unlike the colour setters, rotation is added when absent; the table's item count is then set
    // again, as `SetShapeType` does after its rebuild.
    FShape->FOPT.AddValue(PROP_ROTATION, stored);
    FShape->FOPT.SetItemCount();
  }
}

// -1 both for a missing shape and for an absent property.
int64_t TDrwCustom::LineColor() const { return FShape ? FShape->FOPT.FindValue(PROP_LINE_COLOR) : -1; }
void TDrwCustom::SetLineColor(uint32_t v) { SetExistingProp(FShape, PROP_LINE_COLOR, v); }
int64_t TDrwCustom::FillColor() const { return FShape ? FShape->FOPT.FindValue(PROP_FILL_COLOR) : -1; }
void TDrwCustom::SetFillColor(uint32_t v) { SetExistingProp(FShape, PROP_FILL_COLOR, v); }

// The shape moves with its cells while bit 0x0002 of the anchor options is clear.
bool TDrwCustom::MoveWithCells() const { return FShape && (FShape->FAnchor.FOptions & 0x0002) == 0; }

void TDrwCustom::SetMoveWithCells(bool v) {
  if (!FShape) return;
  // Only bit 0x0002 changes; the other option bits are kept.
  FShape->FAnchor.FOptions =
      v ? FShape->FAnchor.FOptions & ~uint32_t(0x0002) : FShape->FAnchor.FOptions | 0x0002;
}

// --- text items ----------------------------------------------------------------------------------

TShapeOutsideMsoBaseText* TCustomDrwText::TextObject() const {
  // Null when the shape has no interface or its interface is not a text object.
  return FShape && FShape->FInterface ? FShape->FInterface->AsText() : nullptr;
}

std::u16string TCustomDrwText::Name() const {
  // Precedence: the shape-name property, then a name set on the item, then the display name such
  // as "Text 3".
  if (FShape && FShape->FOPT.Find(PROP_SHAPE_NAME) >= 0) return FShape->FOPT.FindString(PROP_SHAPE_NAME);
  return FTextName.empty() ? DisplayName() : FTextName;
}

void TCustomDrwText::SetName(std::u16string_view value) {
  // The property is updated only when present, but `FTextName` is always kept. While the property
  // exists, `Name` keeps reading the property.
  if (FShape && FShape->FOPT.Find(PROP_SHAPE_NAME) >= 0) FShape->FOPT.UpdateString(PROP_SHAPE_NAME, value);
  FTextName = value;
}

std::u16string TCustomDrwText::Text() const {
  const TShapeOutsideMsoBaseText* text = TextObject();
  return text ? text->Text() : std::u16string();
}

void TCustomDrwText::SetText(std::u16string_view value) {
  if (!FShape) return;
  TShapeOutsideMsoBaseText* text = TextObject();
  // The new object is owned by the shape, so `text` stays valid after the move.
  if (!text) {
    // A text box read without a text object gets one.
    auto made = std::make_unique<TShapeOutsideMsoBaseText>(TMSOShapeType::mstTextBox);
    made->SetDefaultTxo();
    text = made.get();
    FShape->FInterface = std::move(made);
  }
  // A 40000-unit text keeps its first 32767 units.
  text->SetText(value.substr(0, std::min(value.size(), MAX_TEXT)));
}

// An absent property reads -1 EMU, about -0.0000028 cm, not an exact -1.
double TCustomDrwText::Margin(uint16_t id) const { return double(SignedProp(FShape, id, -1)) / EMU_PER_CM; }

void TCustomDrwText::SetMargin(uint16_t id, double v) {
  // Example: 0.5 cm is stored as 180000; nothing is added when the property is absent.
  SetExistingProp(FShape, id, uint32_t(int32_t(std::nearbyint(v * EMU_PER_CM))));
}

// --- notes ---------------------------------------------------------------------------------------

TShapeOutsideMsoNote* TDrwNote::Note() const {
  // Null for a shapeless item or a non-note interface. The note accessors below then read 0, "" or
  // false, and their setters do nothing.
  return FShape ? dynamic_cast<TShapeOutsideMsoNote*>(FShape->FInterface.get()) : nullptr;
}

void TDrwNote::SetMacroName(std::u16string_view) {
  // Throws for every note, with or without a shape.
  throw XLSRWException("Notes can not have macros assigned");
}

int32_t TDrwNote::CellCol() const { return Note() ? Note()->FCellCol : 0; }
int32_t TDrwNote::CellRow() const { return Note() ? Note()->FCellRow : 0; }
void TDrwNote::SetCellCol(int32_t v) {
  if (Note()) Note()->FCellCol = v;
}
void TDrwNote::SetCellRow(int32_t v) {
  if (Note()) Note()->FCellRow = v;
}
std::u16string TDrwNote::Author() const { return Note() ? Note()->FAuthor : std::u16string(); }
void TDrwNote::SetAuthor(std::u16string_view v) {
  if (Note()) Note()->FAuthor = v;
}
// Only bit 0x0002 of the note options is read or changed.
bool TDrwNote::AlwaysVisible() const { return Note() && (Note()->FNoteOptions & 0x0002); }
void TDrwNote::SetAlwaysVisible(bool v) {
  if (TShapeOutsideMsoNote* note = Note())
    note->FNoteOptions = v ? note->FNoteOptions | 0x0002 : note->FNoteOptions & ~0x0002;
}

// --- shapes --------------------------------------------------------------------------------------

TBasicShapeType TDrwBasic::ShapeType() const {
  // No shape, and any type other than 1, 3 or 20, reads as a line.
  if (!FShape) return TBasicShapeType::bstLine;
  switch (FShape->ShapeType()) {
    case 1:
      return TBasicShapeType::bstRectangle;
    case 3:
      return TBasicShapeType::bstEllipse;
    case 20:
      // Type 20 is shared by lines and arrows; a line-end property of 1 makes it an arrow.
      return FShape->FOPT.FindValue(PROP_LINE_END) == 1 ? TBasicShapeType::bstArrow
                                                        : TBasicShapeType::bstLine;
    default:
      return TBasicShapeType::bstLine;
  }
}

void TDrwBasic::SetShapeType(TBasicShapeType value) {
  if (!FShape) return;
  // Line and arrow both map to type 20; they are told apart only by the line-end property added
  // below.
  const int32_t type = value == TBasicShapeType::bstEllipse     ? 3
                       : value == TBasicShapeType::bstRectangle ? 1
                                                                : 20;
  FShape->SetShapeType(type);
  TOPT& opt = FShape->FOPT;
  // All properties are dropped, including any rotation, colours or name set earlier.
  opt.Clear();
  // Rectangles and ellipses get four fixed properties. Lines and arrows get seven, differing only
  // in the line-end value.
  if (type != 20) {
    opt.AddValue(0x00BF, 0x00080008);
    opt.AddValue(0x0181, 0x0800000D);
    opt.AddValue(0x01BF, 0x00100010);
    opt.AddValue(0x01C0, 0x08000040);
  } else {
    opt.AddValue(0x00BF, 0x00080008);
    opt.AddValue(0x0144, 4);
    opt.AddValue(0x017F, 0x00010000);
    opt.AddValue(0x01BF, 0x00100000);
    opt.AddValue(0x01C0, 0x08000040);
    opt.AddValue(PROP_LINE_END, value == TBasicShapeType::bstArrow ? 1 : 0);
    opt.AddValue(0x01FF, 0x00100010);
  }
  opt.SetItemCount();
}

TAutoShapeType TDrwAutoShape::ShapeType() const {
  // A shapeless item reads type 0, which falls through to Sun.
  const int32_t t = FShape ? FShape->ShapeType() : 0;
  if (t == 184) return TAutoShapeType::astMoon;
  // Types 66 to 70 map in order onto the five arrows: 68 gives astUpArrow.
  if (t >= 66 && t <= 70) return TAutoShapeType(int(TAutoShapeType::astLeftArrow) + (t - 66));
  // Types 76 to 83 map onto the eight enumerators from astQuadArrow to astQuadArrowCallout.
  if (t >= 76 && t <= 83) return TAutoShapeType(int(TAutoShapeType::astQuadArrow) + (t - 76));
  return TAutoShapeType::astSun;
}

void TDrwAutoShape::SetShapeType(TAutoShapeType value) {
  if (!FShape) return;
  const int v = int(value);
  // Sun is written as 183. Reading any type outside the listed ranges also gives Sun.
  int32_t type = 183;
  if (value == TAutoShapeType::astMoon)
    type = 184;
  else if (v >= int(TAutoShapeType::astLeftArrow) && v <= int(TAutoShapeType::astUpDownArrow))
    type = 66 + (v - int(TAutoShapeType::astLeftArrow));
  else if (v >= int(TAutoShapeType::astQuadArrow))
    type = 76 + (v - int(TAutoShapeType::astQuadArrow));
  FShape->SetShapeType(type);
}

// --- pictures ------------------------------------------------------------------------------------

int64_t TDrwPicture::PictureId() const { return FShape ? FShape->FOPT.FindValue(PROP_PICTURE) : -1; }

std::u16string TDrwPicture::PictureName() const {
  return FShape ? FShape->FOPT.FindString(PROP_PICTURE_NAME) : std::u16string();
}

void TDrwPicture::SetPictureId(int32_t value) {
  if (!FShape) return;
  const TEscherGroup* store = FOwner->Drawing() ? FOwner->Drawing()->EscherGroup() : nullptr;
  // The range check and the name update apply only when the store holds pictures; with an empty or
  // missing store any value is accepted.
  if (store && store->Count() > 0) {
    if (value < 0 || size_t(value) > store->Count()) throw XLSRWException("Picture Id out of range.");
    // 0 clears the name; n names the file part of picture n-1. With three pictures, 3 uses index 2
    // and 4 throws.
    const std::u16string name =
        value == 0 ? std::u16string() : FileNamePart(store->GetMSOPicture(size_t(value - 1))->Filename());
    if (FShape->FOPT.Find(PROP_PICTURE_NAME) >= 0) FShape->FOPT.UpdateString(PROP_PICTURE_NAME, name);
  }
  // The picture property is updated only when present.
  if (FShape->FOPT.Find(PROP_PICTURE) >= 0) FShape->FOPT.UpdateValue(PROP_PICTURE, uint32_t(value));
}

void TDrwPicture::SetPictureName(std::u16string_view name) {
  const TEscherGroup* store = FOwner->Drawing() ? FOwner->Drawing()->EscherGroup() : nullptr;
  // Compares the whole stored file name, not just its file part. The first match in store order
  // wins; with no drawing or store the loop is skipped and the call throws.
  for (size_t i = 0; store && i < store->Count(); ++i) {
    const TMSOPicture* p = store->GetMSOPicture(i);
    if (SameText(p->Filename(), name)) {
      SetPictureId(p->FileBlipId());
      return;
    }
  }
  throw XLSRWException(u"Can not find picture: " + std::u16string(name));
}

// --- lists ---------------------------------------------------------------------------------------

TAnchorList::~TAnchorList() = default;

std::u16string TDrwAnchor::DisplayName() const {
  std::u16string name(FPrefix);
  // The id's digits are appended after the prefix, which carries its own space: "Picture " and 3
  // give "Picture 3".
  for (char c : std::to_string(FId)) name.push_back(char16_t(c));
  return name;
}

TDrwAnchor& TAnchorList::Append(std::unique_ptr<TDrwAnchor> item, std::u16string_view prefix,
                                TShapeClientAnchor* shape) {
  // The item records whether it was added for a shape of the file.
  item->FFileAdd = FFileAdd;
  // The counter only grows, so ids freed by `Delete` are not given out again.
  item->FId = FNextId++;
  item->FPrefix = prefix;
  if (shape) item->SetShape(shape);
  FItems.push_back(std::move(item));
  return *FItems.back();
}

TDrwAnchor& TAnchorList::AddFromFile(TShapeClientAnchor* shape) {
  // The flag makes the virtual `Add` skip making a shape. It is cleared on both the normal and the
  // exception path, so a later `Add` makes shapes again.
  FFileAdd = true;
  TDrwAnchor* item = nullptr;
  try {
    item = &Add();
  } catch (...) {
    FFileAdd = false;
    throw;
  }
  FFileAdd = false;
  item->SetShape(shape);
  return *item;
}

void TAnchorList::Delete(size_t index) {
  // `at` throws before anything is deleted.
  TDrwAnchor& item = *FItems.at(index);
  // Without a drawing, or for a shapeless item, only the item is removed.
  if (item.Shape() && FDrawing) FDrawing->DeleteShape(item.SpId());
  FItems.erase(FItems.begin() + std::ptrdiff_t(index));
}

void TAnchorList::DeleteById(int32_t id) {
  // Linear search; only the first matching id is deleted.
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->Id() == id) {
      Delete(i);
      return;
    }
}

void TAnchorList::Clear() {
  for (const auto& item : FItems)
    if (item->Shape() && FDrawing) FDrawing->DeleteShape(item->SpId());
  FItems.clear();
}

TDrwAnchor& TDrwCollection::Add() {
  // While a file shape is being added, or when there is no drawing, the item is appended without a
  // shape.
  const bool make = !FFileAdd && FDrawing;
  switch (FKind) {
    case TKind::Text:
      return Append(std::make_unique<TDrwText>(*this), u"Text ", make ? FDrawing->AddTextBox() : nullptr);
    case TKind::Note:
      return Append(std::make_unique<TDrwNote>(*this), u"Note ", make ? FDrawing->AddNote() : nullptr);
    case TKind::Basic:
      return Append(std::make_unique<TDrwBasic>(*this), u"Basic ", make ? FDrawing->AddBasic() : nullptr);
    case TKind::AutoShape:
      return Append(std::make_unique<TDrwAutoShape>(*this), u"AutoShape ",
                    make ? FDrawing->AddAutoShape() : nullptr);
    // Pictures fall out of the switch so that a newly made picture can be set not to move with its
    // cells; pictures from a file keep their stored option.
    case TKind::Picture:
      break;
  }
  auto& picture = static_cast<TDrwPicture&>(
      Append(std::make_unique<TDrwPicture>(*this), u"Picture ", make ? FDrawing->AddPicture() : nullptr));
  if (make) picture.SetMoveWithCells(false);
  return picture;
}

// Only the text-box and note lists receive the fonts.
TDrawingObjects::TDrawingObjects(TSheet* owner, xls::TXc12Fonts* fonts, TFormulaHandler* formulaHandler,
                                 TEscherDrawing* drawing)
    : FOwner(owner),
      FDrawing(drawing),
      FFormulaHandler(formulaHandler),
      FTexts(this, drawing, TDrwCollection::TKind::Text, fonts),
      FNotes(this, drawing, TDrwCollection::TKind::Note, fonts),
      FBasics(this, drawing, TDrwCollection::TKind::Basic),
      FAutoShapes(this, drawing, TDrwCollection::TKind::AutoShape),
      FPictures(this, drawing, TDrwCollection::TKind::Picture) {}

TDrawingObjects::~TDrawingObjects() = default;

// `Clear` deletes the lists' shapes from the drawing; `Release` below only forgets the items.
void TDrawingObjects::Clear() {
  FTexts.Clear();
  FNotes.Clear();
  FBasics.Clear();
  FAutoShapes.Clear();
  FPictures.Clear();
}

void TDrawingObjects::Release() {
  FTexts.Release();
  FNotes.Release();
  FBasics.Release();
  FAutoShapes.Release();
  FPictures.Release();
}

// A negative or out-of-range index reads "".
std::u16string TDrawingObjects::Text(int32_t index) const {
  return index >= 0 && size_t(index) < FTexts.Count() ? FTexts.Items(size_t(index)).Text() : std::u16string();
}

void TDrawingObjects::SetText(int32_t index, std::u16string_view text) {
  if (index >= 0 && size_t(index) < FTexts.Count()) FTexts.Items(size_t(index)).SetText(text);
}

void TDrawingObjects::AddFromFile(TShape& shape) {
  TShapeClientAnchor* anchored = shape.AsClientAnchor();
  // Shapes without a cell anchor are ignored.
  if (!anchored) return;
  // Type 75 goes to pictures. Type 202 goes to notes when `ExactCast` finds a note object,
  // otherwise to text boxes. Basic shapes and auto shapes are never added from a file.
  if (shape.ShapeType() == 75) {
    FPictures.AddFromFile(anchored);
  } else if (shape.ShapeType() == 202) {
    if (ExactCast<TShapeOutsideMsoNote>(shape.FInterface.get()))
      FNotes.AddFromFile(anchored);
    else
      FTexts.AddFromFile(anchored);
  }
}

}  // namespace xls::biff

/*
 * Turns the sub-records of an OBJ record and the pieces of a TXO record into shape objects, and
 * keeps their byte fields editable in place. ReadObjRecord splits an OBJ body into stored
 * sub-records. MakeShapeObject then picks a class by the object type in the first stored
 * sub-record and calls its ParseOBJ. Each control's ParseOBJ walks the sub-records through
 * WalkSubRecords and copies out the ones it knows. Text objects get their characters and runs
 * afterwards through ReadText. Formulas are kept as raw bytes: setters change words at fixed token
 * offsets with PutWord, which keeps the relative column flags and any bytes the code does not
 * interpret.
 */
#include "xls/biff/shapeobjects.h"

#include <algorithm>
#include <cstdio>

#include "xls/biff/biffinternalnames.h"
#include "xls/biff/biffrecordview.h"
#include "xls/biff/chartobjects.h"  // TShapeOutsideMsoChart
#include "xls/model/xlserrors.h"

namespace xls::biff {

namespace {

// Formats one number into a message such as an unknown-type error; snprintf cuts anything past 47
// characters.
std::string HexText(const char* format, unsigned v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Writes v little-endian at off. A write that would pass the end is dropped without error, so
// callers size the buffer first (SetState, SetWord, the 14-byte macro link).
void PutWord(std::span<uint8_t> bytes, size_t off, uint16_t v) {
  if (off + 2 > bytes.size()) return;
  bytes[off] = uint8_t(v);
  bytes[off + 1] = uint8_t(v >> 8);
}

uint16_t Word(std::span<const uint8_t> bytes, size_t off) { return TRecordView(bytes).U16(off); }

// An owned copy of the sub-record's data, so the control keeps its bytes after MakeShapeObject
// clears the stored sub-records.
std::vector<uint8_t> CopyOf(const TRecordData& rec) { return rec.Data.ToVector(); }

// Column words of references carry the relative flags in bits 14 and 15.
constexpr uint16_t COLUMN_MASK = 0x3FFF;

// Walks stored sub-records: ftEnd is passed over, ftCmo gives the object's id and flags, every
// other type goes to `take`, which returns false for a type the class does not take; that raises
// `message` formatted with the type.
template <class TTake>
void WalkSubRecords(TShapeOutsideMso& object, const TBaseRecordStorage& storage, const char* message,
                    TTake take) {
  for (size_t i = 0; i < storage.Count(); ++i) {
    const TRecordData* rec = storage.Items(i);
    // Null entries and ftEnd carry nothing to take.
    if (!rec || rec->RecId == ftEnd) continue;
    // Every ftCmo met sets the id (word 2) and the flags (word 4), so a later one overrides an
    // earlier one. No class's take ever sees ftCmo.
    if (rec->RecId == ftCmo) {
      object.FObjId = rec->View().U16(2);
      object.FOptions = rec->View().U16(4);
      continue;
    }
    // The take result is an int, not a bool: 0 raises, 2 stops before the remaining sub-records,
    // and any other value goes on to the next one.
    switch (take(*rec)) {
      case 0:
        throw XLSRWException(HexText(message, rec->RecId));
      case 2:
        return;  // the class ends the walk here
      default:
        break;
    }
  }
}

// ftSbsFmla: the whole data, and the cell reference with its fill byte when the tokens are one.
void TakeSbsFormula(const TRecordData& rec, std::vector<uint8_t>& formula, std::vector<uint8_t>& orig) {
  orig = rec.Data.ToVector();
  // A token count of 5 is one PtgRef (0x24, row word, column word). The 6 bytes from offset 6 are
  // those tokens plus the fill byte, the form GetDestCell and SetDestCell expect. For any other
  // count only orig is set, so both callers clear formula first.
  if (rec.View().U16(0) == 5) {
    const auto cell = rec.View().Bytes(6, 6);
    formula.assign(cell.begin(), cell.end());
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// OBJ records

int32_t ReadObjRecord(std::span<const uint8_t> body, TBaseRecordStorage* subRecords, int32_t& maxObjId) {
  const TRecordView view(body);
  int32_t objType = -1;
  size_t pos = 0;
  // A header needs 4 bytes; fewer bytes left end the list without storing anything for them.
  while (view.Available(pos) >= 4) {
    const uint16_t ft = view.U16(pos);
    uint16_t cb = view.U16(pos + 2);
    pos += 4;
    // left is capped at 0xFFFF so it fits the length half of the packed id given to AddRec.
    const size_t left = std::min<size_t>(view.Available(pos), 0xFFFF);
    // ftLbsData is handled before the type test and ignores its cb: it takes every byte left and
    // is the last sub-record read. The ftEnd stored after it depends on a ftCmo having come
    // earlier, since objType is -1 until then.
    if (ft == ftLbsData) {
      if (!subRecords) break;
      // AddRec gets ft in the low 16 bits and the stored length in the high 16 bits.
      subRecords->AddRec(uint32_t(ft) | uint32_t(left) << 16, view.Bytes(pos, left));
      if (objType == otListBox || objType == otDropDown) subRecords->AddRec(ftEnd, {});
      break;
    }
    // Types 1 to 3 and anything above 0x15 raise; ftEnd (0) is let through to the next test.
    if (ft != ftEnd && (ft < ftMacro || ft > ftCmo))
      throw XLSRWException(HexText("Unknown OBJ record %.2X", ft));
    if (ft == ftEnd) {
      if (subRecords) subRecords->AddRec(ftEnd, {});
      break;
    }
    // A cb past the record is cut. For example, cb 20 with 12 bytes left stores 12 bytes and moves
    // pos to the end, so the next loop test sees fewer than 4 bytes and stops.
    cb = uint16_t(std::min<size_t>(cb, left));
    if (subRecords) subRecords->AddRec(uint32_t(ft) | uint32_t(cb) << 16, view.Bytes(pos, cb));
    if (ft == ftCmo) {
      // objType comes from the first ftCmo only, while maxObjId takes the id word of every ftCmo.
      if (objType < 0) objType = view.U16(pos);
      maxObjId = std::max<int32_t>(maxObjId, view.U16(pos + 2));
    }
    pos += cb;
  }
  return objType;
}

// Reads word 0 of the first stored sub-record without checking that it is a ftCmo.
int32_t ObjectTypeOf(const TBaseRecordStorage& subRecords) {
  const TRecordData* first = subRecords.Count() ? subRecords.Items(0) : nullptr;
  return first ? first->View().U16(0) : -1;
}

int32_t ObjectIdOf(const TBaseRecordStorage& subRecords) {
  const TRecordData* first = subRecords.Count() ? subRecords.Items(0) : nullptr;
  return first ? first->View().U16(2) : -1;
}

std::span<const uint8_t> ObjFormulaTokens(std::span<const uint8_t> data) {
  // For example, data whose count word is 5 gives the bytes at 6 to 10.
  return TRecordView(data).Bytes(6, Word(data, 0));
}

// ---------------------------------------------------------------------------------------------
// The objects

void TShapeOutsideMso::Assign(const TShapeOutsideMso& source) {
  // FShapeType is copied too, so assigning from an object of another class also takes over its
  // shape type.
  FOwnsObjData = source.FOwnsObjData;
  FObjId = source.FObjId;
  FOptions = source.FOptions;
  FShapeType = source.FShapeType;
}

// The base takes nothing. Returning false leaves the shape's sub-records with the caller, which
// MakeShapeObject relies on for classes that do not override this.
bool TShapeOutsideMso::ParseOBJ(const TBaseRecordStorage&) { return false; }

TShapeOutsideMsoBaseText::TShapeOutsideMsoBaseText(TMSOShapeType type) : TShapeOutsideMso(type) {
  // 18 zero bytes make TextLen and FormatLen read 0 before any TXO is read.
  FpTXO.resize(18, 0);
}

void TShapeOutsideMsoBaseText::Assign(const TShapeOutsideMso& source) {
  TShapeOutsideMso::Assign(source);
  // The text fields are copied only from a text source; from any other class this object keeps its
  // own text.
  if (auto* s = dynamic_cast<const TShapeOutsideMsoBaseText*>(&source)) {
    FpTXO = s->FpTXO;
    FText = s->FText;
    FTXORuns = s->FTXORuns;
  }
}

uint16_t TShapeOutsideMsoBaseText::TextLen() const { return Word(FpTXO, 10); }
uint16_t TShapeOutsideMsoBaseText::FormatLen() const { return Word(FpTXO, 12); }

void TShapeOutsideMsoBaseText::ReadText(std::span<const uint8_t> txo, const TTXOPieceSource& next) {
  FpTXO = txo;
  // A short body is padded with zeros, so a length word that was missing reads as 0.
  if (FpTXO.size() < 18) FpTXO.resize(18, 0);
  FText.clear();
  FTXORuns.clear();
  const size_t textLen = TextLen();
  // No CONTINUE piece is taken and the runs stay empty, even when FormatLen is not 0.
  if (textLen == 0) return;
  FText.reserve(textLen);
  while (FText.size() < textLen) {
    const auto piece = next();
    if (!piece) return;  // the text ends where the data ends; no runs follow then
    // An empty piece has no width flag; it is passed over and the next piece is taken.
    if (piece->empty()) continue;
    const uint8_t flag = (*piece)[0];
    if (flag > 1) throw XLSRWException("Unicode error in TXO");
    const auto chars = piece->subspan(1);
    // Each piece gives at most the characters still wanted. For example, TextLen 5 and a first
    // piece {0,'H','i'} leave 3 wanted for the next piece, whose width flag may differ.
    const size_t want = textLen - FText.size();
    const size_t at = FText.size();
    if (flag == 0) {
      const size_t n = std::min(want, chars.size());
      FText.resize(at + n);
      for (size_t i = 0; i < n; ++i) FText[at + i] = char16_t(chars[i]);
    } else {
      // An odd trailing byte of a UTF-16 piece is dropped.
      const size_t n = std::min(want, chars.size() / 2);
      FText.resize(at + n);
      for (size_t i = 0; i < n; ++i) FText[at + i] = char16_t(chars[2 * i] | chars[2 * i + 1] << 8);
    }
  }
  const size_t formatLen = FormatLen();
  // The runs where they lie when one piece holds them all (the usual case), else joined.
  std::vector<uint8_t> joined;
  std::span<const uint8_t> runs;
  // Pieces are taken until formatLen bytes are in, and first() cuts what the last piece holds
  // beyond that. runs may point into a piece only on the break, because no further call to next
  // follows it.
  while (runs.size() < formatLen) {
    const auto piece = next();
    if (!piece) break;
    const auto part = piece->first(std::min(piece->size(), formatLen - runs.size()));
    if (joined.empty() && part.size() == formatLen) {
      runs = part;
      break;
    }
    joined.insert(joined.end(), part.begin(), part.end());
    // runs is pointed at joined again after every insert, because insert may reallocate.
    runs = joined;
  }
  const TRecordView view(runs.data(), runs.size());
  // Only whole 8-byte runs are kept: 20 bytes give 2 runs and drop the last 4 bytes, and missing
  // CONTINUE records leave fewer runs.
  FTXORuns.resize(runs.size() / 8);
  for (size_t i = 0; i < FTXORuns.size(); ++i)
    FTXORuns[i] = {view.U16(8 * i), view.U16(8 * i + 2), view.U32(8 * i + 4)};
}

size_t TShapeOutsideMsoBaseText::ReadText(std::span<const uint8_t> txo,
                                          std::span<const std::span<const uint8_t>> pieces) {
  // taken counts every piece handed out, empty ones included, so the caller knows where the
  // records after the runs begin.
  size_t taken = 0;
  ReadText(txo, [&]() -> std::optional<std::span<const uint8_t>> {
    if (taken >= pieces.size()) return std::nullopt;
    return pieces[taken++];
  });
  return taken;
}

void TShapeOutsideMsoBaseText::SetFormatting(std::span<const TRecTXORUN> runs) {
  // Reserved becomes 0 in every run, whatever the input holds.
  FTXORuns.assign(runs.size(), TRecTXORUN{});
  for (size_t i = 0; i < runs.size(); ++i) {
    FTXORuns[i].CharIndex = runs[i].CharIndex;
    FTXORuns[i].FontIndex = runs[i].FontIndex;
  }
}

void TShapeOutsideMsoBaseText::SetDefaultTxo() {
  FText.clear();
  // Resizing to 0 first zeroes all 18 bytes, not only those past the old size.
  FpTXO.resize(0);
  FpTXO.resize(18, 0);
  PutWord(FpTXO, 0, 0x0212);
  FTXORuns.assign(2, TRecTXORUN{});
}

void TShapeOutsideMsoNote::Assign(const TShapeOutsideMso& source) {
  TShapeOutsideMsoBaseText::Assign(source);
  if (auto* s = dynamic_cast<const TShapeOutsideMsoNote*>(&source)) {
    FCellCol = s->FCellCol;
    FCellRow = s->FCellRow;
    FNoteOptions = s->FNoteOptions;
    FAuthor = s->FAuthor;
  }
}

// --- macro links -----------------------------------------------------------------------------

namespace {

// The 1-based name index of a macro link (PtgNameX at data offset 6); 0 when there is none.
uint16_t MacroNameIndex(std::span<const uint8_t> formula) {
  // 11 bytes are needed to read the index word at 9 and 10, and the token at 6 must be PtgNameX.
  const TRecordView v(formula);
  return v.Size() >= 11 && v.U8(6) == 0x39 ? v.U16(9) : 0;
}

std::vector<uint8_t> MacroLink(int32_t nameIndex) {
  // 14 bytes: the token count 7 at 0, zero reserved bytes 2 to 5, the 7 token bytes from 6 with a
  // zero sheet word at 7, and a zero fill byte at 13. The stored index is 1-based, so name 0
  // becomes word 1.
  std::vector<uint8_t> f(14, 0);
  PutWord(f, 0, 7);
  f[6] = 0x39;
  PutWord(f, 9, uint16_t(nameIndex + 1));
  return f;
}

void ShiftMacroName(std::vector<uint8_t>& formula, int32_t delta) {
  // Adds delta to the word at 9 whenever the data reaches offset 10, without looking at the token.
  // An empty formula is left as it is, and the sum wraps to 16 bits.
  if (formula.size() > 9 + 1) PutWord(formula, 9, uint16_t(Word(formula, 9) + delta));
}

void MacroNameDeleted(std::vector<uint8_t>& formula, int32_t index) {
  const uint16_t linked = MacroNameIndex(formula);
  // Example: deleting index 2 (link word 3) sets the word to 0, a link word of 5 becomes 4, and a
  // link word of 2 stays.
  if (linked == 0 || index < 0) return;
  if (int32_t(linked) == index + 1)
    PutWord(formula, 9, 0);
  else if (int32_t(linked) > index + 1)
    PutWord(formula, 9, uint16_t(linked - 1));
}

}  // namespace

TShapeOutsideMsoBaseTextMacro::TShapeOutsideMsoBaseTextMacro(TMSOShapeType type, TInternalNames* names)
    : TShapeOutsideMsoBaseText(type), FInternalNames(names) {
  // Objects of this class own their OBJ data from construction, unlike the base default of false.
  FOwnsObjData = true;
}

void TShapeOutsideMsoBaseTextMacro::Assign(const TShapeOutsideMso& source) {
  TShapeOutsideMsoBaseText::Assign(source);
  if (auto* s = dynamic_cast<const TShapeOutsideMsoBaseTextMacro*>(&source)) FMacroFormula = s->FMacroFormula;
}

std::u16string TShapeOutsideMsoBaseTextMacro::GetMacro() const {
  const uint16_t index = MacroNameIndex(FMacroFormula);
  // The index is 1-based. With no names table, or an index past Count, the result is empty.
  if (index == 0 || !FInternalNames || index > FInternalNames->Count()) return {};
  return FInternalNames->GetItems(index - 1).Name();
}

bool TShapeOutsideMsoBaseTextMacro::SetMacro(std::u16string_view name) {
  // A missing names table counts as not found and raises the same error; when the call returns, it
  // returns true.
  const int32_t index = FInternalNames ? FInternalNames->FindName(name) : -1;
  if (index < 0) throw XLSRWException(u"Can not find Name " + std::u16string(name));
  // Replaces the whole previous macro formula, bytes outside a link included.
  FMacroFormula = MacroLink(index);
  return true;
}

void TShapeOutsideMsoBaseTextMacro::NameIndexChanged(int32_t delta) { ShiftMacroName(FMacroFormula, delta); }
void TShapeOutsideMsoBaseTextMacro::NameDeleted(int32_t index) { MacroNameDeleted(FMacroFormula, index); }

// --- controls --------------------------------------------------------------------------------

TShapeControlButton::TShapeControlButton(TInternalNames* names)
    : TShapeOutsideMsoBaseTextMacro(TMSOShapeType::mstCtrlButton, names) {
  // The default ftCmo flags for a new button; ParseOBJ overwrites them from the stored ftCmo.
  FOptions = 0x4001;
}

bool TShapeControlButton::ParseOBJ(const TBaseRecordStorage& storage) {
  // Cleared first so that a button without ftMacro ends with no link.
  FMacroFormula.clear();
  WalkSubRecords(*this, storage, "Unknown record %.4X in OBJ LBS", [&](const TRecordData& rec) {
    // Any sub-record other than ftMacro raises; the walk itself handles ftCmo and ftEnd.
    if (rec.RecId != ftMacro) return 0;
    FMacroFormula = CopyOf(rec);
    return 1;
  });
  // Returning true makes MakeShapeObject clear the stored sub-records, so this object then holds
  // the only copy of their values.
  FOwnsObjData = true;
  return true;
}

TShapeControlCheckBox::TShapeControlCheckBox(TInternalNames* names)
    : TShapeControlCheckBox(TMSOShapeType::mstCtrlCheckBox, names) {}

TShapeControlCheckBox::TShapeControlCheckBox(TMSOShapeType type, TInternalNames* names)
    : TShapeOutsideMsoBaseTextMacro(type, names), FCBLS(12, 0) {
  FOptions = 0x0011;
}

void TShapeControlCheckBox::Assign(const TShapeOutsideMso& source) {
  TShapeOutsideMsoBaseTextMacro::Assign(source);
  if (auto* s = dynamic_cast<const TShapeControlCheckBox*>(&source)) {
    FCBLS = s->FCBLS;
    FCBLSFMLA = s->FCBLSFMLA;
    FCBLSDATA = s->FCBLSDATA;
  }
}

bool TShapeControlCheckBox::ParseOBJ(const TBaseRecordStorage& storage) {
  return ParseCheckOBJ(storage, "Unknown record %.4X in OBJ CBLS", [](const TRecordData&) { return 0; });
}

bool TShapeControlCheckBox::ParseCheckOBJ(const TBaseRecordStorage& storage, const char* unknown,
                                          const std::function<int(const TRecordData&)>& more) {
  // Cleared so that sub-records absent from this OBJ leave the fields empty rather than at their
  // construction defaults.
  FMacroFormula.clear();
  FCBLS.clear();
  FCBLSFMLA.clear();
  FCBLSDATA.clear();
  WalkSubRecords(*this, storage, unknown, [&](const TRecordData& rec) {
    switch (rec.RecId) {
      case ftMacro:
        FMacroFormula = CopyOf(rec);
        return 1;
      case ftCbls:
        FCBLS = CopyOf(rec);
        return 1;
      case ftCblsData:
        FCBLSDATA = CopyOf(rec);
        return 1;
      case ftCblsFmla:
        FCBLSFMLA = CopyOf(rec);
        return 1;
      default:
        // The check box's `more` rejects every type; the radio button's takes ftRbo and ftRboData.
        return more(rec);
    }
  });
  FOwnsObjData = true;
  return true;
}

uint16_t TShapeControlCheckBox::State() const { return Word(FCBLS, 0) & 3; }

void TShapeControlCheckBox::SetState(uint16_t value) {
  // An empty ftCbls, as after parsing an OBJ without one, is grown to 12 zero bytes so that the
  // write is kept. The word's bits above the low two are preserved.
  if (FCBLS.size() < 2) FCBLS.resize(12, 0);
  PutWord(FCBLS, 0, uint16_t((Word(FCBLS, 0) & ~3u) | value));
}

TShapeControlRadioButton::TShapeControlRadioButton(TInternalNames* names)
    : TShapeControlCheckBox(TMSOShapeType::mstCtrlRadioButton, names) {}

void TShapeControlRadioButton::Assign(const TShapeOutsideMso& source) {
  TShapeControlCheckBox::Assign(source);
  if (auto* s = dynamic_cast<const TShapeControlRadioButton*>(&source)) {
    FRBO = s->FRBO;
    FRBODATA = s->FRBODATA;
  }
}

bool TShapeControlRadioButton::ParseOBJ(const TBaseRecordStorage& storage) {
  // Cleared here because ParseCheckOBJ clears only the check-box fields.
  FRBO.clear();
  FRBODATA.clear();
  return ParseCheckOBJ(storage, "Unknown record %.4X in OBJ RBO", [&](const TRecordData& rec) {
    switch (rec.RecId) {
      case ftRbo:
        FRBO = CopyOf(rec);
        return 1;
      case ftRboData:
        FRBODATA = CopyOf(rec);
        return 1;
      default:
        return 0;
    }
  });
}

// --- scroll values and list data -------------------------------------------------------------

TObjSBS TObjSBS::FromBytes(std::span<const uint8_t> data) {
  // Layout: a u32 at 0, then eight words at 4 to 18, 20 bytes in all.
  const TRecordView v(data);
  TObjSBS s;
  s.Reserved = v.U32(0);
  s.ScrollPos = v.U16(4);
  s.MinimumValue = v.U16(6);
  s.MaximumValue = v.U16(8);
  s.ScrollWhenArrowClicked = v.U16(10);
  s.ScrollWhenBarClicked = v.U16(12);
  s.Horizontal = v.U16(14);
  s.Width = v.U16(16);
  s.Options = v.U16(18);
  return s;
}

std::vector<uint8_t> TObjSBS::ToBytes() const {
  std::vector<uint8_t> b(20, 0);
  // Reserved is split into two little-endian words matching the U32 at 0 read by FromBytes, so
  // FromBytes(ToBytes()) gives back the same values.
  PutWord(b, 0, uint16_t(Reserved));
  PutWord(b, 2, uint16_t(Reserved >> 16));
  const uint16_t words[] = {
      ScrollPos,  MinimumValue, MaximumValue, ScrollWhenArrowClicked, ScrollWhenBarClicked,
      Horizontal, Width,        Options};
  for (size_t i = 0; i < 8; ++i) PutWord(b, 4 + 2 * i, words[i]);
  return b;
}

size_t TObjLBS::LoadFromBuf(std::span<const uint8_t> buf) {
  const TRecordView v(buf);
  FLBSOrig.assign(buf.begin(), buf.end());
  size_t pos = 2;
  FFormula.clear();
  // A non-zero first word means a source formula follows: a token count at 2, a u32 at 4, the
  // tokens from 8 and a fill byte after them. With a PtgArea (9 bytes), pos becomes 18 and the
  // four words lie at 18 to 25; without a formula they lie at 2 to 9.
  if (v.U16(0) != 0) {
    const uint16_t n = v.U16(2);
    FUnknownFmlaData1 = v.U32(4);
    const auto tokens = v.Bytes(8, n);
    FFormula.assign(tokens.begin(), tokens.end());
    FUnknownFmlaData2 = v.U8(8 + size_t(n));
    pos = 9 + size_t(n);
  }
  FEntryCount = v.U16(pos);
  FSelectedEntry = v.U16(pos + 2);
  FStyle = v.U16(pos + 4);
  FLinkedEdit = v.U16(pos + 6);
  // The returned offset is cut to the data, so a subclass reading further starts at most at the
  // end of short data.
  return std::min(pos + 8, buf.size());
}

size_t TObjLBSListBox::LoadFromBuf(std::span<const uint8_t> buf) {
  size_t pos = TObjLBS::LoadFromBuf(buf);
  FMultiselect.clear();
  // Either of the style bits 0x30 means one selection byte per entry follows; pos moves only by
  // the bytes actually obtained.
  if (FStyle & 0x30) {
    const auto sel = TRecordView(buf).Bytes(pos, FEntryCount);
    FMultiselect.assign(sel.begin(), sel.end());
    pos += sel.size();
  }
  return pos;
}

size_t TObjLBSComboBox::LoadFromBuf(std::span<const uint8_t> buf) {
  const size_t pos = TObjLBS::LoadFromBuf(buf);
  const TRecordView v(buf);
  FComboStyle = v.U16(pos);
  FLineCount = v.U16(pos + 2);
  FUnknown = v.U16(pos + 4);
  return std::min(pos + 6, buf.size());
}

void TObjLBS::GetSourceArea(int32_t& sheet, int32_t& col1, int32_t& row1, int32_t& col2,
                            int32_t& row2) const {
  const TRecordView v(FFormula.data(), FFormula.size());
  if (FFormula.empty()) throw XLSRWException("No source area assigned");
  // PtgArea holds 0x25, first row, last row, first column, last column. PtgArea3d puts a sheet
  // word after its token, so each later field moves by 2. A sheet of -1 marks an area of this
  // sheet.
  if (FFormula.size() == 9 && FFormula[0] == 0x25) {
    sheet = -1;
    row1 = v.U16(1);
    row2 = v.U16(3);
    col1 = v.U16(5) & COLUMN_MASK;
    col2 = v.U16(7) & COLUMN_MASK;
  } else if (FFormula.size() == 11 && FFormula[0] == 0x3B) {
    sheet = v.U16(1);
    row1 = v.U16(3);
    row2 = v.U16(5);
    col1 = v.U16(7) & COLUMN_MASK;
    col2 = v.U16(9) & COLUMN_MASK;
  } else {
    throw XLSRWException("Unknown LBS formula.");
  }
}

bool TObjLBS::SetSourceArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  // Anything but a 9-byte PtgArea, a 3-D area included, is replaced by a zeroed PtgArea; the sheet
  // word is lost and the relative bits start clear.
  if (!(FFormula.size() == 9 && FFormula[0] == 0x25)) {
    FFormula.assign(9, 0);
    FFormula[0] = 0x25;
  }
  const uint16_t c1 = Word(FFormula, 5), c2 = Word(FFormula, 7);
  // Comparing before writing lets the caller mark a change only when a value really differs.
  if (Word(FFormula, 1) == row1 && Word(FFormula, 3) == row2 && (c1 & COLUMN_MASK) == col1 &&
      (c2 & COLUMN_MASK) == col2)
    return false;
  PutWord(FFormula, 1, uint16_t(row1));
  PutWord(FFormula, 3, uint16_t(row2));
  // The old column words keep their relative flags: a word of 0xC002 set to column 5 becomes
  // 0xC005.
  PutWord(FFormula, 5, uint16_t((c1 & ~COLUMN_MASK) | (col1 & COLUMN_MASK)));
  PutWord(FFormula, 7, uint16_t((c2 & ~COLUMN_MASK) | (col2 & COLUMN_MASK)));
  return true;
}

TShapeControlListBox::TShapeControlListBox(bool isComboBox)
    : TShapeControl(isComboBox ? TMSOShapeType::mstCtrlComboBox : TMSOShapeType::mstCtrlListBox),
      FIsComboBox(isComboBox) {
  FOwnsObjData = true;
  FOptions = 0x2011;
  FSBS.MaximumValue = 4;
  FSBS.ScrollWhenArrowClicked = 1;
  FSBS.ScrollWhenBarClicked = 5;
  FSBS.Width = 16;
  FSBS.Options = 1;
  // A PtgRef with row word 1, column word 1 and its fill byte: the 6-byte form SetDestCell
  // requires.
  FSBSFormula = {0x24, 1, 0, 1, 0, 0};
  // The LBS subclass follows the control's kind, since the drop-down form reads three more words.
  if (isComboBox) {
    auto lbs = std::make_unique<TObjLBSComboBox>();
    lbs->FLineCount = 10;
    FLBS = std::move(lbs);
  } else {
    FLBS = std::make_unique<TObjLBSListBox>();
  }
  FLBS->FEntryCount = 10;
  FLBS->FSelectedEntry = 1;
  FLBS->FStyle = 8;
}

void TShapeControlListBox::Assign(const TShapeOutsideMso& source) {
  TShapeOutsideMso::Assign(source);
  if (auto* s = dynamic_cast<const TShapeControlListBox*>(&source)) {
    FIsComboBox = s->FIsComboBox;
    FIsComboBoxAutoFilter = s->FIsComboBoxAutoFilter;
    FSBS = s->FSBS;
    FSBSFormula = s->FSBSFormula;
    FSBSFormulaOrig = s->FSBSFormulaOrig;
    FMacroFormula = s->FMacroFormula;
    // Clone gives this object its own copy of the source's LBS, of the same subclass, so later
    // edits on one side do not reach the other.
    FLBS = s->FLBS->Clone();
    FChanged = s->FChanged;
  }
}

bool TShapeControlListBox::ParseOBJ(const TBaseRecordStorage& storage) {
  FMacroFormula.clear();
  FSBSFormulaOrig.clear();
  FSBSFormula.clear();  // a control of the file without ftSbsFmla has no linked cell
  int32_t objType = -1;
  // The object type is looked up first so the take can tell a list from a drop-down when it
  // reaches ftLbsData; the walk itself records only the id and the flags.
  for (size_t i = 0; i < storage.Count(); ++i) {
    const TRecordData* rec = storage.Items(i);
    if (rec && rec->RecId == ftCmo) {
      objType = rec->View().U16(0);
      break;
    }
  }
  WalkSubRecords(*this, storage, "Unknown record %.4X in OBJ LBS", [&](const TRecordData& rec) {
    switch (rec.RecId) {
      case ftMacro:
        FMacroFormula = CopyOf(rec);
        return 1;
      case ftSbs:
        FSBS = TObjSBS::FromBytes(rec.Data);
        return 1;
      case ftSbsFmla:
        TakeSbsFormula(rec, FSBSFormula, FSBSFormulaOrig);
        return 1;
      case ftLbsData:
        // FLBS's subclass was fixed at construction, so a list reads its selection bytes and a
        // drop-down its three extra words.
        FLBS->LoadFromBuf(rec.Data);
        // For a list, the walk stops after ftLbsData; a drop-down goes on to the remaining
        // sub-records.
        return objType == otListBox ? 2 : 1;
      default:
        return 0;
    }
  });
  // The drop-down of an autofilter has no linked cell.
  if (FOptions & 0x0100) FSBSFormula.clear();
  FOwnsObjData = true;
  // false marks the values as read from the file; SetDestCell and SetSourceArea set it again on a
  // real change.
  FChanged = false;
  return true;
}

void TShapeControlListBox::GetDestCell(int32_t& col, int32_t& row) const {
  // Only the first byte is checked here, while SetDestCell needs exactly 6 bytes. An empty
  // formula, as an autofilter drop-down has, raises.
  if (FSBSFormula.empty() || FSBSFormula[0] != 0x24) throw XLSRWException("Unknown SBS formula.");
  row = Word(FSBSFormula, 1);
  col = Word(FSBSFormula, 3) & COLUMN_MASK;
}

void TShapeControlListBox::SetDestCell(int32_t col, int32_t row) {
  if (FSBSFormula.size() != 6 || FSBSFormula[0] != 0x24) throw XLSRWException("Unknown SBS formula.");
  const uint16_t c = Word(FSBSFormula, 3);
  // The cell is already linked, so nothing is written and FChanged is left as it is.
  if (Word(FSBSFormula, 1) == row && (c & COLUMN_MASK) == col) return;
  PutWord(FSBSFormula, 1, uint16_t(row));
  // The relative flags of the old column word are kept.
  PutWord(FSBSFormula, 3, uint16_t((c & ~COLUMN_MASK) | (col & COLUMN_MASK)));
  FChanged = true;
}

void TShapeControlListBox::SetSourceArea(int32_t, int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
  // The sheet argument goes unused, because TObjLBS::SetSourceArea always stores an area of this
  // sheet.
  if (FLBS->SetSourceArea(col1, row1, col2, row2)) FChanged = true;
}

// The same link handling as the macro text objects, applied to this control's own ftMacro data.
void TShapeControlListBox::NameIndexChanged(int32_t delta) { ShiftMacroName(FMacroFormula, delta); }
void TShapeControlListBox::NameDeleted(int32_t index) { MacroNameDeleted(FMacroFormula, index); }

// Both conditions are needed: bit 8 of the ftCmo flags, and no linked cell, which is how ParseOBJ
// leaves a control with that bit.
bool TShapeControlComboBox::IsAutoFilter() const { return (FOptions & 0x0100) && FSBSFormula.empty(); }

void TShapeControlComboBox::SetIsAutoFilter(bool value) {
  // false is only checked: it raises for an autofilter drop-down and otherwise changes nothing.
  if (!value) {
    if (IsAutoFilter()) throw XLSRWException("An autofilter combo box can not be changed to a normal.");
    return;
  }
  // 0x2101 includes bit 8, and clearing the cell below makes IsAutoFilter true afterwards.
  FOptions = 0x2101;
  FLBS->FStyle = 0x0301;
  // The drop-down fields are set only when FLBS has the drop-down form.
  if (auto* combo = dynamic_cast<TObjLBSComboBox*>(FLBS.get())) {
    combo->FComboStyle = 10;
    combo->FLineCount = 8;
  }
  FSBSFormula.clear();
}

TShapeControlScrollBar::TShapeControlScrollBar()
    : TShapeOutsideMso(TMSOShapeType::mstCtrlScrollBar), FSBS(20, 0) {
  FOwnsObjData = true;
  FOptions = 0x6011;
}

void TShapeControlScrollBar::Assign(const TShapeOutsideMso& source) {
  TShapeOutsideMso::Assign(source);
  if (auto* s = dynamic_cast<const TShapeControlScrollBar*>(&source)) {
    FSBS = s->FSBS;
    FSBSFormula = s->FSBSFormula;
    FSBSFormulaOrig = s->FSBSFormulaOrig;
    FMacroFormula = s->FMacroFormula;
  }
}

bool TShapeControlScrollBar::ParseOBJ(const TBaseRecordStorage& storage) {
  FMacroFormula.clear();
  // A scroll bar parsed without ftSbs keeps an empty FSBS until a setter grows it.
  FSBS.clear();
  FSBSFormula.clear();
  FSBSFormulaOrig.clear();
  WalkSubRecords(*this, storage, "Unknown record %.4X in OBJ CBLS", [&](const TRecordData& rec) {
    switch (rec.RecId) {
      case ftMacro:
        FMacroFormula = CopyOf(rec);
        return 1;
      case ftSbs:
        FSBS = CopyOf(rec);
        return 1;
      case ftSbsFmla:
        TakeSbsFormula(rec, FSBSFormula, FSBSFormulaOrig);
        return 1;
      default:
        return 0;
    }
  });
  FOwnsObjData = true;
  return true;
}

void TShapeControlScrollBar::SetWord(size_t off, uint16_t v) {
  // Growing to 20 bytes first keeps PutWord from dropping a write to a short FSBS. Offsets 4 to 12
  // are the words FromBytes reads as ScrollPos through ScrollWhenBarClicked.
  if (FSBS.size() < 20) FSBS.resize(20, 0);
  PutWord(FSBS, off, v);
}

// --- the object of a shape -------------------------------------------------------------------

std::shared_ptr<TShapeOutsideMso> MakeShapeObject(TBaseRecordStorage& subRecords, bool hasText,
                                                  TInternalNames* names) {
  std::shared_ptr<TShapeOutsideMso> object;  // made with its count in one piece
  const int32_t objType = ObjectTypeOf(subRecords);
  switch (objType) {
    case -1:
      return nullptr;  // an OBJ of length 0 makes no object
    case otChart:
      object = std::make_shared<TShapeOutsideMsoChart>();
      break;
    case otTextBox:
      // A text box without a following TXO gets no object, and so does any type in the default
      // branch.
      if (hasText) object = std::make_shared<TShapeOutsideMsoBaseText>(TMSOShapeType::mstTextBox);
      break;
    case otButton:
      object = std::make_shared<TShapeControlButton>(names);
      break;
    case otCheckBox:
      object = std::make_shared<TShapeControlCheckBox>(names);
      break;
    case otRadioButton:
      object = std::make_shared<TShapeControlRadioButton>(names);
      break;
    case otScrollBar:
      object = std::make_shared<TShapeControlScrollBar>();
      break;
    case otListBox:
      object = std::make_shared<TShapeControlListBox>();
      break;
    case otDropDown:
      object = std::make_shared<TShapeControlComboBox>();
      break;
    case otNote:
      object = std::make_shared<TShapeOutsideMsoNote>();
      break;
    default:
      if (hasText) {
        // Labels, group boxes and drawings keep a shape type of their own; every other type here
        // becomes mstUnknown.
        const TMSOShapeType kind = objType == otLabel      ? TMSOShapeType::mstCtrlLabel
                                   : objType == otGroupBox ? TMSOShapeType::mstCtrlGroupBox
                                   : objType == otDrawing  ? TMSOShapeType::mstTextShape
                                                           : TMSOShapeType::mstUnknown;
        object = std::make_shared<TShapeOutsideMsoBaseText>(kind);
      }
      break;
  }
  if (object) {
    // The id stays 0 unless ParseOBJ meets a ftCmo. An object whose ParseOBJ returns false keeps
    // id 0, and the sub-records stay with the caller.
    object->FObjId = 0;
    if (object->ParseOBJ(subRecords)) subRecords.Clear();
  }
  return object;
}

}  // namespace xls::biff

/*
 * Reads the workbook's drawing group (the MSODRAWINGGROUP record and the records that continue it)
 * into its shape-id clusters, default properties, colour lists and picture store, and updates the
 * clusters as sheet drawings are read, added or deleted. TMSOPicture::ReadBSE reads each store
 * entry: metafiles are inflated with zlib under a per-picture ratio and a running total that the
 * group shares through FInflated, other pictures are copied, and every stored picture gets an MD4
 * hash of its bytes. Pictures loaded from files lose their file headers, and SaveToStream puts a
 * BMP file header back on a DIB. ReadBStore drops an entry that fails, with a warning, but still
 * counts its position, so each kept picture carries its place in the file's store.
 */
#include "xls/biff/escherpictures.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/textcodec.h"
#include "xls/biff/biffrecordview.h"
#include "xls/biff/xlsreadii.h"
#include "xls/biff/xlsstream.h"
#include "xls/crypto/md4hash.h"
#include "xls/model/xlserrors.h"
#include "xls/model/xlsimages.h"

namespace xls::biff {

namespace {

// A store entry (FBSE): its fixed part, the fields of it read here, and the 8-byte header of the
// picture record (OfficeArtRecordHeader) that follows the entry's name.
constexpr size_t kEntryFixedBytes = 36;
constexpr size_t kEntryBtWin32 = 0;     // the picture's type, one byte
constexpr size_t kEntrySize = 20;       // the picture record's bytes with its header, 32-bit
constexpr size_t kEntryRefCount = 24;   // cRef, 32-bit
constexpr size_t kEntryNameBytes = 33;  // cbName, one byte
constexpr size_t kRecordHeaderBytes = 8;
// The header of a metafile's picture record: the fields of it read here.
constexpr size_t kMetafileHeaderBytes = 34;
constexpr size_t kMetafileSize = 0;          // cbSize, the bytes inflated
constexpr size_t kMetafileBounds = 4;        // rcBounds: left, top, right, bottom, 32-bit each
constexpr size_t kMetafilePtSize = 20;       // ptSize: x, y
constexpr size_t kMetafileSaved = 28;        // cbSave, the bytes stored
constexpr size_t kMetafileCompression = 32;  // 0 deflate, 0xFE none

// An entry claims no picture: no reference, or an empty entry of its fixed part alone.
bool ClaimsNoPicture(uint32_t cRef, uint8_t btWin32, size_t entryBytes) {
  // cRef is read as signed, so a count with its top bit set also claims nothing; a type-0 entry of
  // exactly 36 bytes is an empty slot.
  return int32_t(cRef) <= 0 || (btWin32 == 0 && entryBytes == kEntryFixedBytes);
}

// Little-endian: 0x12345678 is written as 78 56 34 12.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Only ASCII letters are raised: "photo.Png" gives "PNG", and a name without an extension gives an
// empty string.
std::u16string UpperExt(const std::filesystem::path& fileName) {
  std::u16string e = kws::Utf8ToUtf16(fileName.extension().string());
  if (!e.empty() && e[0] == u'.') e.erase(0, 1);
  for (char16_t& c : e)
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return e;
}

// Folding covers ASCII letters only; any other characters must match exactly.
bool SameTextIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Offset of a DIB's pixels behind the 14-byte file header: header, colour masks, colour table.
uint32_t DibPixelOffset(std::span<const uint8_t> dib) {
  // Example: a 40-byte header at 8 bits with ClrUsed 0 has 256 four-byte entries, so 14 + 40 +
  // 1024 = 1078; at 24 bits there is no table, giving 54; a 12-byte core header at 4 bits gives 14
  // + 12 + 16 * 3 = 74.
  const TRecordView v(dib);
  const uint32_t headerSize = v.U32(0);
  uint64_t table = 0;
  if (headerSize == 12) {  // BITMAPCOREHEADER: 3-byte colour entries
    const uint16_t bits = v.U16(10);
    table = bits <= 8 ? (uint64_t(1) << bits) * 3 : 0;
  } else {
    const uint16_t bits = v.U16(14);
    const uint32_t compression = v.U32(16), used = v.U32(32);
    table = uint64_t(used ? used : (bits <= 8 ? uint32_t(1) << bits : 0)) * 4;
    // Only the 40-byte header is followed by separate masks; larger headers carry them inside.
    if (headerSize == 40 && compression == 3) table += 12;  // BI_BITFIELDS masks
    if (headerSize == 40 && compression == 6) table += 16;  // BI_ALPHABITFIELDS masks
  }
  const uint64_t offset = 14 + uint64_t(headerSize) + table;
  // Clamped to the end of the data written, so a header that claims a larger table cannot point
  // past the file.
  return uint32_t(std::min<uint64_t>(offset, 14 + uint64_t(dib.size())));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void TDGG::LoadFromBuffer(std::span<const uint8_t> body) {
  const TRecordView v(body);
  if (body.size() < 16) throw XLSRWException("DGG record too short");
  FMaxSpId = v.U32(0);
  const uint32_t cidcl = v.U32(4);
  FSavedShapes = v.U32(8);
  FSavedDrawings = v.U32(12);
  // cidcl counts one more than the clusters stored; cidcl 0 reads none instead of wrapping to
  // SIZE_MAX. Clusters are appended, so the caller clears FItems first (as LoadFromBuffer does).
  const size_t n = v.Bound(cidcl == 0 ? 0 : size_t(cidcl) - 1, 16, 8);
  for (size_t i = 0; i < n; ++i) {
    auto d = std::make_unique<TDGGData>();
    d->FFIDCL.DgId = v.U32(16 + 8 * i);
    d->FFIDCL.SpIdUsed = v.U32(20 + 8 * i);
    FItems.push_back(std::move(d));
  }
}

// ---------------------------------------------------------------------------------------------
TMSOPicture::TMSOPicture(TEscherGroup* owner) : FOwner(owner) {
  // The picture is not in the store yet while it is made, so with three stored pictures the new
  // one is named "Picture 4".
  FName = u"Picture " + kws::Utf8ToUtf16(std::to_string(owner ? owner->Count() + 1 : 1));
}

void TMSOPicture::ComputeHash() {
  TMD4Hash md4;
  md4.Init();
  // The hash is over FPicture as kept, so it is computed after inflating or after file headers are
  // stripped.
  md4.Update(FPicture);
  md4.Final(FHash);
}

void TMSOPicture::Inflate(std::span<const uint8_t> stored, uint32_t declared) {
  // Checked before anything is allocated; empty stored data counts as one byte.
  if (uint64_t(declared) > MSO_MAX_INFLATE_RATIO * std::max<uint64_t>(stored.size(), 1))
    throw XLSRWException("Picture declares more bytes than its data can inflate to");
  uint64_t alone = 0;
  // A picture without an owner counts against a local total, so only its own size limit applies to
  // it.
  uint64_t& total = FOwner ? FOwner->FInflated : alone;
  if (total + declared > MSO_MAX_INFLATE_TOTAL)
    throw XLSRWException("Pictures of the workbook inflate to more than 256 MiB");
  std::vector<uint8_t> out(declared);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw XLSRWException("ZLib decompress error");
  z.next_in = const_cast<Bytef*>(stored.data());
  z.avail_in = uInt(stored.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  // One call with Z_FINISH: truncated input leaves output room and ends with a code other than
  // Z_STREAM_END, which raises below.
  int rc = inflate(&z, Z_FINISH);
  if (rc == Z_BUF_ERROR && z.avail_out == 0) {
    // Output full: the stream must end here, else it inflates beyond its declared size.
    uint8_t probe;
    z.next_out = &probe;
    z.avail_out = 1;
    rc = inflate(&z, Z_FINISH);
    if (rc != Z_STREAM_END) {
      inflateEnd(&z);
      throw XLSRWException("Picture inflates to more than its declared size");
    }
  }
  // When the stream did not reach its end, nothing counts as produced; that case raises just
  // below, once zlib's state has been freed.
  const size_t produced = out.size() - (rc == Z_STREAM_END ? z.avail_out : out.size());
  inflateEnd(&z);
  if (rc != Z_STREAM_END) throw XLSRWException("ZLib decompress error");
  out.resize(produced);
  // The shared total grows by the bytes actually produced, not by the declared size.
  total += produced;
  FPicture = std::move(out);
}

bool TMSOPicture::ReadBSE(const TMSOHeader& header, std::span<const uint8_t> body) {
  if (header.FBT != MSO_BSE) throw XLSRWException("Expected record missing: BSE");
  TMSOCursor c(body);
  // The fixed part is taken whole; an entry shorter than its 36 bytes fails in the cursor.
  const TRecordView fixed(c.Take(kEntryFixedBytes));
  const uint8_t btWin32 = fixed.U8(kEntryBtWin32);
  const uint32_t size = fixed.U32(kEntrySize);
  const uint32_t cRef = fixed.U32(kEntryRefCount);
  const uint8_t cbName = fixed.U8(kEntryNameBytes);
  if (cbName > 0) {
    // The name is cut to the bytes present, an odd last byte is ignored, and trailing NULs are
    // removed; a zero cbName keeps any earlier name.
    const TRecordView name(c.Take(std::min<size_t>(cbName, c.Remaining())));
    FBlipName.clear();
    for (size_t i = 0; i + 1 < name.Size(); i += 2) FBlipName.push_back(char16_t(name.U16(i)));
    while (!FBlipName.empty() && FBlipName.back() == 0) FBlipName.pop_back();
  }
  // Type and reference count are set before the no-picture check, so an entry that returns false
  // still has them.
  FPictType = btWin32;
  FRefCount = int32_t(cRef);
  if (ClaimsNoPicture(cRef, btWin32, header.Length)) return false;
  if (c.Remaining() < kRecordHeaderBytes) throw XLSRWException("Expected record missing: BLIP");
  const TMSOHeader blip = c.Header();
  if (blip.FBT < MSO_BLIPFIRST || blip.FBT > MSO_BLIPLAST)
    throw XLSRWException("Expected record missing: BLIP");
  // The entry's size field must equal the picture record's length plus its 8-byte header: a record
  // of 1000 bytes needs size 1008.
  if (uint64_t(size) != uint64_t(blip.Length) + kRecordHeaderBytes)
    throw XLSRWException("Blip size in BSE don't match actually blip");
  TMSOCursor b(c.Take(blip.Length, "Blip size in BSE don't match actually blip"));
  // One 16-byte id, two when the instance is odd.
  b.Take((blip.Instance() & 1) ? 32 : 16);
  if (btWin32 == msoblipEMF || btWin32 == msoblipWMF || btWin32 == msoblipPICT) {
    const TRecordView mh(b.Take(kMetafileHeaderBytes));
    const uint32_t cbSize = mh.U32(kMetafileSize);
    BoundsLeft = mh.I32(kMetafileBounds);
    BoundsTop = mh.I32(kMetafileBounds + 4);
    BoundsRight = mh.I32(kMetafileBounds + 8);
    BoundsBottom = mh.I32(kMetafileBounds + 12);
    SizeX = mh.I32(kMetafilePtSize);
    SizeY = mh.I32(kMetafilePtSize + 4);
    const uint32_t cbSave = mh.U32(kMetafileSaved);
    // cbSave is capped at what remains, so a short record stores or inflates fewer bytes instead
    // of failing in the cursor.
    const auto stored = b.Take(std::min<size_t>(cbSave, b.Remaining()));
    if (mh.U8(kMetafileCompression) == 0)
      Inflate(stored, cbSize);
    else
      FPicture.assign(stored.begin(), stored.end());
  } else {
    b.Take(1);  // tag
    const auto data = b.Take(b.Remaining());
    FPicture.assign(data.begin(), data.end());
  }
  ComputeHash();
  // A type-0 entry that still holds a picture is read and hashed but returns false, and its caller
  // does not store it.
  return btWin32 != 0;
}

void TMSOPicture::SaveToStream(std::vector<uint8_t>& out) const {
  // A DIB is kept without its file header; this rebuilds it. Example: a 1000-byte DIB with a
  // 40-byte header at 24 bits gets file size 1014 and pixel offset 54.
  if (FPictType == msoblipDIB) {
    out.push_back('B');
    out.push_back('M');
    Put32(out, uint32_t(FPicture.size() + 14));
    Put32(out, 0);
    Put32(out, DibPixelOffset(FPicture));
  }
  out.insert(out.end(), FPicture.begin(), FPicture.end());
}

void TMSOPicture::LoadFromFile(const std::filesystem::path& fileName) {
  // The type comes from the extension first, so an unknown extension raises before the file is
  // opened.
  const uint8_t kind = PictureTypeFromFileExt(fileName);
  std::ifstream f(fileName, std::ios::binary);
  if (!f) throw XLSRWException("Can not open file " + fileName.string());
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  LoadFromStream(data, kws::Utf8ToUtf16(fileName.string()), kind);
}

void TMSOPicture::LoadFromStream(std::span<const uint8_t> data, std::u16string_view name, uint8_t kind) {
  // The size limit is chosen by the name's extension, not by `kind`.
  if (UpperExt(std::filesystem::path(kws::Utf16ToUtf8(name))) == u"BMP" && data.size() > 32767)
    throw XLSRWException("Bitmap (BMP) pictures can be max 32767 bytes in size");
  FBlipName = std::u16string(name);
  FPictType = kind;
  FRefCount = 0;
  const TRecordView v(data);
  size_t skip = 0;
  if (kind == msoblipWMF && v.U32(0) == 0x9AC6CDD7) skip = 22;            // placeable header
  if (kind == msoblipDIB && v.U8(0) == 'B' && v.U8(1) == 'M') skip = 14;  // file header
  // The skip is capped by the data size, so a short input leaves an empty picture instead of
  // reading past it.
  skip = std::min(skip, data.size());
  FPicture.assign(data.begin() + std::ptrdiff_t(skip), data.end());
  ComputeHash();
}

void TMSOPicture::SetFilename(const std::filesystem::path& fileName) {
  const std::u16string name = kws::Utf8ToUtf16(fileName.string());
  // Any picture of the owner with the same name, this one included, is refused, comparing ASCII
  // letters without case.
  if (FOwner)
    for (size_t i = 0; i < FOwner->Count(); ++i)
      if (SameTextIgnoringCase(FOwner->GetMSOPicture(i)->FBlipName, name))
        throw XLSRWException("A picture with this name already exists.");
  if (SameTextIgnoringCase(FBlipName, name)) throw XLSRWException("A picture with this name already exists.");
  // Loading replaces FBlipName with the full path read.
  LoadFromFile(fileName);
}

// Lowercase extensions without the dot; PICT and every other type give nullptr.
const char* PictureFileExt(uint8_t kind) {
  switch (kind) {
    case msoblipEMF:
      return "emf";
    case msoblipWMF:
      return "wmf";
    case msoblipJPEG:
      return "jpg";
    case msoblipPNG:
      return "png";
    case msoblipDIB:
      return "bmp";
    default:
      return nullptr;
  }
}

// Case does not matter, and both JPG and JPEG map to JPEG; any other extension raises with the
// extension in its message.
uint8_t PictureTypeFromFileExt(const std::filesystem::path& fileName) {
  const std::u16string e = UpperExt(fileName);
  if (e == u"WMF") return msoblipWMF;
  if (e == u"EMF") return msoblipEMF;
  if (e == u"PICT") return msoblipPICT;
  if (e == u"JPG" || e == u"JPEG") return msoblipJPEG;
  if (e == u"PNG") return msoblipPNG;
  if (e == u"BMP") return msoblipDIB;
  throw XLSRWException(u"Unknown picture type " + e);
}

bool MetafilePixelSize(const TMSOPicture& picture, int32_t& width, int32_t& height) {
  // The spans are taken in 64 bits, so bounds at opposite ends of the 32-bit range cannot
  // overflow.
  return xls::MetafilePixelSize(picture.SizeX, picture.SizeY,
                                int64_t(picture.BoundsRight) - picture.BoundsLeft,
                                int64_t(picture.BoundsBottom) - picture.BoundsTop, width, height);
}

// ---------------------------------------------------------------------------------------------
TEscherGroup::TEscherGroup() = default;
TEscherGroup::~TEscherGroup() = default;

void TEscherGroup::Clear() {
  FDGG.Clear();
  FOPT.Clear();
  FSplitMenuColors.clear();
  FColorMRU.clear();
  FUnknown.Clear();
  FPictures.clear();
  FCurrSpIdBlock = 0;
  // Resetting FInflated starts the workbook-wide inflate budget again.
  FInflated = 0;
}

void TEscherGroup::LoadFromStream(TXLSStream& stream) {
  // The group's bytes: this record's body and the bodies of the records that continue it.
  std::vector<uint8_t> data(stream.RecordRemaining());
  data.resize(stream.Read(data.data(), data.size()));
  // The loop stops at the first record that is neither CONTINUE nor MSODRAWINGGROUP, or at a
  // header cut short.
  for (uint16_t next = stream.PeekHeader(); next == BIFFID_CONTINUE || next == BIFFID_MSODRAWINGGROUP;
       next = stream.PeekHeader()) {
    TBIFFHeader h;
    if (stream.ReadHeader(h) < 4) break;
    const size_t at = data.size();
    data.resize(at + h.Length);
    // A short read shrinks the buffer to the bytes actually read, so no unread zeros are parsed.
    data.resize(at + stream.Read(data.data() + at, h.Length));
    // Copied: the stream windows read through are free again (a group of many megabytes holds
    // one window at a time, not all of them until the record loop's next record).
    stream.ReleaseWindows();
  }
  LoadFromBuffer(data);
}

void TEscherGroup::LoadFromBuffer(std::span<const uint8_t> data) {
  TMSOCursor root(data);
  const TMSOHeader h = root.Header("Expected record missing: DGGContainer");
  if (h.FBT != MSO_DGGCONTAINER) throw XLSRWException("Expected record missing: DGGContainer");
  // A container claiming more than the data holds is read as far as the data goes; `cut` raises
  // only after the records that fit are kept.
  const bool cut = h.Length > root.Remaining();
  TMSOCursor c(root.Take(std::min<size_t>(h.Length, root.Remaining())));
  while (c.Remaining() > 0) {
    const TMSOHeader r = c.Header("MSOHeader split in MSODRAWINGGROUP");
    const auto body = c.Take(r.Length, "Error while reading MSODRAWINGGROUP. Length < 0");
    switch (r.FBT) {
      case MSO_BSTORECONTAINER:
        ReadBStore(body);
        break;
      case MSO_DGG:
        FDGG.Clear();
        FDGG.LoadFromBuffer(body);
        // Shape ids are handed out in blocks of 1024: FMaxSpId 3074 gives block 3072, and
        // NextSpIdBlock then returns 4096.
        FCurrSpIdBlock = FDGG.FMaxSpId & ~uint32_t(0x3FF);
        break;
      case MSO_OPT:
        FOPT.LoadFromBuffer(body, r.Instance());
        break;
      case MSO_CLSID:
        throw XLSRWException("CLSID in MSODRAWINGGROUP");
      case MSO_COLORMRUCONTAINER:
      case MSO_SPLITMENUCOLORCONTAINER: {
        std::vector<uint32_t>& colors = r.FBT == MSO_COLORMRUCONTAINER ? FColorMRU : FSplitMenuColors;
        const TRecordView v(body);
        // The record's instance gives the colour count, four bytes each.
        const size_t n = v.Bound(r.Instance(), 0, 4);
        colors.clear();
        for (size_t i = 0; i < n; ++i) colors.push_back(v.U32(4 * i));
        break;
      }
      default:
        // Other records are kept as read, with their header.
        FUnknown.Add(r, body);
        break;
    }
  }
  if (cut) throw XLSRWException("Error while reading MSODRAWINGGROUP. Length < 0");
}

namespace {

// The fixed part of a store entry and its name, and whether a picture record can follow
// them (one that cannot raises "Expected record missing: BLIP" in ReadBSE once the entry claims a
// picture: it is told here without making the entry's object).
bool HoldsPictureRecord(std::span<const uint8_t> entry) {
  // Returns true for every case ReadBSE handles itself; false only when an entry claims a picture
  // but cannot hold its 8-byte header after the name. Example: cbName 10 needs 36 + 10 + 8 = 54
  // bytes, so a 50-byte entry is false.
  if (entry.size() < kEntryFixedBytes) return true;  // too short for its fixed part: ReadBSE names the fault
  const TRecordView v(entry);
  if (ClaimsNoPicture(v.U32(kEntryRefCount), v.U8(kEntryBtWin32), entry.size())) return true;
  const size_t name = std::min<size_t>(v.U8(kEntryNameBytes), entry.size() - kEntryFixedBytes);
  return entry.size() >= kEntryFixedBytes + name + kRecordHeaderBytes;
}

}  // namespace

void TEscherGroup::ReadBStore(std::span<const uint8_t> body) {
  TMSOCursor c(body);
  // Non-BSE records are skipped without counting, while dropped entries still count, so n is the
  // 0-based position in the file's store.
  int32_t n = 0;  // position of the entry in the file's store
  FEntriesDropped = 0;
  while (c.Remaining() > 0) {
    const TMSOHeader h = c.Header("MSOHeader split in MSODRAWINGGROUP");
    const auto entry = c.Take(h.Length, "Error while reading MSODRAWINGGROUP. Length < 0");
    if (h.FBT != MSO_BSE) continue;  // a picture record outside an entry, or other data
    // Entries past the limit are only counted in FEntriesDropped, with no warning each.
    if (n >= FMaxEntries) {
      ++FEntriesDropped;
      continue;
    }
    const auto dropped = [&](std::u16string_view why) {
      Warn(u"Picture " + kws::Utf8ToUtf16(std::to_string(n + 1)) + u" of the drawing group dropped: " +
           std::u16string(why));
    };
    if (!HoldsPictureRecord(entry)) {
      dropped(u"Expected record missing: BLIP");
      ++n;
      continue;
    }
    auto picture = std::make_unique<TMSOPicture>(this);
    bool stored = false;
    try {
      // A failing entry is reported through `dropped` and its object discarded; reading goes on
      // with the next entry.
      stored = picture->ReadBSE(h, entry);
    } catch (const XLSRWException& e) {
      dropped(e.Message());
    }
    if (stored) {
      picture->SetFileBlipId(n);
      FPictures.push_back(std::move(picture));
    }
    ++n;
  }
}

// ---------------------------------------------------------------------------------------------
void TEscherGroup::AddFileDrawing(TEscherDrawing* drawing, uint32_t dgId, uint32_t shapeCount) {
  for (auto& d : FDGG.FItems)
    if (d->FFIDCL.DgId == dgId) {
      d->FDrawing = drawing;
      d->FNewDrawing = false;
      return;
    }
  auto d = std::make_unique<TDGGData>();
  d->FFIDCL.DgId = dgId;
  d->FFIDCL.SpIdUsed = shapeCount;
  d->FDrawing = drawing;
  FDGG.FItems.push_back(std::move(d));
  // FSavedDrawings is raised to at least the number of clusters and never lowered here.
  if (FDGG.FSavedDrawings < FDGG.FItems.size()) FDGG.FSavedDrawings = uint32_t(FDGG.FItems.size());
}

void TEscherGroup::UpdateFIDCL(uint32_t dgId) {
  // Marks the drawing's cluster as new; an id with no cluster raises.
  for (auto& d : FDGG.FItems)
    if (d->FFIDCL.DgId == dgId) {
      d->FNewDrawing = true;
      return;
    }
  throw XLSRWException("Can not update FIDCL for DgId #" + std::to_string(dgId));
}

void TEscherGroup::DeleteFIDCL(uint32_t dgId) {
  // An empty list returns quietly; otherwise an id without a cluster raises.
  if (FDGG.FItems.empty()) return;
  for (auto it = FDGG.FItems.begin(); it != FDGG.FItems.end(); ++it)
    if ((*it)->FFIDCL.DgId == dgId) {
      FDGG.FItems.erase(it);
      // The saved-drawing count drops by one but not below zero.
      if (FDGG.FSavedDrawings > 0) --FDGG.FSavedDrawings;
      return;
    }
  throw XLSRWException("Can not delete FIDCL for DgId #" + std::to_string(dgId));
}

uint32_t TEscherGroup::NextSpIdBlock() {
  // Each call advances by 1024: from 0 it returns 1024, then 2048.
  FCurrSpIdBlock += 1024;
  return FCurrSpIdBlock;
}

void TEscherGroup::AddDrawing(TEscherDrawing* drawing, uint32_t& dgId, uint32_t& spIdBlock) {
  // The first drawing of an empty group seeds the group's default properties, split-menu colours
  // and saved-shape count.
  if (FDGG.FItems.empty()) {
    FOPT.Clear();
    FOPT.AddValue(0x00BF, 0x00080008);
    FOPT.AddValue(0x0181, 0x08000041);
    FOPT.AddValue(0x01C0, 0x08000040);
    FOPT.SetItemCount();
    FSplitMenuColors = {0x0800000D, 0x0800000C, 0x08000017, 0x100000F7};
    FDGG.FSavedShapes = 1;
  }
  auto d = std::make_unique<TDGGData>();
  d->FNewDrawing = true;
  // The id follows the cluster count: with two clusters the new drawing gets id 3.
  d->FFIDCL.DgId = uint32_t(FDGG.FItems.size()) + 1;
  d->FDrawing = drawing;
  dgId = d->FFIDCL.DgId;
  FDGG.FItems.push_back(std::move(d));
  spIdBlock = NextSpIdBlock();
  ++FDGG.FSavedDrawings;
}

// ---------------------------------------------------------------------------------------------
TMSOPicture* TMSOPictures::Add() {
  auto p = std::make_unique<TMSOPicture>(this);
  // The id is the picture's 1-based position at the end of the store: the first picture added to
  // an empty store gets 1.
  p->SetFileBlipId(int32_t(FPictures.size()) + 1);
  FPictures.push_back(std::move(p));
  return FPictures.back().get();
}

void TMSOPictures::GetBlipIds(std::vector<int32_t>& list) const {
  // Appends in store order without clearing `list` first.
  for (const auto& p : FPictures) list.push_back(p->FileBlipId());
}

}  // namespace xls::biff

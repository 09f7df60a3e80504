/*
 * Measures image data and keeps a workbook's images in a list with lookup maps. GetImageSize reads
 * pixel dimensions from JPEG, PNG, EMF or WMF headers, and metafiles convert their physical size
 * through MetafilePixelSize at 96 pixels per inch. TXc12GraphicImages indexes each image by file
 * id, by lower-cased description, and by the pair of drawing relationship id and relationship id,
 * for both its own use and the extra uses recorded by AddUse. Added updates the maps when an image
 * is inserted; Reindex rebuilds them after deletion, extraction or renaming. LoadFromStream
 * returns the image already loaded under the same file name, or adds a new one only if its size
 * can be read.
 */
#include "xls/model/xlsimages.h"

#include <charconv>
#include <climits>
#include <cstdio>

#include "platform/textcodec.h"
#include "xls/model/xlsbudgeterror.h"
#include "xls/model/xlserrors.h"

namespace xls {

void TXpgElementBudget::Exceeded() const { throw XLSBudgetException(FWhat); }

namespace {
// TypeExt and ExtFromType read this table at the enum value's number, so this order and the enum's
// order must match.
constexpr std::u16string_view kTypeExt[] = {u"jpeg", u"png", u"emf", u"wmf", u"GIF", u"???"};

// The caller checks the bounds first. Bytes 01 E0 give 480.
uint32_t BE16(std::span<const uint8_t> d, size_t p) { return uint32_t(d[p] << 8 | d[p + 1]); }
uint32_t BE32(std::span<const uint8_t> d, size_t p) {
  return uint32_t(d[p]) << 24 | uint32_t(d[p + 1]) << 16 | uint32_t(d[p + 2]) << 8 | uint32_t(d[p + 3]);
}

std::u16string Ascii(const char* s) { return std::u16string(s, s + std::char_traits<char>::length(s)); }

bool JpegSize(std::span<const uint8_t> d, int32_t& w, int32_t& h) {
  // Data must start with the FF D8 marker and be longer than 8 bytes.
  if (d.size() <= 8 || d[0] != 0xFF || d[1] != 0xD8) return false;
  // The scan stops 8 bytes before the end, as a frame header never sits in the last bytes.
  const size_t limit = d.size() - 8;
  size_t p = 2;
  // Each step reads a marker prefix FF and a code; segments with a length are skipped whole.
  while (p < limit) {
    // Any byte other than FF where a marker is expected ends the scan as unreadable.
    if (d[p] != 0xFF) return false;
    const uint8_t m = d[p + 1];
    p += 2;
    // For FF FF C0, p ends one past the second FF; stepping back makes the next round read FF C0.
    if (m == 0xFF) {
      --p;  // fill byte: the next FF is the prefix
      continue;
    }
    // Markers 01 and D0 to D9 carry no length, so only their two marker bytes are passed.
    if (m == 0x01 || (m >= 0xD0 && m <= 0xD9)) continue;
    if (p + 2 > d.size()) return false;
    // The length counts its own two bytes but not the marker. For FF E0 00 10, len is 16, and p +
    // len lands on the next marker.
    const uint32_t len = BE16(d, p);
    // In frame markers C0 to C3, the length is followed by one precision byte, then the height at
    // p + 3 and the width at p + 5, so 7 bytes are needed. A shorter length is rejected.
    if (m >= 0xC0 && m <= 0xC3) {
      if (len < 7 || p + 7 > d.size()) return false;
      h = int32_t(BE16(d, p + 3));
      w = int32_t(BE16(d, p + 5));
      return true;
    }
    // A length below 2 cannot cover its own field, so the data is rejected.
    if (len < 2) return false;
    p += len;
  }
  return false;
}

// After the 8-byte signature comes the first chunk's length and type, then the width at offset 16
// and the height at offset 20, both big-endian, so 24 bytes are required.
bool PngSize(std::span<const uint8_t> d, int32_t& w, int32_t& h) {
  static constexpr uint8_t kSig[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (d.size() < 24 || !std::equal(kSig, kSig + 8, d.begin())) return false;
  const uint32_t pw = BE32(d, 16), ph = BE32(d, 20);
  // A value above INT32_MAX would not fit the int32 outputs.
  if (pw > 0x7FFFFFFF || ph > 0x7FFFFFFF) return false;
  w = int32_t(pw);
  h = int32_t(ph);
  return true;
}

uint32_t LE32(std::span<const uint8_t> d, size_t p) {
  return uint32_t(d[p]) | uint32_t(d[p + 1]) << 8 | uint32_t(d[p + 2]) << 16 | uint32_t(d[p + 3]) << 24;
}
int32_t LEI32(std::span<const uint8_t> d, size_t p) { return int32_t(LE32(d, p)); }
// Sign-extends the value, so bytes FF FF give -1.
int32_t LEI16(std::span<const uint8_t> d, size_t p) { return int16_t(uint16_t(d[p] | d[p + 1] << 8)); }

// EMF ([MS-EMF] 2.3.4.2 EMR_HEADER): record type 1, size, rclBounds (pixels), rclFrame
// (hundredths of a millimetre), then the signature " EMF" at offset 40. Both rectangles are
// inclusive: a frame from 0 to 4013 measures 4014.
bool EmfSize(std::span<const uint8_t> d, int32_t& w, int32_t& h) {
  if (d.size() < 88 || LE32(d, 0) != 1 || LE32(d, 40) != 0x464D4520) return false;
  // The frame rectangle starts at offset 24 and the bounds rectangle at offset 8. The subtraction
  // is done in 64 bits, so extreme coordinates cannot overflow.
  const int64_t frameW = int64_t(LEI32(d, 24 + 8)) - LEI32(d, 24) + 1;
  const int64_t frameH = int64_t(LEI32(d, 24 + 12)) - LEI32(d, 24 + 4) + 1;
  const int64_t boundsW = int64_t(LEI32(d, 8 + 8)) - LEI32(d, 8) + 1;
  const int64_t boundsH = int64_t(LEI32(d, 8 + 12)) - LEI32(d, 8 + 4) + 1;
  // One hundredth of a millimetre is 360 EMU. A frame from 0 to 4013 gives 1445040 EMU, which
  // rounds to 152 pixels. The bounds are used only when the frame gives no usable size.
  return MetafilePixelSize(frameW * 360, frameH * 360, boundsW, boundsH, w, h);
}

// WMF placeable header ([MS-WMF] 2.3.2.3 META_PLACEABLE): key 9AC6CDD7, handle, bounding box
// (left, top, right, bottom as 16-bit numbers), units per inch.
bool WmfSize(std::span<const uint8_t> d, int32_t& w, int32_t& h) {
  if (d.size() < 22 || LE32(d, 0) != 0x9AC6CDD7) return false;
  // Units per inch sit at offset 14 as an unsigned 16-bit number; zero would divide by zero.
  const int64_t inch = d[14] | d[15] << 8;
  if (inch == 0) return false;
  // Left, top, right and bottom sit at offsets 6, 8, 10 and 12 as signed numbers. Unlike the EMF
  // rectangles, no 1 is added.
  const int64_t bw = int64_t(LEI16(d, 10)) - LEI16(d, 6), bh = int64_t(LEI16(d, 12)) - LEI16(d, 8);
  // At 1440 units per inch, a box from 0 to 2880 is 2 inches, which is 1828800 EMU or 192 pixels.
  // No bounds are passed, so a non-positive box yields false.
  return MetafilePixelSize(bw * 914400 / inch, bh * 914400 / inch, 0, 0, w, h);
}

std::u16string LowerAscii(std::u16string_view s) {
  std::u16string r(s);
  for (auto& c : r)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return r;
}
}  // namespace

// On every path, width and height are written only when true is returned; GIF and unknown types
// give false.
bool GetImageSize(std::span<const uint8_t> data, TXc12ImageType type, int32_t& width, int32_t& height) {
  switch (type) {
    case TXc12ImageType::x12itJPEG:
      return JpegSize(data, width, height);
    case TXc12ImageType::x12itPNG:
      return PngSize(data, width, height);
    case TXc12ImageType::x12itEMF:
      return EmfSize(data, width, height);
    case TXc12ImageType::x12itWMF:
      return WmfSize(data, width, height);
    default:
      return false;
  }
}

bool MetafilePixelSize(int64_t sizeXEmu, int64_t sizeYEmu, int64_t boundsWidth, int64_t boundsHeight,
                       int32_t& width, int32_t& height) {
  constexpr int64_t kEmuPerPixel = 9525;  // 914400 EMU per inch, 96 pixels per inch
  // Caps the EMU size so that the pixel count fits int32.
  constexpr int64_t kMaxEmu = int64_t(INT32_MAX) * kEmuPerPixel;
  if (sizeXEmu > 0 && sizeYEmu > 0 && sizeXEmu <= kMaxEmu && sizeYEmu <= kMaxEmu) {
    // Adding half a pixel rounds to the nearest: 4762 EMU gives 0, which falls through to the
    // bounds, and 4763 EMU gives 1.
    const int64_t w = (sizeXEmu + kEmuPerPixel / 2) / kEmuPerPixel,
                  h = (sizeYEmu + kEmuPerPixel / 2) / kEmuPerPixel;
    if (w > 0 && h > 0) {
      width = int32_t(w);
      height = int32_t(h);
      return true;
    }
  }
  if (boundsWidth <= 0 || boundsHeight <= 0 || boundsWidth > INT32_MAX || boundsHeight > INT32_MAX)
    return false;
  width = int32_t(boundsWidth);
  height = int32_t(boundsHeight);
  return true;
}

std::u16string TXc12GraphicImage::TypeExt() const {
  return std::u16string(kTypeExt[static_cast<size_t>(FImageType)]);
}

// Index() + 1 is zero-padded to at least three digits: index 0 gives "Image001.jpeg", and index
// 1233 gives "Image1234.png".
std::u16string TXc12GraphicImage::UniqueName() const {
  char buf[32];
  std::snprintf(buf, sizeof buf, "Image%.3d.", Index() + 1);
  return Ascii(buf) + TypeExt();
}

// Takes the text after the last dot, or the whole text if there is no dot, and lowers A to Z only:
// "photo.JPG" gives JPEG, "png" gives PNG, and "a.tar" gives unknown.
TXc12ImageType TXc12GraphicImages::TypeFromExt(std::u16string_view ext) {
  const size_t dot = ext.rfind(u'.');
  const std::u16string e = LowerAscii(dot == std::u16string_view::npos ? ext : ext.substr(dot + 1));
  if (e == u"jpg" || e == u"jpeg") return TXc12ImageType::x12itJPEG;
  if (e == u"png") return TXc12ImageType::x12itPNG;
  if (e == u"emf") return TXc12ImageType::x12itEMF;
  if (e == u"wmf") return TXc12ImageType::x12itWMF;
  if (e == u"gif") return TXc12ImageType::x12itGIF;
  return TXc12ImageType::x12itUnknown;
}

std::u16string TXc12GraphicImages::ExtFromType(TXc12ImageType type) {
  // Images created by Add cannot be GIF, though Xc12_Add keeps a GIF read from a file.
  if (type == TXc12ImageType::x12itGIF || type == TXc12ImageType::x12itUnknown)
    throw XLSRWException("Unknown image type");
  return std::u16string(kTypeExt[static_cast<size_t>(type)]);
}

std::u16string TXc12GraphicImages::RIdKey(std::u16string_view drawingId, std::u16string_view id) {
  std::u16string key;
  key.reserve(2 + drawingId.size() + id.size());
  // The drawing id's length, stored as two 16-bit units, keeps the join unambiguous: ("ab", "c")
  // and ("a", "bc") give different keys.
  key += char16_t(drawingId.size() >> 16);
  key += char16_t(drawingId.size() & 0xFFFF);
  key.append(drawingId).append(id);
  return key;
}

void TXc12GraphicImages::IndexRIds(TXc12GraphicImage& image) {
  // The first image indexed under a key keeps the Own slot; later ones do not replace it.
  TXc12GraphicImage*& own = FByRId[RIdKey(image.FDrawingRId, image.FRId)].Own;
  if (!own) own = &image;
}

void TXc12GraphicImages::IndexUse(TXc12GraphicImage& image, std::u16string_view drawingRId,
                                  std::u16string_view rId) {
  TXc12GraphicImage*& more = FByRId[RIdKey(drawingRId, rId)].More;
  // Among extra uses of a key, the image with the lowest list index is kept.
  if (!more || image.Index() < more->Index()) more = &image;
}

TXc12GraphicImage* TXc12GraphicImages::Added(std::unique_ptr<TXc12GraphicImage> image) {
  auto* img = static_cast<TXc12GraphicImage*>(TIndexObjectList::Add(std::move(image)));
  FByFileId.TryEmplace(img->FFileId, img);
  if (!img->FDescr.empty()) FByDescr.TryEmplace(kws::UnicodeLowerCopy(img->FDescr), img);
  IndexRIds(*img);
  return img;
}

// Rebuilds every map by walking the list in order, so the same images win as when they were added
// one by one. Own slots are filled in the first pass and extra uses in the second.
void TXc12GraphicImages::Reindex() {
  FByFileId.Clear();
  FByDescr.Clear();
  FByRId.Clear();
  for (size_t i = 0; i < Count(); ++i) {
    TXc12GraphicImage* img = Items(i);
    FByFileId.TryEmplace(img->FFileId, img);
    if (!img->FDescr.empty()) FByDescr.TryEmplace(kws::UnicodeLowerCopy(img->FDescr), img);
    IndexRIds(*img);
  }
  for (size_t i = 0; i < Count(); ++i)
    for (const auto& [d, r] : Items(i)->FMoreRIds) IndexUse(*Items(i), d, r);
}

void TXc12GraphicImages::Clear() {
  TIndexObjectList::Clear();
  FByFileId.Clear();
  FByDescr.Clear();
  FByRId.Clear();
}

// The maps hold pointers to the removed image, so they are rebuilt.
void TXc12GraphicImages::Delete(size_t index) {
  TIndexObjectList::Delete(index);
  Reindex();
}

std::unique_ptr<TIndexObject> TXc12GraphicImages::Extract(size_t index) {
  auto item = TIndexObjectList::Extract(index);
  Reindex();
  return item;
}

void TXc12GraphicImages::SetDescr(TXc12GraphicImage& image, std::u16string_view descr) {
  SetDescr(image, descr, kws::UnicodeLowerCopy(descr));
}

void TXc12GraphicImages::SetDescr(TXc12GraphicImage& image, std::u16string_view descr, std::u16string key) {
  // An image that already had a description may still sit in FByDescr under the old key, so every
  // map is rebuilt. A first description is only added.
  const bool renamed = !image.FDescr.empty();
  image.FDescr = descr;
  if (renamed)
    Reindex();  // another image of the old name may be the one found now
  else if (!descr.empty())
    FByDescr.TryEmplace(std::move(key), &image);
}

// For images read from a file: the ids come from the file, the type comes from the extension (GIF
// and unknown are allowed), and the size is not read.
TXc12GraphicImage* TXc12GraphicImages::Xc12_Add(std::span<const uint8_t> data, std::u16string_view imageExt,
                                                std::u16string_view fileId, std::u16string_view drawingRId,
                                                std::u16string_view rId) {
  auto img = std::make_unique<TXc12GraphicImage>();
  img->FImage.assign(data);
  img->FFileId = fileId;
  img->FDrawingRId = drawingRId;
  img->FRId = rId;
  img->FImageType = TypeFromExt(imageExt);
  return Added(std::move(img));
}

TXc12GraphicImage* TXc12GraphicImages::Add(std::span<const uint8_t> data, TXc12ImageType type) {
  TXc12ImageBytes bytes;
  bytes.assign(data);
  return Add(std::move(bytes), type);
}

TXc12GraphicImage* TXc12GraphicImages::Add(TXc12ImageBytes data, TXc12ImageType type) {
  // Called first, so GIF and unknown types throw before anything is added.
  const std::u16string ext = ExtFromType(type);
  std::u16string id;
  // The first free id from Count() + 1 upward: with 3 images and "Image4.png" taken, the id
  // becomes "Image5.png".
  for (size_t n = Count() + 1;; ++n) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    id.assign(u"Image");
    id.append(digits, end);
    id += u'.';
    id += ext;
    if (!FindByFileId(id)) break;
  }
  auto img = std::make_unique<TXc12GraphicImage>();
  img->FImage = std::move(data);
  img->FImageType = type;
  img->FFileId = id;
  return Added(std::move(img));
}

TXc12GraphicImage* TXc12GraphicImages::LoadFromStream(std::span<const uint8_t> data,
                                                      std::u16string_view fileName) {
  // Copied only when a new image keeps them.
  return LoadFromStream(TXc12ImageBytes(), fileName, data);
}

TXc12GraphicImage* TXc12GraphicImages::LoadFromStream(TXc12ImageBytes data, std::u16string_view fileName) {
  const std::span<const uint8_t> bytes = data;
  return LoadFromStream(std::move(data), fileName, bytes);
}

TXc12GraphicImage* TXc12GraphicImages::LoadFromStream(TXc12ImageBytes shared, std::u16string_view fileName,
                                                      std::span<const uint8_t> data) {
  // An unknown extension adds nothing and yields null after a warning.
  const TXc12ImageType t = TypeFromExt(fileName);
  if (t == TXc12ImageType::x12itUnknown) {
    if (FErrors) FErrors->Warning(fileName, XLSERR_UNKNOWN_IMAGE_TYPE);
    return nullptr;
  }
  std::u16string key = kws::UnicodeLowerCopy(fileName);
  // An image already loaded under the same case-folded name is returned without reading `data`.
  // Its size is measured from its own bytes only while unset, and it is returned even if that
  // fails.
  if (TXc12GraphicImage* const* found = FByDescr.Find(key)) {
    TXc12GraphicImage* img = *found;
    if (img->FWidth <= 0 || img->FHeight <= 0) {
      int32_t w = 0, h = 0;
      if (GetImageSize(img->FImage, img->FImageType, w, h)) {
        img->FWidth = w;
        img->FHeight = h;
      } else if (FErrors) {
        FErrors->Warning(u"", XLSERR_IMAGE);
      }
    }
    return img;
  }
  int32_t w = 0, h = 0;
  // A GIF name ends here too, since GetImageSize gives false for GIF, so Add, which would throw
  // for it, is never reached.
  if (!GetImageSize(data, t, w, h)) {
    if (FErrors) FErrors->Warning(u"", XLSERR_IMAGE);
    return nullptr;
  }
  if (shared.data() != data.data()) shared.assign(data);
  TXc12GraphicImage* img = Add(std::move(shared), t);
  // The new image has no description yet, so SetDescr only adds the precomputed key and does not
  // reindex.
  SetDescr(*img, fileName, std::move(key));
  img->FWidth = w;
  img->FHeight = h;
  return img;
}

void TXc12GraphicImages::AddUse(TXc12GraphicImage& image, std::u16string_view drawingRId,
                                std::u16string_view rId) {
  // Each extra use raises the reference count and is kept in FMoreRIds, so Reindex can restore it.
  ++image.FRefCount;
  image.FMoreRIds.emplace_back(drawingRId, rId);
  IndexUse(image, drawingRId, rId);
}

TXc12GraphicImage* TXc12GraphicImages::FindByRId(std::u16string_view drawingId,
                                                 std::u16string_view id) const {
  const TRIdUses* uses = FByRId.Find(RIdKey(drawingId, id));
  // An image's own relationship is preferred over one recorded as an extra use.
  return !uses ? nullptr : uses->Own ? uses->Own : uses->More;
}

TXc12GraphicImage* TXc12GraphicImages::FindByFileId(std::u16string_view id) const {
  TXc12GraphicImage* const* found = FByFileId.Find(id);
  return found ? *found : nullptr;
}

TXc12GraphicImage* TXc12GraphicImages::FindByDescr(std::u16string_view descr) const {
  TXc12GraphicImage* const* found = FByDescr.Find(kws::UnicodeLowerCopy(descr));
  return found ? *found : nullptr;
}

TXc12GraphicImage* TXc12GraphicImages::ByPictureId(int64_t id) const {
  // Picture ids start at 1: id 1 gives Items(0), while 0, negative ids and ids above Count() give
  // null.
  if (id < 1 || uint64_t(id) > Count()) return nullptr;
  return Items(size_t(id - 1));
}

}  // namespace xls

// The workbook's pictures: each kept once, as the picture file's bytes with its type, its
// identifiers in the package and its size in pixels, in the image list of the graphic manager.
//
// Sizes are read from the picture data itself: JPEG by scanning the segments for the first
// frame header (SOF0..SOF3: height then width, big-endian 16-bit, after length and precision);
// PNG from the IHDR chunk (big-endian 32-bit width at byte 16 and height at byte 20, after the
// 8-byte signature and the chunk's length and type); EMF from its header record (the frame in
// hundredths of a millimetre, or the bounds in device pixels), WMF from its placeable header (the
// bounding box in units per inch), both turned into pixels at 96 per inch.
// Design choice: every probe checks that the bytes it reads are present, so a cut or forged
// picture gives "no size" instead of reading past its end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xls/base/xlskeytable.h"
#include "xls/model/xlselementbudget.h"
#include "xls/model/xlsutils.h"

namespace xls {

namespace detail {
struct THashIndexProbe;
}  // namespace detail

class TXLSErrorManager;
class TXLSRelCells;
class TOPC_XLSX;

enum class TXc12ImageType : uint8_t { x12itJPEG, x12itPNG, x12itEMF, x12itWMF, x12itGIF, x12itUnknown };

// A picture's bytes, shared by every image made from the same stored picture: a legacy file
// that places one picture a thousand times holds its bytes once. Never changed once made.
class TXc12ImageBytes {
 public:
  TXc12ImageBytes() = default;
  explicit TXc12ImageBytes(std::shared_ptr<const std::vector<uint8_t>> bytes) : FBytes(std::move(bytes)) {}
  // A copy of `data`, held by these bytes alone.
  void assign(std::span<const uint8_t> data) {
    FBytes = std::make_shared<const std::vector<uint8_t>>(data.begin(), data.end());
  }
  size_t size() const { return FBytes ? FBytes->size() : 0; }
  bool empty() const { return size() == 0; }
  const uint8_t* data() const { return FBytes ? FBytes->data() : nullptr; }
  const uint8_t* begin() const { return data(); }
  const uint8_t* end() const { return data() + size(); }
  operator std::span<const uint8_t>() const { return {data(), size()}; }
  bool operator==(std::span<const uint8_t> other) const {
    return std::ranges::equal(std::span<const uint8_t>(*this), other);
  }
  bool operator==(const std::vector<uint8_t>& other) const {
    return *this == std::span<const uint8_t>(other);
  }
  // The buffer itself: images made from one stored picture give the same one.
  const std::shared_ptr<const std::vector<uint8_t>>& Shared() const { return FBytes; }

 private:
  std::shared_ptr<const std::vector<uint8_t>> FBytes;
};

class TXc12GraphicImage : public TIndexObject {
 public:
  // The written extension of the type ("jpeg", "png", "emf", "wmf", "GIF", "???").
  std::u16string TypeExt() const;
  // "Image%.3d.%s" with the 1-based position and TypeExt (Image001.png).
  std::u16string UniqueName() const;

  // Given through the list (Xc12_Add), which finds the image by them (FindByRId).
  std::u16string FDrawingRId, FRId;
  // One per drawing that names the picture: a picture part named by several drawings is held once.
  int32_t FRefCount = 1;
  // The identifiers (as FDrawingRId, FRId) under which the other drawings name the picture, given
  // through the list (TXc12GraphicImages::AddUse).
  std::vector<std::pair<std::u16string, std::u16string>> FMoreRIds;
  TXc12ImageType FImageType = TXc12ImageType::x12itUnknown;
  TXc12ImageBytes FImage;
  // Given through the list (Xc12_Add, Add, SetDescr), which finds an image by them.
  std::u16string FFileId, FDescr;
  bool FWritten = false;
  int32_t FWidth = 0, FHeight = 0;
};

class TXc12GraphicImages : public TIndexObjectList {
 public:
  explicit TXc12GraphicImages(TXLSErrorManager* errors) : FErrors(errors) {}
  // The reader's add: bytes and identifiers as given, type from the extension, no size read.
  TXc12GraphicImage* Xc12_Add(std::span<const uint8_t> data, std::u16string_view imageExt,
                              std::u16string_view fileId, std::u16string_view drawingRId,
                              std::u16string_view rId);
  // A new image with a free file id "Image<n>.<ext>"; raises "Unknown image type" for GIF and
  // unknown. Bytes given as TXc12ImageBytes are shared, not copied.
  TXc12GraphicImage* Add(std::span<const uint8_t> data, TXc12ImageType type);
  TXc12GraphicImage* Add(TXc12ImageBytes data, TXc12ImageType type);
  // A picture named fileName (type from its extension): the image already loaded under that
  // name, or a new one when its size can be read; warnings 3006/3008 otherwise (nullptr).
  TXc12GraphicImage* LoadFromStream(std::span<const uint8_t> data, std::u16string_view fileName);
  TXc12GraphicImage* LoadFromStream(TXc12ImageBytes data, std::u16string_view fileName);
  // Names the image (its FDescr) so that FindByDescr finds it.
  void SetDescr(TXc12GraphicImage& image, std::u16string_view descr);
  // No images (the indexes too).
  void Clear();
  // As the list's own, keeping the indexes.
  void Delete(size_t index);
  std::unique_ptr<TIndexObject> Extract(size_t index);
  // Another drawing names `image` (one of the list): one use more, found by FindByRId under these
  // identifiers.
  void AddUse(TXc12GraphicImage& image, std::u16string_view drawingRId, std::u16string_view rId);
  // The image a drawing names by these identifiers: the first whose own they are, else the first
  // a further use named so.
  TXc12GraphicImage* FindByRId(std::u16string_view drawingId, std::u16string_view id) const;
  TXc12GraphicImage* FindByFileId(std::u16string_view id) const;
  TXc12GraphicImage* FindByDescr(std::u16string_view descr) const;
  TXc12GraphicImage* Items(size_t index) const {
    return static_cast<TXc12GraphicImage*>(TIndexObjectList::Items(index));
  }
  // The picture at a 1-based id from a file; nullptr when the id is outside the list.
  TXc12GraphicImage* ByPictureId(int64_t id) const;

  static TXc12ImageType TypeFromExt(std::u16string_view ext);
  static std::u16string ExtFromType(TXc12ImageType type);

 private:
  // The images by file id and by description (lower-cased in Unicode, kws::UnicodeLowerCopy): a
  // workbook placing thousands of pictures finds each in constant time. The first image of a name is the one
  // found. The names are the file's to choose: the seeded table (xls/base/xlskeytable.h).
  using TByName = TXLSKeyMap<std::u16string, TXc12GraphicImage*>;
  friend struct detail::THashIndexProbe;
  TByName FByFileId, FByDescr;
  // The images by the identifiers a drawing names a picture by (a drawing of thousands of pictures
  // finds each at once, where every image was looked at for each): the drawing's and the
  // picture's, as one key (RIdKey); the first image whose own they are and the first a further
  // use named so. The compares of keys are counted for the tests (detail/hashindexprobe.h).
  struct TRIdUses {
    TXc12GraphicImage* Own = nullptr;
    TXc12GraphicImage* More = nullptr;
  };
  struct TCountedEqual {
    mutable uint64_t Compared = 0;
    bool operator()(std::u16string_view key, const std::u16string& kept) const {
      ++Compared;
      return key == kept;
    }
  };
  TXLSKeyMap<std::u16string, TRIdUses, TCountedEqual> FByRId;
  // The drawing's and the picture's identifiers as one key: the former's length in two units, then both.
  static std::u16string RIdKey(std::u16string_view drawingId, std::u16string_view id);
  void IndexRIds(TXc12GraphicImage& image);
  void IndexUse(TXc12GraphicImage& image, std::u16string_view drawingRId, std::u16string_view rId);
  // Names the image with `descr`, whose folded form is `key`.
  void SetDescr(TXc12GraphicImage& image, std::u16string_view descr, std::u16string key);
  TXc12GraphicImage* Added(std::unique_ptr<TXc12GraphicImage> image);
  void Reindex();
  // `shared` when it holds `data`, else a copy of `data` is what a new image keeps.
  TXc12GraphicImage* LoadFromStream(TXc12ImageBytes shared, std::u16string_view fileName,
                                    std::span<const uint8_t> data);
  TXLSErrorManager* FErrors;
};

// Width and height of a picture from its bytes; false when they cannot be read. JPEG and PNG
// give their pixels; EMF and WMF the pixels of MetafilePixelSize from their own headers: an EMF's
// picture frame (rclFrame, hundredths of a millimetre, inclusive) else its bounds (rclBounds,
// device pixels);
// a WMF's placeable header (bounding box in units of which `inch` make an inch). A WMF without a
// placeable header names no size: false.
bool GetImageSize(std::span<const uint8_t> data, TXc12ImageType type, int32_t& width, int32_t& height);

// Width and height in pixels (96 per inch) of a metafile whose header gives its size in EMU
// (914400 per inch; rounded to the nearest pixel), else its bounds in pixels when the size is not
// above 0; false when neither gives a size above 0. The one sizing rule of metafiles, for the
// image list and for the legacy picture store (whose metafile header gives both).
bool MetafilePixelSize(int64_t sizeXEmu, int64_t sizeYEmu, int64_t boundsWidth, int64_t boundsHeight,
                       int32_t& width, int32_t& height);

class TXc12GraphicManager {
 public:
  explicit TXc12GraphicManager(TXLSErrorManager* errors) : FErrors(errors), FImages(errors) {}
  virtual ~TXc12GraphicManager() = default;
  // A new load: no images, nothing of the drawing and chart-point budgets used.
  void Clear() {
    FImages.Clear();
    FDrawingBudget.Reset();
    FChartPointBudget.Reset();
  }
  TXc12GraphicImages& Images() { return FImages; }
  // The element objects of the load's drawing, chart and user-shape documents count against it,
  // and so do the nodes of its VML drawings.
  TXpgElementBudget& DrawingBudget() { return FDrawingBudget; }
  // The cached points of the load's charts count against it.
  TXpgElementBudget& ChartPointBudget() { return FChartPointBudget; }
  // The package being read (set by the package reader before it hands a drawing part over).
  TOPC_XLSX* FXLSOPC = nullptr;
  // A relative cell range for the reference text (chart data); the base makes none.
  virtual TXLSRelCells* CreateRelativeCells(std::u16string_view ref) {
    (void)ref;
    return nullptr;
  }
  // The caller is about to free a range it made: it leaves the list of ranges to bind.
  virtual void ReleaseRelativeCells(TXLSRelCells* cells) { (void)cells; }

 protected:
  TXLSErrorManager* FErrors;
  TXc12GraphicImages FImages;
  TXpgElementBudget FDrawingBudget;
  TXpgElementBudget FChartPointBudget{TXpgElementBudget::kDefaultLimit, "Too many chart points"};
};

}  // namespace xls

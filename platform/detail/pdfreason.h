// What only tests read of the PDF routine: the reason told for a PDF that cannot be searched, made
// from poppler's message about it (pdfdoc.cpp), so that each form of poppler's messages can be
// checked without a file that makes poppler say it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kws::detail {

// "error: WHY" or "error (N): WHY" (N the offset where poppler's parser stood) as
// "PDF: LEADWHY (offset N)", on one line, WHY bounded.
std::string PdfOpenReason(std::string_view message, std::string_view lead = {});

// The objects of a PDF's bytes ("N G obj") counted as they are met, and those that never end (no
// "endobj" before the next object's start or the end of the bytes), fed a piece at a time.
class TPdfObjectCount {
 public:
  void Add(std::string_view piece);
  // The bytes are all in: the last object counted.
  void Finish();
  uint64_t objects() const { return objects_; }
  uint64_t unended() const { return unended_; }
  uint64_t firstUnended() const { return firstUnended_; }  // offset of its "obj"

 private:
  void Start(uint64_t at);
  void KeepTail(std::string_view bytes);
  std::string tail_;     // what the next piece may look back on (KeepTail)
  uint64_t offset_ = 0;  // of the piece in hand, in the bytes
  uint64_t objects_ = 0, unended_ = 0, firstUnended_ = 0, open_ = 0;
  bool inObject_ = false;
};

}  // namespace kws::detail

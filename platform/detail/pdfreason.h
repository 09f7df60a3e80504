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
// "endobj" before the next object's start or the end of the bytes), fed a piece at a time. The
// data of a stream (from the "stream" keyword of an object to the next "endstream") is not
// searched for objects: a stream may hold any bytes, "N 0 obj" lines too. A stream that never ends
// hides nothing: its bytes then count as if it were none.
class TPdfObjectCount {
 public:
  void Add(std::string_view piece);
  // The bytes are all in: the last object counted.
  void Finish();
  uint64_t objects() const { return Counted().objects; }
  uint64_t unended() const { return Counted().unended; }
  uint64_t firstUnended() const { return Counted().firstUnended; }  // offset of its "obj"

 private:
  struct TTally {
    uint64_t objects = 0, unended = 0, firstUnended = 0, open = 0;
    bool inObject = false;
    void Start(uint64_t at);
    void Close();
  };
  const TTally& Counted() const { return inStream_ ? all_ : outside_; }
  void Object(uint64_t at);
  void EndObject();
  void KeepTail(std::string_view bytes);
  std::string tail_;     // what the next piece may look back on (KeepTail)
  uint64_t offset_ = 0;  // of the piece in hand, in the bytes
  TTally all_;           // every object, stream data or not
  TTally outside_;       // the objects outside stream data
  bool inStream_ = false;
};

}  // namespace kws::detail

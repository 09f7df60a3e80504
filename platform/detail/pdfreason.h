// What only tests read of the PDF routine: the reason told for a PDF that cannot be searched, made
// from poppler's message about it (pdfdoc.cpp), so that each form of poppler's messages can be
// checked without a file that makes poppler say it.
#pragma once

#include <array>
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
// searched for objects: a stream may hold any bytes, "N 0 obj" lines too. A stream hides nothing
// past where it should end: one that never ends, or whose dictionary gives its /Length as a
// number and whose data runs on more than kStreamOverrun bytes past it, counts from its start as
// if it were none. A /Length that is a reference ("7 0 R") is the integer that object holds (an
// object "7 0 obj 1234"), looked for in the objects outside stream data: among the last
// kKnownValues such objects met before the stream, else in those met after it up to the next
// stream or the end of the bytes; one not found there counts as 0. Until it is found, the objects
// are counted both ways (beside the stream's data and as if it were none), and the one found
// decides which count stands, as a number in the dictionary would have.
class TPdfObjectCount {
 public:
  static constexpr uint64_t kStreamOverrun = 1024;
  static constexpr size_t kKnownValues = 16;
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
  // Where a /Length's value (or an object's integer) stands in its reading, which a piece's end
  // may cut.
  enum class TLengthRead : uint8_t { None, Name, Number, AfterNumber, Generation, AfterGeneration };
  static constexpr uint64_t kNoLength = UINT64_MAX;
  static constexpr uint64_t kLongestLength = uint64_t(1) << 48;  // longer ones are read as this
  const TTally& Counted() const { return inStream_ ? asIf_ : outside_; }
  // The object numbered `number` (kNoLength: too long to be one) starts at `at`.
  void Object(uint64_t at, uint64_t number);
  void EndObject();
  // The stream's data in hand ends at `at` when it has run past its /Length: counted as none.
  void LeaveOverrunStream(uint64_t at);
  // Reads on the value of a /Length, or of an object that may hold one, from `from` of `bytes`,
  // up to its end or that of the value.
  void ReadLength(std::string_view bytes, size_t from);
  // The value of the object numbered `number` among those known, or kNoLength.
  uint64_t KnownValue(uint64_t number) const;
  // The last stream's /Length reference is `length` (kNoLength: never found): which count stands.
  void Settle(uint64_t length);
  void KeepTail(std::string_view bytes);
  std::string tail_;     // what the next piece may look back on (KeepTail)
  uint64_t offset_ = 0;  // of the piece in hand, in the bytes
  TTally outside_;       // the objects outside stream data
  TTally asIf_;          // in stream data: the objects as if the stream were none
  bool inStream_ = false;
  uint64_t streamStart_ = 0;              // where the data in hand starts
  uint64_t streamLength_ = kNoLength;     // its /Length, a number
  uint64_t objectLength_ = kNoLength;     // the /Length the object in hand gives as a number
  uint64_t objectLengthRef_ = kNoLength;  // the object its /Length refers to
  TLengthRead lengthRead_ = TLengthRead::None;
  bool readingBody_ = false;  // the value read is an object's own (bodyNumber_), not a /Length
  uint64_t lengthValue_ = 0;
  uint64_t bodyNumber_ = 0;
  // A stream whose /Length refers to an object not yet met: its number, where its data ended
  // (kNoLength: not yet); both counts are kept until it is met.
  bool pending_ = false;
  uint64_t pendingRef_ = 0, streamEnd_ = kNoLength;
  // The last objects met outside stream data that hold an integer: number and value, a ring.
  struct TKnown {
    uint64_t number = kNoLength, value = 0;
  };
  std::array<TKnown, kKnownValues> known_{};
  size_t nextKnown_ = 0;
};

}  // namespace kws::detail

// Pieces of bytes held deflated in memory: appended one by one and read back, all of them in
// their order, once. A reader keeps here what may grow large before it knows whether it keeps it
// (the runs of a rich text item that may pass the model's bound): memory then follows what the
// file's deflated bytes hold, not what they inflate to.
//
// Design: one raw deflate stream for all the pieces (ISA-L's igzip at its fastest level, a few
// GB/s over repeated text), so that a piece of a few bytes costs no stream of its own; the piece
// sizes are kept beside it. The compressor's buffers are taken at the first piece and kept for
// the next use.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct isal_zstream;  // igzip's (isa-l/igzip_lib.h)

namespace xls {

class TPackedPieces {
 public:
  TPackedPieces();
  ~TPackedPieces();
  TPackedPieces(const TPackedPieces&) = delete;
  TPackedPieces& operator=(const TPackedPieces&) = delete;

  // Deflates `piece` after the pieces before it.
  void Append(std::string_view piece);
  // Adds `more` to the end of the last piece (the first piece when there is none).
  void Extend(std::string_view more);
  int Count() const { return static_cast<int>(FSizes.size()); }
  // Deflated bytes held so far, with the bytes waiting to be deflated.
  size_t PackedSize() const { return FUsed + FStage.size(); }
  // The most bytes Unpack hands on in one call.
  static constexpr size_t kPart = size_t{1} << 20;
  // Hands every piece in order to `take`, in parts of at most kPart bytes (its index and the
  // part's bytes, valid during the call; a piece of no bytes gives one empty part), then empties
  // the store.
  void Unpack(const std::function<void(int index, std::string_view part)>& take);
  // Empties the store (the compressor's buffers stay for the next use).
  void Clear();

 private:
  void Deflate(const char* data, size_t size, bool last);
  // Bytes go to the deflate stream in batches of kStage or more: a piece of a few bytes costs a
  // copy, not a call of the compressor.
  void Add(std::string_view bytes);
  static constexpr size_t kStage = size_t{64} << 10;
  std::string FStage;

  std::unique_ptr<isal_zstream> FStream;
  std::unique_ptr<unsigned char[]> FLevelBuffer;
  std::string FPacked;  // deflated bytes, the first FUsed of them made
  size_t FUsed = 0;
  std::vector<size_t> FSizes;
  bool FOpen = false;  // a deflate stream is under way
};

}  // namespace xls

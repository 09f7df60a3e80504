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
  int Count() const { return static_cast<int>(FSizes.size()); }
  // Deflated bytes held so far.
  size_t PackedSize() const { return FUsed; }
  // Hands every piece in order to `take` (its index and its bytes, valid during the call), then
  // empties the store.
  void Unpack(const std::function<void(int index, std::string_view piece)>& take);
  // Empties the store (the compressor's buffers stay for the next use).
  void Clear();

 private:
  void Deflate(const char* data, size_t size, bool last);

  std::unique_ptr<isal_zstream> FStream;
  std::unique_ptr<unsigned char[]> FLevelBuffer;
  std::string FPacked;  // deflated bytes, the first FUsed of them made
  size_t FUsed = 0;
  std::vector<size_t> FSizes;
  std::unique_ptr<char[]> FPiece;  // Unpack's buffer of one piece
  size_t FPieceRoom = 0;
  bool FOpen = false;  // a deflate stream is under way
};

}  // namespace xls

// Raw deflate data (no zlib header or trailer, as a zip entry holds it) made by zlib, for the
// fixtures of the tests and the inputs of the benchmarks. Header only, on zlib alone: a benchmark
// built without the tests includes it without linking their support library.
#pragma once

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace kws::test {

// `data` deflated as a stream of its own at `level`, ended by `flush`: Z_FINISH for a final block,
// Z_SYNC_FLUSH for a piece that others follow (it ends on a byte boundary, no block final). With a
// `dictionary` the deflater starts from that preset dictionary, which an inflater without it lacks:
// its first match into the dictionary reaches back before the data's first byte. Raises
// std::runtime_error where zlib fails.
inline std::string DeflatePiece(std::string_view data, int flush = Z_FINISH,
                                int level = Z_DEFAULT_COMPRESSION, std::string_view dictionary = {}) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2 failed");
  if (!dictionary.empty() && deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                                                  static_cast<uInt>(dictionary.size())) != Z_OK) {
    deflateEnd(&z);
    throw std::runtime_error("deflateSetDictionary failed");
  }
  std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&z, flush);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != (flush == Z_FINISH ? Z_STREAM_END : Z_OK)) throw std::runtime_error("deflate failed");
  return out;
}

}  // namespace kws::test

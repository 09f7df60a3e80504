// A small zip archive writer for test fixtures: stored and deflated entries, an optional data
// descriptor per entry and an archive comment. It is independent of the product's zip code, so
// that tests of the readers do not check the product against itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kws::test {

class ZipWriter {
 public:
  enum class Method : uint16_t { Stored = 0, Deflated = 8 };

  // Adds an entry. With `dataDescriptor` the local header carries flag bit 3 and zero CRC and
  // sizes, and a signed data descriptor follows the data.
  ZipWriter& Add(std::string_view name, std::string_view data, Method method = Method::Deflated,
                 bool dataDescriptor = false);
  ZipWriter& Stored(std::string_view name, std::string_view data) { return Add(name, data, Method::Stored); }
  ZipWriter& Deflated(std::string_view name, std::string_view data) {
    return Add(name, data, Method::Deflated);
  }
  // Adds an entry whose data is already packed: the caller gives the method, the packed bytes,
  // and the CRC and uncompressed size to record (which may deliberately disagree with the data).
  ZipWriter& AddPacked(std::string_view name, uint16_t method, std::string packed, uint32_t crc,
                       uint32_t uncompressedSize);
  ZipWriter& Comment(std::string_view comment);

  // The archive bytes: local records, central directory, end record and comment.
  std::string Bytes() const;

 private:
  struct Entry {
    std::string name;
    uint16_t method = 0;
    uint16_t flags = 0;
    uint32_t crc = 0;
    uint32_t size = 0;
    std::string packed;
  };
  std::vector<Entry> entries_;
  std::string comment_;
};

// An entry of an archive another program wrote, as its directory record gives it, so that a test
// can copy a real file with parts dropped or replaced: name, method, packed bytes, CRC-32, size.
struct PackedEntry {
  std::string name;
  uint16_t method = 0;
  std::string packed;
  uint32_t crc = 0;
  uint32_t size = 0;
};

// The entries of an archive that ends in its end record (no comment), in the order of its
// directory; raises std::runtime_error where a record is not what it should be.
std::vector<PackedEntry> ArchiveEntries(std::string_view zip);

// The archive of `entries` again, each with its packed bytes as written, except the `replaced`
// ones, which hold other bytes (deflated here), and `dropped`, which is left out.
std::string Repacked(const std::vector<PackedEntry>& entries,
                     const std::vector<std::pair<std::string, std::string>>& replaced,
                     std::string_view dropped = {});

// Raw deflate (no zlib header) of `data` at zlib's default level.
std::string RawDeflate(std::string_view data);

// A word-processing package whose one main part `part` (named so by its content types and the
// package relationships) holds `body` in its w:body; with `crcWrong`, the part's CRC-32 is
// recorded with one bit flipped.
std::string WordPackage(std::string_view part, std::string_view body, bool crcWrong = false);

// What zlib inflates from the start of raw deflate data `packed` (cut or damaged anywhere), up to
// where it fails.
std::string InflatedPrefix(std::string_view packed);

// A raw deflate stream of `head`, then `body` `count` times, then `tail`, made without ever
// holding that text: each piece is deflated on its own and flushed to a byte boundary, so the
// body's bytes are simply repeated. Gigabytes of text cost kilobytes here.
struct RepeatedText {
  std::string packed;
  uint32_t crc = 0;
  uint64_t size = 0;  // the text's length
};
RepeatedText RepeatedDeflate(std::string_view head, std::string_view body, uint64_t count,
                             std::string_view tail);

}  // namespace kws::test

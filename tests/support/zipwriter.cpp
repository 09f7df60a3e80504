/*
 * Builds zip archives for test fixtures byte by byte and reads other archives back. ZipWriter
 * collects entries and Bytes lays out each local record, then a central directory pointing back at
 * them, then the end record. ArchiveEntries reads an archive's directory into PackedEntry values,
 * which Repacked feeds back through ZipWriter with entries dropped or replaced. RepeatedDeflate
 * and InflatedPrefix make and unpack raw deflate data through zlib.
 */
#include "tests/support/zipwriter.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/rawdeflate.h"

namespace kws::test {
namespace {

// Zip fields are little-endian: Put32 writes the low half first, so 0x04034B50 becomes the bytes
// 50 4B 03 04.
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// MS-DOS packed time (hour << 11 | minute << 5 | seconds / 2) and date (years since 1980 << 9 |
// month << 5 | day); they are fixed, so the same entries always give the same archive bytes.
constexpr uint32_t kDosTime = (12u << 11) | (30u << 5);                  // 12:30:00
constexpr uint32_t kDosDate = ((2020u - 1980u) << 9) | (6u << 5) | 15u;  // 2020-06-15

}  // namespace

namespace {

// zlib's CRC-32 continued from `crc`; Crc(0, data) is the CRC of `data` alone, and an empty text's
// CRC is 0.
uint32_t Crc(uint32_t crc, std::string_view data) {
  return static_cast<uint32_t>(
      crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

}  // namespace

std::string RawDeflate(std::string_view data) { return DeflatePiece(data); }

RepeatedText RepeatedDeflate(std::string_view head, std::string_view body, uint64_t count,
                             std::string_view tail) {
  RepeatedText r;
  // Head and body end in a sync flush, which pads to a byte boundary without ending the stream, so
  // copies of the body's bytes can be concatenated; only the tail's Z_FINISH closes the stream.
  const std::string packedBody = DeflatePiece(body, Z_SYNC_FLUSH, Z_BEST_COMPRESSION);
  r.packed = DeflatePiece(head, Z_SYNC_FLUSH, Z_BEST_COMPRESSION);
  r.packed.reserve(r.packed.size() + packedBody.size() * count + tail.size() + 64);
  for (uint64_t i = 0; i < count; ++i) r.packed += packedBody;
  r.packed += DeflatePiece(tail, Z_FINISH, Z_BEST_COMPRESSION);
  // The CRC of the body repeated, by doubling: crc32_combine joins two texts' CRCs.
  uint32_t bodiesCrc = 0, unitCrc = Crc(0, body);
  uint64_t bodiesLen = 0, unitLen = body.size();
  // unitCrc covers the body repeated unitLen / body.size() times and is folded in for each set bit
  // of count. For count 5 (binary 101): the low bit adds one body, unit doubles to two then four
  // bodies, the third bit adds four, giving five. Count 0 leaves CRC 0 and length 0, an empty
  // text.
  for (uint64_t n = count; n != 0; n >>= 1) {
    if (n & 1) {
      bodiesCrc = static_cast<uint32_t>(crc32_combine(bodiesCrc, unitCrc, static_cast<z_off_t>(unitLen)));
      bodiesLen += unitLen;
    }
    unitCrc = static_cast<uint32_t>(crc32_combine(unitCrc, unitCrc, static_cast<z_off_t>(unitLen)));
    unitLen *= 2;
  }
  r.crc = Crc(0, head);
  r.crc = static_cast<uint32_t>(crc32_combine(r.crc, bodiesCrc, static_cast<z_off_t>(bodiesLen)));
  r.crc = static_cast<uint32_t>(crc32_combine(r.crc, Crc(0, tail), static_cast<z_off_t>(tail.size())));
  r.size = head.size() + bodiesLen + tail.size();
  return r;
}

// The CRC and size always describe the uncompressed data; flag bit 3 (8) marks a data descriptor,
// which Bytes reads back from the flags.
ZipWriter& ZipWriter::Add(std::string_view name, std::string_view data, Method method, bool dataDescriptor) {
  Entry e;
  e.name = std::string(name);
  e.method = static_cast<uint16_t>(method);
  e.flags = dataDescriptor ? 8 : 0;
  e.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  e.size = static_cast<uint32_t>(data.size());
  e.packed = method == Method::Stored ? std::string(data) : RawDeflate(data);
  entries_.push_back(std::move(e));
  return *this;
}

// Flags stay 0, so such an entry never gets a data descriptor, and nothing checks crc or size
// against the packed bytes.
ZipWriter& ZipWriter::AddPacked(std::string_view name, uint16_t method, std::string packed, uint32_t crc,
                                uint32_t uncompressedSize) {
  Entry e;
  e.name = std::string(name);
  e.method = method;
  e.crc = crc;
  e.size = uncompressedSize;
  e.packed = std::move(packed);
  entries_.push_back(std::move(e));
  return *this;
}

ZipWriter& ZipWriter::Comment(std::string_view comment) {
  comment_ = std::string(comment);
  return *this;
}

std::string ZipWriter::Bytes() const {
  std::string out;
  std::vector<uint32_t> offsets;
  for (const Entry& e : entries_) {
    offsets.push_back(static_cast<uint32_t>(out.size()));
    const bool dd = (e.flags & 8) != 0;
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    // With a data descriptor the local header's CRC and both sizes are zero and the real values
    // follow the data, in a record signed 0x08074B50.
    Put32(out, dd ? 0 : e.crc);
    Put32(out, dd ? 0 : static_cast<uint32_t>(e.packed.size()));
    Put32(out, dd ? 0 : e.size);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);
    out += e.name;
    out += e.packed;
    if (dd) {
      Put32(out, 0x08074B50);
      Put32(out, e.crc);
      Put32(out, static_cast<uint32_t>(e.packed.size()));
      Put32(out, e.size);
    }
  }
  const auto dirStart = static_cast<uint32_t>(out.size());
  for (size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    Put32(out, 0x02014B50);
    Put16(out, 20);
    Put16(out, 20);
    Put16(out, e.flags);
    Put16(out, e.method);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, e.crc);
    Put32(out, static_cast<uint32_t>(e.packed.size()));
    Put32(out, e.size);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    // After the name length: zero extra and comment lengths, disk 0, zero internal and external
    // attributes, then the offset of the entry's local record.
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    Put32(out, offsets[i]);
    out += e.name;
  }
  const auto dirSize = static_cast<uint32_t>(out.size()) - dirStart;
  Put32(out, 0x06054B50);
  // One disk: this disk and the directory's disk are both 0, and both entry counts are the number
  // of entries.
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<uint32_t>(entries_.size()));
  Put16(out, static_cast<uint32_t>(entries_.size()));
  Put32(out, dirSize);
  Put32(out, dirStart);
  Put16(out, static_cast<uint32_t>(comment_.size()));
  out += comment_;
  return out;
}

namespace {

uint32_t Get16(std::string_view b, size_t at) {
  // Each read is bounds-checked, so a short or cut archive raises std::runtime_error; Get32 joins
  // two such reads, low half first.
  if (at + 2 > b.size()) throw std::runtime_error("ArchiveEntries: record past the end");
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t Get32(std::string_view b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }

}  // namespace

std::vector<PackedEntry> ArchiveEntries(std::string_view zip) {
  // The end record is looked for only in the last 22 bytes, so an archive with a comment is
  // rejected.
  if (zip.size() < 22 || Get32(zip, zip.size() - 22) != 0x06054B50u)
    throw std::runtime_error("ArchiveEntries: no end record at the end");
  const size_t end = zip.size() - 22;
  std::vector<PackedEntry> out;
  size_t at = Get32(zip, end + 16);
  for (uint32_t i = 0, n = Get16(zip, end + 10); i < n; ++i) {
    if (Get32(zip, at) != 0x02014B50u) throw std::runtime_error("ArchiveEntries: no directory record");
    PackedEntry e;
    e.method = uint16_t(Get16(zip, at + 10));
    e.crc = Get32(zip, at + 16);
    e.size = Get32(zip, at + 24);
    const size_t nameSize = Get16(zip, at + 28);
    e.name = std::string(zip.substr(at + 46, nameSize));
    const size_t local = Get32(zip, at + 42);
    if (Get32(zip, local) != 0x04034B50u) throw std::runtime_error("ArchiveEntries: no local header");
    // The data starts after the local header's own name and extra lengths, which may differ from
    // the directory record's.
    const size_t data = local + 30 + Get16(zip, local + 26) + Get16(zip, local + 28);
    const size_t packed = Get32(zip, at + 20);
    if (data + packed > zip.size()) throw std::runtime_error("ArchiveEntries: data past the end");
    e.packed = std::string(zip.substr(data, packed));
    out.push_back(std::move(e));
    // The next directory record follows this one's 46 fixed bytes, name, extra field and comment.
    at += 46 + nameSize + Get16(zip, at + 30) + Get16(zip, at + 32);
  }
  return out;
}

std::string Repacked(const std::vector<PackedEntry>& entries,
                     const std::vector<std::pair<std::string, std::string>>& replaced,
                     std::string_view dropped) {
  ZipWriter zip;
  for (const PackedEntry& e : entries) {
    if (e.name == dropped) continue;
    // A replaced entry (first match by name) is deflated again, so its CRC and size come from the
    // new bytes; the others keep the method, packed bytes, CRC and size they were read with.
    const auto by =
        std::find_if(replaced.begin(), replaced.end(), [&e](const auto& r) { return r.first == e.name; });
    if (by != replaced.end())
      zip.Deflated(e.name, by->second);
    else
      zip.AddPacked(e.name, e.method, e.packed, e.crc, e.size);
  }
  return zip.Bytes();
}

std::string InflatedPrefix(std::string_view packed) {
  z_stream z{};
  // -15 window bits select raw deflate, with no zlib header or trailer.
  inflateInit2(&z, -15);
  std::string out;
  char buffer[4096];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  for (int rc = Z_OK; rc == Z_OK;) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    // The loop also stops on any return other than Z_OK (stream end, data error, buffer error);
    // output space left unused with Z_OK means the input ran out. Either way the bytes decoded so
    // far are kept, so a cut stream yields what came before the cut.
    if (z.avail_out != 0 && rc == Z_OK) break;
  }
  inflateEnd(&z);
  return out;
}

std::string WordPackage(std::string_view part, std::string_view body, bool crcWrong) {
  const std::string name(part);
  const std::string types =
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
      R"(<Override PartName="/)" +
      name +
      R"(" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";
  const std::string rels =
      R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/)" +
      name + R"("/></Relationships>)";
  const std::string main =
      R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
      std::string(body) + "</w:body></w:document>";
  ZipWriter zip;
  zip.Deflated("[Content_Types].xml", types).Deflated("_rels/.rels", rels);
  // With crcWrong the recorded CRC has its lowest bit flipped (0x1234 becomes 0x1235) while the
  // packed data stays right.
  zip.AddPacked(name, 8, RawDeflate(main), Crc(0, main) ^ (crcWrong ? 1u : 0u), uint32_t(main.size()));
  return zip.Bytes();
}

}  // namespace kws::test

/*
 * Treats a record and the CONTINUE bodies after it as one byte stream cut into segments, with FSeg
 * naming the current segment and FPos the offset inside it. NextSegment moves the cursor on,
 * asking FMore for another segment once the list runs out. AtEnd passes over used-up segments, and
 * every read is built on those two. The fixed-width reads copy in place when the value fits in the
 * current segment, and fall back to ReadRaw when it spans a boundary. ReadChars alone reads a
 * fresh flag byte at each boundary.
 */
#include "xls/biff/biffcontinue.h"

#include <algorithm>
#include <cstring>

namespace xls::biff {

bool TBIFFContinueReader::NextSegment() {
  // FMore is asked only while the cursor still stands on a segment. Once past the end, FSeg stays
  // at FSegs.size(), so RestInSegment gives 0 and AtEnd stays true.
  if (FSeg + 1 >= FSegs.size() && !(FSeg < FSegs.size() && FMore && FMore())) {
    FSeg = FSegs.size();
    FPos = 0;
    return false;
  }
  ++FSeg;
  FPos = 0;
  return true;
}

bool TBIFFContinueReader::AtEnd() {
  while (FSeg < FSegs.size() && FPos >= FSegs[FSeg].size())
    if (!NextSegment()) return true;
  return FSeg >= FSegs.size();
}

bool TBIFFContinueReader::ReadRaw(uint8_t* out, size_t n) {
  while (n > 0) {
    if (AtEnd()) return false;
    // With n = 5 and 3 bytes left, 3 are taken here; AtEnd then moves on, and the remaining 2 come
    // from the next segment.
    const size_t k = std::min(n, RestInSegment());
    if (out) {
      std::memcpy(out, FSegs[FSeg].data() + FPos, k);
      out += k;
    }
    FPos += k;
    n -= k;
  }
  return true;
}

bool TBIFFContinueReader::Skip(size_t n) { return ReadRaw(nullptr, n); }

bool TBIFFContinueReader::ReadU16(uint16_t& v) {
  uint8_t b[2];
  if (RestInSegment() >= sizeof b) {
    std::memcpy(b, FSegs[FSeg].data() + FPos, sizeof b);
    FPos += sizeof b;
  } else if (!ReadRaw(b, 2)) {
    return false;
  }
  // Little-endian: bytes {0x34, 0x12} give 0x1234.
  v = uint16_t(b[0] | (b[1] << 8));
  return true;
}

bool TBIFFContinueReader::ReadU32(uint32_t& v) {
  uint8_t b[4];
  if (RestInSegment() >= sizeof b) {
    std::memcpy(b, FSegs[FSeg].data() + FPos, sizeof b);
    FPos += sizeof b;
  } else if (!ReadRaw(b, 4)) {
    return false;
  }
  v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
  return true;
}

size_t TBIFFContinueReader::ReadChars(size_t count, bool wide, std::u16string& wideChars,
                                      std::vector<uint8_t>& narrow, bool& wideOut, bool* splitError) {
  wideChars.clear();
  narrow.clear();
  wideOut = false;
  if (splitError) *splitError = false;
  size_t done = 0;
  bool first = true;
  while (done < count) {
    if (!first || RestInSegment() == 0) {
      // Characters go on in the next segment, which begins with its own flag byte.
      if (!NextSegment() || RestInSegment() == 0) break;
      const uint8_t flag = FSegs[FSeg][FPos];
      // Stop before the flag byte is used, so FPos still points at it.
      if (splitError && (flag & 1) && flag != 1 && !wideOut && !wide) {
        *splitError = true;
        break;
      }
      ++FPos;
      wide = (flag & 1) != 0;
    }
    first = false;
    const uint8_t* p = FSegs[FSeg].data() + FPos;
    // Wide with 5 bytes left and 10 characters wanted gives k = 2; the odd fifth byte is dropped
    // below.
    const size_t k = std::min(count - done, RestInSegment() / (wide ? 2 : 1));
    if (wide && !wideOut) {
      // From here on the string is UTF-16: widen what was read so far.
      wideOut = true;
      wideChars.assign(narrow.begin(), narrow.end());
      narrow.clear();
    }
    if (wideOut) {
      for (size_t i = 0; i < k; ++i)
        wideChars.push_back(wide ? char16_t(p[2 * i] | (p[2 * i + 1] << 8)) : char16_t(p[i]));
    } else {
      narrow.insert(narrow.end(), p, p + k);
    }
    FPos += k * (wide ? 2 : 1);
    done += k;
    // The segment is used up (an odd byte left in a UTF-16 segment holds no character).
    if (done < count) FPos = FSegs[FSeg].size();
  }
  return done;
}

}  // namespace xls::biff

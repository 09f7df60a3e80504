#include "tests/support/word6writer.h"

#include "tests/support/cfbwriter.h"

namespace kws::test {

namespace {

void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, uint16_t(v));
  Put16(s, at + 2, uint16_t(v >> 16));
}

}  // namespace

std::string Word6Stream(const Word6Document& doc, uint16_t ident) {
  constexpr size_t kFcMin = 0x300;  // past the FIB
  std::string w(kFcMin, '\0');
  Put16(w, 0x00, ident);
  Put16(w, 0x02, doc.nFib);
  Put16(w, 0x04, 0x65);  // nProduct
  Put16(w, 0x06, doc.lid);
  Put16(w, 0x0A, uint16_t(doc.flags | (doc.complex ? 0x0004 : 0)));
  Put16(w, 0x0C, doc.nFib);
  uint32_t ccp = 0;
  for (const std::string& p : doc.pieces) ccp += uint32_t(p.size());
  if (!doc.complex) {
    for (const std::string& p : doc.pieces) w += p;
  } else {
    std::vector<uint32_t> fcs(doc.pieces.size());
    for (size_t i = doc.pieces.size(); i-- > 0;) {
      fcs[i] = uint32_t(w.size());
      w += doc.pieces[i];
    }
    std::string plc;
    uint32_t cp = 0;
    plc.append(4, '\0');
    for (const std::string& p : doc.pieces) {
      cp += uint32_t(p.size());
      plc.append(4, '\0');
      Put32(plc, plc.size() - 4, cp);
    }
    for (uint32_t fc : fcs) {
      plc.append(8, '\0');
      Put32(plc, plc.size() - 6, fc);
    }
    const size_t clx = w.size();
    w += '\x02';
    w.append(4, '\0');
    Put32(w, w.size() - 4, uint32_t(plc.size()));
    w += plc;
    Put32(w, 0x160, uint32_t(clx));
    Put32(w, 0x164, uint32_t(w.size() - clx));
  }
  Put32(w, 0x18, uint32_t(kFcMin));
  Put32(w, 0x1C, uint32_t(doc.complex ? w.size() : kFcMin + ccp));
  Put32(w, 0x34, ccp);
  if (w.size() < 4096) w.resize(4096, '\0');  // no mini stream
  w.resize((w.size() + 511) / 512 * 512, '\0');
  Put32(w, 0x20, uint32_t(w.size()));
  return w;
}

std::string Word6File(const Word6Document& doc) {
  CfbWriter writer;
  writer.AddStream(u"WordDocument", Word6Stream(doc));
  CfbImageLayout image = writer.Build();
  // The two unused entries of the directory sector get the name size of an empty name with its
  // terminator (2), as other writers leave them: antiword, a peer of the tests, fails on 0.
  for (uint32_t entry : {2u, 3u}) image.bytes[image.DirEntryOffset(entry) + 0x40] = 2;
  return image.bytes;
}

}  // namespace kws::test

#include "tests/support/word6writer.h"

#include <algorithm>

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
void Append16(std::string& s, uint16_t v) {
  s.append(2, '\0');
  Put16(s, s.size() - 2, v);
}
void Append32(std::string& s, uint32_t v) {
  s.append(4, '\0');
  Put32(s, s.size() - 4, v);
}

// Where a piece's bytes went in the stream.
struct Placed {
  uint32_t at, size;
  size_t piece;
};

std::string Sprms(const Word6Format& f) {
  std::string g;
  if (f.deleted) g += "\x41\x01";
  if (f.plain) g += '\x53';
  if (f.style >= 0) g += '\x50', Append16(g, uint16_t(f.style));
  if (f.font >= 0) g += '\x5D', Append16(g, uint16_t(f.font));
  if (f.lid) g += '\x61', Append16(g, f.lid);
  return g;
}

// One STD: its 8-byte base, its name, and its property blocks (each at an even offset).
std::string Std(uint16_t sti, uint16_t sgc, uint16_t base, uint16_t istd, const std::string& name,
                const std::vector<std::string>& upxs) {
  std::string std;
  Append16(std, sti);
  Append16(std, uint16_t(base << 4 | sgc));
  Append16(std, uint16_t(istd << 4 | upxs.size()));  // cupx, istdNext: the style itself
  Append16(std, 0);                                  // bchUpe
  std += char(name.size());
  std += name;
  std += '\0';
  for (const std::string& upx : upxs) {
    if (std.size() % 2) std += '\0';
    Append16(std, uint16_t(upx.size()));
    std += upx;
  }
  if (std.size() % 2) std += '\0';
  return std;
}

// The paragraph properties of style `istd`: its index alone.
std::string Papx(uint16_t istd) {
  std::string p;
  Append16(p, istd);
  return p;
}

// Normal, then the caller's styles from kWord6FirstStyle.
std::string StyleSheet(const Word6Document& doc) {
  std::vector<std::string> stds{Std(0, 1, 0xFFF, 0, "Normal", {Papx(0), Sprms(doc.normal)})};
  stds.resize(kWord6FirstStyle);
  for (const Word6Style& s : doc.styles) {
    const uint16_t istd = uint16_t(stds.size());
    stds.push_back(s.character ? Std(0xFFE, 2, 0xFFF, istd, s.name, {Sprms(s.chp)})
                               : Std(0xFFE, 1, 0, istd, s.name, {Papx(istd), Sprms(s.chp)}));
  }
  if (doc.styles.empty()) stds.resize(1);
  std::string stsh;
  Append16(stsh, 14);                                    // cbStshi
  Append16(stsh, uint16_t(stds.size()));                 // cstd
  for (uint16_t v : {8, 1, 1, 1, 0}) Append16(stsh, v);  // cbSTDBaseInFile 8, ...
  Append16(stsh, 0);                                     // ftcStandardChpStsh
  for (const std::string& std : stds) {
    Append16(stsh, uint16_t(std.size()));
    stsh += std;
  }
  return stsh;
}

std::string FontTable(const Word6Document& doc) {
  std::string t(2, '\0');
  for (const Word6Font& f : doc.fonts) {
    t += char(6 + f.name.size());
    t += '\x16';  // TrueType, variable pitch, roman
    Append16(t, 400);
    t += char(f.charset);
    t += '\0';
    t += f.name;
    t += '\0';
  }
  Put16(t, 0, uint16_t(t.size()));
  return t;
}

// One property page (FKP) over `cuts` (the runs' bounds) whose run r has the properties at
// `props[r]` (an offset in the page, 0 for none); `entry` bytes per run, the rest of each entry 0.
std::string Page(const std::vector<uint32_t>& cuts, const std::vector<uint8_t>& props, size_t entry,
                 const std::string& bodies) {
  std::string page(512, '\0');
  const size_t crun = cuts.size() - 1;
  for (size_t r = 0; r <= crun; ++r) Put32(page, 4 * r, cuts[r]);
  for (size_t r = 0; r < crun; ++r) page[4 * (crun + 1) + entry * r] = char(props[r]);
  page.replace(0x100, bodies.size(), bodies);
  page[511] = char(crun);
  return page;
}

// The formatting of the text placed at `placed`: the tables at the end of `w`, the pages after
// them, and their places in the FIB.
void WriteFormatting(const Word6Document& doc, std::vector<Placed> placed, std::string& w) {
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.at < b.at; });
  const std::string stsh = StyleSheet(doc), fonts = FontTable(doc);
  Put32(w, 0x60, uint32_t(w.size()));
  Put32(w, 0x64, uint32_t(stsh.size()));
  w += stsh;
  Put32(w, 0xD0, uint32_t(w.size()));
  Put32(w, 0xD4, uint32_t(fonts.size()));
  w += fonts;
  // Character runs: a piece each. Paragraph runs: each ends after a paragraph mark.
  std::vector<uint32_t> charCuts{placed.front().at}, paraCuts{placed.front().at};
  std::vector<uint8_t> charProps;
  std::string bodies;
  for (const Placed& p : placed) {
    charCuts.push_back(p.at + p.size);
    const std::string g = p.piece < doc.formats.size() ? Sprms(doc.formats[p.piece]) : "";
    charProps.push_back(g.empty() ? 0 : uint8_t((0x100 + bodies.size()) / 2));
    if (!g.empty()) bodies += char(g.size()) + g + (g.size() % 2 ? "" : std::string(1, '\0'));
    const bool wide = p.piece < doc.wide.size() && doc.wide[p.piece];
    const std::string& text = doc.pieces[p.piece];
    for (size_t i = 0; i < text.size(); i += wide ? 2 : 1)
      if (text[i] == '\r') paraCuts.push_back(p.at + uint32_t(i) + (wide ? 2 : 1));
  }
  if (paraCuts.back() != charCuts.back()) paraCuts.push_back(charCuts.back());
  // Paragraph r's properties at 0x100 + 4r: cw 1, its style.
  std::vector<uint8_t> paraProps;
  std::string paraBodies;
  for (size_t r = 0; r + 1 < paraCuts.size(); ++r) {
    paraProps.push_back(uint8_t((0x100 + paraBodies.size()) / 2));
    paraBodies += '\x01';
    Append16(paraBodies, r < doc.paragraphStyles.size() ? doc.paragraphStyles[r] : 0);
    paraBodies += '\0';
  }
  w.resize((w.size() + 511) / 512 * 512, '\0');
  const auto table = [&](size_t fib, const std::vector<uint32_t>& cuts) {
    std::string plc;
    Append32(plc, cuts.front());
    Append32(plc, cuts.back());
    Append16(plc, uint16_t(w.size() / 512));
    return std::pair{fib, plc};
  };
  std::vector<std::pair<size_t, std::string>> tables;
  tables.push_back(table(0xB8, charCuts));
  w += Page(charCuts, charProps, 1, bodies);
  tables.push_back(table(0xC0, paraCuts));
  w += Page(paraCuts, paraProps, 7, paraBodies);
  for (const auto& [fib, plc] : tables) {
    Put32(w, fib, uint32_t(w.size()));
    Put32(w, fib + 4, uint32_t(plc.size()));
    w += plc;
  }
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
  const bool extended = (doc.flags & 0x1000) != 0;
  const auto isWide = [&](size_t i) { return extended && i < doc.wide.size() && doc.wide[i]; };
  uint32_t ccp = 0;
  for (size_t i = 0; i < doc.pieces.size(); ++i) ccp += uint32_t(doc.pieces[i].size() / (isWide(i) ? 2 : 1));
  std::vector<Placed> placed;
  if (!doc.complex) {
    for (size_t i = 0; i < doc.pieces.size(); ++i) {
      placed.push_back({uint32_t(w.size()), uint32_t(doc.pieces[i].size()), i});
      w += doc.pieces[i];
    }
  } else {
    std::vector<uint32_t> fcs(doc.pieces.size());
    for (size_t i = doc.pieces.size(); i-- > 0;) {
      w.append(doc.gap, '\0');
      placed.push_back({uint32_t(w.size()), uint32_t(doc.pieces[i].size()), i});
      fcs[i] = !extended   ? uint32_t(w.size())
               : isWide(i) ? uint32_t(w.size())
                           : uint32_t(w.size() * 2) | 0x40000000;
      w += doc.pieces[i];
    }
    for (size_t i = 0; i < doc.sameBytesAs.size() && i < fcs.size(); ++i)
      if (doc.sameBytesAs[i] >= 0 && size_t(doc.sameBytesAs[i]) < fcs.size())
        fcs[i] = fcs[size_t(doc.sameBytesAs[i])];
    std::string plc;
    uint32_t cp = 0;
    Append32(plc, 0);
    for (size_t i = 0; i < doc.pieces.size(); ++i) {
      cp += uint32_t(doc.pieces[i].size() / (isWide(i) ? 2 : 1));
      Append32(plc, cp);
    }
    // A change of one sprm with at most a byte of operand is that sprm in the prm; any other a
    // property block.
    std::string blocks;
    uint16_t nBlocks = 0;
    for (size_t i = 0; i < fcs.size(); ++i) {
      plc.append(8, '\0');
      Put32(plc, plc.size() - 6, fcs[i]);
      if (i >= doc.pieceChanges.size() || doc.pieceChanges[i].empty()) continue;
      const std::string g = Sprms(doc.pieceChanges[i]);
      if (g.size() <= 2) {
        Put16(plc, plc.size() - 2, uint16_t(uint8_t(g[0]) << 1 | (g.size() == 2 ? uint8_t(g[1]) << 8 : 0)));
        continue;
      }
      blocks += '\x01';
      Append16(blocks, uint16_t(g.size()));
      blocks += g;
      Put16(plc, plc.size() - 2, uint16_t(nBlocks++ << 1 | 1));
    }
    const size_t clx = w.size();
    w += blocks;
    w += '\x02';
    Append32(w, uint32_t(plc.size()));
    w += plc;
    Put32(w, 0x160, uint32_t(clx));
    Put32(w, 0x164, uint32_t(w.size() - clx));
  }
  Put32(w, 0x18, uint32_t(kFcMin));
  Put32(w, 0x1C, uint32_t(doc.complex ? w.size() : kFcMin + ccp));
  Put32(w, 0x34, ccp);
  if (!doc.fonts.empty() && !placed.empty()) WriteFormatting(doc, placed, w);
  if (w.size() < 4096) w.resize(4096, '\0');  // no mini stream
  w.resize((w.size() + 511) / 512 * 512, '\0');
  Put32(w, 0x20, uint32_t(w.size()));
  return w;
}

std::string Word6FastSavedStream(const std::string& text, const std::vector<Word6Piece>& pieces,
                                 const std::vector<std::string>& blocks) {
  constexpr size_t kFcMin = 0x300;
  std::string w(kFcMin, '\0');
  Put16(w, 0, 0xA5DC);
  Put16(w, 2, 104);
  Put16(w, 0x06, 0x0409);
  Put16(w, 0x0A, 0x0004);  // fComplex
  w += text;
  const size_t clx = w.size();
  for (const std::string& block : blocks) {
    w += '\x01';
    Append16(w, uint16_t(block.size()));
    w += block;
  }
  std::string plc;
  uint32_t cp = 0;
  Append32(plc, 0);
  for (const Word6Piece& p : pieces) Append32(plc, cp += p.size);
  for (const Word6Piece& p : pieces) {
    Append16(plc, 0);
    Append32(plc, uint32_t(kFcMin + p.offset));
    Append16(plc, p.prm);
  }
  w += '\x02';
  Append32(w, uint32_t(plc.size()));
  w += plc;
  Put32(w, 0x18, uint32_t(kFcMin));
  Put32(w, 0x1C, uint32_t(w.size()));
  Put32(w, 0x34, cp);
  Put32(w, 0x160, uint32_t(clx));
  Put32(w, 0x164, uint32_t(w.size() - clx));
  if (w.size() < 4096) w.resize(4096, '\0');  // no mini stream
  w.resize((w.size() + 511) / 512 * 512, '\0');
  Put32(w, 0x20, uint32_t(w.size()));
  return w;
}

std::string Word6File(const Word6Document& doc, uint16_t ident) {
  CfbWriter writer;
  writer.AddStream(u"WordDocument", Word6Stream(doc, ident));
  CfbImageLayout image = writer.Build();
  // The two unused entries of the directory sector get the name size of an empty name with its
  // terminator (2), as other writers leave them: antiword, a peer of the tests, fails on 0.
  for (uint32_t entry : {2u, 3u}) image.bytes[image.DirEntryOffset(entry) + 0x40] = 2;
  return image.bytes;
}

}  // namespace kws::test

// Writes the Word 6.0/95 round's corpus: N Word 95 documents (compound files with the Word 6
// layout, made by the tests' writer), each a letter of about 3 KB of text in 30 runs whose fonts
// take turns: a Western font (Windows-1252), a Cyrillic one (Windows-1251) and a Central European
// one (Windows-1250), so that every document is decoded in three code pages, as a mixed Russian
// and Czech document typed on Windows 95 is. Every tenth document holds the word "needlework".
//
//   make_word6 OUTDIR [N]      default 1000
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/word6writer.h"

namespace {

// "Четыре балла за отчёт" in Windows-1251, "Příliš žluťoučký kůň" in Windows-1250.
const char kRussian[] = "\xD7\xE5\xF2\xFB\xF0\xE5 \xE1\xE0\xEB\xEB\xE0 \xE7\xE0 \xEE\xF2\xF7\xB8\xF2. ";
const char kCzech[] = "P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2. ";
const char kEnglish[] = "The quarterly report of the harbour council, read at the evening meeting. ";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: make_word6 OUTDIR [N]\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const int n = argc > 2 ? std::atoi(argv[2]) : 1000;
  std::filesystem::create_directories(out);
  for (int i = 0; i < n; ++i) {
    kws::test::Word6Document doc;
    doc.lid = 0x0409;
    doc.fonts = {{"Times New Roman", 0}, {"Times New Roman Cyr", 204}, {"Arial CE", 238}};
    for (int run = 0; run < 30; ++run) {
      std::string text;
      const char* sentence = run % 3 == 0 ? kEnglish : run % 3 == 1 ? kRussian : kCzech;
      for (int k = 0; k < 2 + (i + run) % 3; ++k) text += sentence;
      if (run % 5 == 4) text += "\r";
      if (i % 10 == 0 && run == 12) text += "needlework ";
      doc.pieces.push_back(text);
      doc.formats.push_back({run % 3, 0});
    }
    doc.pieces.back() += "\r";
    std::ofstream(out / ("w" + std::to_string(10000 + i).substr(1) + ".doc"), std::ios::binary)
        << kws::test::Word6File(doc);
  }
  std::printf("%d Word 95 documents in %s\n", n, out.c_str());
  return 0;
}

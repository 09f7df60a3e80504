// The generated worksheet part the reading benchmarks share: about `targetBytes` of rows of ten
// cells (numbers, shared-string indexes, decimals and formulas with cached values) drawn from a
// fixed seed, so every run and every benchmark reads the same bytes.
#pragma once

#include <cstdint>
#include <string>

namespace kws::bench {

inline std::string MakeSheet(size_t targetBytes) {
  std::string s =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
      "<dimension ref=\"A1:J100000\"/><sheetData>";
  uint32_t seed = 12345;
  auto rnd = [&] { return seed = seed * 1103515245 + 12345; };
  for (int row = 1; s.size() < targetBytes; ++row) {
    s += "<row r=\"" + std::to_string(row) + "\" spans=\"1:10\">";
    for (int col = 0; col < 10; ++col) {
      std::string ref = std::string(1, char('A' + col)) + std::to_string(row);
      switch (rnd() % 4) {
        case 0:
          s += "<c r=\"" + ref + "\" s=\"1\"><v>" + std::to_string(rnd() % 100000) + "</v></c>";
          break;
        case 1:
          s += "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(rnd() % 5000) + "</v></c>";
          break;
        case 2:
          s += "<c r=\"" + ref + "\"><v>" + std::to_string(rnd() % 1000) + "." +
               std::to_string(rnd() % 1000) + "</v></c>";
          break;
        default:
          s += "<c r=\"" + ref + "\" s=\"2\"><f>SUM(A1:A" + std::to_string(row) + ")</f><v>42</v></c>";
          break;
      }
    }
    s += "</row>";
  }
  s += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
       "footer=\"0.3\"/></worksheet>";
  return s;
}

// The 40 MB part, made once.
inline const std::string& Sheet() {
  static const std::string s = MakeSheet(40u << 20);
  return s;
}

}  // namespace kws::bench

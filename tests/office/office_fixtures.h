// What the Word readers' tests share: the data folder, a package's content types and relationships,
// and the text a reader hands on with what its reading told.
#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

#include "office/wordtext.h"
#include "tests/support/tempdir.h"

namespace kws::test {

inline std::filesystem::path DataFile(const char* name) { return kws::test::DataDir() / "office" / name; }

inline constexpr char kTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/main.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";
inline constexpr char kRels[] =
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/word/main.xml"/></Relationships>)";

// The text a Word reader hands on, and what its reading told: `read` runs the reader with the sink
// and the list it is given (WordTextTold: a document's file, DocxTextTold: a package's bytes,
// DocTextTold below: a binary document's bytes).
inline std::u16string TextTold(const auto& read, WordTextLost& lost) {
  std::u16string text;
  read(
      [&text](std::u16string_view piece) {
        text += piece;
        return true;
      },
      &lost);
  return text;
}
inline std::u16string WordTextTold(const std::filesystem::path& file, WordTextLost& lost) {
  return TextTold([&](const WordTextSink& sink, WordTextLost* told) { ReadWordText(file, sink, told); },
                  lost);
}
inline std::u16string DocxTextTold(std::string_view bytes, WordTextLost& lost) {
  return TextTold([&](const WordTextSink& sink, WordTextLost* told) { ReadDocxText(bytes, sink, told); },
                  lost);
}

}  // namespace kws::test

namespace kws {
// A reason as a failing check shows it: its kind, then its words.
inline void PrintTo(const WordTold& told, std::ostream* out) {
  constexpr const char* kKinds[] = {"lost", "damaged", "past"};
  *out << kKinds[static_cast<size_t>(told.kind)] << ": " << told.what;
}
}  // namespace kws

// Fuzz target over the Word readers as the search uses them: the input is a binary document (a
// compound file: Word 97 to 2003, Word 6.0/95, WPS), a Word 2.0 document, an RTF document or a
// WordprocessingML package, chosen by its first bytes as a file's are; it is checked as a document is before
// the search reads it, and its main text is read to the end with what the reading went on without. Every
// input must end in its text or a clean error of the readers, the compound-file layer or the zip and XML
// layers; anything else (a crash, a sanitizer report, another exception) is a finding, and so is an RTF
// document whose reading through windows of a few bytes, as a file is read, differs from its reading
// where its bytes lie. See README.md.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "office/detail/rtfprobe.h"
#include "office/rtftext.h"
#include "office/wordtext.h"
#include "platform/cfb.h"
#include "xls/base/xlsexception.h"

namespace {

// An RTF document read where its bytes lie, to `sink`, and through windows of a few bytes as a file
// is read (their size taken from the last byte): the same text, the same told, the same error.
void ReadRtfEveryWay(std::span<const uint8_t> bytes, const kws::WordTextSink& sink, kws::WordTextLost& lost) {
  const auto read = [&](size_t chunk, const kws::WordTextSink& to, kws::WordTextLost& told) -> std::string {
    kws::detail::RtfReadCounts counts;
    try {
      kws::detail::RtfProbe::Read(kws::ByteSource(bytes), to, &told, counts, chunk);
    } catch (const kws::WordTextError& x) {
      return x.what();
    }
    return {};
  };
  std::u16string whole, windows;
  kws::WordTextLost windowsLost;
  const std::string wholeError = read(
      0,
      [&](std::u16string_view piece) {
        whole += piece;
        return sink(piece);
      },
      lost);
  const std::string windowsError = read(
      1 + bytes.back() % 61,
      [&](std::u16string_view piece) {
        windows += piece;
        return true;
      },
      windowsLost);
  if (windows != whole || windowsLost != lost || windowsError != wholeError) std::abort();
  if (!wholeError.empty()) throw kws::WordTextError(wholeError);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  size_t units = 0;
  const kws::WordTextSink sink = [&units](std::u16string_view piece) {
    units += piece.size();
    return true;
  };
  kws::WordTextLost lost;
  try {
    if (kws::IsCompoundData(bytes)) {
      const kws::CfbStorage root = kws::OpenCompoundView(bytes);
      kws::CheckDocFile(root);
      kws::ReadDocText(root, sink, nullptr, &lost);
    } else if (size >= 2 && data[0] == 0xDB && data[1] == 0xA5) {
      kws::ReadWord2Text(text, sink, &lost);
    } else if (kws::IsRtfData(text)) {
      ReadRtfEveryWay(bytes, sink, lost);
    } else {
      kws::CheckDocxFile(text);
      kws::ReadDocxText(text, sink, &lost);
    }
  } catch (const kws::WordTextError&) {
  } catch (const kws::CfbError&) {
  } catch (const xls::XLSRWException&) {
  } catch (const xls::XLSPlacedError&) {
  }
  if (units > kws::kWordMainTextLimit + kws::WordTextWriter::kPiece) std::abort();  // the text bound holds
  return 0;
}

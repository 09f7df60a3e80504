// Fuzz target over the Word readers as the search uses them: the input is a binary document (a
// compound file: Word 97 to 2003, Word 6.0/95, WPS), a Word 2.0 document, an RTF document or a
// WordprocessingML package, chosen by its first bytes as a file's are; it is checked as a document is before
// the search reads it, and its main text is read to the end with what the reading went on without. Every
// input must end in its text or a clean error of the readers, the compound-file layer or the zip and XML
// layers; anything else (a crash, a sanitizer report, another exception) is a finding. See README.md.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "office/rtftext.h"
#include "office/wordtext.h"
#include "platform/cfb.h"
#include "xls/base/xlsexception.h"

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
      kws::ReadRtfText(text, sink, &lost);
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

#include "platform/textcodec.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/multifind.h"

namespace kws {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence starting at s[i]; returns the code point or -1 and advances i past
// what was consumed (at least one byte).
int32_t DecodeOne(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  int len;
  uint32_t cp;
  uint32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return -1;
  }
  size_t j = i + 1;
  for (int k = 1; k < len; ++k, ++j) {
    if (j >= s.size()) {
      i = j;
      return -1;
    }
    const auto b = static_cast<unsigned char>(s[j]);
    if ((b & 0xC0) != 0x80) {
      i = j;  // the byte that broke the sequence starts the next one
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  i = j;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  return static_cast<int32_t>(cp);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  size_t i = 0;
  while (i < utf8.size()) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {  // fast path for ASCII runs
      out.push_back(b);
      ++i;
      continue;
    }
    const int32_t cp = DecodeOne(utf8, i);
    if (cp < 0) {
      out.push_back(kReplacement);
    } else if (cp >= 0x10000) {
      const uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

size_t Utf16Length(std::string_view utf8) {
  const char* p = utf8.data();
  const size_t n = utf8.size();
  size_t units = 0, i = 0;
  while (i < n) {
    // ASCII 64 bytes at a time (a text of millions of units is counted at memory speed), then 8.
    if (n - i >= 64) {
      uint64_t w[8];
      std::memcpy(w, p + i, 64);
      if (((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) & 0x8080808080808080ull) == 0) {
        units += 64;
        i += 64;
        continue;
      }
    }
    if (n - i >= 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if ((w & 0x8080808080808080ull) == 0) {
        units += 8;
        i += 8;
        continue;
      }
    }
    const int32_t cp = DecodeOne(utf8, i);
    units += cp >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::string Utf16ToUtf8(std::u16string_view s) {
  // Plain ASCII, the usual case, is narrowed in one pass.
  if (std::all_of(s.begin(), s.end(), [](char16_t c) { return c < 0x80; })) {
    std::string out(s.size(), '\0');
    std::transform(s.begin(), s.end(), out.begin(), [](char16_t c) { return char(c); });
    return out;
  }
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = kReplacement;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    if (DecodeOne(bytes, i) < 0) return false;
  }
  return true;
}

std::u16string Latin1ToUtf16(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  for (size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
  return out;
}

std::u16string Utf16BytesToString(std::string_view bytes, bool bigEndian) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    out[i] = bigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
  }
  return out;
}

CharsetDecoder::CharsetDecoder(const char* charset) : cd_(iconv_open("UTF-16LE", charset)) {}

CharsetDecoder::~CharsetDecoder() {
  if (ok()) iconv_close(static_cast<iconv_t>(cd_));
}

size_t CharsetDecoder::Decode(std::string_view bytes, bool last, std::u16string& out) {
  if (!ok()) return 0;
  const auto cd = static_cast<iconv_t>(cd_);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buf[4096];
  const auto emit = [&out, &buf](size_t produced) {
    for (size_t k = 0; k + 1 < produced; k += 2)
      out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buf[k]) |
                                          (static_cast<unsigned char>(buf[k + 1]) << 8)));
  };
  while (inLeft > 0) {
    char* outPtr = buf;
    size_t outLeft = sizeof(buf);
    const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    emit(sizeof(buf) - outLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      // A character cut by the end of the piece waits for the next one (a few bytes at most).
      if (errno == EINVAL && !last && inLeft < 8) break;
      // EILSEQ, or EINVAL at the very end: one replacement, skip one byte
      out.push_back(kReplacement);
      ++in;
      --inLeft;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  if (last) {
    // A converter that joins a letter and the marks after it (Windows-1255, Windows-1258) holds
    // the last letter back until it sees what follows: at the end of the text it is given out,
    // not left for the next call (another stretch of text) or lost.
    char* outPtr = buf;
    size_t outLeft = sizeof(buf);
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    emit(sizeof(buf) - outLeft);
  }
  return bytes.size() - inLeft;
}

std::optional<std::u16string> DecodeCharset(std::string_view bytes, const char* charset) {
  CharsetDecoder decoder(charset);
  if (!decoder.ok()) return std::nullopt;
  std::u16string out;
  out.reserve(bytes.size());
  decoder.Decode(bytes, true, out);
  return out;
}

const char* CharsetOfCodePage(uint32_t codePage) {
  switch (codePage) {
    case 437:
      return "CP437";
    case 850:
      return "CP850";
    case 852:
      return "CP852";
    case 866:
      return "CP866";
    case 874:
      return "CP874";
    case 932:
      return "CP932";
    case 936:
      return "GBK";
    case 949:
      return "CP949";
    case 950:
      return "BIG5";
    case 1200:
      return "UTF-16LE";
    case 1250:
      return "CP1250";
    case 1251:
      return "CP1251";
    case 1252:
      return "CP1252";
    case 1253:
      return "CP1253";
    case 1254:
      return "CP1254";
    case 1255:
      return "CP1255";
    case 1256:
      return "CP1256";
    case 1257:
      return "CP1257";
    case 1258:
      return "CP1258";
    case 1361:
      return "JOHAB";
    case 10000:
      return "MACINTOSH";
    case 20936:
      return "GB2312";
    case 28591:
      return "ISO-8859-1";
    case 54936:
      return "GB18030";
    case 65001:
      return "UTF-8";
    default:
      return nullptr;
  }
}

void AsciiUpperInPlace(std::u16string& s) {
  for (auto& c : s) c = AsciiUpper(c);
}

std::u16string AsciiUpperCopy(std::u16string_view s) {
  std::u16string out(s);
  AsciiUpperInPlace(out);
  return out;
}

std::u16string WideUpperCopy(std::u16string_view s) {
  // Made once, never freed (a process-wide table, read-only after it is made).
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
  std::u16string out(s);
  for (char16_t& c : out) {
    if (c < 0x80) {
      c = AsciiUpper(c);
    } else if (c < 0xD800 || c > 0xDFFF) {
      // Without the locale (a system that lacks it) the Latin-1 letters are still folded.
      const wint_t u = utf8 ? towupper_l(wint_t(c), utf8)
                            : (c >= 0xE0 && c <= 0xFE && c != 0xF7 ? wint_t(c - 0x20) : wint_t(c));
      if (u <= 0xFFFF && (u < 0xD800 || u > 0xDFFF)) c = char16_t(u);
    }
  }
  return out;
}

bool AsciiSameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

namespace {

// The C library's UTF-8 locale, made once as a value of its own (never installed for the
// process); nullptr when the system has none, and then only the ASCII letters change case.
locale_t Utf8CaseLocale() {
  static const locale_t loc = [] {
    locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    return l ? l : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(nullptr));
  }();
  return loc;
}

template <bool Upper>
std::u16string UnicodeCaseCopy(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  const locale_t loc = Utf8CaseLocale();
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    const bool pair =
        c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF;
    if (pair) c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    char32_t m = c;
    if (c >= 0xD800 && c <= 0xDFFF) {
      // a lone surrogate stays
    } else if (loc) {
      m = char32_t(Upper ? towupper_l(wint_t(c), loc) : towlower_l(wint_t(c), loc));
    } else if (Upper ? (c >= u'a' && c <= u'z') : (c >= u'A' && c <= u'Z')) {
      m = Upper ? c - 32 : c + 32;
    }
    // One character for one: a mapping that would change the number of units is not taken.
    if ((m >= 0x10000) != (c >= 0x10000) || (m >= 0xD800 && m <= 0xDFFF) || m > 0x10FFFF) m = c;
    if (m >= 0x10000) {
      out += char16_t(0xD800 + ((m - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((m - 0x10000) & 0x3FF));
    } else {
      out += char16_t(m);
    }
    if (pair) ++i;
  }
  return out;
}

}  // namespace

std::u16string UnicodeUpperCopy(std::u16string_view s) { return UnicodeCaseCopy<true>(s); }
std::u16string UnicodeLowerCopy(std::u16string_view s) { return UnicodeCaseCopy<false>(s); }

char16_t UnicodeLowerUnit(char16_t c) {
  static const std::vector<char16_t> table = [] {
    std::vector<char16_t> t(0x10000);
    const locale_t loc = Utf8CaseLocale();
    for (uint32_t u = 0; u < 0x10000; ++u) {
      uint32_t m = u;
      if (u >= 0xD800 && u <= 0xDFFF) {
        // a surrogate stays
      } else if (loc) {
        m = uint32_t(towlower_l(wint_t(u), loc));
      } else if (u >= u'A' && u <= u'Z') {
        m = u + 32;
      }
      t[u] = (m < 0x10000 && !(m >= 0xD800 && m <= 0xDFFF)) ? char16_t(m) : char16_t(u);
    }
    return t;
  }();
  return table[c];
}

size_t Utf8CompleteEnd(std::string_view bytes) {
  const size_t used = bytes.size();
  for (size_t k = 1; k <= 3 && k <= used; ++k) {
    const auto b = static_cast<unsigned char>(bytes[used - k]);
    if (b < 0x80) return used;
    if (b >= 0xC0) {
      const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      return len > k ? used - k : used;
    }
  }
  return used;
}

TextStreamSearch::TextStreamSearch(std::vector<std::u16string> keywords, Fold fold)
    : keywords_(std::move(keywords)), fold_(fold) {
  std::erase_if(keywords_, [](const std::u16string& k) { return k.empty(); });
  for (char16_t c = 0; c < 128; ++c) asciiFold_[c] = fold_ ? fold_(c) : c;
  shortest_ = keywords_.empty() ? 0 : SIZE_MAX;
  for (auto& k : keywords_) {
    if (fold_) std::transform(k.begin(), k.end(), k.begin(), fold_);
    longest_ = std::max(longest_, k.size());
    shortest_ = std::min(shortest_, k.size());
  }
  if (SearchedByAutomaton(keywords_.size(), longest_)) {
    many_ = std::make_unique<const TMultiFind<char16_t>>(keywords_);
    keywords_.clear();
    return;
  }
  // Over the first shortest_ units of every keyword: a window may move on until a keyword unit
  // with the same low byte as its last unit comes under it; a keyword may end at a last unit
  // whose low byte is that of a keyword's unit shortest_-1.
  const auto most = uint16_t(std::min<size_t>(shortest_, UINT16_MAX));
  shift_.fill(most);
  for (const auto& k : keywords_) {
    for (size_t j = 0; j + 1 < shortest_; ++j)
      shift_[k[j] & 0xFF] =
          std::min<uint16_t>(shift_[k[j] & 0xFF], uint16_t(std::min<size_t>(shortest_ - 1 - j, most)));
    if (shortest_ > 0) ends_[k[shortest_ - 1] & 0xFF] = true;
  }
}

bool TextStreamSearch::Holds() const {
  const char16_t* t = text_.data();
  const size_t size = text_.size();
  for (size_t at = 0; at + shortest_ <= size;) {
    const char16_t last = t[at + shortest_ - 1];
    if (ends_[last & 0xFF])
      for (const auto& k : keywords_)
        if (at + k.size() <= size && std::char_traits<char16_t>::compare(t + at, k.data(), k.size()) == 0)
          return true;
    at += shift_[last & 0xFF];
  }
  return false;
}

TextStreamSearch::~TextStreamSearch() = default;
TextStreamSearch::TextStreamSearch(TextStreamSearch&&) noexcept = default;

void TextStreamSearch::Restart() {
  found_ = false;
  state_ = 0;
  text_.clear();
}

// The automaton's search: each unit folded and stepped once, the state kept for the next piece.
bool TextStreamSearch::Step(std::u16string_view piece, uint64_t& total) {
  uint64_t steps = 0;  // kept here in the loop, added to the caller's count once
  uint32_t s = state_;
  bool hit = false;
  for (char16_t c : piece) {
    if (fold_) c = c < 0x80 ? asciiFold_[c] : fold_(c);
    s = many_->Step(s, c, steps);
    if (many_->EndLength(s) != 0) {
      hit = true;
      break;
    }
  }
  state_ = s;
  total += steps;
  return hit;
}

bool TextStreamSearch::Add(std::u16string_view piece) {
  uint64_t steps = 0;
  return Add(piece, steps);
}

bool TextStreamSearch::Add(std::u16string_view piece, uint64_t& steps) {
  if (found_ || longest_ == 0 || piece.empty()) return found_;
  if (many_) return found_ = Step(piece, steps);
  // A block of the piece at a time: the text held is the keywords' length and a block, whatever
  // the size of the pieces (a search's room stays well below what makes the heap grow and shrink).
  constexpr size_t kBlock = 8192;
  for (size_t at = 0; at < piece.size(); at += kBlock) {
    const size_t from = text_.size();
    text_ += piece.substr(at, kBlock);
    if (fold_)
      for (auto c = text_.begin() + std::ptrdiff_t(from); c != text_.end(); ++c)
        *c = *c < 0x80 ? asciiFold_[*c] : fold_(*c);
    if (Holds()) return found_ = true;
    // Every match that ends in a later block starts in its last longest-1 units at the earliest.
    text_.erase(0, text_.size() - std::min(text_.size(), longest_ - 1));
  }
  return false;
}

}  // namespace kws

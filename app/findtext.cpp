#include "app/findtext.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "app/detail/findtextprobe.h"
#include "app/keywords.h"
#include "platform/filebytes.h"
#include "platform/multifind.h"
#include "platform/textcodec.h"

namespace kws::app {
namespace {

// Bytes read per step of the streamed search; the buffer is this plus the overlap.
constexpr size_t kChunk = 256u << 10;
// Bytes kept in the reusable buffer after a whole large file has been read are given back.
constexpr size_t kKeepBuffer = 8u << 20;
// The character set of a text file without a byte-order mark that is not valid UTF-8 (iconv's
// name): the Chinese national standard, a superset of GBK (code page 936).
constexpr char kLegacyCharset[] = "GB18030";

// How common a byte is in text (higher is more common), for choosing which byte of a keyword to
// look for first: memchr for a rare byte skips most of the text at memory speed.
constexpr std::array<uint8_t, 256> kByteRank = [] {
  std::array<uint8_t, 256> r{};
  for (int b = 0; b < 256; ++b) {
    uint8_t v = 10;                    // control bytes
    if (b >= '!' && b <= '~') v = 50;  // punctuation
    if (b >= '0' && b <= '9') v = 40;
    if (b >= 'A' && b <= 'Z') v = 60;
    if (b >= 'a' && b <= 'z') v = 120;
    if (b >= 0x80 && b <= 0xBF) v = 150;  // UTF-8 continuation bytes
    if (b >= 0xC0 && b <= 0xDF) v = 70;
    if (b >= 0xE0 && b <= 0xEF) v = (b >= 0xE4 && b <= 0xE9) ? 170 : 90;  // CJK lead bytes
    if (b >= 0xF0) v = 30;
    r[b] = v;
  }
  const char* common = "etaoinshrdlcumwfgypb";  // English letters by frequency
  for (int i = 0; common[i]; ++i)
    r[static_cast<unsigned char>(common[i])] = static_cast<uint8_t>(250 - 5 * i);
  r[' '] = 255;
  r['\n'] = 100;
  r['\r'] = 60;
  r['\t'] = 60;
  r[','] = 110;
  r['.'] = 110;
  return r;
}();

// One UTF-8 keyword with the position of its rarest byte.
struct TNeedle {
  std::string bytes;
  size_t rare = 0;
};

TNeedle MakeNeedle(std::u16string_view keyword) {
  TNeedle n{Utf16ToUtf8(keyword), 0};
  for (size_t i = 1; i < n.bytes.size(); ++i)
    if (kByteRank[static_cast<unsigned char>(n.bytes[i])] <
        kByteRank[static_cast<unsigned char>(n.bytes[n.rare])])
      n.rare = i;
  return n;
}

// Position of the first occurrence of the needle at or after `from`, or npos: memchr for its
// rarest byte, then a compare; when that byte turns out to be common here, memmem takes over.
size_t FindFrom(std::string_view text, const TNeedle& needle, size_t from) {
  const size_t len = needle.bytes.size();
  if (len == 0 || len > text.size()) return std::string_view::npos;
  const char* const base = text.data();
  const char rareByte = needle.bytes[needle.rare];
  const size_t last = text.size() - len;  // last possible start
  size_t pos = from;
  size_t misses = 0;
  while (pos <= last) {
    const void* hit = std::memchr(base + pos + needle.rare, rareByte, last - pos + 1);
    if (!hit) return std::string_view::npos;
    const size_t start = static_cast<size_t>(static_cast<const char*>(hit) - base) - needle.rare;
    if (std::memcmp(base + start, needle.bytes.data(), len) == 0) return start;
    pos = start + 1;
    if (++misses > 32 && pos - from < misses * 64) {  // a false candidate every 64 bytes or less
      const void* m = ::memmem(base + pos, text.size() - pos, needle.bytes.data(), len);
      return m ? static_cast<size_t>(static_cast<const char*>(m) - base) : std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

using TByteFind = kws::TMultiFind<uint8_t>;

// The UTF-8 keywords of a search: each on its own for a few of them, one automaton of them all
// for more (then the text is passed over once, whatever their number).
struct TNeedles {
  std::vector<TNeedle> needles;
  std::optional<TByteFind> many;  // above kFewKeywords keywords
  size_t longest = 0;             // bytes of the longest keyword
  bool ascii = true;              // every keyword is ASCII
};

TNeedles MakeNeedles(const std::vector<std::u16string>& keywords) {
  TNeedles n;
  for (const auto& k : keywords) {
    if (k.empty()) continue;
    n.needles.push_back(MakeNeedle(k));
    n.longest = std::max(n.longest, n.needles.back().bytes.size());
    for (char c : n.needles.back().bytes) n.ascii = n.ascii && static_cast<unsigned char>(c) < 0x80;
  }
  if (n.needles.size() > kws::kFewKeywords) {
    std::vector<std::string_view> bytes;
    for (const auto& needle : n.needles) bytes.push_back(needle.bytes);
    n.many.emplace(bytes);
  }
  return n;
}

// `steps`: the automaton's steps over the bytes are added there.
bool AnyInUtf8(std::string_view text, const TNeedles& keys, uint64_t& steps) {
  if (keys.many)
    return keys.many->Find(
               text, text.size(), 0, [](char c) { return static_cast<uint8_t>(c); }, steps) !=
           std::string_view::npos;
  for (const auto& n : keys.needles)
    if (FindFrom(text, n, 0) != std::string_view::npos) return true;
  return false;
}

// Valid UTF-8 by the same rules as IsValidUtf8 (no overlong forms, no surrogates, nothing above
// U+10FFFF), written as one tight loop because every text file passes through it: ASCII is
// skipped sixteen bytes at a time. A test holds it equal to IsValidUtf8.
}  // namespace

bool IsUtf8Text(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  const auto cont = [p](size_t i) { return (p[i] & 0xC0) == 0x80; };
  size_t i = 0;
  while (i < n) {
    if (i + 16 <= n) {
      uint64_t a, b;
      std::memcpy(&a, p + i, 8);
      std::memcpy(&b, p + i + 8, 8);
      if (((a | b) & 0x8080808080808080ull) == 0) {
        i += 16;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
    } else if (c < 0xC2) {
      return false;
    } else if (c < 0xE0) {
      if (i + 1 >= n || !cont(i + 1)) return false;
      i += 2;
    } else if (c < 0xF0) {
      if (i + 2 >= n || !cont(i + 1) || !cont(i + 2)) return false;
      if ((c == 0xE0 && p[i + 1] < 0xA0) || (c == 0xED && p[i + 1] > 0x9F)) return false;
      i += 3;
    } else if (c < 0xF5) {
      if (i + 3 >= n || !cont(i + 1) || !cont(i + 2) || !cont(i + 3)) return false;
      if ((c == 0xF0 && p[i + 1] < 0x90) || (c == 0xF4 && p[i + 1] > 0x8F)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

namespace {

bool IsUtf8(std::string_view s) { return IsUtf8Text(s); }

// End of the bytes [from, used) that holds only whole sequences (the rest goes with the next chunk).
size_t CompleteEnd(const char* p, size_t from, size_t used) {
  return from + Utf8CompleteEnd(std::string_view(p + from, used - from));
}

std::vector<std::u16string> Keywords(std::u16string_view findtxt) {
  return SplitKeywords(RemoveBlanks(findtxt));
}

// Reads a file opened as a regular file, from its start up to the size it had when it was opened:
// another program appending to it meanwhile does not make the search run on, and one
// shortening it only ends the read early. A file whose size reads as 0 (the files of proc, sysfs
// and FUSE file systems, whose contents are made as they are read) is read until a read finds
// its end, up to kUnsizedLimit bytes; a file that runs on past them is `cut()`.
//
// The holes of a sparse file (where the file system tells them) are not read: a hole holds only
// zero bytes, which are no text, so it reads as a run of at most `holeRun` zeros (all of a shorter
// one). Every routine that reads through here gives the same answer for the shorter run as for
// the whole hole as long as the run is longer than any keyword's bytes: a zero byte is a whole
// character in every form read (two in UTF-16, whose holes start and end at even offsets as file
// system blocks do), and a character cut by a hole is damaged either way. So a sparse file costs
// the time of the data it holds, not of its size.
class TFd {
 public:
  static constexpr uint64_t kUnsizedLimit = uint64_t{256} << 20;
  // `named` names the file in a failure's message (its whole path, made only then).
  TFd(const kws::RegularFile& file, const TFileToSearch& named, size_t holeRun)
      : file_(file),
        named_(named),
        holeRun_(holeRun & ~size_t{1}),
        sparse_(file.mayHaveHoles()),
        unsized_(file.size() == 0),
        end_(unsized_ ? kUnsizedLimit : file.size()) {
    Rewind();
  }
  // A file whose size reads as 0 that held more than kUnsizedLimit bytes: the rest was not read.
  bool cut() const { return cut_; }
  // Reads up to n bytes at the current position; fewer only at the end (0 there).
  size_t Read(char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
      if (zeros_ > 0) {  // the run that stands for a hole
        const size_t z = static_cast<size_t>(std::min<uint64_t>(zeros_, n - got));
        std::memset(out + got, 0, z);
        zeros_ -= z;
        got += z;
        continue;
      }
      if (pos_ >= end_) {
        if (unsized_ && !cut_) {
          // Whether a read would give more: a read that fails counts as more (files of proc may
          // take reads only of whole records, pagemap of 8 bytes).
          char probe[8];
          cut_ = file_.ReadAt(probe, sizeof probe, pos_) != 0;
        }
        break;
      }
      if (pos_ >= dataEnd_) {
        NextData();
        continue;
      }
      // No more than the size at open is asked for: a read that reaches it is the last, without
      // one more that finds the end.
      const uint64_t want = std::min<uint64_t>({n - got, dataEnd_ - pos_, end_ - pos_});
      const int64_t r = file_.ReadAt(out + got, static_cast<size_t>(want), pos_);
      if (r < 0)
        throw std::runtime_error(
            kws::CannotOpenText(named_.path().native(), std::generic_category().message(errno)));
      pos_ += static_cast<uint64_t>(r);
      got += static_cast<size_t>(r);
      if (r == 0 || (!unsized_ && static_cast<uint64_t>(r) < want)) break;  // its end (it shrank)
    }
    return got;
  }
  void Rewind() {
    pos_ = 0;
    zeros_ = 0;
    dataEnd_ = sparse_ ? 0 : UINT64_MAX;
  }

 private:
  // At the end of the known data: the hole from here (if any) becomes the run of zeros, and the
  // next data and its end are looked up.
  void NextData() {
    const uint64_t size = file_.size();
    off_t data = ::lseek(file_.fd(), off_t(pos_), SEEK_DATA);
    if (data < 0) {
      if (errno != ENXIO) {  // holes not told: the rest is read as it is
        dataEnd_ = UINT64_MAX;
        return;
      }
      data = off_t(size);  // a hole up to the end
    }
    const uint64_t start = std::clamp<uint64_t>(uint64_t(data), pos_, size);
    zeros_ = std::min<uint64_t>(start - pos_, holeRun_);
    pos_ = start;
    const off_t hole = start < size ? ::lseek(file_.fd(), off_t(start), SEEK_HOLE) : off_t(-1);
    dataEnd_ = hole > off_t(start) ? std::min<uint64_t>(uint64_t(hole), size) : size;
  }

  const kws::RegularFile& file_;
  const TFileToSearch& named_;
  const size_t holeRun_;
  const bool sparse_;     // a file whose blocks hold all its bytes has no holes: no look-ups
  const bool unsized_;    // its size reads as 0: read until a read finds the end
  const uint64_t end_;    // where reading stops: the size at open, or kUnsizedLimit
  bool cut_ = false;      // unsized, and bytes past kUnsizedLimit
  uint64_t pos_ = 0;      // in the file
  uint64_t zeros_ = 0;    // zeros of the hole before pos_ still to give
  uint64_t dataEnd_ = 0;  // end of the data pos_ lies in (UINT64_MAX: no look-ups)
};

}  // namespace

bool FindInTextBytes(std::string_view bytes, std::u16string_view findtxt) {
  const std::vector<std::u16string> keywords = Keywords(findtxt);
  const auto u = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const bool utf8Bom = bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF;
  const bool utf16 = bytes.size() >= 2 && ((u(0) == 0xFF && u(1) == 0xFE) || (u(0) == 0xFE && u(1) == 0xFF));
  const std::string_view body = utf8Bom ? bytes.substr(3) : bytes;
  if (!utf16 && IsUtf8(body)) {
    uint64_t steps = 0;
    return AnyInUtf8(body, MakeNeedles(keywords), steps);
  }
  return TextStreamSearch(keywords).Add(DecodeText(bytes));
}

std::u16string DecodeText(std::string_view bytes) {
  const auto u = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) return Utf8ToUtf16(bytes.substr(3));
  if (bytes.size() >= 2 && u(0) == 0xFF && u(1) == 0xFE) return Utf16BytesToString(bytes.substr(2), false);
  if (bytes.size() >= 2 && u(0) == 0xFE && u(1) == 0xFF) return Utf16BytesToString(bytes.substr(2), true);
  if (IsUtf8(bytes)) return Utf8ToUtf16(bytes);
  std::optional<std::u16string> text = DecodeCharset(bytes, kLegacyCharset);
  if (!text) throw std::runtime_error("GB18030 decoding is not available");
  return std::move(*text);
}

namespace {

enum class TScan { Found, NotFound, Unsure, NotUtf8 };

// Streams the file from its start (after a UTF-8 mark) chunk by chunk, keeping the last bytes of
// each chunk so that a keyword across two chunks is seen.
//
// With `validate`, the bytes are checked as UTF-8 on the way and the whole file is read even after
// a hit, since a hit counts only in a UTF-8 file.
//
// Without, the keywords must be ASCII. Their bytes then decode to the keyword in every 8-bit
// reading of the file (UTF-8, or GB18030 where an ASCII byte is a character of its own unless it
// follows a lead byte) whenever the byte before them is ASCII or there is none: such a hit ends
// the scan at once (Found). A hit after a byte of 0x80 or more may be the tail of a GB18030
// character; when only such hits occur the answer is Unsure and the caller validates.
//
// A file that starts with a UTF-16 mark is not scanned (NotUtf8). `rewind` starts over a file
// read before.
TScan Scan(TFd& fd, std::string& buf, const TNeedles& keys, bool validate, bool rewind,
           uint64_t& totalSteps) {
  const std::vector<TNeedle>& needles = keys.needles;
  const size_t longest = keys.longest;
  if (buf.size() < kChunk + longest + 4) buf.resize(kChunk + longest + 4);
  if (rewind) fd.Rewind();
  size_t used = fd.Read(buf.data(), kChunk);
  // A regular file gives less than asked only at its end: then no further read is needed.
  bool atEnd = used < kChunk;
  const auto u = [&buf](size_t i) { return static_cast<unsigned char>(buf[i]); };
  if (used >= 2 && ((u(0) == 0xFF && u(1) == 0xFE) || (u(0) == 0xFE && u(1) == 0xFF))) return TScan::NotUtf8;
  const size_t skip = used >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF ? 3 : 0;
  size_t validFrom = skip;
  size_t searchFrom = validFrom;
  const size_t textStart = searchFrom;  // in the first chunk only
  bool firstChunk = true;
  bool found = needles.empty();
  bool unsure = false;
  for (;;) {
    if (validate) {
      const size_t end = CompleteEnd(buf.data(), validFrom, used);
      if (!IsUtf8(std::string_view(buf.data() + validFrom, end - validFrom))) return TScan::NotUtf8;
      validFrom = end;
      if (!found)
        found = AnyInUtf8(std::string_view(buf.data() + searchFrom, used - searchFrom), keys, totalSteps);
    } else {
      validFrom = used;
      const std::string_view chunk(buf.data(), used);
      if (keys.many) {
        // Each end of a keyword sees the longest keyword that ends there; when a second one ends
        // there too, its byte before lies inside the longest (ASCII): a hit either way.
        const TByteFind& many = *keys.many;
        uint64_t steps = 0;  // kept here in the loop, added to the caller's count once
        uint32_t state = TByteFind::kRoot;
        bool hit = false;
        for (size_t i = searchFrom; i < used && !hit; ++i) {
          state = many.Step(state, static_cast<uint8_t>(chunk[i]), steps);
          if (const uint32_t len = many.EndLength(state)) {
            const size_t m = i + 1 - len;
            hit = many.EndsMore(state) || (firstChunk && m == textStart) ||
                  static_cast<unsigned char>(chunk[m - 1]) < 0x80;
            unsure = unsure || !hit;
          }
        }
        totalSteps += steps;
        if (hit) return TScan::Found;
      }
      for (const auto& n : needles) {
        if (keys.many) break;
        for (size_t m = FindFrom(chunk, n, searchFrom); m != std::string_view::npos;
             m = FindFrom(chunk, n, m + 1)) {
          if ((firstChunk && m == textStart) || static_cast<unsigned char>(chunk[m - 1]) < 0x80)
            return TScan::Found;
          unsure = true;
        }
      }
    }
    // Keep the overlap for the search (a whole keyword's length, so that every later match has
    // the byte before it in the buffer) and an unfinished sequence for the validation.
    const size_t keep = std::min(used, std::max(longest, used - validFrom));
    std::memmove(buf.data(), buf.data() + used - keep, keep);
    validFrom -= used - keep;
    searchFrom = keep > 0 && longest > 0 ? keep - (longest - 1) : keep;
    used = keep;
    firstChunk = false;
    const size_t n = atEnd ? 0 : fd.Read(buf.data() + used, kChunk);
    atEnd = n < kChunk;
    if (n == 0) {
      if (validate && validFrom < used) return TScan::NotUtf8;  // the file ends inside a sequence
      if (unsure) return TScan::Unsure;
      return found && !needles.empty() ? TScan::Found : TScan::NotFound;
    }
    used += n;
  }
}

// Decodes the file as DecodeText decodes bytes (UTF-8 after its mark, UTF-16 after its mark, else
// GB18030) one chunk at a time and hands the text to the stream search as it comes, so that memory
// does not grow with the file; a character cut by the end of a chunk is decoded with the next one,
// and the stream search finds a keyword across two chunks. The search is made once a run.
bool FindDecoded(TFd& fd, std::string& buf, TextStreamSearch& search, uint64_t& steps) {
  search.Restart();
  if (!search.searching()) return false;
  if (buf.size() < kChunk + 8) buf.resize(kChunk + 8);
  fd.Rewind();
  size_t used = fd.Read(buf.data(), kChunk);
  bool last = used < kChunk;
  const auto u = [&buf](size_t i) { return static_cast<unsigned char>(buf[i]); };
  enum class TForm { Utf8, Utf16Le, Utf16Be, Gb18030 } form = TForm::Gb18030;
  size_t start = 0;
  if (used >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
    form = TForm::Utf8, start = 3;
  } else if (used >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
    form = TForm::Utf16Le, start = 2;
  } else if (used >= 2 && u(0) == 0xFE && u(1) == 0xFF) {
    form = TForm::Utf16Be, start = 2;
  }
  std::optional<CharsetDecoder> gb;
  if (form == TForm::Gb18030) {
    gb.emplace(kLegacyCharset);
    if (!gb->ok()) throw std::runtime_error("GB18030 decoding is not available");
  }
  std::u16string text;
  for (;;) {
    const std::string_view piece(buf.data() + start, used - start);
    size_t done = piece.size();
    text.clear();
    switch (form) {
      case TForm::Utf8:
        if (!last) done = Utf8CompleteEnd(piece);
        text = Utf8ToUtf16(piece.substr(0, done));
        break;
      case TForm::Utf16Le:
      case TForm::Utf16Be:
        if (!last) done &= ~size_t{1};
        text = Utf16BytesToString(piece.substr(0, done), form == TForm::Utf16Be);
        break;
      case TForm::Gb18030:
        done = gb->Decode(piece, last, text);
        break;
    }
    if (search.Add(text, steps)) return true;
    if (last) return false;
    const size_t rest = piece.size() - done;
    std::memmove(buf.data(), piece.data() + done, rest);
    start = 0;
    const size_t n = fd.Read(buf.data() + rest, kChunk);
    last = n < kChunk;
    used = rest + n;
  }
}

}  // namespace

// The keywords of one search text in the form the text routine uses, kept from file to file.
struct TFindText::TTextKeys {
  std::u16string findtxt;
  TNeedles needles;
  TextStreamSearch decoded;  // for a file read as UTF-16 or GB18030
};

// Text files (.txt, .pas): an empty one the search may read holds no keyword and is counted from
// one look-up of its status, neither opened nor named in full (the bulk of a tree of thousands
// of empty files); any other is read by findintxt as it is opened (its name in its open folder),
// its whole path made only for a message (a path thousands of folders deep is thousands of parts).
class TFindText::TTextRoutine final : public TSearchRoutine {
 public:
  explicit TTextRoutine(TFindText& routines) : routines_(routines) {}
  TFileAnswer Search(const TFileToSearch& file, std::u16string_view findtxt) override {
    TFileAnswer answer;
    if (kws::IsEmptyReadableFile(file.dir(), file.name())) return answer;
    uint64_t steps = 0;
    answer.found = routines_.Find(file, findtxt, steps, &answer.file);
    return answer;
  }

 private:
  TFindText& routines_;
};

// PDF files: looked up first, then opened and read by findinpdf, both by the name in its open
// folder; a PDF that cannot be read raises. An empty one the search may read is never opened: it
// takes the answer the PDF reader gives a file of no bytes, asked once a run (a tree of thousands
// of empty PDFs).
class TFindText::TPdfRoutine final : public TSearchRoutine {
 public:
  explicit TPdfRoutine(TFindText& routines) : routines_(routines) {}
  TFileAnswer Search(const TFileToSearch& file, std::u16string_view findtxt) override {
    TFileAnswer answer;
    if (kws::IsEmptyReadableFile(file.dir(), file.name())) {
      answer.notread = TPdfDocument::NoBytesReason();
      return answer;
    }
    answer.notread = LookUpFile(file, &answer.file);
    if (!answer.notread) answer.found = routines_.findinpdf(file, findtxt);
    return answer;
  }

 private:
  TFindText& routines_;
};

TFindText::TFindText()
    : text_(std::make_unique<TTextRoutine>(*this)), pdf_(std::make_unique<TPdfRoutine>(*this)) {}
TFindText::~TFindText() = default;

TSearchRoutine& TFindText::RoutineFor(std::string_view ext) {
  const std::pair<std::string_view, TSearchRoutine*> routes[] = {
      {".TXT", text_.get()}, {".PAS", text_.get()}, {".PDF", pdf_.get()}, {".DOC", &word_},
      {".DOCX", &word_},     {".WPS", &wps_},       {".XLS", &xlsbook},   {".XLSX", &xlsbook}};
  for (const auto& [known, routine] : routes)
    if (known == ext) return *routine;
  return other_;
}

void TFindText::BeginRun(std::function<void(const std::u16string&)> showmessage) {
  office.hasword = true;
  office.haswps = true;
  office.showmessage = std::move(showmessage);
}

void TFindText::EndRun() { office.showmessage = nullptr; }

bool TFindText::findintxt(const std::filesystem::path& file, std::u16string_view findtxt) {
  return findintxt(TFileToSearch(file), findtxt);
}

bool TFindText::findintxt(const TFileToSearch& file, std::u16string_view findtxt) {
  uint64_t steps = 0;
  return Find(file, findtxt, steps);
}

bool TFindText::Find(const TFileToSearch& file, std::u16string_view findtxt, uint64_t& steps,
                     THitFile* facts) {
  struct Release {  // gives a large buffer back on every way out
    std::string& b;
    ~Release() {
      if (b.capacity() > kKeepBuffer) std::string().swap(b);
    }
  } release{buffer_};
  if (!keys_ || keys_->findtxt != findtxt) {
    keys_ = std::make_unique<TTextKeys>(TTextKeys{std::u16string(findtxt), MakeNeedles(Keywords(findtxt)),
                                                  TextStreamSearch(Keywords(findtxt))});
  }
  TNeedles& keys = keys_->needles;
  if (keys.needles.empty()) return false;  // an empty keyword never matches: nothing to read
  const kws::RegularFile opened(file.dir(), file.name());
  switch (opened.state()) {
    case kws::RegularFile::State::Open:
      break;
    case kws::RegularFile::State::Missing:
    case kws::RegularFile::State::Folder:
      throw TFileMissing(file.path());
    case kws::RegularFile::State::NotRegular:  // a FIFO, socket or device is never read
    case kws::RegularFile::State::Failed:
      throw std::runtime_error(kws::CannotOpenText(file.path(), opened));
  }
  if (facts) *facts = HitFileOf(opened);
  // A hole reads as a run of zeros longer than any keyword in any form (at most 4 bytes a unit).
  TFd fd(opened, file, std::max<size_t>(kChunk, 4 * keys.longest + 8));
  // A miss in a file read only in part is no answer: the file is told.
  const auto missed = [&] {
    if (fd.cut())
      throw std::runtime_error(
          "File \"" + file.path().string() +
          "\": its size reads as 0 and it holds more than 256 MiB; the rest was not read");
    return false;
  };

  if (keys.ascii) {
    // An ASCII keyword whose bytes are absent is absent from the text in every encoding this
    // routine reads except UTF-16 (ASCII characters come only from ASCII bytes there), so a
    // miss costs one pass at memory speed, and so does a hit after an ASCII byte.
    const TScan result = Scan(fd, buffer_, keys, false, false, steps);
    if (result == TScan::Found) return true;
    if (result == TScan::NotFound) return missed();
    if (result == TScan::Unsure) {
      TNeedles none;  // the validation alone
      if (Scan(fd, buffer_, none, true, true, steps) != TScan::NotUtf8) return true;
    }
  } else {
    const TScan result = Scan(fd, buffer_, keys, true, false, steps);
    if (result == TScan::Found) return true;
    if (result == TScan::NotFound) return missed();
  }
  // UTF-16, or bytes that are not UTF-8: decoded and searched chunk by chunk.
  return FindDecoded(fd, buffer_, keys_->decoded, steps) || missed();
}

bool TFindText::findinpdf(const std::filesystem::path& file, std::u16string_view findtxt) {
  return findinpdf(TFileToSearch(file), findtxt);
}

bool TFindText::findinpdf(const TFileToSearch& file, std::u16string_view findtxt) {
  struct Closer {
    TPdfDocument& d;
    ~Closer() { d.Close(); }
  } closer{pdfdoc};
  const std::vector<std::u16string> keywords = Keywords(findtxt);
  const kws::RegularFile opened(file.dir(), file.name());
  pdfdoc.Open(opened, file.path());
  const int pages = pdfdoc.PageCount();
  for (int page = 1; page <= pages; ++page) {
    pdfdoc.SetPageNumber(page);
    for (const auto& k : keywords)
      if (pdfdoc.FindFirst(k, /*wholeWord=*/true) != -1) return true;
  }
  return false;
}

namespace detail {

bool TFindTextProbe::Find(TFindText& routines, const std::filesystem::path& file, std::u16string_view findtxt,
                          uint64_t& steps) {
  return routines.Find(TFileToSearch(file), findtxt, steps);
}

}  // namespace detail

}  // namespace kws::app

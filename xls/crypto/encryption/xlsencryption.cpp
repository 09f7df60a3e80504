/*
 * Holds the shared parts of package decryption and its entry point. LoadFromStream settles the
 * password, and Decrypt opens the compound file over the caller's bytes and reads
 * "EncryptionInfo". It builds the method object for that version and lets it test the password.
 * Only when the test succeeds is "EncryptedPackage" decrypted, segment by segment, into the
 * caller's sink or appended to FOutStream. DecryptWorkbookPackage wraps one such load and hands
 * FOutStream back as zip bytes, while TXLSVector and TXLSCrypto supply checked byte copies, random
 * bytes, password bytes and the segment walk the methods share.
 */
#include "xls/crypto/encryption/xlsencryption.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/cfb.h"
#include "xls/base/xlsexception.h"
#include "xls/crypto/encryption/cryptoagile.h"
#include "xls/crypto/encryption/cryptostandard.h"

namespace xls {

// ---- TXLSVector ------------------------------------------------------------------------------

void TXLSVector::CopyFrom(std::span<const uint8_t> bytes, size_t offset) {
  // Tested so that offset plus size cannot overflow. With 16 bytes, 4 bytes at offset 12 fit and 5
  // bytes throw.
  if (offset > FBytes.size() || bytes.size() > FBytes.size() - offset)
    throw std::runtime_error("Vector to long");
  if (!bytes.empty()) std::memcpy(FBytes.data() + offset, bytes.data(), bytes.size());
}

void TXLSVector::CopyFrom(const TXLSVector& v, size_t count, size_t offset) {
  // count is checked first, since first(count) past the span's end would be undefined.
  if (count > v.Size()) throw std::runtime_error("Vector to long");
  CopyFrom(v.Bytes().first(count), offset);
}

bool TXLSVector::Equal(const TXLSVector& v, int compareSize) const {
  if (compareSize <= 0) return FBytes == v.FBytes;
  const size_t n = size_t(compareSize);
  // compareSize 4 on vectors of 3 and 8 bytes gives false, even when all 3 bytes agree.
  return Size() >= n && v.Size() >= n && std::equal(FBytes.begin(), FBytes.begin() + n, v.FBytes.begin());
}

void TXLSVector::SetAsInteger(size_t index, uint32_t value) {
  const uint8_t le[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  // Index 2 writes bytes 8 to 11; a write past the end throws in CopyFrom.
  CopyFrom(le, 4 * index);
}

std::string TXLSVector::AsText() const {
  std::string out;
  for (size_t i = 0; i < FBytes.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(FBytes[i]);
  }
  return out;
}

// ---- TXLSCrypto ------------------------------------------------------------------------------

void TXLSCrypto::RandomBytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    // getrandom may return fewer bytes than asked, so the loop continues from where it stopped. A
    // call interrupted by a signal is retried.
    const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("No random bytes from the system");
    }
    done += size_t(n);
  }
}

std::vector<uint8_t> TXLSCrypto::PasswordBytes(std::u16string_view password) {
  std::vector<uint8_t> out;
  out.reserve(2 * password.size());
  for (char16_t c : password) {
    // Low byte first, one UTF-16 unit at a time, so a surrogate pair becomes four bytes.
    out.push_back(uint8_t(c));
    out.push_back(uint8_t(c >> 8));
  }
  return out;
}

bool TXLSCrypto::DecryptDocument(kws::CfbStream& in, const TXLSPackageSink& sink) {
  const uint64_t total = in.Size();
  if (total < 8) return true;  // not even StreamSize: an empty package
  const std::vector<std::span<const uint8_t>> runs = in.Runs();
  // StreamSize: the first 8 bytes, which may be split over runs of a damaged layout.
  uint8_t head[8];
  size_t run = 0, at = 0;  // the next unread byte: runs[run][at]
  // take copies count bytes into dst, or only skips them when dst is null, crossing run ends as
  // needed. After each step, run and at again point at the next unread byte.
  auto take = [&](uint8_t* dst, size_t count) {
    while (count) {
      const size_t n = std::min(count, runs[run].size() - at);
      if (dst) std::memcpy(dst, runs[run].data() + at, n), dst += n;
      at += n, count -= n;
      if (at == runs[run].size()) ++run, at = 0;
    }
  };
  take(head, 8);
  uint64_t streamSize = 0;
  // StreamSize is little-endian, so head[7] is the top byte.
  for (int i = 7; i >= 0; --i) streamSize = streamSize << 8 | head[i];
  const uint64_t decrypted = total - 8;
  // keep counts the bytes still to hand to the sink. With total 5016, decrypted is 5008, and a
  // StreamSize of 5000 gives keep 5000.
  uint64_t keep = streamSize <= decrypted ? streamSize : decrypted;

  uint8_t staged[kSegmentSize];
  uint8_t plain[kSegmentSize];
  // The loop ends once keep reaches 0, so segments lying wholly past StreamSize are not decrypted.
  for (uint64_t pos = 0, index = 0; pos < decrypted && keep; pos += kSegmentSize, ++index) {
    // Only the last segment is shorter: 5008 bytes give 4096 and then 912.
    const size_t n = size_t(std::min<uint64_t>(kSegmentSize, decrypted - pos));
    std::span<const uint8_t> segment;
    // A segment split over two runs is first copied into staged.
    if (runs[run].size() - at >= n) {  // inside one run: decrypt in place
      segment = runs[run].subspan(at, n);
      take(nullptr, n);
    } else {
      take(staged, n);
      segment = std::span<const uint8_t>(staged, n);
    }
    DecryptSegment(uint32_t(index), segment, std::span<uint8_t>(plain, n));
    const size_t give = size_t(std::min<uint64_t>(n, keep));
    // sink receives plain, which the next segment overwrites, so the sink must copy what it keeps.
    // In the example the second segment gives 904 of its 912 bytes, dropping the block filler.
    sink(std::span<const uint8_t>(plain, give));
    keep -= give;
  }
  return true;
}

// ---- TXLSEncryption --------------------------------------------------------------------------

std::unique_ptr<TXLSCrypto> TXLSEncryption::CreateCryptoForVersion(std::span<const uint8_t> info,
                                                                   std::u16string password) {
  if (info.size() < 4) return nullptr;
  // Both versions are little-endian 16-bit words. Bytes 4 0 4 0 name 4.4 and choose the agile
  // method; any version besides 3.2, 4.2 and 4.4 gives nullptr.
  const uint16_t major = uint16_t(info[0] | info[1] << 8);
  const uint16_t minor = uint16_t(info[2] | info[3] << 8);
  if ((major == 3 || major == 4) && minor == 2)
    return std::make_unique<TXLSCryptoStandard>(std::move(password));
  if (major == 4 && minor == 4) return std::make_unique<TXLSCryptoAgile>(std::move(password));
  return nullptr;
}

TXLSCryptoResult TXLSEncryption::LoadFromStream(std::span<const uint8_t> file, const TXLSPackageSink& sink) {
  // The event is asked only when no password was set, and it may leave the password empty.
  if (FPassword.empty() && FPasswEvent) FPasswEvent(FPassword);
  if (!FPassword.empty()) return FResult = Decrypt(file, FPassword, sink);
  // No password: a workbook encrypted without a user password opens with the default one.
  const TXLSCryptoResult r = Decrypt(file, std::u16string(kDefaultPassword), sink);
  // Any result of the default password other than xcrOk, an unsupported method included, is
  // reported as xcrMissingPassword.
  return FResult = r == TXLSCryptoResult::xcrOk ? r : TXLSCryptoResult::xcrMissingPassword;
}

TXLSCryptoResult TXLSEncryption::Decrypt(std::span<const uint8_t> file, const std::u16string& password,
                                         const TXLSPackageSink& sink) {
  const kws::CfbStorage root = kws::OpenCompoundView(file);
  std::optional<kws::CfbStream> infoStream = root.OpenStream(u"EncryptionInfo");
  // A compound file without "EncryptionInfo" gives xcrUnknown.
  if (!infoStream) return TXLSCryptoResult::xcrUnknown;
  const std::vector<uint8_t> info = infoStream->ReadAll();
  // The 8 bytes of version and flags must be present.
  if (info.size() < 8) return TXLSCryptoResult::xcrUnsupportedEncryption;
  FCrypto = CreateCryptoForVersion(info, password);
  if (!FCrypto) return TXLSCryptoResult::xcrUnsupportedEncryption;
  // Counted before the password test, so a wrong password counts too; a version without a method
  // is not counted.
  ++FPasswordsTested;
  // The method sees only the data after the version and flags.
  const TXLSCryptoResult r = FCrypto->InitiateRead(std::span<const uint8_t>(info).subspan(8));
  if (r != TXLSCryptoResult::xcrOk) return r;
  std::optional<kws::CfbStream> package = root.OpenStream(u"EncryptedPackage");
  if (!package) return TXLSCryptoResult::xcrUnknown;
  // Cleared on both paths, so no bytes of an earlier load remain.
  FOutStream.clear();
  if (sink) {
    // Reached only after InitiateRead gave xcrOk; the load reports xcrOk whatever DecryptDocument
    // returns.
    FCrypto->DecryptDocument(*package, sink);
  } else {
    // The stream's size, including the 8-byte StreamSize field, bounds the output, so one
    // reservation covers every append.
    FOutStream.reserve(size_t(package->Size()));
    FCrypto->DecryptDocument(*package, [&](std::span<const uint8_t> b) {
      FOutStream.insert(FOutStream.end(), b.begin(), b.end());
    });
  }
  return TXLSCryptoResult::xcrOk;
}

TXLSCryptoResult DecryptWorkbookPackage(std::span<const uint8_t> data, const std::u16string& password,
                                        std::vector<uint8_t>& zip) {
  // The component has asked its password event already.
  TXLSEncryption reader;
  // With the password set, LoadFromStream does not need the event, which this reader does not
  // have.
  reader.SetPassword(password);
  TXLSCryptoResult r;
  try {
    r = reader.LoadFromStream(data);
  } catch (const kws::CfbError&) {
    RethrowAsXLSRWException();  // the same text, its position as the place
  }
  // zip is replaced only on success; on any other result it keeps its content.
  if (r == TXLSCryptoResult::xcrOk) zip = std::move(reader.FOutStream);
  return r;
}

}  // namespace xls

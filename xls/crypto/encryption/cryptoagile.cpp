/*
 * Reads an agile encryption descriptor, checks a password against it and decrypts package segments
 * with the recovered data key. InitiateRead runs ParseEncryptionInfo, which validates the XML and
 * stores the salts, sizes, hashes and the three encrypted values. It then runs VerifyPassword,
 * which derives the password hash once with HashPassword and uses it through DecryptWithBlockKey
 * for the verifier input, the verifier hash and the data key. Only a passing VerifyPassword
 * creates FCipher, which DecryptSegment needs; each segment gets its IV from SegmentIV.
 * Key-encryptor values use FHashAlgorithm and FKeyBits, while the data key and segment IVs use
 * FDataKeyBits and FDataHash.
 */
#include "xls/crypto/encryption/cryptoagile.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <exception>

#include "xls/crypto/aescipher.h"
#include "xls/crypto/dcphash.h"
#include "xls/package/xpgdom.h"

namespace xls {

namespace {

// The uri value that marks the password key encryptor among the key encryptors.
constexpr std::u16string_view kPasswordEncryptor =
    u"http://schemas.microsoft.com/office/2006/keyEncryptor/password";
constexpr int32_t kMaxSaltSize = 64;

// `data` cut to `size` bytes, or filled up to it with 0x36.
TXLSVector Fit(std::span<const uint8_t> data, size_t size) {
  // For example, a 20-byte SHA-1 digest fitted to 32 bytes keeps its 20 bytes and gains 12 bytes
  // of 0x36; a 64-byte SHA-512 digest fitted to 16 keeps its first 16.
  TXLSVector out(size, 0x36);
  out.CopyFrom(data.first(std::min(size, data.size())), 0);
  return out;
}

// An integer attribute: 0 when absent; false when present but not a decimal integer.
bool IntAttribute(const TXpgDOMAttributes& a, std::u16string_view name, int64_t& value) {
  value = 0;
  const TXpgDOMAttribute* attr = a.Find(name);
  if (!attr) return true;
  std::string text;
  for (char16_t c : attr->Value) {
    // Non-ASCII characters cannot be digits, and refusing them keeps the narrowing to char exact.
    if (c > 0x7F) return false;
    text += char(c);
  }
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both checks are needed: from_chars stops at the first non-digit, so "12x" parses 12 and only
  // the end test refuses it; an empty value fails with an error, and a leading '-' is accepted, so
  // callers check ranges.
  return ec == std::errc() && end == text.data() + text.size();
}

// A salt attribute whose decoded length equals its saltSize, which lies in 1..kMaxSaltSize.
bool ReadSalt(const TXpgDOMAttributes& a, TXLSVector& salt, int32_t& size) {
  int64_t n;
  const TXpgDOMAttribute* value = a.Find(u"saltValue");
  // An absent saltSize reads as 0 and so fails the range test; the upper bound caps every salt
  // stored here.
  if (!value || !IntAttribute(a, u"saltSize", n) || n < 1 || n > kMaxSaltSize) return false;
  const std::string bytes = value->AsBase64();
  // The declared size must equal the decoded length, so later code can use FSaltSize as the salt's
  // length.
  if (int64_t(bytes.size()) != n) return false;
  salt.Assign(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  size = int32_t(n);
  return true;
}

bool ReadBase64(const TXpgDOMAttributes& a, std::u16string_view name, TXLSVector& out) {
  const TXpgDOMAttribute* attr = a.Find(name);
  if (!attr) return false;
  const std::string bytes = attr->AsBase64();
  out.Assign(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return true;
}

// A hash the method takes: SHA-1 or SHA-512, with its own size.
bool ReadHash(std::u16string_view name, int64_t size, TXLSCryptoHash& hash) {
  // Name and size must agree: SHA512 with hashSize 20 is refused rather than read as a 20-byte
  // digest.
  if (name == u"SHA1" && size == 20)
    hash = TXLSCryptoHash::xchSHA1;
  else if (name == u"SHA512" && size == 64)
    hash = TXLSCryptoHash::xchSHA512;
  else
    return false;
  return true;
}

std::unique_ptr<TDCP_hash> NewHash(TXLSCryptoHash h) {
  // ReadHash produces only these two values, so anything that is not SHA-512 is SHA-1.
  if (h == TXLSCryptoHash::xchSHA512) return std::make_unique<TDCP_sha512>();
  return std::make_unique<TDCP_sha1>();
}

}  // namespace

TXLSCryptoAgile::TXLSCryptoAgile(std::u16string password) : TXLSCrypto(std::move(password)) {}
TXLSCryptoAgile::~TXLSCryptoAgile() = default;

TXLSCryptoResult TXLSCryptoAgile::InitiateRead(std::span<const uint8_t> methodData) {
  // Descriptor problems map to unsupported encryption, and only a failed check maps to a wrong
  // password.
  if (!ParseEncryptionInfo(methodData)) return TXLSCryptoResult::xcrUnsupportedEncryption;
  return VerifyPassword(FPassword) ? TXLSCryptoResult::xcrOk : TXLSCryptoResult::xcrWrongPassword;
}

bool TXLSCryptoAgile::ParseEncryptionInfo(std::span<const uint8_t> descriptor) {
  // UTF-8 XML; a NUL never belongs to it, so filler after the document ends it.
  std::string_view text(reinterpret_cast<const char*>(descriptor.data()), descriptor.size());
  // find returns npos when there is no NUL, and substr then keeps the whole text.
  text = text.substr(0, text.find('\0'));
  TXpgSimpleDOM dom;
  try {
    dom.LoadFromUtf8(text);
  } catch (const std::exception&) {
    return false;
  }
  const TXpgDOMNode* keyData = dom.Root()->Find(u"encryption/keyData");
  const TXpgDOMNode* encryptors = dom.Root()->Find(u"encryption/keyEncryptors");
  if (!keyData || !encryptors) return false;
  // The password key encryptor, wherever it stands among the key encryptors.
  const TXpgDOMNode* encryptedKey = nullptr;
  // Stops at the first match; keyEncryptor elements with other uris are skipped, and names are
  // compared without their namespace prefix.
  for (int i = 0; i < encryptors->Count() && !encryptedKey; ++i) {
    const TXpgDOMNode* e = encryptors->Items(i);
    if (XmlStripPrefix(e->QName()) != u"keyEncryptor" ||
        e->Attributes().FindValue(u"uri") != kPasswordEncryptor)
      continue;
    for (int k = 0; k < e->Count() && !encryptedKey; ++k)
      if (XmlStripPrefix(e->Items(k)->QName()) == u"encryptedKey") encryptedKey = e->Items(k);
  }
  if (!encryptedKey) return false;

  const TXpgDOMAttributes& kd = keyData->Attributes();
  const TXpgDOMAttributes& ek = encryptedKey->Attributes();
  int32_t keyDataSaltSize;
  // Both salts are validated, but only the key encryptor's size is kept, as FSaltSize; SegmentIV
  // uses the keyData salt whole.
  if (!ReadSalt(kd, FKeyDataSalt, keyDataSaltSize) || !ReadSalt(ek, FSaltValue, FSaltSize)) return false;
  int64_t spinCount, blockSize, keyBits, hashSize;
  if (!IntAttribute(ek, u"spinCount", spinCount) || !IntAttribute(ek, u"blockSize", blockSize) ||
      !IntAttribute(ek, u"keyBits", keyBits) || !IntAttribute(ek, u"hashSize", hashSize))
    return false;
  // This bound also bounds the HashPassword loop, which runs once per count.
  if (spinCount < 0 || spinCount > kMaxSpinCount) return false;
  if (keyBits != 128 && keyBits != 192 && keyBits != 256) return false;
  if (ek.FindValue(u"cipherAlgorithm") != u"AES" || ek.FindValue(u"cipherChaining") != u"ChainingModeCBC")
    return false;
  if (!ReadHash(ek.FindValue(u"hashAlgorithm"), hashSize, FHashAlgorithm)) return false;
  // keyData's hash makes the segment IVs and its key size is the data key's; each may differ from
  // the key encryptor's (a workbook may have SHA-1 and 128 bits there beside SHA-512 and 256 bits
  // for the password key), and is the key encryptor's where not given.
  int64_t dataKeyBits, dataHashSize;
  if (!IntAttribute(kd, u"keyBits", dataKeyBits) || !IntAttribute(kd, u"hashSize", dataHashSize))
    return false;
  // An absent keyBits reads as 0, so the data key takes the key encryptor's size; keyData without
  // keyBits under a 256-bit encryptor gives a 32-byte data key.
  FDataKeyBits = dataKeyBits == 0 ? int32_t(keyBits) : int32_t(dataKeyBits);
  if (FDataKeyBits != 128 && FDataKeyBits != 192 && FDataKeyBits != 256) return false;
  FDataHash = FHashAlgorithm;
  // When keyData names a hash, its hashSize must match; an absent hashSize reads as 0 and then
  // fails.
  if (kd.Find(u"hashAlgorithm") && !ReadHash(kd.FindValue(u"hashAlgorithm"), dataHashSize, FDataHash))
    return false;
  if ((kd.Find(u"cipherAlgorithm") && kd.FindValue(u"cipherAlgorithm") != u"AES") ||
      (kd.Find(u"cipherChaining") && kd.FindValue(u"cipherChaining") != u"ChainingModeCBC"))
    return false;
  FSpinCount = int32_t(spinCount);
  FBlockSize = int32_t(blockSize);
  FKeyBits = int32_t(keyBits);
  FHashSize = int32_t(hashSize);
  FCipherAlgorithm = TXLSCryptoCiper::xccAESCBC;
  if (!ReadBase64(ek, u"encryptedVerifierHashInput", FEncryptedVerifierHashInput) ||
      !ReadBase64(ek, u"encryptedVerifierHashValue", FEncryptedVerifierHashValue) ||
      !ReadBase64(ek, u"encryptedKeyValue", FEncryptedKeyValue))
    return false;
  // Values too short to hold what they stand for.
  return FEncryptedVerifierHashInput.Size() >= size_t(FSaltSize) &&
         FEncryptedVerifierHashValue.Size() >= 16 && FEncryptedKeyValue.Size() >= size_t(FDataKeyBits / 8);
}

TXLSVector TXLSCryptoAgile::HashBytes(std::span<const uint8_t> data) const {
  return HashWith(FHashAlgorithm, data);
}

TXLSVector TXLSCryptoAgile::HashWith(TXLSCryptoHash hash, std::span<const uint8_t> data) {
  const std::unique_ptr<TDCP_hash> h = NewHash(hash);
  TXLSVector out(size_t(h->GetHashSize() / 8));
  h->Init();
  h->Update(data);
  h->Final(out.Bytes());
  return out;
}

TXLSVector TXLSCryptoAgile::HashPassword(std::u16string_view password) const {
  const std::unique_ptr<TDCP_hash> h = NewHash(FHashAlgorithm);
  const size_t size = size_t(h->GetHashSize() / 8);
  std::vector<uint8_t> b(4 + size);  // round number, then the hash
  h->Init();
  h->Update(FSaltValue.Bytes());
  h->Update(PasswordBytes(password));
  h->Final(std::span(b).subspan(4));
  // Round i hashes i as a 32-bit little-endian number followed by the previous digest, and Final
  // writes the new digest over the old one in place. For example, round 258 puts 02 01 00 00
  // first. With spinCount 0 the result is H0.
  for (int32_t i = 0; i < FSpinCount; ++i) {
    for (int k = 0; k < 4; ++k) b[k] = uint8_t(uint32_t(i) >> (8 * k));
    h->Init();
    h->Update(b);
    h->Final(std::span(b).subspan(4));
  }
  TXLSVector out;
  out.Assign(std::span<const uint8_t>(b).subspan(4));
  return out;
}

TXLSVector TXLSCryptoAgile::DecryptWithBlockKey(std::span<const uint8_t, 8> blockKey, const TXLSVector& hash,
                                                const TXLSVector& input) const {
  std::vector<uint8_t> b(hash.Bytes().begin(), hash.Bytes().end());
  b.insert(b.end(), blockKey.begin(), blockKey.end());
  // The key encryptor's key size applies here: SHA-1 with keyBits 256 gives 20 digest bytes and 12
  // bytes of 0x36, and SHA-512 with 128 keeps the first 16.
  const TXLSVector key = Fit(HashBytes(b).Bytes(), size_t(FKeyBits / 8));
  TAESCBC aes(key.Bytes(), unsigned(FKeyBits));
  // The key encryptor's salt is the IV, cut or filled to one block.
  const TXLSVector iv = Fit(FSaltValue.Bytes(), 16);
  std::copy(iv.Data(), iv.Data() + 16, aes.fIV.begin());
  TXLSVector out(input.Size());
  // TAESCBC keeps lengths, so an input that is not a multiple of 16 still decrypts fully through
  // its trailing part.
  aes.Decrypt(input.Bytes(), out.Bytes());
  return out;
}

bool TXLSCryptoAgile::VerifyPassword(std::u16string_view password) {
  FKey.Resize(size_t(FDataKeyBits / 8));
  // Derived once and shared by all three decryptions, because the spin loop is the costly step.
  const TXLSVector h = HashPassword(password);
  TXLSVector v = DecryptWithBlockKey(kBlockVerifierInput, h, FEncryptedVerifierHashInput);
  const TXLSVector w = DecryptWithBlockKey(kBlockVerifierValue, h, FEncryptedVerifierHashValue);
  const TXLSVector digest = HashBytes(v.Bytes().first(size_t(FSaltSize)));
  // A mismatch in the first 16 bytes means a wrong password; the data key is then not decrypted
  // and FCipher is not replaced.
  if (!digest.Equal(w, 16)) return false;
  const TXLSVector key = DecryptWithBlockKey(kBlockKeyValue, h, FEncryptedKeyValue);
  // Takes only the first FKey.Size() bytes, the data key size set above.
  FKey.CopyFrom(key, FKey.Size(), 0);
  FCipher = std::make_unique<TAESCBC>(FKey.Bytes(), unsigned(FDataKeyBits));
  return true;
}

TXLSVector TXLSCryptoAgile::SegmentIV(uint32_t index) const {
  std::vector<uint8_t> b(FKeyDataSalt.Bytes().begin(), FKeyDataSalt.Bytes().end());
  // Appends the index as a 32-bit little-endian number after the keyData salt; segment 1 appends
  // 01 00 00 00.
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(index >> (8 * k)));
  // Uses keyData's hash, not the key encryptor's, and cuts the digest to one block.
  return Fit(HashWith(FDataHash, b).Bytes(), 16);
}

void TXLSCryptoAgile::DecryptSegment(uint32_t index, std::span<const uint8_t> in, std::span<uint8_t> out) {
  // Needs a passing VerifyPassword first, because FCipher is created only there.
  const TXLSVector iv = SegmentIV(index);
  // Setting fIV on each call works because every Decrypt restarts its chaining from fIV.
  std::copy(iv.Data(), iv.Data() + 16, FCipher->fIV.begin());
  FCipher->Decrypt(in, out);
}

}  // namespace xls

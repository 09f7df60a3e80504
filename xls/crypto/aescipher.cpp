/*
 * Implements AES block encryption over nettle and the ECB and CBC byte-run ciphers built on it.
 * TAES holds one key schedule for one direction and hands nettle's block function and schedule to
 * the mode code. TAESAbstract keeps the key and IV, and TAESAbstractSyn keeps the per-call state
 * (fIn, fOut, fCount, fCV) that SetUp fills. A mode's Encrypt or Decrypt runs SetUp, then InitAES
 * for its direction, then nettle over the whole blocks, then TrailingPart for the bytes after
 * them, which initialises for encryption in both directions. Because SetUp copies fIV into fCV,
 * each call chains from the IV and never from an earlier call.
 */
#include "xls/crypto/aescipher.h"

#include <nettle/cbc.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "xls/crypto/shabuffer.h"

namespace xls {

// ---- TAES ----------------------------------------------------------------------------------

TAES::TAES() { std::memset(&Ctx, 0, sizeof Ctx); }

TAES::~TAES() {
  // Zeroes the schedule and key bytes so neither outlives the object.
  std::memset(&Ctx, 0, sizeof Ctx);
  FKey.fill(0);
}

bool TAES::SetKey(std::span<const std::uint8_t> Key, unsigned aKeySize, bool forDecryption) {
  // A schedule already made from the same key for the same direction is kept: the cipher objects
  // initialise once per call, and expanding a decryption key costs more than a 4096-byte chunk's
  // worth of comparisons.
  if (Initialized && FDecrypts == forDecryption && KeySize == aKeySize && Key.size() >= aKeySize / 8 &&
      std::equal(Key.begin(), Key.begin() + aKeySize / 8, FKey.begin()))
    return true;
  // Cleared before anything can fail, so a refused key size or short key leaves no usable schedule
  // behind, and Run then throws.
  Initialized = false;
  FCipher = nullptr;
  switch (aKeySize) {
    case 128:
      FCipher = &nettle_aes128;
      break;
    case 192:
      FCipher = &nettle_aes192;
      break;
    case 256:
      FCipher = &nettle_aes256;
      break;
    default:
      return false;
  }
  if (Key.size() < aKeySize / 8) {
    FCipher = nullptr;
    return false;
  }
  // Only the first aKeySize / 8 bytes are kept; extra bytes in a longer Key are ignored, and the
  // cache check above compares just that prefix.
  std::copy_n(Key.begin(), aKeySize / 8, FKey.begin());
  (forDecryption ? FCipher->set_decrypt_key : FCipher->set_encrypt_key)(&Ctx, FKey.data());
  FDecrypts = forDecryption;
  KeySize = aKeySize;
  // Gives 10, 12 or 14; for example 192 / 32 + 6 = 12.
  Rounds = aKeySize / 32 + 6;
  Initialized = true;
  return true;
}

bool TAES::EncryptInit(std::span<const std::uint8_t> Key, unsigned aKeySize) {
  return SetKey(Key, aKeySize, false);
}

bool TAES::DecryptInit(std::span<const std::uint8_t> Key, unsigned aKeySize) {
  return SetKey(Key, aKeySize, true);
}

nettle_cipher_func* TAES::BlockFunction() const {
  if (!Initialized) return nullptr;
  return FDecrypts ? FCipher->decrypt : FCipher->encrypt;
}

void TAES::Run(const TAESBlock& BI, TAESBlock& BO, bool decrypt) const {
  // A schedule made for the other direction is refused rather than run the wrong way.
  if (!Initialized || FDecrypts != decrypt) throw ESynCrypto("AES engine initialization failure");
  // The length 16 is exactly one block.
  BlockFunction()(&Ctx, 16, BO.data(), BI.data());
}

void TAES::Encrypt(const TAESBlock& BI, TAESBlock& BO) const { Run(BI, BO, false); }

void TAES::Decrypt(const TAESBlock& BI, TAESBlock& BO) const { Run(BI, BO, true); }

// ---- TAESAbstract --------------------------------------------------------------------------

TAESAbstract::TAESAbstract(const char* aClassName, std::span<const std::uint8_t> aKey, unsigned aKeySize) {
  // Checked here so every derived object holds a key that TAES accepts.
  if (aKeySize != 128 && aKeySize != 192 && aKeySize != 256)
    throw ESynCrypto(std::string(aClassName) + ".Create key size = " + std::to_string(aKeySize) +
                     "; should be either 128, 192 or 256");
  if (aKey.size() < aKeySize / 8)
    throw ESynCrypto(std::string(aClassName) + ".Create key of " + std::to_string(aKey.size()) +
                     " bytes is shorter than key size = " + std::to_string(aKeySize));
  fKeySize = aKeySize;
  fKeySizeBytes = aKeySize / 8;
  std::copy_n(aKey.begin(), fKeySizeBytes, fKey.begin());
}

TAESAbstract::~TAESAbstract() { std::fill(fKey.begin(), fKey.end(), 0); }

TAESKey TAESAbstract::Sha256Key(std::string_view aKey) {
  std::vector<std::uint8_t> text(aKey.begin(), aKey.end());
  // For "abc" the hashed text is those 3 bytes followed by 253 bytes of value 3; a text of 256
  // bytes or more is hashed as it is.
  if (text.size() < 256) text.resize(256, std::uint8_t(aKey.size()));
  Sha256Context context;
  TAESKey key{};
  Sha256OfBuffer(context, text, key);
  return key;
}

// ---- TAESAbstractSyn -----------------------------------------------------------------------

void TAESAbstractSyn::SetUp(std::span<const std::uint8_t> BufIn, std::span<std::uint8_t> BufOut,
                            const char* operation) {
  if (BufOut.size() < BufIn.size())
    throw ESynCrypto(std::string(ClassName()) + "." + operation + " output of " +
                     std::to_string(BufOut.size()) + " bytes is shorter than the input of " +
                     std::to_string(BufIn.size()));
  fIn = BufIn.data();
  fOut = BufOut.data();
  fCount = BufIn.size();
  // Restarting from the IV on each call lets a caller set fIV once per segment.
  fCV = fIV;
}

void TAESAbstractSyn::Encrypt(std::span<const std::uint8_t> BufIn, std::span<std::uint8_t> BufOut) {
  SetUp(BufIn, BufOut, "Encrypt");
}

void TAESAbstractSyn::Decrypt(std::span<const std::uint8_t> BufIn, std::span<std::uint8_t> BufOut) {
  SetUp(BufIn, BufOut, "Decrypt");
}

void TAESAbstractSyn::InitAES(bool forDecryption) {
  const bool ok = forDecryption ? AES.DecryptInit(fKey, fKeySize) : AES.EncryptInit(fKey, fKeySize);
  if (!ok) throw ESynCrypto("AES engine initialization failure");
}

void TAESAbstractSyn::TrailingPart() {
  const std::size_t whole = WholeBlocks();
  const std::size_t rest = fCount - whole;
  if (rest == 0) return;
  // Always encryption, because the trailing keystream is E(fCV) in both directions; in CBC
  // decryption this replaces the decryption schedule, so the next Decrypt expands the key again.
  InitAES(false);
  AES.Encrypt(fCV, fCV);
  // For example, 37 bytes give whole = 32 and rest = 5, so bytes 32 to 36 are XORed with the first
  // 5 bytes of E(fCV).
  for (std::size_t i = 0; i < rest; ++i) fOut[whole + i] = std::uint8_t(fIn[whole + i] ^ fCV[i]);
}

namespace {

template <class T>
std::unique_ptr<TAESAbstract> SameKey(const T& cipher) {
  // The copy is built from the key bytes and size only, so its IV is zero and its schedule is made
  // afresh.
  return std::make_unique<T>(std::span(cipher.fKey.data(), cipher.fKeySizeBytes), cipher.fKeySize);
}

}  // namespace

// ---- TAESECB -------------------------------------------------------------------------------

TAESECB::TAESECB(std::span<const std::uint8_t> aKey, unsigned aKeySize)
    : TAESAbstractSyn("TAESECB", aKey, aKeySize) {}

std::unique_ptr<TAESAbstract> TAESECB::Clone() const { return SameKey(*this); }

void TAESECB::Encrypt(std::span<const std::uint8_t> BufIn, std::span<std::uint8_t> BufOut) {
  Blocks(BufIn, BufOut, false);
}

void TAESECB::Decrypt(std::span<const std::uint8_t> BufIn, std::span<std::uint8_t> BufOut) {
  Blocks(BufIn, BufOut, true);
}

void TAESECB::Blocks(std::span<const std::uint8_t> BufIn, std::span<std::uint8_t> BufOut, bool decrypt) {
  SetUp(BufIn, BufOut, decrypt ? "Decrypt" : "Encrypt");
  InitAES(decrypt);
  // nettle runs the whole blocks in one call; source and destination may be the same buffer.
  AES.BlockFunction()(AES.ScheduleData(), WholeBlocks(), fOut, fIn);
  TrailingPart();
}

// ---- TAESCBC -------------------------------------------------------------------------------

TAESCBC::TAESCBC(std::span<const std::uint8_t> aKey, unsigned aKeySize)
    : TAESAbstractSyn("TAESCBC", aKey, aKeySize) {}

std::unique_ptr<TAESAbstract> TAESCBC::Clone() const { return SameKey(*this); }

void TAESCBC::Encrypt(std::span<const std::uint8_t> BufIn, std::span<std::uint8_t> BufOut) {
  SetUp(BufIn, BufOut, "Encrypt");
  InitAES(false);
  // nettle leaves the last ciphertext block in fCV, which the trailing part then uses.
  cbc_encrypt(AES.ScheduleData(), AES.BlockFunction(), 16, fCV.data(), WholeBlocks(), fOut, fIn);
  TrailingPart();
}

void TAESCBC::Decrypt(std::span<const std::uint8_t> BufIn, std::span<std::uint8_t> BufOut) {
  SetUp(BufIn, BufOut, "Decrypt");
  // Below 16 bytes there is no whole block, so no decryption schedule is made and fCV stays the IV
  // for the trailing part.
  if (fCount >= 16) {
    InitAES(true);
    // cbc_decrypt leaves the last ciphertext block in fCV, as cbc_encrypt does, so both directions
    // derive the same trailing keystream.
    cbc_decrypt(AES.ScheduleData(), AES.BlockFunction(), 16, fCV.data(), WholeBlocks(), fOut, fIn);
  }
  TrailingPart();
}

}  // namespace xls

// The outcome of opening a password-encrypted workbook package: what the decryptor
// (xls/crypto/encryption) answers and the engine's file loading (xls/engine) turns into its
// message ("Missing password", "Wrong password", ...).
#pragma once

#include <cstdint>

namespace xls {

// Results of decrypting an encrypted package.
enum class TXLSCryptoResult : uint8_t {
  xcrOk,
  xcrUnknown,
  xcrMissingPassword,
  xcrWrongPassword,
  xcrUnsupportedEncryption
};

}  // namespace xls

// WinZip AES entries, read by the package reader itself: the key derivation, the password
// verifier, the authentication code and the decryption.
//
// An entry's stored data is: salt (half the key size) | password verifier (2) | encrypted
// data | authentication code (10). PBKDF2-HMAC-SHA1 (1,000 rounds) of the password and the
// salt gives the encryption key, the authentication key and the verifier; the code is the
// first 10 bytes of the HMAC-SHA1 of the encrypted data; the data is AES in counter mode
// with a little-endian counter starting at 1.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

inline constexpr std::size_t kWinZipAesMaxKeySize = 32;
inline constexpr std::size_t kWinZipAesVerifierSize = 2;
inline constexpr std::size_t kWinZipAesCodeSize = 10;

// The key size of a zip library encryption method (ZIP_EM_AES_*), 0 for any other method.
std::size_t winZipAesKeySize(std::uint16_t encryptionMethod);
constexpr std::size_t winZipAesSaltSize(std::size_t keySize) { return keySize / 2; }
// Salt, verifier and code: what an entry holds besides its encrypted data.
constexpr std::size_t winZipAesOverhead(std::size_t keySize) {
  return winZipAesSaltSize(keySize) + kWinZipAesVerifierSize + kWinZipAesCodeSize;
}

// What the password and an entry's salt derive. Wiped when destroyed.
class QKWinZipAesKeys {
 public:
  QKWinZipAesKeys() = default;
  ~QKWinZipAesKeys() { wipe(); }
  QKWinZipAesKeys(const QKWinZipAesKeys& other) = default;
  QKWinZipAesKeys& operator=(const QKWinZipAesKeys& other) = default;

  // PBKDF2-HMAC-SHA1 of the password and the salt (winZipAesSaltSize bytes).
  void derive(std::string_view password, const std::uint8_t* salt, std::size_t keySize);
  bool isDerived() const { return keySize_ != 0; }
  std::size_t keySize() const { return keySize_; }
  const std::uint8_t* encryptionKey() const { return bytes_.data(); }
  const std::uint8_t* authenticationKey() const { return bytes_.data() + keySize_; }
  // The password verifier (kWinZipAesVerifierSize bytes) that an entry stores.
  const std::uint8_t* verifier() const { return bytes_.data() + 2 * keySize_; }
  // True when the entry's stored verifier is the one the password derives.
  bool verifierMatches(const std::uint8_t* storedVerifier) const;
  void wipe();

  // While on, derive() remembers the keys of the last few (password, salt, key size) and hands
  // them out again without the derivation. Off by default, and off it must stay in the player
  // and the tools: the keys would outlive their entries in memory. For the fuzz targets, whose
  // every input derives the same few keys (see QKPackageFuzzer.cpp). Switching it off forgets
  // (and wipes) what it remembered.
  static void setRememberDerivations(bool remember);

 private:
  std::array<std::uint8_t, 2 * kWinZipAesMaxKeySize + kWinZipAesVerifierSize> bytes_{};
  std::size_t keySize_ = 0;
};

// PBKDF2-HMAC-SHA1 into `out`, for any output length and salt. Exposed for its tests.
void pbkdf2HmacSha1(std::string_view password, const std::uint8_t* salt, std::size_t saltSize, unsigned rounds,
                    std::uint8_t* out, std::size_t outSize);

// The authentication code of an entry's encrypted data (kWinZipAesCodeSize bytes into `code`).
void winZipAesAuthenticationCode(const QKWinZipAesKeys& keys, const std::uint8_t* encrypted, std::size_t size,
                                 std::uint8_t* code);

// Checks and decrypts entries; keeps its cipher context between entries. One thread at a time.
// Counter mode encrypts as it decrypts: the package writer encrypts with it too.
class QKWinZipAesDecoder {
 public:
  QKWinZipAesDecoder();
  ~QKWinZipAesDecoder();
  QKWinZipAesDecoder(const QKWinZipAesDecoder&) = delete;
  QKWinZipAesDecoder& operator=(const QKWinZipAesDecoder&) = delete;

  // True when the code (kWinZipAesCodeSize bytes) is the HMAC-SHA1 of `encrypted`.
  static bool authenticates(const QKWinZipAesKeys& keys, const std::uint8_t* encrypted, std::size_t size,
                            const std::uint8_t* code);
  // Decrypts `size` bytes into `out` (which may be `encrypted`). False when the cipher
  // library fails.
  bool decrypt(const QKWinZipAesKeys& keys, const std::uint8_t* encrypted, std::size_t size, std::uint8_t* out);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

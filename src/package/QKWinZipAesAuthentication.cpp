/*
 * Recomputes a WinZip AES entry's authentication code from its raw stored bytes and compares it
 * with the one the entry holds. The entry point vets the metadata, then opens the entry
 * undecrypted and passes it on to be read strictly front to back: salt and verifier, encrypted
 * data, stored code. Each read continues where the last one stopped, so the steps can't be
 * reordered. A wrong password, damaged data and a library failure all give the same false.
 */
#include "package/QKWinZipAesAuthentication.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Layout of a WinZip AES entry's stored data: salt | password verifier | encrypted data |
// authentication code. The salt is half the key size.
constexpr std::size_t kPasswordVerifierSize = 2;
constexpr std::size_t kAuthenticationCodeSize = 10;
constexpr std::size_t kMaxKeySize = 32;
constexpr int kKeyDerivationRounds = 1000;
constexpr std::size_t kReadChunkSize = 16384;

// Zero stands for "not WinZip AES", and the caller refuses the entry on it.
std::size_t keySizeOf(zip_uint16_t encryptionMethod) {
  switch (encryptionMethod) {
    case ZIP_EM_AES_128:
      return 16;
    case ZIP_EM_AES_192:
      return 24;
    case ZIP_EM_AES_256:
      return 32;
    default:
      return 0;
  }
}

class RawEntry {
 public:
  // ZIP_FL_ENCRYPTED makes libzip hand out the stored bytes without decrypting them, so the salt,
  // verifier and code can be read too.
  RawEntry(zip_t* archive, zip_uint64_t index) : file_(zip_fopen_index(archive, index, ZIP_FL_ENCRYPTED)) {}
  ~RawEntry() {
    if (file_ != nullptr) zip_fclose(file_);
  }
  RawEntry(const RawEntry&) = delete;
  RawEntry& operator=(const RawEntry&) = delete;

  bool isOpen() const { return file_ != nullptr; }

  // True when exactly `size` bytes arrived.
  bool read(unsigned char* out, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
      // zip_fread may deliver less than asked, hence the loop; 0 (end of data) and -1 (error) both
      // count as failure.
      zip_int64_t n = zip_fread(file_, out + got, size - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }

 private:
  zip_file_t* file_;
};

class HmacSha1 {
 public:
  // mac_ is declared before context_, so it is already set when the context is made from it.
  HmacSha1() : mac_(EVP_MAC_fetch(nullptr, "HMAC", nullptr)), context_(mac_ ? EVP_MAC_CTX_new(mac_) : nullptr) {}
  ~HmacSha1() {
    EVP_MAC_CTX_free(context_);
    EVP_MAC_free(mac_);
  }
  HmacSha1(const HmacSha1&) = delete;
  HmacSha1& operator=(const HmacSha1&) = delete;

  // Must succeed before update() or finish() is called: it alone checks for a context that could
  // not be created.
  bool init(const unsigned char* key, std::size_t keySize) {
    if (context_ == nullptr) return false;
    char digest[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    return EVP_MAC_init(context_, key, keySize, params) == 1;
  }
  bool update(const unsigned char* data, std::size_t size) { return EVP_MAC_update(context_, data, size) == 1; }
  bool finish(unsigned char* out, std::size_t capacity, std::size_t* size) {
    return EVP_MAC_final(context_, out, size, capacity) == 1;
  }

 private:
  EVP_MAC* mac_;
  EVP_MAC_CTX* context_;
};

// Wipes the derived keys however the check ends.
struct DerivedKeys {
  // encryption key | authentication key | password verifier
  std::array<unsigned char, 2 * kMaxKeySize + kPasswordVerifierSize> bytes{};
  // OPENSSL_cleanse, unlike a plain memset, is not optimized away just before the object dies.
  ~DerivedKeys() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

bool authenticate(RawEntry& entry, const zip_stat_t& stat, std::size_t keySize, const char* password) {
  const std::size_t saltSize = keySize / 2;
  std::array<unsigned char, kMaxKeySize / 2 + kPasswordVerifierSize> header{};
  if (!entry.read(header.data(), saltSize + kPasswordVerifierSize)) return false;

  DerivedKeys keys;
  // For AES-128 this is 34 bytes: encryption key at 0, authentication key at 16, verifier at 32.
  // The offsets follow keySize, not the array's capacity.
  const std::size_t derivedSize = 2 * keySize + kPasswordVerifierSize;
  if (PKCS5_PBKDF2_HMAC_SHA1(password, static_cast<int>(std::strlen(password)), header.data(),
                             static_cast<int>(saltSize), kKeyDerivationRounds, static_cast<int>(derivedSize),
                             keys.bytes.data()) != 1) {
    return false;
  }
  // Turns away most wrong passwords before any data is read. With two bytes, about one wrong
  // password in 65,536 still passes, so only the code at the end decides.
  if (CRYPTO_memcmp(keys.bytes.data() + 2 * keySize, header.data() + saltSize, kPasswordVerifierSize) != 0) {
    return false;
  }

  HmacSha1 hmac;
  if (!hmac.init(keys.bytes.data() + keySize, keySize)) return false;
  std::array<unsigned char, kReadChunkSize> chunk;
  // Cannot wrap below zero, because the caller has checked comp_size against this same overhead.
  // With AES-256 and a comp_size of 100, 72 bytes of data remain.
  zip_uint64_t remaining = stat.comp_size - saltSize - kPasswordVerifierSize - kAuthenticationCodeSize;
  while (remaining > 0) {
    // The last chunk is cut to what remains, so the stored code is never hashed: 40,000 bytes go
    // as 16,384, 16,384 and 7,232.
    const std::size_t size = static_cast<std::size_t>(std::min<zip_uint64_t>(remaining, chunk.size()));
    if (!entry.read(chunk.data(), size) || !hmac.update(chunk.data(), size)) return false;
    remaining -= size;
  }

  std::array<unsigned char, kAuthenticationCodeSize> stored{};
  // HMAC-SHA1 gives 20 bytes, of which the entry stores the first 10; only those are compared.
  std::array<unsigned char, EVP_MAX_MD_SIZE> computed{};
  std::size_t computedSize = 0;
  if (!entry.read(stored.data(), stored.size()) || !hmac.finish(computed.data(), computed.size(), &computedSize) ||
      computedSize < stored.size()) {
    return false;
  }
  return CRYPTO_memcmp(computed.data(), stored.data(), stored.size()) == 0;
}

}  // namespace

bool isAuthenticWinZipAesEntry(zip* archive, std::uint64_t index, const char* password) {
  if (password == nullptr) return false;
  zip_stat_t stat;
  if (zip_stat_index(archive, index, 0, &stat) != 0) return false;
  // libzip fills in a field only when its valid bit is set, so both are checked before use.
  if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) == 0 || (stat.valid & ZIP_STAT_COMP_SIZE) == 0) return false;
  const std::size_t keySize = keySizeOf(stat.encryption_method);
  if (keySize == 0) return false;
  // The minimum is 20 bytes for AES-128 and 28 for AES-256; an entry of exactly that size has no
  // data and is still checked.
  if (stat.comp_size < keySize / 2 + kPasswordVerifierSize + kAuthenticationCodeSize) return false;

  RawEntry entry(archive, index);
  return entry.isOpen() && authenticate(entry, stat, keySize, password);
}

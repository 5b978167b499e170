// The key derivation runs a thousand HMAC-SHA1 rounds per entry, and each round is two
// SHA-1 blocks. The generic digest interface costs several times those two blocks in
// dispatch, so the rounds use SHA-1's block interface directly, with the padded keys'
// states computed once (OpenSSL keeps that interface, marked as deprecated).
#define OPENSSL_SUPPRESS_DEPRECATED
#include "package/QKWinZipAes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <mutex>

// A hash word as it is stored: big-endian. A macro rather than a function, as unoptimised test
// builds run it ten times per round.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define QK_STORED_WORD(word) __builtin_bswap32(word)
#else
#define QK_STORED_WORD(word) (word)
#endif

namespace {

constexpr unsigned kKeyDerivationRounds = 1000;
constexpr std::size_t kShaBlockSize = 64;
constexpr std::size_t kShaDigestSize = SHA_DIGEST_LENGTH;
constexpr std::size_t kAesBlockSize = 16;
// Counter blocks encrypted per call of the cipher.
constexpr std::size_t kCounterBatch = 256;

// HMAC-SHA1 with its key's inner and outer states prepared once.
class HmacSha1 {
 public:
  HmacSha1(const std::uint8_t* key, std::size_t keySize) {
    std::uint8_t block[kShaBlockSize] = {};
    if (keySize > kShaBlockSize) {
      SHA1(key, keySize, block);
    } else if (keySize > 0) {
      std::memcpy(block, key, keySize);
    }
    std::uint8_t pad[kShaBlockSize];
    for (std::size_t i = 0; i < kShaBlockSize; ++i) pad[i] = block[i] ^ 0x36;
    SHA1_Init(&inner_);
    SHA1_Update(&inner_, pad, sizeof pad);
    for (std::size_t i = 0; i < kShaBlockSize; ++i) pad[i] = block[i] ^ 0x5c;
    SHA1_Init(&outer_);
    SHA1_Update(&outer_, pad, sizeof pad);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);
  }
  ~HmacSha1() {
    OPENSSL_cleanse(&inner_, sizeof inner_);
    OPENSSL_cleanse(&outer_, sizeof outer_);
  }
  HmacSha1(const HmacSha1&) = delete;
  HmacSha1& operator=(const HmacSha1&) = delete;

  // The MAC of the concatenation of up to two parts.
  void mac(const std::uint8_t* first, std::size_t firstSize, const std::uint8_t* second, std::size_t secondSize,
           std::uint8_t* out) const {
    SHA_CTX context = inner_;
    SHA1_Update(&context, first, firstSize);
    if (secondSize > 0) SHA1_Update(&context, second, secondSize);
    SHA1_Final(out, &context);
    context = outer_;
    SHA1_Update(&context, out, kShaDigestSize);
    SHA1_Final(out, &context);
    OPENSSL_cleanse(&context, sizeof context);
  }

  // The MAC of a 20-byte message given as the first five words of `block`, written back there.
  // The rest of the block holds the message's padding (see padDigestBlock); the message is one
  // block after the key's, so each of the two hashes is one call of SHA-1's block function.
  // `context` is the caller's scratch space, which it wipes once it is done; it ends holding
  // the MAC as the hash's words.
  void macOfDigest(std::uint32_t* block, SHA_CTX& context) const {
    context = inner_;
    SHA1_Transform(&context, reinterpret_cast<const unsigned char*>(block));
    storeDigest(context, block);
    context = outer_;
    SHA1_Transform(&context, reinterpret_cast<const unsigned char*>(block));
    storeDigest(context, block);
  }

  // A block's padding for a 20-byte message that follows one block: 0x80, zeros, and the
  // length in bits of both, big-endian.
  static void padDigestBlock(std::uint8_t* block) {
    std::memset(block + kShaDigestSize, 0, kShaBlockSize - kShaDigestSize);
    block[kShaDigestSize] = 0x80;
    constexpr std::uint32_t bits = (kShaBlockSize + kShaDigestSize) * 8;
    block[kShaBlockSize - 2] = static_cast<std::uint8_t>(bits >> 8);
    block[kShaBlockSize - 1] = static_cast<std::uint8_t>(bits);
  }

 private:
  static void storeDigest(const SHA_CTX& context, std::uint32_t* out) {
    out[0] = QK_STORED_WORD(context.h0);
    out[1] = QK_STORED_WORD(context.h1);
    out[2] = QK_STORED_WORD(context.h2);
    out[3] = QK_STORED_WORD(context.h3);
    out[4] = QK_STORED_WORD(context.h4);
  }

  SHA_CTX inner_;
  SHA_CTX outer_;
};

const EVP_CIPHER* ecbCipher(std::size_t keySize) {
  switch (keySize) {
    case 16:
      return EVP_aes_128_ecb();
    case 24:
      return EVP_aes_192_ecb();
    case 32:
      return EVP_aes_256_ecb();
    default:
      return nullptr;
  }
}

}  // namespace

std::size_t winZipAesKeySize(std::uint16_t encryptionMethod) {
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

void pbkdf2HmacSha1(std::string_view password, const std::uint8_t* salt, std::size_t saltSize, unsigned rounds,
                    std::uint8_t* out, std::size_t outSize) {
  const HmacSha1 hmac(reinterpret_cast<const std::uint8_t*>(password.data()), password.size());
  std::uint32_t u[kShaBlockSize / 4];  // the last MAC, followed by its padding
  auto* uBytes = reinterpret_cast<std::uint8_t*>(u);
  // The XOR of the block's MACs, as the hash's words: each round's MAC is at hand as the
  // words of the outer hash's state.
  std::uint32_t t[kShaDigestSize / 4];
  std::uint8_t bytes[kShaDigestSize];
  SHA_CTX scratch;
  for (std::uint32_t block = 1; outSize > 0; ++block) {
    const std::uint8_t index[4] = {static_cast<std::uint8_t>(block >> 24), static_cast<std::uint8_t>(block >> 16),
                                   static_cast<std::uint8_t>(block >> 8), static_cast<std::uint8_t>(block)};
    hmac.mac(salt, saltSize, index, sizeof index, uBytes);
    HmacSha1::padDigestBlock(uBytes);
    for (std::size_t i = 0; i < std::size(t); ++i) t[i] = QK_STORED_WORD(u[i]);
    for (unsigned round = 1; round < rounds; ++round) {
      hmac.macOfDigest(u, scratch);
      t[0] ^= scratch.h0, t[1] ^= scratch.h1, t[2] ^= scratch.h2, t[3] ^= scratch.h3, t[4] ^= scratch.h4;
    }
    for (std::uint32_t& word : t) word = QK_STORED_WORD(word);
    std::memcpy(bytes, t, sizeof bytes);
    const std::size_t size = std::min(outSize, sizeof bytes);
    std::memcpy(out, bytes, size);
    out += size;
    outSize -= size;
  }
  OPENSSL_cleanse(u, sizeof u);
  OPENSSL_cleanse(t, sizeof t);
  OPENSSL_cleanse(bytes, sizeof bytes);
  OPENSSL_cleanse(&scratch, sizeof scratch);
}

namespace {

// What setRememberDerivations keeps: a few derivations, the oldest replaced first, in fixed
// storage (no allocation, which a fuzz target would count against the input). The password is
// kept as its digest.
struct RememberedDerivation {
  std::uint8_t passwordDigest[kShaDigestSize];
  std::uint8_t salt[kWinZipAesMaxKeySize / 2];
  std::size_t keySize = 0;  // 0: an empty place
  QKWinZipAesKeys keys;
};
constexpr std::size_t kRememberedDerivations = 16;

struct RememberedDerivations {
  std::atomic<bool> on{false};
  std::mutex mutex;  // the key pipeline derives on several threads
  RememberedDerivation places[kRememberedDerivations];
  std::size_t next = 0;

  void forget() {
    std::lock_guard lock(mutex);
    for (RememberedDerivation& place : places) {
      OPENSSL_cleanse(&place.passwordDigest, sizeof place.passwordDigest);
      OPENSSL_cleanse(&place.salt, sizeof place.salt);
      place.keySize = 0;
      place.keys.wipe();
    }
    next = 0;
  }
};

RememberedDerivations& rememberedDerivations() {
  static RememberedDerivations remembered;
  return remembered;
}

}  // namespace

void QKWinZipAesKeys::setRememberDerivations(bool remember) {
  RememberedDerivations& remembered = rememberedDerivations();
  remembered.on = remember;
  if (!remember) remembered.forget();
}

void QKWinZipAesKeys::derive(std::string_view password, const std::uint8_t* salt, std::size_t keySize) {
  RememberedDerivations& remembered = rememberedDerivations();
  const std::size_t saltSize = winZipAesSaltSize(keySize);
  const bool remember = remembered.on && keySize > 0 && saltSize <= sizeof RememberedDerivation::salt;
  std::uint8_t passwordDigest[kShaDigestSize];
  if (remember) {
    SHA1(reinterpret_cast<const unsigned char*>(password.data()), password.size(), passwordDigest);
    std::lock_guard lock(remembered.mutex);
    for (const RememberedDerivation& place : remembered.places) {
      if (place.keySize == keySize && std::memcmp(place.salt, salt, saltSize) == 0 &&
          std::memcmp(place.passwordDigest, passwordDigest, sizeof passwordDigest) == 0) {
        *this = place.keys;
        OPENSSL_cleanse(passwordDigest, sizeof passwordDigest);
        return;
      }
    }
  }
  keySize_ = keySize;
  pbkdf2HmacSha1(password, salt, saltSize, kKeyDerivationRounds, bytes_.data(), 2 * keySize + kWinZipAesVerifierSize);
  if (remember) {
    std::lock_guard lock(remembered.mutex);
    RememberedDerivation& place = remembered.places[remembered.next];
    remembered.next = (remembered.next + 1) % kRememberedDerivations;
    std::memcpy(place.passwordDigest, passwordDigest, sizeof passwordDigest);
    std::memcpy(place.salt, salt, saltSize);
    place.keySize = keySize;
    place.keys = *this;
    OPENSSL_cleanse(passwordDigest, sizeof passwordDigest);
  }
}

bool QKWinZipAesKeys::verifierMatches(const std::uint8_t* storedVerifier) const {
  return keySize_ != 0 && CRYPTO_memcmp(bytes_.data() + 2 * keySize_, storedVerifier, kWinZipAesVerifierSize) == 0;
}

void QKWinZipAesKeys::wipe() {
  OPENSSL_cleanse(bytes_.data(), bytes_.size());
  keySize_ = 0;
}

struct QKWinZipAesDecoder::Context {
  EVP_CIPHER_CTX* cipher = EVP_CIPHER_CTX_new();
  std::uint8_t counters[kCounterBatch * kAesBlockSize];
  std::uint8_t stream[kCounterBatch * kAesBlockSize];
  ~Context() {
    EVP_CIPHER_CTX_free(cipher);
    OPENSSL_cleanse(stream, sizeof stream);
  }
};

QKWinZipAesDecoder::QKWinZipAesDecoder() : context_(std::make_unique<Context>()) {}

QKWinZipAesDecoder::~QKWinZipAesDecoder() = default;

void winZipAesAuthenticationCode(const QKWinZipAesKeys& keys, const std::uint8_t* encrypted, std::size_t size,
                                 std::uint8_t* code) {
  const HmacSha1 hmac(keys.authenticationKey(), keys.keySize());
  std::uint8_t computed[kShaDigestSize];
  hmac.mac(encrypted, size, nullptr, 0, computed);
  std::memcpy(code, computed, kWinZipAesCodeSize);
  OPENSSL_cleanse(computed, sizeof computed);
}

bool QKWinZipAesDecoder::authenticates(const QKWinZipAesKeys& keys, const std::uint8_t* encrypted, std::size_t size,
                                       const std::uint8_t* code) {
  if (!keys.isDerived()) return false;
  std::uint8_t computed[kWinZipAesCodeSize];
  winZipAesAuthenticationCode(keys, encrypted, size, computed);
  return CRYPTO_memcmp(computed, code, kWinZipAesCodeSize) == 0;
}

bool QKWinZipAesDecoder::decrypt(const QKWinZipAesKeys& keys, const std::uint8_t* encrypted, std::size_t size,
                                 std::uint8_t* out) {
  Context& context = *context_;
  const EVP_CIPHER* cipher = ecbCipher(keys.keySize());
  if (cipher == nullptr || context.cipher == nullptr ||
      EVP_EncryptInit_ex(context.cipher, cipher, nullptr, keys.encryptionKey(), nullptr) != 1) {
    return false;
  }
  EVP_CIPHER_CTX_set_padding(context.cipher, 0);
  std::uint64_t counter = 0;
  for (std::size_t done = 0; done < size;) {
    const std::size_t chunk = std::min(size - done, sizeof context.stream);
    const std::size_t blocks = (chunk + kAesBlockSize - 1) / kAesBlockSize;
    for (std::size_t block = 0; block < blocks; ++block) {
      std::uint8_t* counterBlock = context.counters + block * kAesBlockSize;
      std::memset(counterBlock, 0, kAesBlockSize);
      ++counter;
      for (int byte = 0; byte < 8; ++byte) counterBlock[byte] = static_cast<std::uint8_t>(counter >> (8 * byte));
    }
    int produced = 0;
    if (EVP_EncryptUpdate(context.cipher, context.stream, &produced, context.counters,
                          static_cast<int>(blocks * kAesBlockSize)) != 1 ||
        static_cast<std::size_t>(produced) != blocks * kAesBlockSize) {
      return false;
    }
    for (std::size_t i = 0; i < chunk; ++i) out[done + i] = encrypted[done + i] ^ context.stream[i];
    done += chunk;
  }
  return true;
}

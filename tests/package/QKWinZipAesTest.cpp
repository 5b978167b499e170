#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "package/QKWinZipAes.h"

namespace {

std::vector<std::uint8_t> counting(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char digits[3];
  for (std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02x", byte);
    text += digits;
  }
  return text;
}

struct DerivationCase {
  const char* what;
  std::string password;
  std::vector<std::uint8_t> salt;
  unsigned rounds;
  std::size_t size;
  const char* expected;
};

// Published vectors and the three key sizes' output lengths (66, 50 and 34 bytes: keys and
// verifier), with passwords of no byte, of zero bytes inside and longer than a hash block.
TEST(QKWinZipAes, KeyDerivationGivesTheStandardOutput) {
  using namespace std::string_literals;
  const std::vector<std::uint8_t> salt{'s', 'a', 'l', 't'};
  const DerivationCase cases[] = {
      {"one round", "password", salt, 1, 20, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
      {"two rounds", "password", salt, 2, 20, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
      {"4096 rounds", "password", salt, 4096, 20, "4b007901b765489abead49d926f721d065a429c1"},
      {"two blocks, cut", "passwordPASSWORDpassword",
       std::vector<std::uint8_t>{'s', 'a', 'l', 't', 'S', 'A', 'L', 'T', 's', 'a', 'l', 't',
                                 'S', 'A', 'L', 'T', 's', 'a', 'l', 't', 'S', 'A', 'L', 'T',
                                 's', 'a', 'l', 't', 'S', 'A', 'L', 'T', 's', 'a', 'l', 't'},
       4096, 25, "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
      {"zero bytes inside", "pass\0word"s, std::vector<std::uint8_t>{'s', 'a', 0, 'l', 't'}, 4096, 16,
       "56fa6aa75548099dcc37d7f03425e0c3"},
      {"AES-256, long password", std::string(65, 'x'), counting(16), 1000, 66,
       "33f9960f14b34a55527e6a1565919148f36cf2b210d54fc395f8f6ac3fe66febc7e52d30b0a88714e185ee003c7198c026c0a918e7a7eb3"
       "9c42c3d46df555e4d05dc"},
      {"AES-192", "secret", counting(12), 1000, 50,
       "0e05ee0129c1d8f27c2282956732b475e79d6956f8768cff33bb8df9172f98aa38496c1300e5c7e9f703fbc68ed7eb391aa3"},
      {"AES-128, empty password", "", counting(8), 1000, 34,
       "3df6e97b2f4d393719b4ab43c58630527605b831de96512e5ea084a68a1f1b4e14d5"},
  };
  for (const DerivationCase& c : cases) {
    std::vector<std::uint8_t> out(c.size);
    pbkdf2HmacSha1(c.password, c.salt.data(), c.salt.size(), c.rounds, out.data(), out.size());
    EXPECT_EQ(hex(out), c.expected) << c.what;
  }
}

std::vector<std::uint8_t> keyBytes(const QKWinZipAesKeys& keys) {
  std::vector<std::uint8_t> bytes(keys.encryptionKey(), keys.encryptionKey() + 2 * keys.keySize());
  bytes.insert(bytes.end(), keys.verifier(), keys.verifier() + kWinZipAesVerifierSize);
  return bytes;
}

// Remembered keys are handed out only for the same password, salt and key size: a key of
// another entry or password would read as a damaged entry (or decrypt another's data).
TEST(QKWinZipAes, RememberedDerivationsGiveEachEntryItsOwnKeys) {
  using namespace std::string_literals;
  struct Derivation {
    std::string password;
    std::vector<std::uint8_t> salt;
    std::size_t keySize;
  };
  std::vector<Derivation> derivations = {
      {"password", counting(16), 32},     // derived
      {"password", counting(16), 32},     // remembered
      {"other", counting(16), 32},        // the same salt under another password
      {"password", counting(16), 16},     // the first half of the salt, for a shorter key
      {"password\0"s, counting(16), 32},  // a password that differs only past its end
  };
  // More salts than are remembered at once, then the first again (forgotten by now).
  for (std::uint8_t i = 0; i < 20; ++i) derivations.push_back({"password", std::vector<std::uint8_t>(16, i), 32});
  derivations.push_back(derivations.front());

  std::vector<std::vector<std::uint8_t>> expected;
  for (const Derivation& d : derivations) {
    QKWinZipAesKeys keys;
    keys.derive(d.password, d.salt.data(), d.keySize);
    expected.push_back(keyBytes(keys));
  }
  QKWinZipAesKeys::setRememberDerivations(true);
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < derivations.size(); ++i) {
      QKWinZipAesKeys keys;
      keys.derive(derivations[i].password, derivations[i].salt.data(), derivations[i].keySize);
      EXPECT_EQ(keys.keySize(), derivations[i].keySize);
      EXPECT_EQ(keyBytes(keys), expected[i]) << "derivation " << i << ", pass " << pass;
    }
  }
  QKWinZipAesKeys::setRememberDerivations(false);
}

}  // namespace

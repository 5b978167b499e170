/*
 * Checks Base64 in both directions. The table cases run one text through the view-based decoder
 * and the buffer-and-length decoder and require the same bytes from both, while the other tests
 * start from bytes and check the encoder's text. decodeWithBuffer turns the raw pointer result
 * into a vector, so both forms can be compared with the same expected value.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/Base64.h"

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Decodes through the buffer-and-length form and copies the result out.
std::vector<std::uint8_t> decodeWithBuffer(std::string_view text) {
  static unsigned char sentinel;
  // Starting from null would hide a decoder that leaves out untouched on empty or rejected input,
  // since the null check below would still pass.
  unsigned char* out = &sentinel;  // must be overwritten
  int length = engine::base64Decode(reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<unsigned>(text.size()), &out);
  EXPECT_GE(length, 0);
  EXPECT_EQ(out == nullptr, length == 0);
  std::vector<std::uint8_t> bytes(out, out + length);
  // The decoder hands over ownership of a malloc-style buffer; for length zero out is null, which
  // free ignores.
  std::free(out);
  return bytes;
}

struct DecodeCase {
  const char* name;
  const char* text;
  const char* expected;  // null: not base64
};

class Base64Decoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decoding, BothFormsAgree) {
  const DecodeCase& c = GetParam();
  // Rejected text and empty text both expect zero bytes, because neither form is asked for a
  // separate error signal.
  std::vector<std::uint8_t> expected = c.expected ? bytesOf(c.expected) : std::vector<std::uint8_t>{};
  EXPECT_EQ(engine::base64Decode(std::string_view(c.text)), expected);
  EXPECT_EQ(decodeWithBuffer(c.text), expected);
}

const DecodeCase kDecodeCases[] = {
    // RFC 4648 test vectors.
    {"Empty", "", ""},
    {"OneByte", "Zg==", "f"},
    {"TwoBytes", "Zm8=", "fo"},
    {"ThreeBytes", "Zm9v", "foo"},
    {"FourBytes", "Zm9vYg==", "foob"},
    {"FiveBytes", "Zm9vYmE=", "fooba"},
    {"SixBytes", "Zm9vYmFy", "foobar"},
    {"UnpaddedOneByte", "Zg", "f"},
    {"UnpaddedTwoBytes", "Zm8", "fo"},
    {"PlusAndSlash", "+/+/", "\xfb\xff\xbf"},
    {"LoneSymbol", "Zm9vY", nullptr},
    {"ShortPadding", "Zg=", nullptr},
    {"TooMuchPadding", "Z===", nullptr},
    {"OnlyPadding", "====", nullptr},
    {"PaddingInTheMiddle", "Zg==Zm8=", nullptr},
    {"PaddingFirst", "=Zm8", nullptr},
    {"Space", "Zm9v Yg==", nullptr},
    {"LineBreak", "Zm9v\nYg==", nullptr},
    {"UrlAlphabet", "-_-_", nullptr},
    {"NonAscii", "Zm9\xc3\xa9", nullptr},
};

// The name becomes part of the test name, so it must be unique and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Base64, Base64Decoding, ::testing::ValuesIn(kDecodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Base64, EncodeThenDecodeGivesTheBytesBackForEveryLength) {
  std::vector<std::uint8_t> bytes;
  for (int size = 0; size <= 300; ++size) {
    std::string text = engine::base64Encode(bytes);
    // Each started group of three bytes gives four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    ASSERT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
    ASSERT_EQ(engine::base64Decode(std::string_view(text)), bytes) << "size " << size;
    ASSERT_EQ(decodeWithBuffer(text), bytes) << "size " << size;
    // Appending after the checks keeps bytes.size() equal to size. As 37 is odd, 256 consecutive
    // sizes give 256 different values modulo 256.
    bytes.push_back(static_cast<std::uint8_t>(size * 37 + 11));  // every byte value shows up
  }
}

TEST(Base64, EncodesTheStandardVectors) {
  EXPECT_EQ(engine::base64Encode(bytesOf("f")), "Zg==");
  EXPECT_EQ(engine::base64Encode(bytesOf("fo")), "Zm8=");
  EXPECT_EQ(engine::base64Encode(bytesOf("foobar")), "Zm9vYmFy");
  EXPECT_EQ(engine::base64Encode(std::vector<std::uint8_t>{0xfb, 0xff, 0xbf}), "+/+/");
}

TEST(Base64, TwentyCharacterPasswordFormDecodesToFifteenBytes) {
  std::vector<std::uint8_t> password(15);
  for (std::size_t i = 0; i < password.size(); ++i) password[i] = static_cast<std::uint8_t>(0xF0 ^ i);
  std::string stored = engine::base64Encode(password);
  // Fifteen bytes are five whole groups, so the text has no padding.
  ASSERT_EQ(stored.size(), 20u);
  EXPECT_EQ(decodeWithBuffer(stored), password);
}

}  // namespace

/*
 * Checks how colours pass between their byte and float forms, and that the named colours and blend
 * pairs hold fixed values. One table of channel values feeds a parameterised test that runs each
 * value through both the four-byte and the three-byte conversion. The remaining tests stand alone
 * and share no state.
 */
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/math/BlendFunc.h"
#include "engine/math/Color.h"
#include "engine/math/MathTestSupport.h"

namespace {

using engine::BlendFunc;
using engine::Color3B;
using engine::Color4B;
using engine::Color4F;

TEST(Color, BytesToFloatsDivideBy255) {
  // 51 and 102 are exact fifths of 255, giving 0.2 and 0.4. A three-byte colour carries no alpha,
  // so it becomes 1 unless passed separately.
  Color4F f(Color4B(255, 0, 51, 102));
  EXPECT_EQ(f, Color4F(1.0f, 0.0f, 0.2f, 0.4f));
  EXPECT_EQ(Color4F(Color3B(255, 0, 51)), Color4F(1.0f, 0.0f, 0.2f, 1.0f));
  EXPECT_EQ(Color4F(Color3B(0, 0, 0), 0.5f).a, 0.5f);
}

struct FloatToByteCase {
  const char* name;
  float channel;
  std::uint8_t expected;
};

class ColorFloatToByte : public ::testing::TestWithParam<FloatToByteCase> {};

TEST_P(ColorFloatToByte, Truncates255TimesTheChannelWithinTheByteRange) {
  const FloatToByteCase& c = GetParam();
  Color4B fourBytes(Color4F(c.channel, c.channel, c.channel, c.channel));
  EXPECT_EQ(fourBytes, Color4B(c.expected, c.expected, c.expected, c.expected));
  EXPECT_EQ(Color3B(Color4F(c.channel, 0, 0, 1)).r, c.expected);
}

// 0.5 gives 127.5 and is cut to 127, while 0.0039 gives 0.9945 and is cut to 0. Not-a-number needs
// its own case because converting it straight to an integer is undefined in C++.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColorFloatToByte,
    ::testing::Values(FloatToByteCase{"Zero", 0.0f, 0}, FloatToByteCase{"One", 1.0f, 255},
                      FloatToByteCase{"HalfTruncates", 0.5f, 127}, FloatToByteCase{"JustBelowOneStep", 0.0039f, 0},
                      FloatToByteCase{"ByteValueRoundTrips", 51.0f / 255.0f, 51},
                      // Model colours keep 0 to 255 in a Color4F: converting one must not wrap around.
                      FloatToByteCase{"AboveOneHeld", 200.0f, 255}, FloatToByteCase{"NegativeHeld", -0.5f, 0},
                      FloatToByteCase{"NotANumberIsZero", std::numeric_limits<float>::quiet_NaN(), 0}),
    mathtest::CaseName());

TEST(Color, NamedColoursAgreeAcrossForms) {
  EXPECT_EQ(Color3B::ORANGE, Color3B(255, 127, 0));
  EXPECT_EQ(Color4B::ORANGE, Color4B(255, 127, 0, 255));
  EXPECT_EQ(Color4B(Color4F::WHITE), Color4B::WHITE);
  EXPECT_EQ(Color4B(Color4F::GRAY), Color4B::GRAY);
  EXPECT_EQ(Color3B(Color4B::MAGENTA), Color3B::MAGENTA);
  EXPECT_EQ(Color4F::BLACK, Color4F(0, 0, 0, 1));
}

TEST(BlendFunc, ConstantsAreTheGlPairs) {
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(BlendFunc::DISABLE, (BlendFunc{GL_ONE, GL_ZERO}));
  EXPECT_EQ(BlendFunc::ADDITIVE, (BlendFunc{GL_SRC_ALPHA, GL_ONE}));
  EXPECT_EQ(BlendFunc::ALPHA_PREMULTIPLIED, (BlendFunc{GL_ONE, GL_ONE_MINUS_SRC_ALPHA}));
  EXPECT_EQ(BlendFunc::ALPHA_NON_PREMULTIPLIED, (BlendFunc{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
  EXPECT_EQ(BlendFunc(), BlendFunc::DISABLE);
}

}  // namespace

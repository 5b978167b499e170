/*
 * Checks the seeded 15-bit generator for its range and repeatability, the variance sampling built
 * around a centre value, and the separate integer helper, whose draws must not advance the seeded
 * sequence.
 */
#include <gtest/gtest.h>

#include "engine/base/Random.h"

namespace {

TEST(Random, DrawsStayIn15BitsAndReachBothEnds) {
  engine::seedRand15(1234);
  int lowest = engine::kRand15Max, highest = 0;
  for (int i = 0; i < 200000; ++i) {
    int r = engine::rand15();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, engine::kRand15Max);
    lowest = std::min(lowest, r);
    highest = std::max(highest, r);
  }
  // 200000 draws over a 15-bit range average about six per value, so missing the ten values at
  // either end would point to a skewed generator.
  EXPECT_LT(lowest, 10);
  EXPECT_GT(highest, engine::kRand15Max - 10);
}

TEST(Random, SameSeedSameSequence) {
  engine::seedRand15(99);
  int a = engine::rand15(), b = engine::rand15();
  engine::seedRand15(99);
  EXPECT_EQ(engine::rand15(), a);
  EXPECT_EQ(engine::rand15(), b);
}

TEST(Random, VarianceSampleStaysWithinValuePlusMinusVariable) {
  engine::seedRand15(7);
  for (int i = 0; i < 10000; ++i) {
    float s = engine::sampleVariance(10.0f, 2.0f);
    ASSERT_GE(s, 8.0f);
    ASSERT_LE(s, 12.0f);
  }
  EXPECT_EQ(engine::sampleVariance(5.0f, 0.0f), 5.0f);
}

TEST(Random, SharedGeneratorDrawsIntegersInTheClosedRangeLeavingTheCLibrarysAlone) {
  engine::seedRand15(5);
  int expected = engine::rand15();
  // Seeding again rewinds to the recorded draw. If any random_int call below used this generator,
  // the final rand15() would come from further along the sequence.
  engine::seedRand15(5);
  bool low = false, high = false;
  for (int i = 0; i < 1000; ++i) {
    int r = engine::RandomHelper::random_int(3, 5);
    ASSERT_GE(r, 3);
    ASSERT_LE(r, 5);
    low = low || r == 3;
    high = high || r == 5;
  }
  EXPECT_TRUE(low && high);
  EXPECT_EQ(engine::RandomHelper::random_int(7, 7), 7);
  EXPECT_EQ(engine::rand15(), expected);
}

}  // namespace

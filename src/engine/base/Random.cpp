/*
 * Draws game values through rand15, which the float helpers use once per call; RandomHelper keeps
 * a separate generator that seedRand15 does not touch.
 */
#include "engine/base/Random.h"

#include <cstdlib>

namespace engine {

namespace {
Rand15Source testSource = nullptr;
}  // namespace

void seedRand15(unsigned seed) { std::srand(seed); }

int rand15() {
  if (testSource) return testSource();
  // The low 15 bits of a uniform 31-bit draw are uniform in [0, 32767].
  return std::rand() & kRand15Max;
}

void setRand15SourceForTesting(Rand15Source source) { testSource = source; }

float randomZeroToOne() { return static_cast<float>(rand15()) / static_cast<float>(kRand15Max); }

float randomMinusOneToOne() { return static_cast<float>(rand15()) / static_cast<float>(kRand15Max) * 2.0f - 1.0f; }

// With value 10 and variable 4, a draw of 0 gives 6 and a draw of 32767 gives 14.
float sampleVariance(float value, float variable) { return value + variable * randomMinusOneToOne(); }

std::mt19937& RandomHelper::engine() {
  static std::mt19937 generator{std::random_device{}()};
  return generator;
}

}  // namespace engine

// Random numbers with the ranges the game's formulas assume.
#pragma once

#include <random>

namespace engine {

// Largest value of rand15(). Game formulas sample as r / 32767 * 2 - 1, which
// assumes a 15-bit generator; glibc's rand() is 31 bits wide.
inline constexpr int kRand15Max = 32767;

// Seeds the generator behind rand15() (the C library's, as srand does).
void seedRand15(unsigned seed);

// A uniform draw in [0, 32767] from the C library's generator.
int rand15();

// Replaces the generator behind rand15() so that tests can feed it exact draws (each
// must lie in [0, 32767]); nullptr restores the C library's. Not for production code.
using Rand15Source = int (*)();
void setRand15SourceForTesting(Rand15Source source);

// value + variable * (r / 32767 * 2 - 1) with one fresh draw, in 32-bit floats:
// the random variance of attribute values.
float sampleVariance(float value, float variable);

// A uniform number in [0, 1] from one rand15() draw: r / 32767.
float randomZeroToOne();

// A uniform number in [-1, 1] from one rand15() draw, computed as r / 32767 * 2 - 1.
float randomMinusOneToOne();

// The engine's shared generator, apart from the C library's: one 32-bit Mersenne Twister,
// seeded from the system's entropy source on first use. Main thread only.
class RandomHelper {
 public:
  // A uniformly distributed integer in [min, max].
  template <class T>
  static T random_int(T min, T max) {
    return std::uniform_int_distribution<T>(min, max)(engine());
  }

  static std::mt19937& engine();
};

}  // namespace engine

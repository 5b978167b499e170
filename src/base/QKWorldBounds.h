// What the physics libraries hold. Box2D (the 2D world) and Bullet (the 3D world) compute in
// single precision, and the numbers they get come from a game's package and from its save data,
// both of which anyone may edit. Far out a float has no room left for the small lengths the
// libraries work with: at 1e20 a body's box, the ray under a hero's feet and the margin of
// Box2D's tree are all one number, and Box2D's assertion on a ray of no length ends the player.
// Every position, size, velocity, impulse and camera place that reaches them from outside is
// held within one bound, in the game's own units (points in the 2D world, of which Box2D gets a
// twentieth; the 3D world's units, which Bullet takes as they are).
//
// The bound, 1e7, is far beyond what a game reaches and well inside what the libraries hold.
// There Box2D's units are 5e5 and floats are 1/32 apart: a hero's box, its ground ray and the
// tree's margin of 0.1 keep their lengths (the assertions above are met from about 1e9 on). A
// runner at 1000 points a second, several times the usual pace, gets there after nearly three
// hours without a stop, and a level's section is some thousands of points wide; velocities,
// sizes and impulses of 1e7 are thousands of screens a second or across. Squared, 1e7 is 1e14:
// a length or an area made of such numbers stays finite too.
#pragma once

#include <cmath>

namespace QKWorldBounds {

// The largest magnitude a number from outside may have when it reaches a physics library.
inline constexpr float kFarthest = 1.0e7f;

// True when every value is finite and at most kFarthest from 0.
inline bool holds(float value) { return std::fabs(value) <= kFarthest; }
template <class... Rest>
bool holds(float first, Rest... rest) {
  return holds(first) && holds(static_cast<float>(rest)...);
}

// What a number stands for, and so the range it must lie in besides the bound above.
enum class Kind {
  // A place, a size, a factor, a velocity, an impulse: either sign.
  kSigned,
  // A restitution or a friction: Bullet takes any finite one, but a negative one turns its
  // solver's limits round and no game means one.
  kNonNegative,
  // A mass: 0 (or a negative one, which counts as 0) makes the body static; a positive one is at
  // least kLightest, where Bullet's inverse mass (and that of a small body's inertia) stays far
  // within a float. A lighter body would be thrown across the world by the first contact.
  kMass,
};

// The least positive mass a body may have.
inline constexpr float kLightest = 1.0e-6f;

// True when the value holds (finite, within kFarthest) and lies in the kind's range.
inline bool holdsAs(Kind kind, float value) {
  if (!holds(value)) return false;
  if (kind == Kind::kNonNegative) return value >= 0.0f;
  if (kind == Kind::kMass) return value <= 0.0f || value >= kLightest;
  return true;
}
template <class... Rest>
bool holdsAs(Kind kind, float first, Rest... rest) {
  return holdsAs(kind, first) && holdsAs(kind, static_cast<float>(rest)...);
}

}  // namespace QKWorldBounds

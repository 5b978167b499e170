// Tolerant comparisons and readable failure output for the math value types.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>
#include <string>

#include "engine/math/Mat4.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Rect.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"
#include "engine/math/Vec4.h"

namespace engine {

// Each overload flattens one type into a fixed-size float array, which lets printComponents and
// near be written once for them all. The position in the array is the component number that a
// failed comparison reports.
inline std::array<float, 2> components(const Vec2& v) { return {v.x, v.y}; }
inline std::array<float, 3> components(const Vec3& v) { return {v.x, v.y, v.z}; }
inline std::array<float, 4> components(const Vec4& v) { return {v.x, v.y, v.z, v.w}; }
inline std::array<float, 4> components(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
// Keeps the storage order of m, so component 12 in a failure message is m[12].
inline std::array<float, 16> components(const Mat4& mat) {
  std::array<float, 16> values{};
  for (int i = 0; i < 16; ++i) {
    values[i] = mat.m[i];
  }
  return values;
}
// Flattened as x, y, width, height: a failure at component 2 is about the width, not the right
// edge.
inline std::array<float, 4> components(const Rect& r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

// Writes (1, 2, 3) for a Vec3 with those values. The unqualified call to components picks the
// overload by the argument's type.
template <typename T>
void printComponents(const T& value, std::ostream* os) {
  *os << "(";
  // Empty before the first component and a comma afterwards, so the list neither starts nor ends
  // with a separator.
  const char* separator = "";
  for (float c : components(value)) {
    *os << separator << c;
    separator = ", ";
  }
  *os << ")";
}

// gtest finds these by argument-dependent lookup.
inline void PrintTo(const Vec2& v, std::ostream* os) { printComponents(v, os); }
inline void PrintTo(const Vec3& v, std::ostream* os) { printComponents(v, os); }
inline void PrintTo(const Vec4& v, std::ostream* os) { printComponents(v, os); }
inline void PrintTo(const Quaternion& q, std::ostream* os) { printComponents(q, os); }
inline void PrintTo(const Mat4& mat, std::ostream* os) { printComponents(mat, os); }
inline void PrintTo(const Rect& r, std::ostream* os) { printComponents(r, os); }

}  // namespace engine

namespace mathtest {

// Every component of actual lies within tolerance of expected.
template <typename T>
::testing::AssertionResult near(const T& actual, const T& expected, float tolerance = 1e-5f) {
  // The call is qualified, so overloads are looked up where this template is defined: the overload
  // for a new type has to be declared above it.
  auto a = engine::components(actual);
  auto e = engine::components(expected);
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Negating <= makes NaN fail, because a comparison with NaN is false; a plain > would let it
    // pass. Equal infinities fail as well, since their difference is NaN.
    if (!(std::fabs(a[i] - e[i]) <= tolerance)) {
      return ::testing::AssertionFailure()
             << ::testing::PrintToString(actual) << " differs from " << ::testing::PrintToString(expected)
             << " at component " << i << " by more than " << tolerance;
    }
  }
  return ::testing::AssertionSuccess();
}

// q and −q stand for the same rotation.
inline ::testing::AssertionResult sameRotation(const engine::Quaternion& actual, const engine::Quaternion& expected,
                                               float tolerance = 1e-5f) {
  // The sign is flipped on the expected side, and either match is enough. For the identity, both
  // (0, 0, 0, 1) and (0, 0, 0, -1) pass.
  engine::Quaternion negated(-expected.x, -expected.y, -expected.z, -expected.w);
  if (near(actual, expected, tolerance) || near(actual, negated, tolerance)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << ::testing::PrintToString(actual) << " is not the rotation "
                                       << ::testing::PrintToString(expected);
}

// Names TEST_P cases after the case's own name field.
struct CaseName {
  // gtest needs these names to be unique within an instantiation and made of letters, digits or
  // underscores, which is why the name fields are written in CamelCase without spaces.
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};

}  // namespace mathtest

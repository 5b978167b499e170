/*
 * Computes curves, path distances, matrix splits, rotations and easing, and reads pieces and
 * integers from text. The results depend on the arguments alone, except for perlinNoise1, whose
 * tables are filled at random on its first call and then stay fixed. The path search builds on the
 * 3D line projection, and decomposeTransform falls back on orthonormalizeMatrix when a matrix is
 * more than a rotation.
 */
#include "app/util/QKMathHelpers.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/base/Random.h"
#include "engine/base/TextParse.h"
#include "engine/math/MathHelpers.h"

namespace {

using engine::kDegreesPerRadian;
using engine::kRadiansPerDegree;

// The reference tables of the gradient noise: B = 256 entries, copied once more after the
// first 256 so that b + 1 never needs wrapping.
constexpr int kNoiseSize = 256;
// Keeps x + offset positive for x above -4096, because the cast to int truncates toward zero: x =
// -0.25 gives 4095.75, so whole is 4095 and r0 is 0.75. As a multiple of 256 it does not change
// the table index.
constexpr int kNoiseOffset = 4096;

struct NoiseTables {
  int p[kNoiseSize + kNoiseSize + 2];
  double g1[kNoiseSize + kNoiseSize + 2];

  NoiseTables() {
    for (int i = 0; i < kNoiseSize; ++i) {
      p[i] = i;
      // A remainder of 384 gives (384 - 256) / 256 = 0.5; the largest, 511, stays just below 1.
      g1[i] = static_cast<double>((engine::rand15() % (kNoiseSize + kNoiseSize)) - kNoiseSize) / kNoiseSize;
    }
    // Swaps alone keep p a permutation of 0 to 255. Drawing the gradients first and the swaps
    // second fixes which noise a given seed yields.
    for (int i = kNoiseSize - 1; i > 0; --i) std::swap(p[i], p[engine::rand15() % kNoiseSize]);
    for (int i = 0; i < kNoiseSize + 2; ++i) {
      p[kNoiseSize + i] = p[i];
      g1[kNoiseSize + i] = g1[i];
    }
  }
};

engine::Vec3 column(const engine::Mat4& m, int index) {
  return {m.m[index * 4], m.m[index * 4 + 1], m.m[index * 4 + 2]};
}

void setColumn(engine::Mat4& m, int index, const engine::Vec3& v) {
  m.m[index * 4] = v.x;
  m.m[index * 4 + 1] = v.y;
  m.m[index * 4 + 2] = v.z;
}

// The triple product, negative when the three columns form a mirrored set of axes.
float determinant3(const engine::Vec3& c0, const engine::Vec3& c1, const engine::Vec3& c2) {
  return c0.dot(c1.cross(c2));
}

}  // namespace

double perlinNoise1(double x) {
  static const NoiseTables tables;
  const double t = x + kNoiseOffset;
  const int whole = static_cast<int>(t);
  const int b0 = whole & (kNoiseSize - 1);
  const int b1 = (b0 + 1) & (kNoiseSize - 1);
  const double r0 = t - whole;
  const double r1 = r0 - 1.0;
  const double u = r0 * tables.g1[tables.p[b0]];
  const double v = r1 * tables.g1[tables.p[b1]];
  // The weight 3r² - 2r³ has zero slope at 0 and 1, so neighbouring cells join without a kink.
  // With r0 = 0.5 and gradients 0.5 and -0.5, u and v are both 0.25, and so is the result.
  const double s = r0 * r0 * (3.0 - 2.0 * r0);
  return u + s * (v - u);
}

engine::Vec3 bezierTangent3D(float t, const engine::Vec3& p0, const engine::Vec3& p1, const engine::Vec3& p2,
                             const engine::Vec3& p3) {
  const float u = 1.0f - t;
  engine::Vec3 derivative = (p3 - p2) * (3.0f * t * t) + (p2 - p1) * (6.0f * t * u) + (p1 - p0) * (3.0f * u * u);
  derivative.normalize();
  return derivative;
}

float bezierLength(const engine::Vec3& p0, const engine::Vec3& p1, const engine::Vec3& p2, const engine::Vec3& p3) {
  float length = 0.0f;
  engine::Vec3 previous = bezierPoint3D(0.0f, p0, p1, p2, p3);
  for (int i = 1; i <= 10; ++i) {
    engine::Vec3 point = bezierPoint3D(static_cast<float>(i) / 10.0f, p0, p1, p2, p3);
    length += previous.distance(point);
    previous = point;
  }
  return length;
}

float bezierPathLength(const std::vector<engine::Vec3>& controlPoints, std::vector<engine::Vec3>& samples) {
  float length = 0.0f;
  for (std::size_t first = 0; first + 4 <= controlPoints.size(); first += 4) {
    const engine::Vec3* p = &controlPoints[first];
    for (int i = 0; i <= 10; ++i) {
      engine::Vec3 point = bezierPoint3D(static_cast<float>(i) / 10.0f, p[0], p[1], p[2], p[3]);
      // Skipping i = 0 leaves out the gap to the previous segment and avoids back() on an empty
      // vector; samples is appended to, not cleared.
      if (i > 0) length += samples.back().distance(point);
      samples.push_back(point);
    }
  }
  return length;
}

// A and B must differ, since their squared distance is the divisor. For A (0,0,0), B (2,0,0) and X
// (3,1,0) the factor is 6 / 4 = 1.5 and the foot (3,0,0), past B.
engine::Vec3 projectPointOnLine3D(const engine::Vec3& a, const engine::Vec3& b, const engine::Vec3& x) {
  const engine::Vec3 ab = b - a;
  return a + ab * ((x - a).dot(ab) / ab.lengthSquared());
}

float closestPathPoint(const std::vector<engine::Vec3>& path, const engine::Vec3& position, engine::Vec3* nearest) {
  if (path.empty()) return 0.0f;
  struct Candidate {
    std::size_t segment;
    engine::Vec3 point;
  };
  // The first point stands alone when no segment gives a candidate (a path of one point).
  Candidate best{0, path.front()};
  // Negative means nothing offered yet; on a tie the earlier candidate stays.
  float bestDistance = -1.0f;
  auto offer = [&](std::size_t segment, const engine::Vec3& point) {
    const float distance = point.distanceSquared(position);
    if (bestDistance < 0.0f || distance < bestDistance) {
      bestDistance = distance;
      best = {segment, point};
    }
  };
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const engine::Vec3& a = path[i];
    const engine::Vec3& b = path[i + 1];
    const engine::Vec3 foot = projectPointOnLine3D(a, b, position);
    // The foot is within the segment when its distances to both ends add up to the length; one
    // unit past the end of a segment of length 2 they give 3 + 1 - 2 = 2. Two equal points make
    // the foot NaN, the test fails, and only b is offered.
    if (std::fabs(a.distance(foot) + foot.distance(b) - a.distance(b)) <= 0.01f) offer(i, foot);
    offer(i, b);
  }
  if (nearest != nullptr) *nearest = best.point;
  float along = 0.0f;
  // Whole segments before the best one, then the part inside it: on (0,0,0), (2,0,0), (2,3,0) with
  // position (3,1,0) the nearest point is (2,1,0) and the result 2 + 1 = 3.
  for (std::size_t i = 1; i <= best.segment; ++i) along += path[i - 1].distance(path[i]);
  return along + path[best.segment].distance(best.point);
}

engine::Vec2 projectPointOnLine(engine::Vec2 a, const engine::Vec2& b, const engine::Vec2& p) {
  a.x += 0.00001f;
  const float m = (b.y - a.y) / (b.x - a.x);
  const float c = a.y - m * a.x;
  const float denominator = m * m + 1.0f;
  // The foot on y = m·x + c; for a line of slope 1 through the origin and p (2,0) it is (1,1).
  return {(p.x + m * p.y - m * c) / denominator, (m * m * p.y + m * p.x + c) / denominator};
}

// Gram-Schmidt: q0 keeps the first column's direction, and each later column loses its parts along
// the earlier axes. Columns (2,0,0), (1,3,0), (0,0,4) give scale (2,3,4) and shear.x 1 / 2 = 0.5.
// The x and y scales must not be zero, as the shear divides by them.
void orthonormalizeMatrix(const engine::Mat4& m, engine::Mat4& q, engine::Vec3& scale, engine::Vec3& shear) {
  const engine::Vec3 m0 = column(m, 0);
  const engine::Vec3 m1 = column(m, 1);
  const engine::Vec3 m2 = column(m, 2);
  engine::Vec3 q0 = m0.getNormalized();
  engine::Vec3 q1 = (m1 - q0 * q0.dot(m1)).getNormalized();
  engine::Vec3 q2 = (m2 - q0 * q0.dot(m2) - q1 * q1.dot(m2)).getNormalized();
  // Negating all three axes flips the determinant and keeps them orthogonal. The scale is taken
  // afterwards and turns negative to match: a mirror in x alone gives (-1,-1,-1).
  if (determinant3(q0, q1, q2) < 0.0f) {
    q0 = -q0;
    q1 = -q1;
    q2 = -q2;
  }
  q = engine::Mat4();
  setColumn(q, 0, q0);
  setColumn(q, 1, q1);
  setColumn(q, 2, q2);
  scale = {q0.dot(m0), q1.dot(m1), q2.dot(m2)};
  shear = {q0.dot(m1) / scale.x, q0.dot(m2) / scale.x, q1.dot(m2) / scale.y};
}

void decomposeTransform(const engine::Mat4& m, engine::Vec3& translation, engine::Quaternion& rotation,
                        engine::Vec3& scale) {
  const engine::Vec3 c0 = column(m, 0);
  const engine::Vec3 c1 = column(m, 1);
  const engine::Vec3 c2 = column(m, 2);
  constexpr float kTolerance = 0.00001f;
  // No dot products are needed: unit columns reach determinant 1 only when they are mutually
  // orthogonal.
  const bool pureRotation =
      std::fabs(determinant3(c0, c1, c2) - 1.0f) <= kTolerance && std::fabs(c0.lengthSquared() - 1.0f) <= kTolerance &&
      std::fabs(c1.lengthSquared() - 1.0f) <= kTolerance && std::fabs(c2.lengthSquared() - 1.0f) <= kTolerance;
  if (pureRotation) {
    scale = {1.0f, 1.0f, 1.0f};
    rotation = engine::Quaternion::createFromRotationMatrix(m);
  } else {
    engine::Mat4 q;
    engine::Vec3 shear;
    orthonormalizeMatrix(m, q, scale, shear);
    rotation = engine::Quaternion::createFromRotationMatrix(q);
  }
  translation = m.getTranslation();
}

// Scale stays in the directions, so the matrix with the larger y scale weighs more; opposite
// directions of equal length cancel to zero at t = 0.5.
engine::Vec3 interpolateTranslation(float t, const engine::Mat4& a, const engine::Mat4& b) {
  const engine::Vec3 up(0.0f, 1.0f, 0.0f);
  const engine::Vec3 upA = a.transformPoint(up) - a.getTranslation();
  const engine::Vec3 upB = b.transformPoint(up) - b.getTranslation();
  return upA * (1.0f - t) + upB * t;
}

// Quaternions use half angles; x = 90 alone gives about (0.707, 0, 0, 0.707), with w last.
engine::Quaternion quaternionFromEulerDegrees(float x, float y, float z) {
  const float hx = x * kRadiansPerDegree * 0.5f;
  const float hy = y * kRadiansPerDegree * 0.5f;
  const float hz = z * kRadiansPerDegree * 0.5f;
  const float cx = std::cos(hx), sx = std::sin(hx);
  const float cy = std::cos(hy), sy = std::sin(hy);
  const float cz = std::cos(hz), sz = std::sin(hz);
  return {cz * cy * sx + sz * sy * cx, cz * sy * cx - sz * cy * sx, sz * cy * cx - cz * sy * sx,
          sz * sy * sx + cz * cy * cx};
}

engine::Quaternion quaternionFromEulerVec3(const engine::Vec3& degrees) {
  return quaternionFromEulerDegrees(degrees.x, degrees.y, degrees.z);
}

float easeInOutQuad(float t) {
  const float s = 2.0f * t;
  if (s < 1.0f) return 0.5f * s * s;
  const float rest = s - 1.0f;
  // Mirrors the first half: t = 0.25 gives 0.125 and t = 0.75 gives 0.875. The halves meet at 0.5.
  return -0.5f * (rest * (rest - 2.0f) - 1.0f);
}

// Empty text gives no pieces at all, not one empty piece.
std::vector<std::string> splitString(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  std::istringstream stream(text);
  std::string piece;
  while (std::getline(stream, piece, delimiter)) pieces.push_back(piece);
  return pieces;
}

int stringToInt(const std::string& text) { return engine::readInt(text.c_str()); }

// Free math helpers shared by the 2D world, the interface screens, the 3D scene and the script
// API: gradient noise, cubic Bezier curves and path measuring, projections, matrix
// decomposition, Euler angles and quaternions, an easing curve and string splitting. Angles
// are degrees unless a name says otherwise; matrices are column-major.
#pragma once

#include <string>
#include <vector>

#include "engine/math/Mat4.h"
#include "engine/math/MathHelpers.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"

// One-dimensional gradient noise in about [-1, 1]: 0 at every integer, period 256. Its tables
// are drawn from the C library's generator on the first call (main thread).
double perlinNoise1(double x);

// The cubic Bezier curve of P0..P3 at t (not clamped), the engine's, and its normalised
// derivative.
using engine::bezierPoint3D;
engine::Vec3 bezierTangent3D(float t, const engine::Vec3& p0, const engine::Vec3& p1, const engine::Vec3& p2,
                             const engine::Vec3& p3);
// The length of the ten chords between the curve points at t = 0, 0.1, ... 1.
float bezierLength(const engine::Vec3& p0, const engine::Vec3& p1, const engine::Vec3& p2, const engine::Vec3& p3);
// For every group of four control points (a remainder of fewer is ignored) appends the eleven
// curve points at t = 0, 0.1, ... 1 to `samples`; returns the sum of the segments' chord
// lengths (the gap between segments is not counted).
float bezierPathLength(const std::vector<engine::Vec3>& controlPoints, std::vector<engine::Vec3>& samples);
// The distance along the polyline `path` to the point nearest `position`; that point goes to
// `nearest` when given. 0 for an empty path. A path of one point has no candidate: the answer
// is then 0 and `nearest` gets that point.
float closestPathPoint(const std::vector<engine::Vec3>& path, const engine::Vec3& position,
                       engine::Vec3* nearest = nullptr);
// The foot of the perpendicular from X on the line through A and B (not clamped to the segment).
engine::Vec3 projectPointOnLine3D(const engine::Vec3& a, const engine::Vec3& b, const engine::Vec3& x);
// The same in 2D; A.x is nudged by 0.00001 first so that a vertical line keeps a finite slope.
engine::Vec2 projectPointOnLine(engine::Vec2 a, const engine::Vec2& b, const engine::Vec2& p);

// The QDU decomposition of the upper 3 × 3 part of M: Q orthonormal (determinant positive),
// the scale and the shear.
void orthonormalizeMatrix(const engine::Mat4& m, engine::Mat4& q, engine::Vec3& scale, engine::Vec3& shear);
// Translation, rotation and per-axis scale of a transform.
void decomposeTransform(const engine::Mat4& m, engine::Vec3& translation, engine::Quaternion& rotation,
                        engine::Vec3& scale);
// The blend (1 − t) · uA + t · uB of the two matrices' up directions: each matrix applied to the
// point (0, 1, 0), minus its translation. Not normalised: callers use it as an up vector.
engine::Vec3 interpolateTranslation(float t, const engine::Mat4& a, const engine::Mat4& b);

// The engine's: q(z axis, −z) ⊗ q(y axis, y) ⊗ q(x axis, x), the z angle turning clockwise as
// the 2D rotation does, and its inverse; the angle between two rotations in radians; the
// rotation whose z axis points from `to` back to `from` and whose y axis leans to `up`.
using engine::eulerToQuaternion;
using engine::eulerToQuaternionXYZ;
using engine::lookAtQuaternion;
using engine::quaternionAngle;
using engine::quaternionToEulerDegrees;
// q(y axis, y) ⊗ q(x axis, x) ⊗ q(z axis, z).
engine::Quaternion quaternionFromEulerDegrees(float x, float y, float z);
engine::Quaternion quaternionFromEulerVec3(const engine::Vec3& degrees);

// Quadratic ease in and out over [0, 1].
float easeInOutQuad(float t);
// The pieces between the delimiters; consecutive delimiters give empty pieces, a delimiter at
// the very end gives no empty last piece.
std::vector<std::string> splitString(const std::string& text, char delimiter);
// The decimal integer at the start of the text, read as the engine reads numbers in texts
// (leading blanks and a sign allowed, saturated at the limits); 0 when there is none.
int stringToInt(const std::string& text);

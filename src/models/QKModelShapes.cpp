/*
 * Keeps outlines as point lists in design pixels, edits them, saves and loads them, and turns them
 * into Box2D shapes. Edits run through virtual methods that a circle overrides to hold just a
 * centre and a rim point, and an edit that isn't silent notifies once, after its last change.
 * createFixtureDef leads from points to physics: it checks the world bounds, scales to world units
 * and, for a polygon, tests spacing and hull before Box2D sees the corners. Points that fail a
 * check yield a definition without a shape, so callers look at the shape before they create a
 * fixture.
 */
#include "models/QKModelShapes.h"

#include <box2d/b2_circle_shape.h>
#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "base/QKWorldBounds.h"
#include "engine/base/Array.h"
#include "engine/base/Dictionary.h"
#include "engine/base/String.h"
#include "engine/base/TextParse.h"
#include "model/QKPackedMap.h"
#include "model/QKValueAdaptor.h"
#include "models/QKTruncatedValue.h"

namespace {

// Squared world distance under which two of the first eight points count as one.
constexpr float kNearDuplicateDistanceSquared = 0.0025f;

// Both point lists and the one-way vector are written in this form, which initWithDictionary reads
// back through pointValue.
std::string pointText(const engine::Vec2& point) {
  return formatValueText("{%f,%f}", static_cast<double>(point.x), static_cast<double>(point.y));
}

// Whether b2PolygonShape::Set takes these points without tripping one of its assertions,
// which Debian's Box2D keeps on (an assertion ends the process). Set welds points closer
// than half the linear slop, wraps the rest in a convex hull from the rightmost lowest
// point, and needs at least three hull corners, edges of some length and a positive area.
// The same steps in the same single-precision arithmetic tell beforehand.
bool box2DAcceptsPolygon(const b2Vec2* points, int count) {
  if (count < 3 || count > b2_maxPolygonVertices) return false;
  // NaN and infinity go first, because comparisons with NaN are false and would let such a point
  // slip through the tests below.
  for (int i = 0; i < count; ++i) {
    if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
  }

  constexpr float kWeldDistance = 0.5f * b2_linearSlop;
  std::array<b2Vec2, b2_maxPolygonVertices> unique{};
  int uniqueCount = 0;
  for (int i = 0; i < count; ++i) {
    // Only points already kept are compared, so the first of a close group survives and the result
    // depends on the order of the points, as it does in Box2D.
    bool weldedAway = std::any_of(unique.begin(), unique.begin() + uniqueCount, [&](const b2Vec2& kept) {
      return b2DistanceSquared(points[i], kept) < kWeldDistance * kWeldDistance;
    });
    if (!weldedAway) unique[uniqueCount++] = points[i];
  }
  if (uniqueCount < 3) return false;

  // The rightmost point, the lowest one on a tie, is certain to be a hull corner, which gives the
  // walk a place to start and to close.
  int start = 0;
  for (int i = 1; i < uniqueCount; ++i) {
    const b2Vec2& p = unique[i];
    if (p.x > unique[start].x || (p.x == unique[start].x && p.y < unique[start].y)) start = i;
  }
  // Gift wrapping: from each hull corner take the point that leaves every other on its left,
  // the farther one when two lie on one line. A walk longer than the point count never
  // closes (Box2D would overrun its hull array).
  std::array<int, b2_maxPolygonVertices> hull{};
  int hullCount = 0;
  int current = start;
  for (;;) {
    // This test stands before the write, so the hull array can't be overrun. A quad with four hull
    // corners leaves through the break after its fourth corner and never gets here with a full
    // count.
    if (hullCount == uniqueCount) return false;
    hull[hullCount] = current;
    int next = 0;
    for (int j = 1; j < uniqueCount; ++j) {
      // A point can't be its own successor. When the walk stands on point 0, the initial choice of
      // 0 is replaced by 1 before any edge is measured.
      if (next == current) {
        next = j;
        continue;
      }
      b2Vec2 toNext = unique[next] - unique[current];
      b2Vec2 toCandidate = unique[j] - unique[current];
      float turn = b2Cross(toNext, toCandidate);
      // A negative cross product puts the candidate to the right of the edge chosen so far, so it
      // takes over. From (2,0) with (0,0) chosen, the candidate (2,2) gives -2 * 2 - 0 * 0 = -4
      // and becomes the next corner.
      if (turn < 0.0f) next = j;
      if (turn == 0.0f && toCandidate.LengthSquared() > toNext.LengthSquared()) next = j;
    }
    ++hullCount;
    current = next;
    if (next == start) break;
  }
  if (hullCount < 3) return false;

  float area = 0.0f;
  // The area is summed as a fan of triangles around the first hull corner. The two edges touching
  // that corner add nothing; for a unit square the other two add 0.5 each.
  const b2Vec2& origin = unique[hull[0]];
  for (int i = 0; i < hullCount; ++i) {
    const b2Vec2& a = unique[hull[i]];
    const b2Vec2& b = unique[hull[(i + 1) % hullCount]];
    // An edge this short has no usable direction, and Box2D derives each edge's normal from it.
    if ((b - a).LengthSquared() <= b2_epsilon * b2_epsilon) return false;
    area += 0.5f * b2Cross(a - origin, b - origin);
  }
  return area > b2_epsilon;
}

}  // namespace

// --- polygon ----------------------------------------------------------------------------------

QKModelPolygon::QKModelPolygon(const QKModelPolygon& source)
    : QKModelKind(source), points_(source.points_), oneWayCollisionVector_(source.oneWayCollisionVector_) {}

void QKModelPolygon::addPoint(const engine::Vec2& point, bool silent) {
  points_.push_back(point);
  if (!silent) notifyChanged();
}

void QKModelPolygon::insertPoint(int index, const engine::Vec2& point, bool silent) {
  if (index < 0 || index > pointCount()) return;
  // Inserting at the end is an append. The qualified call stays with this class's addPoint
  // whatever a subclass overrides, and it does the notifying, hence the early return.
  if (index == pointCount()) {
    QKModelPolygon::addPoint(point, silent);
    return;
  }
  points_.insert(points_.begin() + index, point);
  if (!silent) notifyChanged();
}

void QKModelPolygon::removePoint(int index, bool silent) {
  if (index < 0 || index >= pointCount()) return;
  points_.erase(points_.begin() + index);
  if (!silent) notifyChanged();
}

void QKModelPolygon::setPoint(int index, const engine::Vec2& point, bool silent) {
  if (index < 0 || index >= pointCount()) return;
  points_[static_cast<std::size_t>(index)] = point;
  if (!silent) notifyChanged();
}

// Takes the cross product at each run of three neighbouring points, wrapping at the end, and
// compares its sign with the first one. The default 120 × 80 box gives 0 * 120 - 120 * 80 = -9600
// at its first corner and the same at the other three, so it is convex. After a first turn that
// isn't zero, a later one of the opposite sign or of zero ends the test; the cut to whole numbers
// makes very slight bends count as zero.
bool QKModelPolygon::isConvex() const {
  const int count = pointCount();
  if (count < 3) return false;
  int reference = 0;
  for (int i = 0; i < count; ++i) {
    const engine::Vec2& a = points_[static_cast<std::size_t>(i)];
    const engine::Vec2& b = points_[static_cast<std::size_t>((i + 1) % count)];
    const engine::Vec2& c = points_[static_cast<std::size_t>((i + 2) % count)];
    int turn = truncateToInt((b.y - a.y) * (c.x - a.x) - (b.x - a.x) * (c.y - a.y));
    if (i == 0) {
      reference = turn;
    } else if ((reference < 0 && turn >= 0) || (reference > 0 && turn <= 0)) {
      return false;
    }
  }
  return true;
}

void QKModelPolygon::fitToSize(const engine::Size& size, const engine::Vec2& offset, bool silent) {
  // Both sides must be positive, otherwise both are replaced: 200 × 0 becomes 120 × 80, not 200 ×
  // 80.
  const bool usable = size.width > 0.0f && size.height > 0.0f;
  const float halfWidth = (usable ? size.width : kDefaultBoxWidth) / 2.0f;
  const float halfHeight = (usable ? size.height : kDefaultBoxHeight) / 2.0f;
  // The corners go round the outline in order, so neighbours in the list are neighbours on the
  // box. With the default size and offset (10, 0), x runs from -70 to 50. The four additions are
  // silent so that listeners hear of the finished box once.
  addPoint(engine::Vec2(-halfWidth - offset.x, -halfHeight - offset.y), true);
  addPoint(engine::Vec2(halfWidth - offset.x, -halfHeight - offset.y), true);
  addPoint(engine::Vec2(halfWidth - offset.x, halfHeight - offset.y), true);
  addPoint(engine::Vec2(-halfWidth - offset.x, halfHeight - offset.y), true);
  if (!silent) notifyChanged();
}

void QKModelPolygon::clearPoints(bool silent) {
  if (points_.empty()) return;
  points_.clear();
  if (!silent) notifyChanged();
}

engine::Vec2 QKModelPolygon::pointAt(int index) const {
  if (index < 0 || index >= pointCount()) return engine::Vec2(0.0f, 0.0f);
  return points_[static_cast<std::size_t>(index)];
}

int QKModelPolygon::scaledPoints(engine::Vec2* buffer, int maximum, float scaleX, float scaleY) const {
  // A negative maximum counts as 0, so the buffer isn't touched then.
  const int count = std::min(pointCount(), std::max(maximum, 0));
  for (int i = 0; i < count; ++i) {
    const engine::Vec2& point = points_[static_cast<std::size_t>(i)];
    buffer[i] = engine::Vec2(point.x * scaleX, point.y * scaleY);
  }
  return count;
}

// Compares each point with the ones before it, in whatever unit the caller passes.
// createFixtureDef passes world units, where 0.05 is about one design pixel at scale 1 and about
// two at scale 0.5, so a polygon can lose its shape merely by being scaled down.
bool QKModelPolygon::hasNearDuplicates(const engine::Vec2* points, int count) {
  const int checked = std::min(count, kMaximumPoints);
  for (int i = 0; i < checked; ++i) {
    for (int j = 0; j < i; ++j) {
      const float dx = points[i].x - points[j].x;
      const float dy = points[i].y - points[j].y;
      if (dx * dx + dy * dy < kNearDuplicateDistanceSquared) return true;
    }
  }
  return false;
}

bool QKModelPolygon::withinWorld(float scaleX, float scaleY) const {
  // The limit matches the buffer in createFixtureDef, so the points checked are the ones read
  // there.
  const int count = std::min(pointCount(), static_cast<int>(kFixturePointBuffer));
  for (int i = 0; i < count; ++i) {
    const engine::Vec2& point = points_[static_cast<std::size_t>(i)];
    if (!QKWorldBounds::holds(point.x * scaleX, point.y * scaleY)) return false;
  }
  // The cast below is valid only for the circle type, so this exact type test must come first. A
  // circle needs its radius checked too, since its points don't show how far it reaches.
  if (typeId() != QKModelCircle::staticTypeId()) return true;
  return QKWorldBounds::holds(static_cast<const QKModelCircle*>(this)->radius() * scaleX);
}

QKShapeFixtureDef QKModelPolygon::createFixtureDef(float scaleX, float scaleY) const {
  QKShapeFixtureDef fixture;
  if (!withinWorld(scaleX, scaleY)) return fixture;
  std::array<engine::Vec2, kFixturePointBuffer> scaled;
  // The negative y factor turns the design axis over into the world's. That reverses the winding
  // of the outline, which does no harm because Box2D orders the corners anew when it builds the
  // hull.
  const int count = scaledPoints(scaled.data(), kFixturePointBuffer, scaleX * kWorldScale, scaleY * -kWorldScale);
  if (count == 0) return fixture;

  if (typeId() == QKModelPolygon::staticTypeId()) {
    if (count <= 2 || hasNearDuplicates(scaled.data(), count)) return fixture;
    // Box2D takes at most eight points; the ones after them never shaped a body.
    const int used = std::min(count, kMaximumPoints);
    std::array<b2Vec2, kMaximumPoints> corners;
    for (int i = 0; i < used; ++i) corners[i] = b2Vec2(scaled[i].x, scaled[i].y);
    // Must precede Set, which asserts on corners it can't use instead of reporting failure.
    if (!box2DAcceptsPolygon(corners.data(), used)) return fixture;
    auto polygon = std::make_unique<b2PolygonShape>();
    polygon->Set(corners.data(), used);
    fixture.shape = std::move(polygon);
  } else if (typeId() == QKModelCircle::staticTypeId()) {
    auto circle = std::make_unique<b2CircleShape>();
    circle->m_p = b2Vec2(scaled[0].x, scaled[0].y);
    // A mirrored object has a negative scale, but a radius must not be negative: 30 pixels at
    // scale -2 give 30 * 0.05 * 2 = 3. Only the x scale counts, as a Box2D circle can't become an
    // ellipse.
    circle->m_radius = static_cast<const QKModelCircle*>(this)->radius() * kWorldScale * std::fabs(scaleX);
    fixture.shape = std::move(circle);
  }
  // The raw pointer stays valid when the result is moved, because moving the unique_ptr leaves the
  // shape at its address. It is null when no branch made a shape.
  fixture.definition.shape = fixture.shape.get();
  return fixture;
}

// Builds the whole fixture and drops it, so the answer can't drift from createFixtureDef, at the
// full cost of building one.
bool QKModelPolygon::canMakeShape(float scaleX, float scaleY) const {
  return createFixtureDef(scaleX, scaleY).shape != nullptr;
}

void QKModelPolygon::registerKeys() const {
  QKModel::registerKeys();
  // The same names serve the pack and dictionary methods below; an added entry has to appear in
  // each of them.
  keyNameSet().insert({"points", "oneWayCollisionVector"});
}

void QKModelPolygon::packAttributes(QKPackedMap& map) const {
  QKModel::packAttributes(map);
  map.addVec2Array("points", points_);
  map.addVec2("oneWayCollisionVector", oneWayCollisionVector_.x, oneWayCollisionVector_.y);
}

void QKModelPolygon::unpackAttributes(const QKPackedMap& map) {
  QKModel::unpackAttributes(map);
  // A key missing from the pack leaves the present value as it was.
  if (const msgpack::object* entry = map.find("points")) points_ = vec2VectorFromMsgpack<engine::Vec2>(*entry);
  if (const msgpack::object* entry = map.find("oneWayCollisionVector")) {
    msgpackToFloatPair(*entry, oneWayCollisionVector_.x, oneWayCollisionVector_.y);
  }
  // The cut happens on reading only: packAttributes writes the full list, so a polygon of ten
  // points comes back with its first eight.
  if (points_.size() > static_cast<std::size_t>(kMaximumPoints)) points_.resize(kMaximumPoints);
}

engine::__Dictionary* QKModelPolygon::dictionary() const {
  engine::__Dictionary* form = QKModel::dictionary();
  engine::__Array* pointTexts = engine::__Array::create();
  for (const engine::Vec2& point : points_) pointTexts->addObject(engine::__String::create(pointText(point)));
  form->setObject(pointTexts, "points");
  form->setObject(engine::__String::create(pointText(oneWayCollisionVector_)), "oneWayCollisionVector");
  return form;
}

void QKModelPolygon::initWithDictionary(const engine::__Dictionary* dictionary) {
  QKModel::initWithDictionary(dictionary);
  if (!dictionary) return;
  if (const auto* pointTexts = dynamic_cast<const engine::__Array*>(dictionary->objectForKey("points"))) {
    for (engine::Ref* entry : *pointTexts) {
      // addPoint is virtual here, so a circle ignores whatever would exceed its two points.
      // Entries that aren't strings are skipped.
      if (const auto* text = dynamic_cast<const engine::__String*>(entry)) addPoint(text->pointValue(), true);
    }
  }
  oneWayCollisionVector_ = dictionary->valueForKey("oneWayCollisionVector")->pointValue();
}

std::shared_ptr<QKModelPolygon> createBoxPolygon(const engine::Size& size) {
  std::shared_ptr<QKModelPolygon> polygon = QKModelPolygon::create();
  polygon->fitToSize(size, engine::Vec2(0.0f, 0.0f), false);
  return polygon;
}

// --- circle -----------------------------------------------------------------------------------

void QKModelCircle::addPoint(const engine::Vec2& point, bool silent) {
  if (pointCount() < 2) QKModelPolygon::addPoint(point, silent);
}

void QKModelCircle::insertPoint(int /*index*/, const engine::Vec2& /*point*/, bool silent) {
  if (hasNoPoints()) makeCircle(kDefaultCircleRadius, engine::Vec2(0.0f, 0.0f), silent);
}

// A centre without its rim point would no longer describe the circle, so both go together.
void QKModelCircle::removePoint(int /*index*/, bool silent) { clearPoints(silent); }

void QKModelCircle::setPoint(int index, const engine::Vec2& point, bool silent) {
  // The old centre has to be read before the next line overwrites it. Moving the centre from (0,0)
  // to (10,5) shifts a rim point at (30,0) to (40,5), and the radius stays 30.
  const engine::Vec2 oldCenter = pointAt(0);
  QKModelPolygon::setPoint(index, point, true);
  if (index == 0) {
    // Without a rim point, index 1 is out of range and this call changes nothing.
    QKModelPolygon::setPoint(1, pointAt(1) + (point - oldCenter), true);
  }
  if (!silent) notifyChanged();
}

void QKModelCircle::fitToSize(const engine::Size& size, const engine::Vec2& offset, bool silent) {
  // One positive side is enough here, unlike for the box. A size of 120 × 80 gives the radius 200
  // / 5 = 40.
  const bool usable = size.width > 0.0f || size.height > 0.0f;
  makeCircle(usable ? (size.width + size.height) / 5.0f : kDefaultCircleRadius, offset, silent);
}

float QKModelCircle::radius() const {
  if (hasNoPoints()) return 0.0f;
  return pointAt(0).distance(pointAt(1));
}

void QKModelCircle::makeCircle(float radius, const engine::Vec2& offset, bool silent) {
  // The centre must be added first, since the position in the list alone tells it from the rim
  // point.
  addPoint(engine::Vec2(-offset.x, -offset.y), true);
  addPoint(engine::Vec2(radius - offset.x, -offset.y), true);
  if (!silent) notifyChanged();
}

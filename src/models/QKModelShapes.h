// Collision shapes: polygons and circles given by points in design pixels, and the Box2D
// fixture definitions the 2D world builds its bodies from.
#pragma once

#include <box2d/b2_fixture.h>
#include <box2d/b2_shape.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "model/QKModelKind.h"

// A fixture definition and the shape it points to. Box2D copies the shape into the fixture it
// creates, so both may go once the fixture exists. Without a shape (definition.shape null)
// the caller makes no fixture.
struct QKShapeFixtureDef {
  b2FixtureDef definition;
  std::unique_ptr<b2Shape> shape;  // definition.shape points here
};

// A collision polygon; shape attributes refer to one. Its points and one-way collision vector
// travel as extra entries of the attributes pass ("points", "oneWayCollisionVector").
class QKModelPolygon : public QKModelKind<QKModelPolygon, QKModel> {
 public:
  static constexpr char kClassName[] = "QKModelPolygon";
  static constexpr char kDefaultName[] = "";
  // The box fitToSize gives for a size it cannot use, and the circle's default radius.
  static constexpr float kDefaultBoxWidth = 120.0f;
  static constexpr float kDefaultBoxHeight = 80.0f;
  static constexpr float kDefaultCircleRadius = 30.0f;
  // World units per design pixel of the 2D world (y points the other way there).
  static constexpr float kWorldScale = 0.05f;
  // A pack keeps at most this many points; Box2D takes no more either.
  static constexpr int kMaximumPoints = 8;
  // The points a fixture is built from are read into a buffer of this size.
  static constexpr int kFixturePointBuffer = 64;

  using QKModelKind::QKModelKind;
  // Copies the points and the one-way collision vector.
  QKModelPolygon(const QKModelPolygon& source);

  // Editing. Out-of-range indices (negative ones included) change nothing; `silent`
  // suppresses the model's change notification.
  virtual void addPoint(const engine::Vec2& point, bool silent);
  // Index equal to the count appends; greater does nothing.
  virtual void insertPoint(int index, const engine::Vec2& point, bool silent);
  virtual void removePoint(int index, bool silent);
  virtual void setPoint(int index, const engine::Vec2& point, bool silent);
  // Whether the turns along the outline keep one direction (fewer than three points: false).
  virtual bool isConvex() const;
  // Appends the four corners of a box of that size centred on minus the offset; a size
  // whose width or height is not above 0 becomes 120 × 80. Existing points stay.
  virtual void fitToSize(const engine::Size& size, const engine::Vec2& offset, bool silent);

  // Removes every point; an empty list stays as it is and notifies nothing.
  void clearPoints(bool silent);
  const std::vector<engine::Vec2>& points() const { return points_; }
  // The point, or (0, 0) out of range.
  engine::Vec2 pointAt(int index) const;
  int pointCount() const { return static_cast<int>(points_.size()); }
  bool hasNoPoints() const { return points_.empty(); }
  const engine::Vec2& oneWayCollisionVector() const { return oneWayCollisionVector_; }
  // The side from which objects meet the shape solid; (0, 0) is solid from every side.
  void setOneWayCollisionVector(const engine::Vec2& vector) { oneWayCollisionVector_ = vector; }

  // Copies the first min(count, maximum) points, each scaled per axis, into the buffer;
  // returns how many.
  int scaledPoints(engine::Vec2* buffer, int maximum, float scaleX, float scaleY) const;
  // Whether two of the first eight points lie closer than 0.05 (squared distance below 0.0025).
  static bool hasNearDuplicates(const engine::Vec2* points, int count);

  // The fixture definition of the shape in world units at the object's scale, with Box2D's
  // defaults. A polygon gets a shape only when Box2D can take it: its first eight points,
  // no near duplicates, and a convex hull of at least three corners with an area; a circle
  // always gets one when it has a point.
  QKShapeFixtureDef createFixtureDef(float scaleX, float scaleY) const;
  // Whether the shape at that scale (its points and a circle's radius, in design points) lies
  // within what the physics world holds (base/QKWorldBounds.h); createFixtureDef gives no shape
  // otherwise.
  bool withinWorld(float scaleX, float scaleY) const;
  // Whether createFixtureDef at that scale gives a shape.
  bool canMakeShape(float scaleX, float scaleY) const;

  void registerKeys() const override;
  void packAttributes(QKPackedMap& map) const override;
  // "points" replaces the list (cut to its first eight), "oneWayCollisionVector" the vector;
  // a malformed entry throws msgpack::type_error.
  void unpackAttributes(const QKPackedMap& map) override;
  engine::__Dictionary* dictionary() const override;
  // Adds each "{x,y}" of "points" with addPoint, silently, to the points already there.
  void initWithDictionary(const engine::__Dictionary* dictionary) override;

 private:
  std::vector<engine::Vec2> points_;
  engine::Vec2 oneWayCollisionVector_;
};

// A new polygon, not registered, holding the corners of a box of that size centred on the
// origin: the collision shape that some object kinds own.
std::shared_ptr<QKModelPolygon> createBoxPolygon(const engine::Size& size);

// A circle: its first point is the centre and its second a point on the rim. Its own editing
// keeps it at two points at most.
class QKModelCircle : public QKModelKind<QKModelCircle, QKModelPolygon> {
 public:
  static constexpr char kClassName[] = "QKModelCircle";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;

  // Only while the circle has fewer than two points.
  void addPoint(const engine::Vec2& point, bool silent) override;
  // Ignores index and point: an empty circle becomes the default circle (radius 30).
  void insertPoint(int index, const engine::Vec2& point, bool silent) override;
  // Ignores the index: removes every point.
  void removePoint(int index, bool silent) override;
  // Moving the centre moves the rim point with it, so the radius keeps its length.
  void setPoint(int index, const engine::Vec2& point, bool silent) override;
  bool isConvex() const override { return true; }
  // A circle of radius (width + height) / 5, or 30 when both are 0 or less.
  void fitToSize(const engine::Size& size, const engine::Vec2& offset, bool silent) override;

  engine::Vec2 center() const { return pointAt(0); }
  // Distance from the centre to the rim point (a missing rim point counts as (0, 0)); 0 without points.
  float radius() const;
  // Adds the centre (−offset) and the rim point (radius − offset.x, −offset.y); existing points
  // stay, so a circle that has two already only notifies.
  void makeCircle(float radius, const engine::Vec2& offset, bool silent);
};

// The object family: every object that a screen or a 2D world places.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"

class QKModelPolygon;
class QKModelSpriteContainer;

inline constexpr auto kObjectAttributes = qkAttributeTable(
    qkRow<QKAttributePoint>("Position"), qkRow<QKAttributeFloat>("Rotation"),
    qkRow<QKAttributePoint>("Scale").value(engine::Vec2(1.0f, 1.0f)), qkRow<QKAttributeFloat>("Opacity").value(1.0f),
    qkRow<QKAttributeInt>("Z Depth"), qkRow<QKAttributeBool>("Hidden"));

// The placed object: position, rotation, scale, opacity, depth and the hidden flag, read with
// the animation curves of a given time and animation id added; the base of every object kind.
// Positions are design pixels, rotations degrees (the engine's node rotation takes them as
// they are).
class QKBaseModelObject : public QKAttributeLevel<QKModelCompound, kObjectAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;

  // The value plus the curves stored for the animation id at `time` (an axis or attribute
  // without a curve adds 0).
  engine::Vec2 position(float time, int animationId) const;
  engine::Vec2 positionAnimationOffset(float time, int animationId) const;
  const engine::Vec2& positionVariable() const { return attr<"Position">()->variableValue(); }
  // One draw per axis, the last axis first.
  engine::Vec2 randomizedPosition() const { return attr<"Position">()->randomValue(); }
  float rotation(float time, int animationId) const;
  float rotationAnimationOffset(float time, int animationId) const;
  // value + variable part × (r / 32767 × 2 − 1), one draw.
  float randomizedRotation() const { return attr<"Rotation">()->randomizedValue(); }
  engine::Vec2 scale(float time, int animationId) const;
  engine::Vec2 scaleAnimationOffset(float time, int animationId) const;
  // Not held to [0, 1]: a pack's value stands as it is.
  float opacity(float time, int animationId) const;
  std::int32_t zDepth() const { return attr<"Z Depth">()->value(); }
  bool hidden() const { return attr<"Hidden">()->value(); }

  // Clamped into the attribute's limits; notify Value only when the stored value changes.
  void setPosition(const engine::Vec2& position) { attr<"Position">()->setValue(position, false); }
  void setScale(const engine::Vec2& scale) { attr<"Scale">()->setValue(scale, false); }
  void setZDepth(std::int32_t zDepth) { attr<"Z Depth">()->setValue(zDepth, false); }

  // The position for a window that shows more or less than the design area: an object in the
  // outer 30 % of a design axis keeps its distance to the nearer visible edge, one in the
  // middle 40 % keeps its design position. Reads the director's visible size (main thread).
  engine::Vec2 positionOnVisibleScreen(float time, int animationId) const;

  // What runtime code asks of every object. The sprite container that shows the object
  // (none here).
  virtual std::shared_ptr<QKModelSpriteContainer> displaySprite() const { return {}; }
  // The polygon that gives the object its collision shape (none here).
  virtual std::shared_ptr<QKModelPolygon> collisionShape() const { return {}; }
  // The source size of the display sprite's frame shown at `time`; 100 × 100 without one.
  virtual engine::Size contentSize(float time) const;
  virtual bool hasSpawner() const { return false; }
  virtual float spawnRate() const { return 0.0f; }
};

class QKModelObject : public QKModelKind<QKModelObject, QKBaseModelObject> {
 public:
  static constexpr char kClassName[] = "QKModelObject";
  static constexpr char kDefaultName[] = "Untitled";
  using QKModelKind::QKModelKind;
};

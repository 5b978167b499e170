/*
 * Computes an object's placement at a given time by adding animation curve offsets to the stored
 * attribute values. The on-screen position builds on that sum and shifts each axis separately for
 * the visible area. The content size comes from whichever sprite container the object's kind
 * supplies.
 */
#include "models/QKModelObject.h"

#include "engine/director/Director.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelSpriteContainers.h"

namespace {

// Edge objects keep their distance to the nearer visible edge; the thresholds are strict and
// compared in double precision on the float values.
float adaptToVisibleAxis(float coordinate, float designExtent, float visibleExtent) {
  // The margin cut off at each side: 100 for a design extent of 1000 and a visible one of 800. It
  // is negative when the window shows more than the design area.
  const auto offset = static_cast<float>(static_cast<double>(designExtent - visibleExtent) * 0.5);
  if (static_cast<double>(coordinate) > 0.7 * static_cast<double>(designExtent)) {
    // With those extents, 900 becomes 100 + 800 - 100 = 800, still 100 short of the visible edge
    // at 900.
    return offset + visibleExtent - (designExtent - coordinate);
  }
  // Likewise 200 becomes 300, still 200 from the visible edge at 100.
  if (static_cast<double>(coordinate) < 0.3 * static_cast<double>(designExtent)) return coordinate + offset;
  return coordinate;
}

}  // namespace

engine::Vec2 QKBaseModelObject::position(float time, int animationId) const {
  return attr<"Position">()->value() + positionAnimationOffset(time, animationId);
}

engine::Vec2 QKBaseModelObject::positionAnimationOffset(float time, int animationId) const {
  return attr<"Position">()->curveOffset(time, animationId);
}

float QKBaseModelObject::rotation(float time, int animationId) const {
  return attr<"Rotation">()->value() + rotationAnimationOffset(time, animationId);
}

float QKBaseModelObject::rotationAnimationOffset(float time, int animationId) const {
  return attr<"Rotation">()->curveOffset(time, animationId);
}

engine::Vec2 QKBaseModelObject::scale(float time, int animationId) const {
  return attr<"Scale">()->value() + scaleAnimationOffset(time, animationId);
}

engine::Vec2 QKBaseModelObject::scaleAnimationOffset(float time, int animationId) const {
  return attr<"Scale">()->curveOffset(time, animationId);
}

float QKBaseModelObject::opacity(float time, int animationId) const {
  return attr<"Opacity">()->value() + attr<"Opacity">()->curveOffset(time, animationId);
}

engine::Vec2 QKBaseModelObject::positionOnVisibleScreen(float time, int animationId) const {
  // The animated position, not the stored one, decides which edge rule applies, so an object can
  // change rule while it moves.
  engine::Vec2 adapted = position(time, animationId);
  const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
  const engine::Size& design = QKModelGeneralSettings::getInstance()->designSize();
  adapted.x = adaptToVisibleAxis(adapted.x, design.width, visible.width);
  adapted.y = adaptToVisibleAxis(adapted.y, design.height, visible.height);
  return adapted;
}

engine::Size QKBaseModelObject::contentSize(float time) const {
  // The call is virtual: a kind that overrides displaySprite() gets its own size here without
  // overriding this method.
  if (std::shared_ptr<QKModelSpriteContainer> sprite = displaySprite()) return sprite->sourceSizeAt(time);
  return engine::Size(100.0f, 100.0f);
}

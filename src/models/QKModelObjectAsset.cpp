/*
 * Answers questions about an object's look and collision shape by forwarding them to the asset it
 * refers to, looked up afresh on each call.
 */
#include "models/QKModelObjectAsset.h"

#include "models/QKModelShapes.h"
#include "models/QKModelSpriteContainers.h"

bool QKModelObjectAsset::hasUsableCollisionShape() const {
  std::shared_ptr<QKModelAsset> held = asset();
  if (!held) return false;
  // Scale curves of animation 0 count too, not just the stored scale.
  const engine::Vec2 objectScale = scale(0.0f, 0);
  return held->hasUsableCollisionShape(objectScale.x, objectScale.y);
}

std::shared_ptr<QKModelSpriteContainer> QKModelObjectAsset::displaySprite() const {
  std::shared_ptr<QKModelAsset> held = asset();
  return held ? held->spriteContainer() : nullptr;
}

std::shared_ptr<QKModelPolygon> QKModelObjectAsset::collisionShape() const {
  std::shared_ptr<QKModelAsset> held = asset();
  return held ? held->collisionShape() : nullptr;
}

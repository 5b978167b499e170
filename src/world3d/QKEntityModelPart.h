// What an asset entity needs of a component that shows a 3D model (the components come from a
// layer above): its model node for the shadow pass, its flags and its boxes.
#pragma once

#include "engine/math/AABB.h"
#include "engine/math/OBB.h"

class QKSprite3D;

class QKEntityModelPart {
 public:
  // Null while there is no model to show.
  virtual QKSprite3D* sprite() const = 0;
  virtual bool castsShadows() const = 0;
  // Whether the model node draws with a blend function (so stays out of the shadow map).
  virtual bool hasBlending() const = 0;
  // The component's own "Receive Shadow", whatever the scene's shadows.
  virtual bool storedReceiveShadows() const = 0;
  // With `store`, the value becomes the component's own.
  virtual void setReceiveShadows(bool receive, bool store) = 0;
  // Boxes in model units: in the entity's space, and in the world.
  virtual engine::AABB transformedAABB() const = 0;
  virtual engine::AABB worldAABB() const = 0;
  virtual engine::OBB transformedOBB() const = 0;
  virtual engine::OBB worldOBB() const = 0;

 protected:
  ~QKEntityModelPart() = default;
};

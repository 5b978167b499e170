// What the input controller steers: the 2D world's asset objects (characters, actors, and the
// units that listen for an action) as far as the controller and the interface controls use
// them. The 2D world's classes implement these; the controller knows nothing else of them.
#pragma once

#include <box2d/box2d.h>

#include <memory>

#include "engine/math/Vec2.h"

namespace engine {
class Node;
}  // namespace engine

class QKModelObject;
class QKPControlledCharacter;

// An asset object of the 2D world; what an object does not override does nothing. States: 4 dead (destroyed), 7
// removed, 9 left out of the character tracking.
class QKPControlledObject {
 public:
  static constexpr int kStateDead = 4;
  static constexpr int kStateRemoved = 7;
  static constexpr int kStateUntracked = 9;

  virtual ~QKPControlledObject() = default;

  // The object's node (the controller retains it while the object is controlled).
  virtual engine::Node* controlledNode() { return nullptr; }
  // The object's model; empty when it has none.
  virtual std::shared_ptr<QKModelObject> controlledModel() const { return {}; }
  virtual int state() const = 0;
  virtual void setState(int state) = 0;
  // The direction the object moves in, not normalised.
  virtual void setMoveDirection(const engine::Vec2& /*direction*/) {}
  // Set while an action the object listens for is held.
  virtual void setInputActive(bool /*active*/) {}
  // The physics box in world units; all zeros without an active body.
  virtual b2AABB bodyAABB() const { return b2AABB{{0.0f, 0.0f}, {0.0f, 0.0f}}; }
  // The character behind the object, or null when it is none.
  virtual QKPControlledCharacter* controlledCharacter() { return nullptr; }
};

// A character the player steers: jumps, leans, its action, joystick moves and, in direct
// movement, the target its body is pulled to. Positions are design pixels. Each operation does
// nothing, or answers a neutral value, until a character gives it a meaning.
class QKPControlledCharacter {
 public:
  virtual ~QKPControlledCharacter() = default;

  virtual void jump() {}
  virtual void releaseJump() {}
  virtual void startPositiveLean() {}
  virtual void stopPositiveLean() {}
  virtual void startNegativeLean() {}
  virtual void stopNegativeLean() {}
  virtual void setActionPressed(bool /*pressed*/) {}
  // How strongly the leans push (0 to 1).
  virtual float leanFactor() const { return 1.0f; }
  virtual void setLeanFactor(float /*factor*/) {}
  // A drag step of the on-screen joystick.
  virtual void joystickMove(const engine::Vec2& /*delta*/) {}
  virtual engine::Vec2 moveTarget() const { return {}; }
  virtual void setMoveTarget(const engine::Vec2& /*target*/) {}
  // Moves the body (and the bodies joined to it) so that the character stands there.
  virtual void setPhysicsPosition(const engine::Vec2& /*position*/) {}
  virtual engine::Vec2 characterPosition() const { return {}; }
  virtual bool isDirectMovement() const { return false; }
  // Drops the power-ups that protect the character.
  virtual void clearPowerups() {}
};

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

// An asset object of the 2D world. States: 4 dead (destroyed), 7 removed, 9 left out of the
// character tracking.
class QKPControlledObject {
 public:
  static constexpr int kStateDead = 4;
  static constexpr int kStateRemoved = 7;
  static constexpr int kStateUntracked = 9;

  virtual ~QKPControlledObject() = default;

  // The object's node (the controller retains it while the object is controlled).
  virtual engine::Node* controlledNode() = 0;
  // The object's model; empty when it has none.
  virtual std::shared_ptr<QKModelObject> controlledModel() const = 0;
  virtual int state() const = 0;
  virtual void setState(int state) = 0;
  // The direction the object moves in, not normalised.
  virtual void setMoveDirection(const engine::Vec2& direction) = 0;
  // Set while an action the object listens for is held.
  virtual void setInputActive(bool active) = 0;
  // The physics box in world units; all zeros without an active body.
  virtual b2AABB bodyAABB() const = 0;
  // The character behind the object, or null when it is none.
  virtual QKPControlledCharacter* controlledCharacter() { return nullptr; }
};

// A character the player steers: jumps, leans, its action, joystick moves and, in direct
// movement, the target its body is pulled to. Positions are design pixels.
class QKPControlledCharacter {
 public:
  virtual ~QKPControlledCharacter() = default;

  virtual void jump() = 0;
  virtual void releaseJump() = 0;
  virtual void startPositiveLean() = 0;
  virtual void stopPositiveLean() = 0;
  virtual void startNegativeLean() = 0;
  virtual void stopNegativeLean() = 0;
  virtual void setActionPressed(bool pressed) = 0;
  // How strongly the leans push (0 to 1).
  virtual float leanFactor() const = 0;
  virtual void setLeanFactor(float factor) = 0;
  // A drag step of the on-screen joystick.
  virtual void joystickMove(const engine::Vec2& delta) = 0;
  virtual engine::Vec2 moveTarget() const = 0;
  virtual void setMoveTarget(const engine::Vec2& target) = 0;
  // Moves the body (and the bodies joined to it) so that the character stands there.
  virtual void setPhysicsPosition(const engine::Vec2& position) = 0;
  virtual engine::Vec2 characterPosition() const = 0;
  virtual bool isDirectMovement() const = 0;
  // Drops the power-ups that protect the character.
  virtual void clearPowerups() = 0;
};

// The 2D gameplay defaults that projects of the tool's older format kept in their general
// settings. They are not attributes: no pack carries them, only the legacy dictionary form
// does, and the 2D world's gameplay settings start from them.
#pragma once

#include "engine/math/Vec2.h"

namespace engine {
class __Dictionary;
}

struct QKLegacyGameplay {
  engine::Vec2 gravity{0.0f, -50.0f};
  engine::Vec2 moveSpeed{0.0f, 0.0f};
  engine::Vec2 bounceForce{0.0f, 0.0f};
  engine::Vec2 jump{0.0f, 5.0f};
  engine::Vec2 characterFriction{0.8f, 1.0f};
  float jumpTimeout = 0.25f;
  float jumpCounter = 0.0f;
  float jumpGroundThreshold = 0.01f;
  float leftLeanForce = 0.0f;
  float rightLeanForce = 0.0f;
  float simulationTimeScale = 1.0f;
  float friction = 0.0f;
  float velocityScale = 1.0f;
  float rotationScale = 1.0f;
  float restitution = 0.0f;
  float platformFriction = 1.0f;
  float scoreMultiplier = 0.0f;
  float backDeletionThreshold = 300.0f;
  float sidesDeletionThreshold = 550.0f;
  float gameSpeedMin = 3.0f;
  float gameSpeedMax = 10.0f;
  float gameSpeedIncrease = 0.1f;
  float gameSpeedCurrent = 3.0f;
  bool jumpFromGround = false;
  bool fixedRotation = false;
  bool fixedPosition = false;
  bool forcedMovement = true;
  bool autoImageDirection = false;

  bool operator==(const QKLegacyGameplay& other) const = default;
};

// Reads every legacy key the dictionary holds: the text under the entry's "value", a point
// "{x,y}", a number or a flag. A key without an entry, an entry that is not a dictionary, and
// a missing or empty "value" leave the value as it was.
void readLegacyGameplay(const engine::__Dictionary& dictionary, QKLegacyGameplay& values);

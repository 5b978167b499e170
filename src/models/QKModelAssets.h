// Assets: the reusable descriptions that 2D objects place (characters, obstacles, power-ups).
#pragma once

#include <memory>
#include <string>

#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"

class QKModelPolygon;
class QKModelSpriteContainer;

// The base of every asset: collision shape and collision group.
class QKModelAsset : public QKModelKind<QKModelAsset, QKModelCompound> {
 public:
  static constexpr char kClassName[] = "QKModelAsset";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
  QKModelAsset(const QKModelAsset& source) : QKModelKind(source) {}

  // The sprite container that shows the asset (none here; the kinds answer with their first
  // animation's).
  virtual std::shared_ptr<QKModelSpriteContainer> spriteContainer() const { return {}; }
  // The polygon "Collision Shape" refers to.
  std::shared_ptr<QKModelPolygon> collisionShape() const;
  // False without a shape or with a polygon without points; else whether the polygon makes a
  // Box2D shape at that scale.
  bool hasUsableCollisionShape(float scaleX, float scaleY) const;
};

// A playable character.
class QKBaseModelAssetCharacter : public QKModelAsset {
 public:
  explicit QKBaseModelAssetCharacter(const std::string& name) : QKModelAsset(name) {}
  QKBaseModelAssetCharacter(const QKBaseModelAssetCharacter& source) : QKModelAsset(source) {}
};

class QKModelAssetCharacter : public QKModelKind<QKModelAssetCharacter, QKBaseModelAssetCharacter> {
 public:
  static constexpr char kClassName[] = "QKModelAssetCharacter";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// Enemies, platforms, decorations, bullets and wheels: whatever the placing object makes of it.
class QKBaseModelAssetObstacle : public QKModelAsset {
 public:
  explicit QKBaseModelAssetObstacle(const std::string& name) : QKModelAsset(name) {}
  QKBaseModelAssetObstacle(const QKBaseModelAssetObstacle& source) : QKModelAsset(source) {}
};

class QKModelAssetObstacle : public QKModelKind<QKModelAssetObstacle, QKBaseModelAssetObstacle> {
 public:
  static constexpr char kClassName[] = "QKModelAssetObstacle";
  static constexpr char kDefaultName[] = "Obstacle";
  using QKModelKind::create;
  using QKModelKind::QKModelKind;
  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelAssetObstacle> create(const std::string& name) {
    return own(new QKModelAssetObstacle(name));
  }
};

// A power-up that changes the gameplay settings for a while.
class QKBaseModelAssetPowerup : public QKModelAsset {
 public:
  explicit QKBaseModelAssetPowerup(const std::string& name) : QKModelAsset(name) {}
  QKBaseModelAssetPowerup(const QKBaseModelAssetPowerup& source) : QKModelAsset(source) {}
};

class QKModelAssetPowerup : public QKModelKind<QKModelAssetPowerup, QKBaseModelAssetPowerup> {
 public:
  static constexpr char kClassName[] = "QKModelAssetPowerup";
  static constexpr char kDefaultName[] = "Powerup";
  using QKModelKind::QKModelKind;
};

// Particle objects of a 2D world.
#pragma once

#include <memory>
#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKModelShapes.h"

// A particle effect made of emitters.
class QKBaseModelObjectParticles : public QKModelObjectAsset {
 public:
  explicit QKBaseModelObjectParticles(const std::string& name)
      : QKModelObjectAsset(name), collisionPolygon_(createBoxPolygon(kCollisionBox)) {}
  // A copy gets a polygon of its own.
  QKBaseModelObjectParticles(const QKBaseModelObjectParticles& source)
      : QKModelObjectAsset(source), collisionPolygon_(createBoxPolygon(kCollisionBox)) {}

  // The 10 × 10 square the object owns as its collision shape (never packed, never a child).
  std::shared_ptr<QKModelPolygon> collisionShape() const override { return collisionPolygon_; }

 private:
  static constexpr engine::Size kCollisionBox{10.0f, 10.0f};
  std::shared_ptr<QKModelPolygon> collisionPolygon_;
};

class QKModelObjectParticles : public QKModelKind<QKModelObjectParticles, QKBaseModelObjectParticles> {
 public:
  static constexpr char kClassName[] = "QKModelObjectParticles";
  static constexpr char kDefaultName[] = "Particle";
  using QKModelKind::QKModelKind;
};

// One particle emitter with its sizes, spins, speeds and colours.
class QKModelObjectParticlesEmitter : public QKModelKind<QKModelObjectParticlesEmitter, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectParticlesEmitter";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// Particle objects of a 2D world.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelObjectAsset.h"

// A particle effect made of emitters.
class QKBaseModelObjectParticles : public QKModelObjectAsset {
 public:
  explicit QKBaseModelObjectParticles(const std::string& name) : QKModelObjectAsset(name) {}
  QKBaseModelObjectParticles(const QKBaseModelObjectParticles& source) : QKModelObjectAsset(source) {}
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
  QKModelObjectParticlesEmitter(const QKModelObjectParticlesEmitter& source) : QKModelKind(source) {}
};

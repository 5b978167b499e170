// Particle objects of a 2D world: the particles object and its emitters.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Size.h"
#include "engine/math/Vec2.h"
#include "model/QKAttribute.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeGradient.h"
#include "model/QKAttributeKind.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeSprite.h"
#include "model/QKAttributeString.h"
#include "model/QKModelKind.h"
#include "models/QKChildList.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKObjectCollisionSquare.h"

// The particles object's "Emitters": a plain attribute of a class of its own, without a value
// (the emitters are the object's children).
class QKAttributeParticlesEmitters : public QKAttributeKind<QKAttributeParticlesEmitters, QKAttribute> {
 public:
  static constexpr char kClassName[] = "QKAttributeParticlesEmitters";

  QKAttributeParticlesEmitters(const std::string& name, QKModel* model, std::int32_t flags = 0)
      : QKAttributeKind(name, model, flags) {}
  QKAttributeParticlesEmitters(const std::string& name, QKModel* model, const QKAttributeParticlesEmitters& source)
      : QKAttributeKind(name, model, source) {}
};

class QKModelObjectParticlesEmitter;

// A particle effect: one engine particle system per emitter child, in the order of the emitter
// list. The list holds the children whose exact class is the emitter, in the order they were
// added; it follows the children and is not stored.
inline constexpr auto kParticlesAttributes = qkAttributeTable(qkRow<QKAttributeParticlesEmitters>("Emitters"));

class QKBaseModelObjectParticles
    : public QKAttributeLevel<QKObjectCollisionSquare<QKModelObjectAsset, 10>, kParticlesAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
  // A copy starts with no emitters: they come with the clone's children.
  QKBaseModelObjectParticles(const QKBaseModelObjectParticles& source) : QKAttributeLevel(source) {}

  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;
  void collectHeldModels(std::vector<const QKModel*>& held) const override;

  const std::vector<std::shared_ptr<QKModelObjectParticlesEmitter>>& emitters() const { return emitters_.models(); }

 private:
  QKChildList<QKModelObjectParticlesEmitter, QKModelObjectParticlesEmitter, QKChildMatch::kExactClass> emitters_;
};

class QKModelObjectParticles : public QKModelKind<QKModelObjectParticles, QKBaseModelObjectParticles> {
 public:
  static constexpr char kClassName[] = "QKModelObjectParticles";
  static constexpr char kDefaultName[] = "Particle";
  using QKModelKind::QKModelKind;
};

// One particle system: its texture, count, rate, sizes, spins, gravity, speed, angle, life and
// colours. The rows marked with a variance offer a random variable part, and so does the
// inherited "Position" (the emitter's position variance). "Emission Rate" starts at the
// default count over the default life (150 / 3).
inline constexpr auto kParticlesEmitterAttributes = qkAttributeTable(
    qkRow<QKAttributeSprite>("Texture"), qkRow<QKAttributeFloat>("Total Particles").value(150.0f),
    qkRow<QKAttributeFloat>("Emission Rate").value(50.0f), qkRow<QKAttributeBool>("Blend Additive"),
    qkRow<QKAttributeFloat>("Start Size").variance().value(50.0f),
    qkRow<QKAttributeFloat>("End Size").variance().value(50.0f), qkRow<QKAttributeFloat>("Start Spin").variance(),
    qkRow<QKAttributeFloat>("End Spin").variance(), qkRow<QKAttributePoint>("Gravity"),
    qkRow<QKAttributeFloat>("Radial Acceleration").variance(),
    qkRow<QKAttributeFloat>("Speed").variance().value(60.0f).variable(20.0f),
    qkRow<QKAttributeFloat>("Angle").variance().value(90.0f).variable(10.0f),
    qkRow<QKAttributeFloat>("Life").variance().value(3.0f).variable(0.25f), qkRow<QKAttributeGradient>("Color"),
    qkRow<QKAttributeGradient>("Color Variation"), qkRow<QKAttributeStringList>("Position Type"),
    qkRow<QKAttributePoint>("Position").inherited().variance());

class QKModelObjectParticlesEmitter
    : public QKModelKind<QKModelObjectParticlesEmitter,
                         QKAttributeLevel<QKModelObjectAsset, kParticlesEmitterAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelObjectParticlesEmitter";
  static constexpr char kDefaultName[] = "";
  // The engine particle system's position types.
  static constexpr int kPositionTypeFree = 0;
  static constexpr int kPositionTypeRelative = 1;
  static constexpr int kPositionTypeGrouped = 2;

  // Also keeps the texture's container out of the atlases and gives the colours their stops:
  // white to opaque black, and no variation.
  explicit QKModelObjectParticlesEmitter(const std::string& name);
  QKModelObjectParticlesEmitter(const QKModelObjectParticlesEmitter& source) : QKModelKind(source) {}

  // An emitter is 30 × 30 whatever its asset.
  engine::Size contentSize(float /*time*/) const override { return engine::Size(30.0f, 30.0f); }

  std::shared_ptr<QKModelSpriteContainer> textureModel() const;
  // "Total Particles" truncated toward zero (negative and NaN counts read 0).
  std::uint32_t totalParticlesAsInt() const;
  float emissionRate() const { return attr<"Emission Rate">()->value(); }
  bool blendAdditive() const { return attr<"Blend Additive">()->value(); }
  float startSize() const { return attr<"Start Size">()->value(); }
  float startSizeVariable() const { return attr<"Start Size">()->variableValue(); }
  float endSize() const { return attr<"End Size">()->value(); }
  float endSizeVariable() const { return attr<"End Size">()->variableValue(); }
  float startSpin() const { return attr<"Start Spin">()->value(); }
  float startSpinVariable() const { return attr<"Start Spin">()->variableValue(); }
  float endSpin() const { return attr<"End Spin">()->value(); }
  float endSpinVariable() const { return attr<"End Spin">()->variableValue(); }
  const engine::Vec2& gravity() const { return attr<"Gravity">()->value(); }
  float radialAcceleration() const { return attr<"Radial Acceleration">()->value(); }
  float radialAccelerationVariable() const { return attr<"Radial Acceleration">()->variableValue(); }
  float speed() const { return attr<"Speed">()->value(); }
  float speedVariable() const { return attr<"Speed">()->variableValue(); }
  float angle() const { return attr<"Angle">()->value(); }
  float angleVariable() const { return attr<"Angle">()->variableValue(); }
  float life() const { return attr<"Life">()->value(); }
  float lifeVariable() const { return attr<"Life">()->variableValue(); }
  // The colour of the stop at exactly that position (0: start, 1: end); opaque black without
  // one. No interpolation between stops.
  engine::Color4F colorAt(float position) const { return attr<"Color">()->colorAt(position); }
  engine::Color4F colorVariationAt(float position) const { return attr<"Color Variation">()->colorAt(position); }
  // "kCCPositionTypeRelative" 1, "kCCPositionTypeGrouped" 2, any other text (free) 0.
  int positionType() const;
};

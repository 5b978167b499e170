// A particle effect of a 2D world: one engine particle system per emitter model, configured from
// the emitter's attributes. The systems are children of the game field (so the particles stay
// where they were emitted) while the object has one, else of the object, and only the object
// advances them.
#pragma once

#include <memory>
#include <vector>

#include "engine/2d/ParticleSystemQuad.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/Texture2D.h"
#include "world2d/QKPObjectAsset.h"

class QKModelObjectParticles;
class QKModelObjectParticlesEmitter;

class QKPObjectAssetParticles : public QKPObjectAsset {
 public:
  // A particle system. Under the game field, the world's step, which updates every child of the
  // game field, does not advance it: its object does, through advance, once a frame.
  class Emitter : public engine::ParticleSystemQuad {
   public:
    Emitter() = default;
    void update(float dt) override {
      if (!underGameField_) advance(dt);
    }
    void advance(float dt) { ParticleSystemQuad::update(dt); }
    void setUnderGameField(bool under) { underGameField_ = under; }

   protected:
    ~Emitter() override = default;

   private:
    bool underGameField_ = false;
  };
  struct EmitterEntry {
    std::shared_ptr<QKModelObjectParticlesEmitter> model;
    engine::RefPtr<Emitter> system;
  };

  static QKPObjectAssetParticles* create(const std::shared_ptr<QKModelObjectParticles>& model);
  ~QKPObjectAssetParticles() override;

  // Hidden: every emitter stops emitting and its living particles finish.
  void setVisible(bool visible) override;
  // Every emitter starts again.
  void resume() override;
  // Every emitter stops emitting.
  void stop();
  void update(float dt) override;
  // The emitters move under the new game field.
  void setGameField(engine::Node* gameField) override;
  // The emitters' colours become the model colours times the factor.
  void setOpacityValue(float factor) override;
  // A particle effect is never hidden for being off screen.
  bool isOnScreen() const override { return true; }

  const std::vector<EmitterEntry>& emitters() const { return emitters_; }

 protected:
  explicit QKPObjectAssetParticles(const std::shared_ptr<QKModelObjectParticles>& model);

 private:
  void createEmitter(const std::shared_ptr<QKModelObjectParticlesEmitter>& model);
  void attachEmitter(const EmitterEntry& entry);
  void colourEmitter(const EmitterEntry& entry, float factor);
  // The emitter model's "Position" in the game field's space.
  engine::Vec2 positionInGameField(const QKModelObjectParticlesEmitter& model) const;
  // Keeps the object at its design size under a scaled parent.
  void compensateParentScale();

  std::vector<EmitterEntry> emitters_;
  bool reorderEmitters_ = false;
};

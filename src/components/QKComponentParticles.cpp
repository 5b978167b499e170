/*
 * Creates and starts a particle system on attach, hangs it under the entity and lets a boolean
 * input stop and start it later, with system_ as the state both steps share.
 */
#include "components/QKComponentParticles.h"

#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeVector3D.h"
#include "models/components/QKModelEffectComponents.h"
#include "world3d/QKEntityCc.h"

namespace {

// Model units to scene units.
constexpr float kParticlesSceneScale = 50.0f;

}  // namespace

void QKComponentParticles::attach(QKCompound* container) {
  QKComponent::attach(container);
  const auto* model = dynamic_cast<const QKBaseModelComponentParticles*>(this->model().get());
  if (model == nullptr) return;
  system_ = engine::PUParticleSystem3D::create(model->effectFilePath(), kMaterialFile);
  if (!system_) return;
  system_->startParticleSystem();
  const auto* position = dynamic_cast<const QKAttributeVector3D*>(attributeByName("Position"));
  const auto* scale = dynamic_cast<const QKAttributeFloat*>(attributeByName("Scale"));
  // An attribute found by name goes before the model's own value; a position of (1, 2, 0) lands at
  // (50, 100, 0) under the entity.
  system_->setPosition3D((position != nullptr ? position->value() : model->position()) * kParticlesSceneScale);
  system_->setScale((scale != nullptr ? scale->value() : model->scale()) * kParticlesSceneScale);
  if (QKEntityCc* owner = entity()) owner->addChild(system_.get());
}

void QKComponentParticles::onBool(QKBaseAttribute* input, bool value) {
  // Inputs are told apart by name, so other boolean inputs pass without effect.
  if (!system_ || input == nullptr || input->name() != "Enabled") return;
  if (value) {
    system_->startParticleSystem();
  } else {
    system_->stopParticleSystem();
  }
}

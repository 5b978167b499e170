#include "world3d/QKEntityAssetCc.h"

#include "models/entities/QKModelEntityAsset.h"
#include "world3d/QKScene3DSeams.h"

namespace {
// Every 3D update step is one frame of 1/60 s, whatever the real frame time.
constexpr float kStep = 1.0f / 60.0f;
}  // namespace

QKEntityAssetCc* QKEntityAssetCc::create(const std::shared_ptr<QKModelEntityAsset>& model, QKScreenScene3D* scene) {
  auto* entity = new QKEntityAssetCc(model, scene);
  entity->autorelease();
  return entity;
}

QKEntityAssetCc::QKEntityAssetCc(const std::shared_ptr<QKModelEntityAsset>& model, QKScreenScene3D* scene)
    : QKEntityCc(model, scene) {
  std::shared_ptr<QKModel> asset = model ? model->asset() : nullptr;
  components_ = makeComponentContainer(asset, scene, this);
}

// The components go before the node's base parts: their removal hooks may still ask the entity.
QKEntityAssetCc::~QKEntityAssetCc() { components_.reset(); }

std::shared_ptr<QKModelEntityAsset> QKEntityAssetCc::entityAssetModel() const {
  return modelCast<QKModelEntityAsset>(model_);
}

void QKEntityAssetCc::onSpawn() { components_->initComponents(); }

void QKEntityAssetCc::update(float dt) {
  QKEntityCc::update(dt);
  components_->updateComponents(kStep);
}

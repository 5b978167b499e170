#include "world3d/QKEntityAssetCc.h"

#include <limits>

#include "models/entities/QKModelEntityAsset.h"
#include "world3d/QKEntityModelPart.h"
#include "world3d/QKRenderPass.h"
#include "world3d/QKScene3DSeams.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/QKShadowmapPass.h"
#include "world3d/QKSprite3D.h"

namespace {
// Every 3D update step is one frame of 1/60 s, whatever the real frame time.
constexpr float kStep = 1.0f / 60.0f;

// The transform the boxes use for a node: its position in model units, its rotation, its scale.
engine::Mat4 assetBoxTransform(const engine::Node& node) {
  return engine::Mat4::createTranslation(node.getPosition3D() / QKEntityCc::kSceneUnitsPerModelUnit) *
         engine::Mat4::createRotation(node.getRotationQuat()) *
         engine::Mat4::createScale(node.getScaleX(), node.getScaleY(), node.getScaleZ());
}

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

bool QKEntityAssetCc::inShadowPass() const {
  const QKBaseRenderPass* pass = scene_ != nullptr ? scene_->currentPass() : nullptr;
  return pass != nullptr && pass->typeHash() == QKShadowmapPass::kindHash();
}

void QKEntityAssetCc::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform,
                            std::uint32_t parentFlags) {
  if (!inShadowPass()) {
    QKEntityCc::visit(renderer, parentTransform, parentFlags);
    return;
  }
  hiddenForShadows_.clear();
  for (QKEntityModelPart* part : components_->modelParts()) {
    QKSprite3D* sprite = part->sprite();
    if (sprite == nullptr || !sprite->isVisible()) continue;
    if (part->castsShadows() && !part->hasBlending()) continue;
    sprite->setVisible(false);
    hiddenForShadows_.push_back(sprite);
  }
  QKEntityCc::visit(renderer, parentTransform, parentFlags);
  for (QKSprite3D* sprite : hiddenForShadows_) sprite->setVisible(true);
  hiddenForShadows_.clear();
}

void QKEntityAssetCc::setGlobalZOrder(float order) {
  QKEntityCc::setGlobalZOrder(order);
  components_->setComponentsGlobalZOrder(order);
}

void QKEntityAssetCc::setShadowsEnabled(bool enabled) {
  for (QKEntityModelPart* part : components_->modelParts()) {
    part->setReceiveShadows(enabled && part->storedReceiveShadows(), false);
  }
}

engine::AABB QKEntityAssetCc::localAABB() const {
  engine::AABB box;
  for (QKEntityModelPart* part : components_->modelParts()) box.merge(part->transformedAABB());
  return box;
}

engine::AABB QKEntityAssetCc::transformedAABB() const {
  engine::AABB box = localAABB();
  if (!box.isEmpty()) box.transform(assetBoxTransform(*this));
  return box;
}

engine::OBB QKEntityAssetCc::transformedOBB() const {
  engine::OBB box(localAABB());
  box.transform(assetBoxTransform(*this));
  return box;
}

engine::AABB QKEntityAssetCc::worldAABB() const {
  engine::AABB box = transformedAABB();
  if (box.isEmpty()) return box;
  for (const engine::Node* ancestor = getParent(); ancestor != nullptr; ancestor = ancestor->getParent()) {
    box.transform(assetBoxTransform(*ancestor));
  }
  return box;
}

engine::OBB QKEntityAssetCc::worldOBB() const {
  engine::OBB box = transformedOBB();
  for (const engine::Node* ancestor = getParent(); ancestor != nullptr; ancestor = ancestor->getParent()) {
    box.transform(assetBoxTransform(*ancestor));
  }
  return box;
}

bool QKEntityAssetCc::rayIntersection(const engine::Ray& ray, float* distance) const {
  float nearest = std::numeric_limits<float>::max();
  bool hit = false;
  for (QKEntityModelPart* part : components_->modelParts()) {
    const engine::AABB box = part->worldAABB();
    float at = 0.0f;
    if (box.isEmpty() || !ray.intersects(box, &at)) continue;
    hit = true;
    if (at < nearest) nearest = at;
  }
  if (distance != nullptr) *distance = nearest;
  return hit;
}

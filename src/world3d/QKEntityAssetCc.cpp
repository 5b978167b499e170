/*
 * Ties an asset's component container to a scene node and passes the node's frame updates, drawing
 * order and spawn on to it. An entity made for a proxy also follows that object's curves: the
 * offsets at the current clock and animation are taken off the node's transform, the clock or
 * animation moves, and the new offsets are put back. Drawing in the shadow pass hides some models
 * for the length of one visit. The box and ray queries are computed from the model parts on each
 * call, so nothing has to be invalidated.
 */
#include "world3d/QKEntityAssetCc.h"

#include <limits>

#include "models/QKModelObject.h"
#include "models/QKModelObjectImages.h"
#include "models/entities/QKModelEntityAsset.h"
#include "world3d/QKEntityModelPart.h"
#include "world3d/QKRenderPass.h"
#include "world3d/QKScene3DSeams.h"
#include "world3d/QKSceneFrame.h"
#include "world3d/QKShadowmapPass.h"
#include "world3d/QKSprite3D.h"

namespace {
// Every 3D update step is one frame of 1/60 s, whatever the real frame time.
constexpr float kStep = 1.0f / 60.0f;

// The transform the boxes use for a node: its position in model units, its rotation, its scale.
engine::Mat4 assetBoxTransform(const engine::Node& node) {
  // Only the position is divided, since node positions are in scene units while rotation and scale
  // carry no length.
  return engine::Mat4::createTranslation(node.getPosition3D() / QKEntityCc::kSceneUnitsPerModelUnit) *
         engine::Mat4::createRotation(node.getRotationQuat()) *
         engine::Mat4::createScale(node.getScaleX(), node.getScaleY(), node.getScaleZ());
}

}  // namespace

QKEntityAssetCc* QKEntityAssetCc::create(const std::shared_ptr<QKModelEntityAsset>& model, QKScreenScene3D* scene,
                                         const QKSceneFrame* frame) {
  auto* entity = new QKEntityAssetCc(model, scene, frame);
  entity->autorelease();
  return entity;
}

QKEntityAssetCc::QKEntityAssetCc(const std::shared_ptr<QKModelEntityAsset>& model, QKScreenScene3D* scene,
                                 const QKSceneFrame* frame)
    : QKEntityCc(model, scene) {
  // Before the components: they read the scene's frame as they are made.
  setSceneFrame(frame);
  std::shared_ptr<QKModel> asset = model ? model->asset() : nullptr;
  // components_ is still null while the container is being made, so nothing that runs during its
  // making may call components(). The raw pointer in frame_ is what update() uses, and it must
  // follow any change of components_.
  components_ = makeComponentContainer(asset, scene, this);
  frame_.components = components_.get();
}

// The components go before the node's base parts, through a container that stays in place: their
// removal hooks, and what they do as they go, may still ask the entity for its components and
// boxes.
QKEntityAssetCc::~QKEntityAssetCc() { components_->releaseComponents(); }

std::shared_ptr<QKModelEntityAsset> QKEntityAssetCc::entityAssetModel() const {
  return modelCast<QKModelEntityAsset>(model_);
}

void QKEntityAssetCc::onSpawn() { components_->initComponents(); }

QKEntityAssetCc* QKEntityAssetCc::createForProxy(const std::shared_ptr<QKModelObjectEntityProxy>& proxy) {
  std::shared_ptr<QKModelEntityAsset> asset = proxy ? proxy->entityAsset() : nullptr;
  if (!asset) return nullptr;
  auto* entity = new QKEntityAssetCc(asset, nullptr, nullptr);
  entity->autorelease();
  entity->proxy_ = proxy;
  entity->frame_.proxied = proxy != nullptr;
  // Time 0 and animation 0 are also what animationClock_ and animationId_ start with, so the first
  // proxyBase() subtracts the offsets of the very moment the node is placed at here.
  entity->lastPosition_ = proxy->position(0.0f, 0);
  entity->lastRotation_ = proxy->rotation(0.0f, 0);
  entity->lastScale_ = proxy->scale(0.0f, 0);
  entity->setPosition(entity->lastPosition_);
  entity->setRotation(entity->lastRotation_);
  entity->setScaleX(entity->lastScale_.x);
  entity->setScaleY(entity->lastScale_.y);
  entity->setLocalZOrder(proxy->zDepth());
  return entity;
}

void QKEntityAssetCc::update(float dt) {
  QKEntityCc::update(dt);
  frame_.components->updateComponents(kStep);
  // The curves advance by the real dt while the components advance by kStep: a frame of 1/30 s
  // moves the curves by 1/30 s and the components by 1/60 s.
  if (frame_.proxied) updateAnimatedTransform(dt);
}

// Valid only while the clock and the animation are those whose offsets the node now holds, so
// callers take it before changing either. With x at 130 and an offset of 30 the base is 100; if
// other code has moved the node to 135 the base is 105, and that move survives the next write.
QKEntityAssetCc::ProxyBase QKEntityAssetCc::proxyBase() const {
  return {getPosition() - proxy_->positionAnimationOffset(animationClock_, animationId_),
          getRotation() - proxy_->rotationAnimationOffset(animationClock_, animationId_),
          engine::Vec2(getScaleX(), getScaleY()) - proxy_->scaleAnimationOffset(animationClock_, animationId_)};
}

void QKEntityAssetCc::updateAnimatedTransform(float dt) {
  if (!proxy_) return;
  const ProxyBase base = proxyBase();
  // Must follow proxyBase(): with the clock advanced first, the new offset would be subtracted
  // from a node that still holds the old one, and the node would drift.
  animationClock_ += dt;
  const engine::Vec2 position = proxy_->position(animationClock_, animationId_);
  // Each channel is compared with its own last curve value, so a moving position does not rewrite
  // a resting rotation or scale.
  if (position != lastPosition_) {
    lastPosition_ = position;
    setPosition(base.position + proxy_->positionAnimationOffset(animationClock_, animationId_));
  }
  const float rotation = proxy_->rotation(animationClock_, animationId_);
  if (rotation != lastRotation_) {
    lastRotation_ = rotation;
    setRotation(proxy_->rotationAnimationOffset(animationClock_, animationId_) + base.rotation);
  }
  const engine::Vec2 scale = proxy_->scale(animationClock_, animationId_);
  if (scale != lastScale_) {
    lastScale_ = scale;
    const engine::Vec2 scaled = base.scale + proxy_->scaleAnimationOffset(animationClock_, animationId_);
    setScaleX(scaled.x);
    setScaleY(scaled.y);
  }
}

void QKEntityAssetCc::applyModelTransform(int animationId) {
  if (!proxy_) return;
  // Taken with the outgoing animation and clock, before both are replaced below; the incoming
  // animation's offsets at time 0 are then added to it.
  const ProxyBase base = proxyBase();
  animationId_ = animationId;
  animationClock_ = 0.0f;
  setPosition(base.position + proxy_->positionAnimationOffset(0.0f, animationId));
  setRotation(proxy_->rotationAnimationOffset(0.0f, animationId) + base.rotation);
  const engine::Vec2 scaled = base.scale + proxy_->scaleAnimationOffset(0.0f, animationId);
  setScaleX(scaled.x);
  setScaleY(scaled.y);
}

bool QKEntityAssetCc::inShadowPass() const {
  // Outside a scene, or between passes, there is no current pass and the entity is drawn in full.
  const QKBaseRenderPass* pass = sceneFrame_ != nullptr ? sceneFrame_->currentPass_ : nullptr;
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
    // A sprite that is already hidden is not recorded, so the restoring loop cannot reveal
    // something hidden for another reason.
    if (sprite == nullptr || !sprite->isVisible()) continue;
    if (part->castsShadows() && !part->hasBlending()) continue;
    sprite->setVisible(false);
    hiddenForShadows_.push_back(sprite);
  }
  QKEntityCc::visit(renderer, parentTransform, parentFlags);
  // Restored only after the visit has returned, so that the other passes find these models visible
  // again.
  for (QKSprite3D* sprite : hiddenForShadows_) sprite->setVisible(true);
  hiddenForShadows_.clear();
}

void QKEntityAssetCc::setGlobalZOrder(float order) {
  QKEntityCc::setGlobalZOrder(order);
  components_->setComponentsGlobalZOrder(order);
}

void QKEntityAssetCc::setShadowsEnabled(bool enabled) {
  for (QKEntityModelPart* part : components_->modelParts()) {
    // The part's own flag still counts when shadows are on: a model stored as not receiving stays
    // so.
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
  // An empty box has no corners to carry through a transform, so it is returned as it is.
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
  // Climbs from the parent to the root. Boxing again at each level can enlarge the result: a
  // square of side 1 turned by 45 degrees gets a box of side 1.41, and a parent turned by another
  // 45 degrees makes it 2. worldOBB() turns the box itself and avoids this growth.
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
    // The parts come in no order of distance, so all are tested: meetings at 12 and then 7 give 7.
    // Visibility is not checked here.
    if (box.isEmpty() || !ray.intersects(box, &at)) continue;
    hit = true;
    if (at < nearest) nearest = at;
  }
  if (distance != nullptr) *distance = nearest;
  return hit;
}

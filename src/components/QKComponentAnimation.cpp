/*
 * Shows a sprite animation as part of an entity. Attaching copies the model's settings into
 * fields, and buildNode makes the animation node from them; setters update both the field and the
 * live node. hangNode then places the node under the entity, either directly or inside a billboard
 * or a 3D quad, and can do so again when the mode changes. The node may be absent, when there is
 * no animation or it has no children, so the methods test for it.
 */
#include "components/QKComponentAnimation.h"

#include "components/QKModelUnitBoxes.h"
#include "engine/3d/BillBoard.h"
#include "models/QKModelScene.h"
#include "models/QKModelSpriteContainers.h"
#include "script/host/QKScriptFrame.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/QKSprite3D.h"

namespace {

// Model colours run from 0 to 255, the node's from 0 to 1: a channel of 51 becomes 0.2.
engine::Color4F spriteAnimationTint(const engine::Color4F& color) {
  return {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f};
}

}  // namespace

QKComponentAnimation::QKComponentAnimation() { createJsObject(QKScriptClassId::kAnimationComponent, this); }

// The node's loop callback captures this component, so it has to be cleared before the component
// goes.
QKComponentAnimation::~QKComponentAnimation() { takeNodeOut(); }

void QKComponentAnimation::update(float dt) {
  if (node_) node_->update(dt);
}

void QKComponentAnimation::setEnabled(bool enabled) {
  QKTypedComponent::setEnabled(enabled);
  if (!node_) return;
  // Enabling rewinds the animation, also when it was enabled already.
  if (enabled) node_->reset();
  node_->setVisible(enabled);
}

void QKComponentAnimation::attach(QKCompound* container) {
  // The base stores the container first; buildNode needs it to find the entity that the node hangs
  // under.
  QKTypedComponent::attach(container);
  QKModelComponentAnimation* model = typedModel();
  if (model == nullptr) return;
  animation_ = model->attr<"Animation">()->referencedModel();
  position_ = model->attr<"Position 3D">()->value();
  rotation_ = model->attr<"Rotation 3D">()->value();
  scale_ = model->attr<"Scale 3D">()->value();
  color_ = model->attr<"Color">()->value();
  mode3D_ = model->attr<"3D Mode">()->value();
  billboard_ = model->attr<"Billboard">()->value();
  buildNode();
  // With nothing connected to "Enabled" no signal would come to switch the animation on, so it
  // starts enabled. Otherwise it waits for onBool.
  if (model->attr<"Enabled">()->connections().empty()) setEnabled(true);
}

void QKComponentAnimation::onBool(QKBaseAttribute* input, bool value) {
  if (typedModel() == nullptr || input != typedModel()->attr<"Enabled">()) return;
  setEnabled(value);
  // Play comes after setEnabled, whose reset puts the animation back to its start.
  if (value && node_) node_->play();
}

void QKComponentAnimation::onVec3(QKBaseAttribute* input, const engine::Vec3& value) {
  if (!node_ || input == nullptr || input->name() != "Rotation 3D") return;
  rotation_ = value;
  node_->setRotation3D(value);
}

void QKComponentAnimation::setAnimation(const std::shared_ptr<QKModelAnimation>& animation) {
  // The new node starts hidden and buildNode shows it by the enabled state, so the old node's
  // visibility is noted here and put back afterwards.
  const bool visible = node_ ? node_->isVisible() : true;
  animation_ = animation;
  buildNode();
  if (node_) node_->setVisible(visible);
}

void QKComponentAnimation::set3DMode(bool on) {
  if (on == mode3D_) return;
  mode3D_ = on;
  // Only the node's place changes; the same node goes on with the animation it has.
  hangNode();
}

void QKComponentAnimation::setBillboardMode(bool on) {
  if (on == billboard_) return;
  billboard_ = on;
  // In flat mode the flag has no effect on the parent. It is kept, and read when 3D mode is
  // switched on.
  if (mode3D_) hangNode();
}

void QKComponentAnimation::setColor(const engine::Color4F& color) {
  color_ = color;
  if (node_) node_->setColor(spriteAnimationTint(color));
}

void QKComponentAnimation::setPosition(const engine::Vec3& position) {
  position_ = position;
  if (node_) node_->setPosition3D(position);
}

void QKComponentAnimation::setRotation(const engine::Vec3& rotation) {
  rotation_ = rotation;
  if (node_) node_->setRotation3D(rotation);
}

void QKComponentAnimation::setScale(const engine::Vec2& scale) {
  scale_ = scale;
  if (!node_) return;
  node_->setScaleX(scale.x);
  node_->setScaleY(scale.y);
}

void QKComponentAnimation::takeNodeOut() {
  if (!node_) return;
  // Cleared before the node is let go, so that a node still held elsewhere cannot call into this
  // component.
  node_->setLoopCallback(nullptr);
  if (engine::Node* parent = node_->getParent()) {
    if (parent == entity()) {
      node_->removeFromParent();
    } else {
      // The parent is then the billboard or quad made by hangNode for this node alone, so it
      // leaves the entity with the node inside it.
      parent->removeFromParent();
    }
  }
  node_ = nullptr;
}

// Replaces the node with a fresh one built from the current fields. Without an animation, or with
// one that has no children, the component is left with no node.
void QKComponentAnimation::buildNode() {
  takeNodeOut();
  QKModelComponentAnimation* model = typedModel();
  if (model != nullptr && animation_ && !animation_->children().empty()) {
    node_ = QKPAnimationObject::create(animation_);
    // Hidden and stopped until the setEnabled call at the end decides whether it shows.
    node_->setVisible(false);
    node_->stop();
    node_->setAdditiveBlending(model->attr<"Additive Blending">()->value());
    node_->setRotation3D(rotation_);
    node_->setPosition3D(position_);
    node_->setScaleX(scale_.x);
    node_->setScaleY(scale_.y);
    if (QKEntityCc* holder = entity()) node_->setCameraMask(holder->getCameraMask(), true);
    node_->setGlobalZOrder(globalZOrder());
    node_->setColor(spriteAnimationTint(model->attr<"Color">()->value()));
    const QKBaseAttribute* end = model->attr<"End">();
    // Each finished loop is sent on as true through the model's "End" attribute.
    node_->setLoopCallback([this, end] { sendBool(end, true); });
    hangNode();
  }
  // Applies the present state to the new node: when enabled it is reset and shown, when disabled
  // it stays hidden.
  setEnabled(isEnabled());
}

bool QKComponentAnimation::sceneInEssential2D() const {
  const QKEntityCc* holder = entity();
  const QKScreenScene3D* scene = holder != nullptr ? holder->scene() : nullptr;
  const std::shared_ptr<QKModelScene> sceneModel = scene != nullptr ? scene->sceneModel() : nullptr;
  // Both flags must be set. An entity outside a scene, or a scene without a model, counts as
  // false.
  return sceneModel && sceneModel->essentialMode() && sceneModel->twoDMode();
}

// Moves the node under the parent its mode asks for. It may be called again at any time: the old
// place is undone first, including the wrapper.
void QKComponentAnimation::hangNode() {
  QKEntityCc* holder = entity();
  QKModelComponentAnimation* model = typedModel();
  if (!node_ || holder == nullptr || model == nullptr) return;
  if (engine::Node* parent = node_->getParent()) {
    // No cleanup, because the node is only moving and would otherwise lose its running actions and
    // schedules.
    node_->removeFromParentAndCleanup(false);
    // An old billboard or quad is empty now and would stay behind under the entity.
    if (parent != holder) parent->removeFromParent();
  }
  if (!mode3D_) {
    holder->addChild(node_.get(), model->attr<"Depth Order">()->value());
    return;
  }
  const bool essential2D = sceneInEssential2D();
  // Essential 2D mode overrides the billboard setting: the node then gets a quad, and one with
  // culling turned off.
  if (billboard_ && !essential2D) {
    engine::BillBoard* board = engine::BillBoard::create(engine::BillBoard::Mode::VIEW_POINT_ORIENTED);
    board->addChild(node_.get());
    board->setCameraMask(holder->getCameraMask(), true);
    holder->addChild(board);
    return;
  }
  QKSprite3D* quad = QKSprite3D::create();
  quad->setKeepsCulling(!(model->attr<"2 Sided">()->value() || essential2D));
  // On an interface screen (an entity without a scene) the quad draws with the interface, at its
  // entity's "Z Depth" among the images, as the entity's 3D models do there; in the 3D queue it
  // would lie under every interface image whatever its depth.
  if (holder->scene() == nullptr) quad->setOverlayMode();
  quad->addChild(node_.get());
  // Set after the child is added, so that passing the mask on to children reaches the animation
  // node too.
  quad->setCameraMask(holder->getCameraMask(), true);
  holder->addChild(quad,
                   static_cast<int>(model->attr<"Position 3D">()->value().z * QKEntityCc::kSceneUnitsPerModelUnit));
}

// The box has no thickness, as both corners lie at z 0. It reads node_ untested, so callers check
// for a node first.
engine::AABB QKComponentAnimation::flatBox() const {
  const engine::Rect rect = node_->getBoundingBox();
  return {engine::Vec3(rect.getMinX(), rect.getMinY(), 0.0f), engine::Vec3(rect.getMaxX(), rect.getMaxY(), 0.0f)};
}

// Like the four box methods after it, gives a default box when there is no node. They differ only
// in the matrix passed on and in the kind of box returned.
engine::AABB QKComponentAnimation::localAABB() const {
  return node_ ? modelUnitBox(flatBox(), engine::Mat4::IDENTITY) : engine::AABB();
}

engine::AABB QKComponentAnimation::transformedAABB() const {
  return node_ ? modelUnitBox(flatBox(), node_->getNodeToParentTransform()) : engine::AABB();
}

engine::AABB QKComponentAnimation::worldAABB() const {
  return node_ ? modelUnitBox(flatBox(), node_->getNodeToWorldTransform()) : engine::AABB();
}

engine::OBB QKComponentAnimation::transformedOBB() const {
  return node_ ? modelUnitOrientedBox(flatBox(), node_->getNodeToParentTransform()) : engine::OBB();
}

engine::OBB QKComponentAnimation::worldOBB() const {
  return node_ ? modelUnitOrientedBox(flatBox(), node_->getNodeToWorldTransform()) : engine::OBB();
}

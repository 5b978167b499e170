/*
 * Keeps one mesh node on an entity in step with its component model. attach and setMesh go through
 * createNode and installNode, which swap the node and then push texture, colour, shadow and
 * placement settings onto it. After that, model changes arrive through attributeChanged, and
 * connected signals through onBool and onVec3. The setters share sprite_ and programState_, either
 * of which may be null, so each checks what it needs. Blending is never set from one value alone:
 * applyBlending works it out again from the colour's alpha and the texture.
 */
#include "components/QKComponentAnimation3D.h"

#include "app/util/QKMathHelpers.h"
#include "components/QKModelUnitBoxes.h"
#include "engine/3d/Mesh.h"
#include "engine/math/Vec4.h"
#include "engine/renderer/GLProgramState.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "models/QKModelResources.h"
#include "models/QKModelScene.h"
#include "models/QKModelSpriteContainers.h"
#include "models/components/QKModelAnimationComponents.h"
#include "package/QKModelController.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKMaterials.h"
#include "world3d/QKSceneFrame.h"
#include "world3d/QKScreenScene3D.h"
#include "world3d/QKSprite3D.h"

namespace {

constexpr float kModel3DSceneUnits = QKEntityCc::kSceneUnitsPerModelUnit;

}  // namespace

QKComponentAnimation3D::QKComponentAnimation3D() { createJsObject(QKScriptClassId::kModel3D, this); }

// The component registers as a consumer of two models, its own and the entity's, so both
// registrations must end here or a later change would call a destroyed object. The node is a child
// of the entity and has to be taken out as well.
QKComponentAnimation3D::~QKComponentAnimation3D() {
  releaseJsObject();
  if (model()) model()->removeConsumer(this);
  if (entityModel_) entityModel_->removeConsumer(this);
  if (sprite_) sprite_->removeFromParent();
}

// Leaves the old model before the base class replaces it, because model() gives the new one
// afterwards. Only the shadow flags are read now; the other settings wait for installNode, since
// they need a node or a program state.
void QKComponentAnimation3D::setModel(const std::shared_ptr<QKModel>& model) {
  if (this->model()) this->model()->removeConsumer(this);
  QKComponent::setModel(model);
  auto typed = modelCastExact<QKModelComponentAnimation3D>(model);
  if (!typed) return;
  typed->addConsumer(this);
  castShadows_ = typed->attr<"Cast Shadow">()->value();
  receiveShadows_ = typed->attr<"Receive Shadow">()->value();
}

void QKComponentAnimation3D::setEnabled(bool enabled) {
  QKComponent::setEnabled(enabled);
  if (sprite_) sprite_->setVisible(enabled);
}

// The base class keeps the order, so installNode can give it to a node that is built later.
void QKComponentAnimation3D::setGlobalZOrder(float order) {
  QKComponent::setGlobalZOrder(order);
  if (sprite_) sprite_->setGlobalZOrder(order);
}

void QKComponentAnimation3D::attach(QKCompound* container) {
  QKComponent::attach(container);
  auto typed = modelCastExact<QKModelComponentAnimation3D>(model());
  if (!typed) return;
  meshModel_ = typed->mesh();
  // The node is installed before "Enabled" is applied below, so the final setEnabled reaches a
  // node that exists.
  installNode(createNode(meshModel_));
  if (QKEntityCc* owner = entity(); owner != nullptr && owner->model()) {
    entityModel_ = owner->model();
    entityModel_->addConsumer(this);
  }
  setEnabled(typed->attr<"Enabled">()->value());
}

// Passing programState_ itself makes the new material's state the component's own, so later
// uniform changes go to the node on show.
QKSprite3D* QKComponentAnimation3D::createNode(const std::shared_ptr<QKModelMesh>& mesh) {
  return buildNode(mesh, programState_);
}

// The local state keeps programState_ out of the build, so making a copy does not redirect the
// component's uniforms to the copy's material. The copy gets none of installNode's settings, such
// as placement, colour or texture.
QKSprite3D* QKComponentAnimation3D::createCopyNode() const {
  engine::RefPtr<engine::GLProgramState> programState;
  return buildNode(meshModel_, programState);
}

QKSprite3D* QKComponentAnimation3D::buildNode(const std::shared_ptr<QKModelMesh>& mesh,
                                              engine::RefPtr<engine::GLProgramState>& state) const {
  auto typed = modelCastExact<QKModelComponentAnimation3D>(model());
  // Both early returns come before `state` is touched, so a failed build leaves the component's
  // current program state as it was.
  if (!mesh || !typed) return nullptr;
  QKSprite3D* node = QKSprite3D::createWithFile(mesh->filePath());
  if (node == nullptr) return nullptr;
  node->setScale(kModel3DSceneUnits);
  // Starts opaque. hasBlending and applyBlending both take DISABLE to mean that no blending is
  // set.
  node->setBlendFunc(engine::BlendFunc::DISABLE);
  QKEntityCc* owner = entity();
  QKScreenScene3D* scene = owner != nullptr ? owner->scene() : nullptr;
  node->setLightMask(scene != nullptr ? 1 : 2);
  const std::string material = typed->attr<"Material">()->value();
  if (material == "kDefault") {
    state = createProgramState(kQKMaterialDefault, scene != nullptr);
  } else if (material == "kShadeless") {
    state = createProgramState(kQKMaterialUnlit, scene != nullptr);
  } else if (material == "kMatCap") {
    state = createProgramState(kQKMaterialMatCap, scene != nullptr);
  }
  // A material name other than the three above leaves `state` as it came in: createCopyNode then
  // has none and the node keeps its own material, while createNode puts the component's existing
  // state on the new node.
  if (state) {
    node->setProgramStateAsMaterial(state.get());
    const std::shared_ptr<QKModelScene> sceneModel = scene != nullptr ? scene->sceneModel() : nullptr;
    // Overlay mode is for a node without a 3D scene, or for a scene whose model is in essential
    // mode and 2D mode at once; one of the two modes is not enough.
    if (scene == nullptr || (sceneModel && sceneModel->essentialMode() && sceneModel->twoDMode())) {
      node->setOverlayMode();
    }
    state->setUniformFloat("incandescence", typed->attr<"Incandescence">()->value());
  }
  return node;
}

// Replaces the node on show. A null node returns before the old one is removed, so a failed build
// keeps the old picture.
void QKComponentAnimation3D::installNode(QKSprite3D* node) {
  auto typed = modelCastExact<QKModelComponentAnimation3D>(model());
  if (node == nullptr || !typed) return;
  if (sprite_) sprite_->removeFromParent();
  // sprite_ must be set before the setters below run, because setTextureImage and applyBlending do
  // nothing without it.
  sprite_ = node;
  QKEntityCc* owner = entity();
  if (owner != nullptr) node->setCameraMask(owner->getCameraMask(), true);
  node->setVisible(isEnabled());
  node->setGlobalZOrder(globalZOrder());

  // Texture first, then colour. On the first install color_ still has alpha 0, so the texture step
  // turns blending on; setColor then decides again with the model's alpha, and 255 with no texture
  // alpha turns it off.
  setTextureModel(typed->texture());
  setColor(typed->color());
  if (programState_) {
    programState_->setUniformFloat("specularHardness", typed->attr<"Specular Hardness">()->value());
    programState_->setUniformFloat("specularIntensity", typed->attr<"Specular Intensity">()->value());
  }
  setReceiveShadows(receiveShadows_, true);
  if (const auto* scale = dynamic_cast<const QKAttributePoint*>(attributeByName("Texture Scale"))) {
    setTextureScale(scale->value());
  }
  if (const auto* offset = dynamic_cast<const QKAttributePoint*>(attributeByName("Texture Offset"))) {
    setTextureOffset(offset->value());
  }

  const engine::Vec3 position = typed->position();
  // The local order is the scaled z cut to a whole number, so nodes whose scaled depths differ by
  // less than one unit can share an order.
  if (owner != nullptr) owner->addChild(node, static_cast<int>(position.z * kModel3DSceneUnits));
  node->setPosition3D(position * kModel3DSceneUnits);
  node->setRotationQuat(quaternionFromEulerVec3(typed->rotation()));
  // Overwrites the uniform scale buildNode gave the node, so the unit factor is not applied twice.
  const engine::Vec3 scale = typed->scale() * kModel3DSceneUnits;
  node->setScaleX(scale.x);
  node->setScaleY(scale.y);
  node->setScaleZ(scale.z);
  setEnabled(isEnabled());
}

void QKComponentAnimation3D::onBool(QKBaseAttribute* input, bool value) {
  if (sprite_ && input != nullptr && input->name() == "Enabled") setEnabled(value);
}

void QKComponentAnimation3D::onVec3(QKBaseAttribute* input, const engine::Vec3& value) {
  auto typed = modelCastExact<QKModelComponentAnimation3D>(model());
  if (!sprite_ || input == nullptr || !typed) return;
  const std::string& name = input->name();
  if (name == "Position") {
    sprite_->setPosition3D(value);
    sprite_->setLocalZOrder(static_cast<int>(typed->position().z));
  } else if (name == "Rotation") {
    sprite_->setRotation3D(value);
  } else if (name == "Scale") {
    // The signal is added to the model's scale and does not replace it: a model scale of 1 and a
    // signal of 0.5 give 1.5 times the unit factor. Each signal starts again from the model's
    // scale, so repeated signals do not add up.
    const engine::Vec3 scale = (typed->scale() + value) * kModel3DSceneUnits;
    sprite_->setScaleX(scale.x);
    sprite_->setScaleY(scale.y);
    sprite_->setScaleZ(scale.z);
  }
}

void QKComponentAnimation3D::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange /*changeKind*/) {
  auto typed = modelCastExact<QKModelComponentAnimation3D>(model());
  if (attribute == nullptr || !typed) return;
  // Accepts changes from the two observed models only, the component's own and the entity's.
  if (attribute->model() != typed.get() && (!entityModel_ || attribute->model() != entityModel_.get())) return;
  const std::string& name = attribute->name();
  if (name == "Use Texture Alpha") {
    applyBlending();
  } else if (name == "Color") {
    setColor(typed->color());
  } else if (const auto* point = dynamic_cast<const QKAttributePoint*>(attribute)) {
    if (matchesAttribute(attribute, "Texture Scale")) {
      setTextureScale(point->value());
    } else if (matchesAttribute(attribute, "Texture Offset")) {
      setTextureOffset(point->value());
    }
  }
}

// color_ is stored even without a program state, because applyBlending reads its alpha. The
// uniform takes 0 to 1, so a channel of 51 becomes 0.2.
void QKComponentAnimation3D::setColor(const engine::Color4F& color) {
  color_ = color;
  if (programState_) {
    programState_->setUniformVec4("diffuseColor",
                                  engine::Vec4(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f));
  }
  applyBlending();
}

bool QKComponentAnimation3D::hasBlending() const {
  return sprite_ && sprite_->getBlendFunc() != engine::BlendFunc::DISABLE;
}

// Blending is wanted when the colour's alpha is below 255, or when the container's first sprite
// has alpha and "Use Texture Alpha" is on. With alpha 255 and that switch off, a texture with
// alpha is drawn opaque.
void QKComponentAnimation3D::applyBlending() {
  auto typed = modelCastExact<QKModelComponentAnimation3D>(model());
  if (!sprite_ || !typed) return;
  bool wanted = color_.a < 255.0f;
  if (textureModel_ && !textureModel_->sprites().empty() && textureModel_->sprites().front()->hasAlpha() &&
      typed->attr<"Use Texture Alpha">()->value()) {
    wanted = true;
  }
  if (wanted) {
    // A blend function set otherwise (by a script) stays.
    if (sprite_->getBlendFunc() != engine::BlendFunc::DISABLE) return;
    sprite_->setBlendFunc(engine::BlendFunc::ALPHA_PREMULTIPLIED);
  } else {
    // A blend function set by a script lasts only while blending is wanted; here it is replaced.
    sprite_->setBlendFunc(engine::BlendFunc::DISABLE);
  }
  for (engine::Mesh* mesh : sprite_->collectMeshes()) mesh->setTransparent(wanted);
}

bool QKComponentAnimation3D::sceneShadowsOn() const {
  const QKEntityCc* owner = entity();
  const QKSceneFrame* frame = owner != nullptr ? owner->sceneFrame() : nullptr;
  return frame != nullptr && frame->shadowsEnabled_;
}

// With `store` false the uniform changes but the remembered setting does not. The scene's shadow
// state is read at the time of the call, so a later change of it needs another call to reach the
// material.
void QKComponentAnimation3D::setReceiveShadows(bool receive, bool store) {
  if (store) receiveShadows_ = receive;
  if (programState_) programState_->setUniformInt("receiveShadows", receive && sceneShadowsOn() ? 1 : 0);
}

void QKComponentAnimation3D::setMesh(const std::shared_ptr<QKModelMesh>& mesh) {
  meshModel_ = mesh;
  installNode(createNode(mesh));
}

// The loop does not stop at the first match. With two meshes of the same name both nodes are
// built, and the second replaces the first.
void QKComponentAnimation3D::loadMesh(const std::string& name) {
  for (const std::shared_ptr<QKModelMesh>& mesh : QKModelController::getInstance()->getModels<QKModelMesh>()) {
    if (mesh->name() == name) setMesh(mesh);
  }
}

void QKComponentAnimation3D::setTexture(const std::string& name) {
  for (const std::shared_ptr<QKModelSpriteContainer>& texture :
       QKModelController::getInstance()->getModels<QKModelSpriteContainer>()) {
    if (texture->name() == name) setTextureModel(texture);
  }
}

void QKComponentAnimation3D::setTextureModel(const std::shared_ptr<QKModelSpriteContainer>& texture) {
  // Stored before the image is set, because the applyBlending call that follows looks for alpha in
  // this container.
  textureModel_ = texture;
  if (texture) {
    setTextureImage(texture->textureAt(0));
    return;
  }
  if (programState_) programState_->setUniformInt("hasTexture", 0);
  applyBlending();
}

// A null texture only clears the flag; the node keeps the texture it had. The blending decision
// reads textureModel_, not this image, so an image passed in directly does not bring its own alpha
// into it.
void QKComponentAnimation3D::setTextureImage(engine::Texture2D* texture) {
  if (!sprite_) return;
  if (texture != nullptr) sprite_->setTexture(texture);
  if (programState_) programState_->setUniformInt("hasTexture", texture != nullptr ? 1 : 0);
  applyBlending();
}

void QKComponentAnimation3D::setTextureScale(const engine::Vec2& scale) {
  // Without a program state the value is not stored either, so the getter gives the last value
  // that was applied.
  if (!programState_) return;
  textureScale_ = scale;
  programState_->setUniformVec2("textureScale", scale);
}

void QKComponentAnimation3D::setTextureOffset(const engine::Vec2& offset) {
  if (!programState_) return;
  textureOffset_ = offset;
  programState_->setUniformVec2("textureOffset", offset);
}

engine::AABB QKComponentAnimation3D::localAABB() const { return sprite_ ? sprite_->meshAABB() : engine::AABB(); }

// The node hangs in the entity, so its parent transform gives the box in the entity's space, while
// worldAABB goes on through all parents.
engine::AABB QKComponentAnimation3D::transformedAABB() const {
  return sprite_ ? modelUnitBox(localAABB(), sprite_->getNodeToParentTransform()) : engine::AABB();
}

engine::AABB QKComponentAnimation3D::worldAABB() const {
  return sprite_ ? modelUnitBox(localAABB(), sprite_->getNodeToWorldTransform()) : engine::AABB();
}

engine::OBB QKComponentAnimation3D::transformedOBB() const {
  return sprite_ ? modelUnitOrientedBox(localAABB(), sprite_->getNodeToParentTransform()) : engine::OBB();
}

engine::OBB QKComponentAnimation3D::worldOBB() const {
  return sprite_ ? modelUnitOrientedBox(localAABB(), sprite_->getNodeToWorldTransform()) : engine::OBB();
}

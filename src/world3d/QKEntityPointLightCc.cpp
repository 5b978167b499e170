/*
 * Shows point and spot light models through a light node that each entity makes as its child. The
 * shared constructor creates the node and copies colour, intensity and range; the spot light then
 * adds its cone angle and direction. Attribute changes copy the values again, and the frame update
 * passes the entity's effective visibility on to the light.
 */
#include "world3d/QKEntityPointLightCc.h"

#include "model/QKBaseAttribute.h"
#include "models/entities/QKModelLights.h"
#include "world3d/QKEntityLightCc.h"

namespace {

// The node's range of the light model, whichever kind it is.
float lightModelRange(const std::shared_ptr<QKModelEntity>& model) {
  // The range is read from the concrete types, one after the other; a model of neither kind gives
  // 0.
  if (auto point = modelCastExact<QKModelEntityPointLight>(model)) return point->range();
  if (auto spot = modelCastExact<QKModelEntitySpotLight>(model)) return spot->range();
  return 0.0f;
}

}  // namespace

QKEntityPointLightCc* QKEntityPointLightCc::create(const std::shared_ptr<QKModelEntityPointLight>& model,
                                                   QKScreenScene3D* scene) {
  auto* entity = new QKEntityPointLightCc(model, scene, false);
  entity->autorelease();
  return entity;
}

QKEntityPointLightCc::QKEntityPointLightCc(const std::shared_ptr<QKModelEntity>& model, QKScreenScene3D* scene,
                                           bool spot)
    : QKEntityCc(model, scene) {
  light_ = QKEntityLightCc::create(spot ? kQKLightSpot : kQKLightPoint);
  addChild(light_);
  applyCommonSettings();
}

void QKEntityPointLightCc::applyCommonSettings() {
  auto model = modelCast<QKBaseModelEntityLight>(this->model());
  if (!model) return;
  const engine::Color4F color = model->color();
  light_->setLightColor(engine::Vec3(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f));
  light_->setIntensity(model->intensity());
  // The member function is called explicitly because the local variable hides its name.
  light_->setRange(lightModelRange(this->model()));
}

void QKEntityPointLightCc::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) {
  if (attribute != nullptr) {
    const std::string& name = attribute->name();
    // A change to one of the three copies all of them again, which is harmless as they come from
    // the same model.
    if (name == "Color" || name == "Intensity" || name == "Range") applyCommonSettings();
  }
  QKEntityCc::attributeChanged(attribute, changeKind);
}

void QKEntityPointLightCc::update(float dt) {
  QKEntityCc::update(dt);
  bool shown = true;
  // The light is shown only if the entity and all its ancestors are visible; the walk stops at the
  // first hidden one. It starts at the entity, not at the light, so a light hidden last frame can
  // come back.
  for (const engine::Node* node = this; node != nullptr && shown; node = node->getParent()) shown = node->isVisible();
  light_->setVisible(shown);
}

QKEntitySpotLightCc* QKEntitySpotLightCc::create(const std::shared_ptr<QKModelEntitySpotLight>& model,
                                                 QKScreenScene3D* scene) {
  auto* entity = new QKEntitySpotLightCc(model, scene);
  entity->autorelease();
  return entity;
}

QKEntitySpotLightCc::QKEntitySpotLightCc(const std::shared_ptr<QKModelEntitySpotLight>& model, QKScreenScene3D* scene)
    : QKEntityPointLightCc(model, scene, true) {
  // The base constructor has already made light_, so it can be set up here.
  light_->setCutOffAngle(model->cutOffAngle());
  // Spot lights point along −Z before rotation, in place of the node's default +Z.
  light_->setLocalDirection(engine::Vec3(0.0f, 0.0f, -1.0f));
}

void QKEntitySpotLightCc::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) {
  if (attribute != nullptr && attribute->name() == "Cut Off Angle") {
    if (auto spot = modelCastExact<QKModelEntitySpotLight>(model())) light_->setCutOffAngle(spot->cutOffAngle());
  }
  // The base class still has to see each change, since it handles colour, intensity and range for
  // spot lights too.
  QKEntityPointLightCc::attributeChanged(attribute, changeKind);
}

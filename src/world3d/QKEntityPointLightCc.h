// The entity nodes of point and spot light models: each carries one light node at its origin,
// set from the model and kept off while the entity or an ancestor is hidden.
#pragma once

#include <memory>

#include "world3d/QKEntityCc.h"

class QKBaseModelEntityLight;
class QKEntityLightCc;
class QKModelEntityPointLight;
class QKModelEntitySpotLight;

class QKEntityPointLightCc : public QKEntityCc {
 public:
  // Autoreleased.
  static QKEntityPointLightCc* create(const std::shared_ptr<QKModelEntityPointLight>& model, QKScreenScene3D* scene);

  // Colour, intensity and range follow the model; then the entity's own reaction.
  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;
  // The entity's update; then the light shines only while the entity and all its ancestors show.
  void update(float dt) override;

  QKEntityLightCc* light() const { return light_; }

 protected:
  QKEntityPointLightCc(const std::shared_ptr<QKModelEntity>& model, QKScreenScene3D* scene, bool spot);
  ~QKEntityPointLightCc() override = default;

  // Colour (÷ 255), intensity and range from the model.
  void applyCommonSettings();

  QKEntityLightCc* light_ = nullptr;  // child, held by the node tree
};

// The same with a cone: direction (0, 0, -1) in the entity's space and the model's cut-off angle.
class QKEntitySpotLightCc : public QKEntityPointLightCc {
 public:
  static QKEntitySpotLightCc* create(const std::shared_ptr<QKModelEntitySpotLight>& model, QKScreenScene3D* scene);

  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;

 protected:
  QKEntitySpotLightCc(const std::shared_ptr<QKModelEntitySpotLight>& model, QKScreenScene3D* scene);
  ~QKEntitySpotLightCc() override = default;
};

/*
 * Turns a sun model into a directional light and a shadow camera, both children of an entity node
 * that is kept at its reset transform. Model changes reach the light through attributeChanged.
 * updateShadowCamera takes the light's direction and the view of a camera entity and fits the
 * shadow camera's box to them; shadowMatrix then reads that camera, so it must be called after the
 * fit to match the current view.
 */
#include "world3d/QKEntityLightSunCc.h"

#include <algorithm>
#include <limits>

#include "app/util/QKMathHelpers.h"
#include "engine/2d/Camera.h"
#include "engine/director/Director.h"
#include "engine/math/Vec4.h"
#include "model/QKBaseAttribute.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelLights.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKEntityLightCc.h"

namespace {

// The depths of the volume a non-perspective camera entity is taken to see.
constexpr float kSunOrthographicNear = 1.0f;
constexpr float kSunOrthographicFar = 5000.0f;

}  // namespace

QKEntityLightSunCc* QKEntityLightSunCc::create(const std::shared_ptr<QKModelLightSun>& model, QKScreenScene3D* scene) {
  auto* entity = new QKEntityLightSunCc(model, scene);
  entity->autorelease();
  return entity;
}

QKEntityLightSunCc::QKEntityLightSunCc(const std::shared_ptr<QKModelLightSun>& model, QKScreenScene3D* scene)
    : QKEntityCc(model, scene) {
  // The entity node stays put: the light turns, the shadow camera is fitted every frame.
  setAnimate(false);
  resetTransform();
  // Only a placeholder volume: updateShadowCamera replaces it with the fitted box.
  shadowCamera_ = engine::Camera::createOrthographic(1.0f, 1.0f, 0.0f, 1.0f);
  shadowCamera_->setCameraFlag(engine::CameraFlag::USER3);
  shadowCamera_->setVisible(false);
  addChild(shadowCamera_);
  light_ = QKEntityLightCc::create(kQKLightDirectional);
  // An unrotated sun shines along −Z; the node's default would be +Z. The model's rotation then
  // turns this direction.
  light_->setLocalDirection(engine::Vec3(0.0f, 0.0f, -1.0f));
  if (model) {
    light_->setRotationQuat(quaternionFromEulerVec3(model->rotation()));
    light_->setIntensity(model->intensity());
  }
  applyLightColor();
  addChild(light_);
}

std::shared_ptr<QKModelLightSun> QKEntityLightSunCc::sunModel() const {
  return modelCastExact<QKModelLightSun>(model_);
}

void QKEntityLightSunCc::setLightMask(unsigned mask) { light_->setLightMask(mask); }

unsigned QKEntityLightSunCc::lightMask() const { return light_->lightMask(); }

void QKEntityLightSunCc::applyLightColor() {
  std::shared_ptr<QKModelLightSun> model = sunModel();
  if (!model) return;
  const engine::Color4F color = model->color();
  // The model's components run from 0 to 255 and the light's from 0 to 1, so 51 becomes 0.2.
  light_->setLightColor(engine::Vec3(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f));
}

// The base class is not called, so changes to other attributes have no effect through here.
void QKEntityLightSunCc::attributeChanged(QKBaseAttribute* attribute, QKAttributeChange /*changeKind*/) {
  std::shared_ptr<QKModelLightSun> model = sunModel();
  if (attribute == nullptr || !model) return;
  const std::string& name = attribute->name();
  if (name == "Rotation") {
    light_->setRotationQuat(quaternionFromEulerVec3(model->rotation()));
  } else if (name == "Light Color") {
    applyLightColor();
  } else if (name == "Intensity") {
    light_->setIntensity(model->intensity());
  }
}

engine::Mat4 QKEntityLightSunCc::shadowMatrix() const {
  // Column-major: a half scale and a half offset on every axis.
  engine::Mat4 bias;
  // Elements 0, 5 and 10 scale and 12 to 14 shift: a clip coordinate of −1 becomes −0.5 + 0.5 = 0,
  // and 1 becomes 1.
  bias.m[0] = 0.5f;
  bias.m[5] = 0.5f;
  bias.m[10] = 0.5f;
  bias.m[12] = 0.5f;
  bias.m[13] = 0.5f;
  bias.m[14] = 0.5f;
  return bias * shadowCamera_->getViewProjectionMatrix();
}

// Unprojects the eight corners of the camera's view volume into the world, carries them into the
// light's view and takes their bounding box as the shadow camera's volume.
void QKEntityLightSunCc::updateShadowCamera(const QKEntityCameraCc* cameraEntity) {
  if (cameraEntity == nullptr) return;
  auto cameraModel = modelCastExact<QKModelCamera>(cameraEntity->model());
  std::shared_ptr<QKModelLightSun> model = sunModel();
  // The direction is computed now rather than read from direction(), which may still hold the
  // previous frame's value. The eye is at the origin; the box limits below supply the offset to
  // the visible volume.
  const engine::Mat4 lightView =
      engine::Mat4::createLookAt(engine::Vec3::ZERO, light_->worldDirection(), engine::Vec3::UNIT_Y);

  const engine::Size window = engine::Director::getInstance()->getWinSizeInPixels();
  const bool perspective = cameraModel && cameraModel->projection() == "kPerspective";
  engine::Mat4 projection;
  // A perspective view is covered from depth 0 of its volume (close to the eye) to its far end.
  float nearCornerZ = 0.0f;
  float farCornerZ = 1.0f;
  if (perspective) {
    // A window of no height would divide by zero, so it counts as square.
    const float aspect = window.height > 0.0f ? window.width / window.height : 1.0f;
    projection = engine::Mat4::createPerspective(cameraModel->fieldOfView(), aspect, 1.0f,
                                                 model ? model->shadowDistance() : 2500.0f);
  } else {
    projection =
        engine::Mat4::createOrthographic(window.width, window.height, kSunOrthographicNear, kSunOrthographicFar);
    // The whole volume, depth 1 to 5000: the engine's depth runs from -1 (near) to 1 (far).
    nearCornerZ = -1.0f;
    farCornerZ = 1.0f;
  }
  // The inverse of projection times view leads from clip space straight back to the world.
  const engine::Mat4 toWorld = (projection * cameraEntity->viewMatrix()).getInversed();

  constexpr float kHuge = std::numeric_limits<float>::max();
  // The limits start inside out, so the first corner replaces both of them.
  engine::Vec3 least(kHuge, kHuge, kHuge);
  engine::Vec3 most(-kHuge, -kHuge, -kHuge);
  for (float z : {nearCornerZ, farCornerZ}) {
    for (float y : {-1.0f, 1.0f}) {
      for (float x : {-1.0f, 1.0f}) {
        engine::Vec4 corner = toWorld * engine::Vec4(x, y, z, 1.0f);
        // Undoing a perspective projection leaves w different from 1; without this division the
        // corners would not be world positions.
        const engine::Vec3 world(corner.x / corner.w, corner.y / corner.w, corner.z / corner.w);
        const engine::Vec3 inLight = lightView.transformPoint(world);
        // x, y and the depth along the light (−z in its view).
        const engine::Vec3 extent(inLight.x, inLight.y, -inLight.z);
        least = engine::Vec3(std::min(least.x, extent.x), std::min(least.y, extent.y), std::min(least.z, extent.z));
        most = engine::Vec3(std::max(most.x, extent.x), std::max(most.y, extent.y), std::max(most.z, extent.z));
      }
    }
  }
  // The near limit may be negative, since part of the visible volume can lie behind the origin as
  // seen along the light.
  shadowCamera_->initOrthographic(least.x, most.x, least.y, most.y, least.z, most.z);
  // A camera's node transform is the inverse of its view matrix, so this makes the camera look
  // exactly as lightView does.
  shadowCamera_->setAdditionalTransform(lightView.getInversed());
}

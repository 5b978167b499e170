#include "components/QKPathComponents.h"

#include "app/util/QKMathHelpers.h"
#include "model/QKAttributeFundamental.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKScenePath.h"
#include "world3d/QKScreenScene3D.h"

namespace {

constexpr float kPathComponentRadiansPerDegree = 0.017453292f;

}  // namespace

QKScenePath* scenePathOf(const QKComponent& component) {
  QKScreenScene3D* scene = component.entity() != nullptr ? component.entity()->scene() : component.scene();
  return scene != nullptr ? scene->scenePath() : nullptr;
}

void QKComponentLevelPath::onVec3(QKBaseAttribute* input, const engine::Vec3& value) {
  if (matchesAttribute(input, "Position")) {
    positionOffset_ = value;
  } else if (matchesAttribute(input, "Rotation")) {
    rotationOffset_ = value;
  }
}

void QKComponentLevelPath::update(float /*dt*/) {
  QKModelComponentLevelPath* model = typedModel();
  QKScenePath* path = scenePathOf(*this);
  if (model == nullptr || path == nullptr) return;
  const engine::Vec3 position = path->anchorPosition() + positionOffset_;
  const engine::Vec3 r = rotationOffset_ * kPathComponentRadiansPerDegree;
  const engine::Quaternion rotation = engine::Quaternion(engine::Vec3(1, 0, 0), r.x) *
                                      engine::Quaternion(engine::Vec3(0, 1, 0), r.y) *
                                      engine::Quaternion(engine::Vec3(0, 0, 1), r.z);
  sendVec3(model->attr<"Position Out">(), position);
  sendVec3(model->attr<"Rotation Out">(), quaternionToEulerDegrees(rotation));
}

void QKComponentDistance::update(float /*dt*/) {
  QKModelComponentDistance* model = typedModel();
  QKScenePath* path = scenePathOf(*this);
  if (model == nullptr || path == nullptr || reached_) return;
  if (!started_) {
    start_ = path->pathDistanceOf(entity(), false);
    started_ = true;
  }
  if (path->pathPosition() <= start_ - model->attr<"Target">()->value()) return;
  reached_ = true;
  if (auto* reached = dynamic_cast<QKAttributeBool*>(attributeByName("Reached"))) sendBool(reached, true);
}

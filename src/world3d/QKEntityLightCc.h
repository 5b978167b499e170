// The light nodes of a 3D scene: plain nodes that the sun, point and spot light entities make
// and keep. Every light node is in one list from its construction to its destruction; each
// model node picks its lights from that list when it draws.
#pragma once

#include <vector>

#include "engine/2d/Node.h"
#include "engine/math/Vec3.h"

enum QKLightType : int {
  kQKLightPoint = 0,
  kQKLightDirectional = 1,
  kQKLightSpot = 2,
};

class QKEntityLightCc : public engine::Node {
 public:
  // Autoreleased; updated every frame.
  static QKEntityLightCc* create(QKLightType type);

  // Every light node alive, in the order they were made (not owned). Main thread only.
  static const std::vector<QKEntityLightCc*>& lightList();

  // Turns the local direction into the world direction: by the node's own rotation and, for
  // all but the directional light, by the rotations of its ancestors.
  void update(float dt) override;

  QKLightType type() const { return type_; }
  unsigned lightMask() const { return lightMask_; }
  void setLightMask(unsigned mask) { lightMask_ = mask; }
  const engine::Vec3& lightColor() const { return color_; }
  void setLightColor(const engine::Vec3& color) { color_ = color; }
  float intensity() const { return intensity_; }
  void setIntensity(float intensity) { intensity_ = intensity; }
  const engine::Vec3& localDirection() const { return localDirection_; }
  void setLocalDirection(const engine::Vec3& direction) { localDirection_ = direction; }
  float cutOffAngle() const { return cutOffAngle_; }
  void setCutOffAngle(float angle) { cutOffAngle_ = angle; }
  // In model units: the shaders get 1 / (range × 50).
  float range() const { return range_; }
  void setRange(float range) { range_ = range; }
  // The world direction of the latest frame.
  const engine::Vec3& direction() const { return direction_; }
  // The world direction as the node stands now (what the frame update stores).
  engine::Vec3 worldDirection() const;

 protected:
  explicit QKEntityLightCc(QKLightType type);
  ~QKEntityLightCc() override;

 private:
  QKLightType type_;
  unsigned lightMask_ = 1;
  engine::Vec3 color_{0.0f, 0.0f, 0.0f};
  float intensity_ = 1.0f;
  engine::Vec3 localDirection_{0.0f, 0.0f, 1.0f};
  float cutOffAngle_ = 45.0f;
  float range_ = 100.0f;
  engine::Vec3 direction_{0.0f, 0.0f, 1.0f};
};

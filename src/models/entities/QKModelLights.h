// Light entities: the sun, point lights and spot lights.
#pragma once

#include <string>

#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"

// A directional light with the ambient colour and the shadow settings.
class QKModelLightSun : public QKModelKind<QKModelLightSun, QKBaseModelEntityLight> {
 public:
  static constexpr char kClassName[] = "QKModelLightSun";
  static constexpr char kDefaultName[] = "Sun";
  using QKModelKind::QKModelKind;
};

// A point light.
class QKModelEntityPointLight : public QKModelKind<QKModelEntityPointLight, QKBaseModelEntityLight> {
 public:
  static constexpr char kClassName[] = "QKModelEntityPointLight";
  static constexpr char kDefaultName[] = "Point Light";
  using QKModelKind::QKModelKind;
};

// A spot light.
class QKModelEntitySpotLight : public QKModelKind<QKModelEntitySpotLight, QKBaseModelEntityLight> {
 public:
  static constexpr char kClassName[] = "QKModelEntitySpotLight";
  static constexpr char kDefaultName[] = "Spot Light";
  using QKModelKind::QKModelKind;
};

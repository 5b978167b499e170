// Light entities: the sun, point lights and spot lights.
#pragma once

#include <string>

#include "engine/math/Color.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"

// The scene's ambient colour (the materials take its red, green and blue over 255) and the
// shadow settings; the light's own colour is called "Light Color" on a sun, in the place and
// with the default of the light base's "Color".
inline constexpr auto kLightSunAttributes =
    qkAttributeTable(qkRow<QKAttributeColor>("Ambient Color").value(engine::Color4F(0.0f, 0.0f, 0.0f, 255.0f)),
                     qkRow<QKAttributeFloat>("Shadow Distance").value(2500.0f),
                     qkRow<QKAttributeFloat>("Shadow Intensity").range(0.0f, 3.0f).value(0.65f),
                     qkRow<QKAttributeColor>("Light Color").renames("Color"));

// A directional light with the ambient colour and the shadow settings.
class QKModelLightSun
    : public QKModelKind<QKModelLightSun, QKAttributeLevel<QKBaseModelEntityLight, kLightSunAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelLightSun";
  static constexpr char kDefaultName[] = "Sun";
  using QKModelKind::QKModelKind;

  const engine::Color4F& ambientColor() const { return attr<"Ambient Color">()->value(); }
  float shadowDistance() const { return attr<"Shadow Distance">()->value(); }
  float shadowIntensity() const { return attr<"Shadow Intensity">()->value(); }
};

// "Range": the reach of the light.
inline constexpr auto kEntityPointLightAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Range").min(0.0f).value(10.0f));

// A point light.
class QKModelEntityPointLight
    : public QKModelKind<QKModelEntityPointLight,
                         QKAttributeLevel<QKBaseModelEntityLight, kEntityPointLightAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelEntityPointLight";
  static constexpr char kDefaultName[] = "Point Light";
  using QKModelKind::QKModelKind;

  float range() const { return attr<"Range">()->value(); }
};

// "Range" and the opening angle of the cone.
inline constexpr auto kEntitySpotLightAttributes =
    qkAttributeTable(qkRow<QKAttributeFloat>("Range").min(0.0f).value(50.0f),
                     qkRow<QKAttributeFloat>("Cut Off Angle").range(0.0f, 180.0f).value(45.0f));

// A spot light.
class QKModelEntitySpotLight
    : public QKModelKind<QKModelEntitySpotLight, QKAttributeLevel<QKBaseModelEntityLight, kEntitySpotLightAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelEntitySpotLight";
  static constexpr char kDefaultName[] = "Spot Light";
  using QKModelKind::QKModelKind;

  float range() const { return attr<"Range">()->value(); }
  float cutOffAngle() const { return attr<"Cut Off Angle">()->value(); }
};

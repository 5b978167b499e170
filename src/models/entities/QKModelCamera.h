// The camera entity of a 3D scene.
#pragma once

#include <string>

#include "engine/math/Vec3.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModelEntity.h"
#include "model/QKModelKind.h"

// "Projection": perspective only for "kPerspective", orthographic for any other text.
// "Position Follow" as decimal text: 0 none, -1 the scene path, -2 the characters, a positive
// number the character of that asset id; "Rotation Follow": 0 none, -1 the scene path, -2 the
// path kept horizontal, -3 the characters, a positive number one character. The follow
// threshold and offset are in model units. The variable parts of the three ranged floats are
// those their minimums leave.
inline constexpr auto kCameraAttributes = qkAttributeTable(
    qkRow<QKAttributeStringList>("Projection"), qkRow<QKAttributeStringList>("Position Follow"),
    qkRow<QKAttributeStringList>("Rotation Follow"), qkRow<QKAttributeFloat>("Rotation Advance"),
    qkRow<QKAttributeFloat>("Leaning Factor"),
    qkRow<QKAttributeVector3D>("Follow Force").value(engine::Vec3(1.0f, 1.0f, 1.0f)),
    qkRow<QKAttributeVector3D>("Follow Threshold"), qkRow<QKAttributeVector3D>("Follow Offset"),
    qkRow<QKAttributeFloat>("Field Of View").range(10.0f, 175.0f).value(60.0f).variable(10.0f),
    qkRow<QKAttributeFloat>("Orthographic Scale").range(0.01f, 100.0f).value(1.0f).variable(0.01f),
    qkRow<QKAttributeFloat>("Render Distance").range(100.0f, 100000.0f).value(4000.0f).variable(100.0f),
    qkRow<QKAttributeFloat>("Near Render Distance").range(0.0f, 5000.0f).value(1.0f));

// Projection, following and render distances of the scene's camera.
class QKModelCamera : public QKModelKind<QKModelCamera, QKAttributeLevel<QKModelEntity, kCameraAttributes>> {
 public:
  static constexpr char kClassName[] = "QKModelCamera";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;

  // Reads the attributes, then rewrites the older follow names as their numbers (silently):
  // position "kNone" 0, "kPath" -1, "kCharacter" -2; rotation "kNone" 0, "kPath" -1,
  // "kPathHorizontal" -2, "kCharacter" -3. Any other text stays.
  void unpackAttributes(const QKPackedMap& map) override;

  std::string projection() const { return attr<"Projection">()->value(); }
  std::string positionFollow() const { return attr<"Position Follow">()->value(); }
  std::string rotationFollow() const { return attr<"Rotation Follow">()->value(); }
  float rotationAdvance() const { return attr<"Rotation Advance">()->value(); }
  float leaningFactor() const { return attr<"Leaning Factor">()->value(); }
  engine::Vec3 followForce() const { return attr<"Follow Force">()->value(); }
  // In scene units (50 a model unit).
  engine::Vec3 followThresholdScaled() const { return attr<"Follow Threshold">()->value() * 50.0f; }
  engine::Vec3 followOffsetScaled() const { return attr<"Follow Offset">()->value() * 50.0f; }
  float fieldOfView() const { return attr<"Field Of View">()->value(); }
  float orthographicScale() const { return attr<"Orthographic Scale">()->value(); }
  float renderDistance() const { return attr<"Render Distance">()->value(); }
  float nearRenderDistance() const { return attr<"Near Render Distance">()->value(); }
};

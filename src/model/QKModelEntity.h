// The bases of the 3D entity models: the entity (transform, visibility, timing) and the
// light entity (colour and intensity). Neither is made from a pack; their kinds are.
#pragma once

#include <string>

#include "model/QKModel.h"
#include "model/QKModelKind.h"

// The base of every 3D entity model. Its attributes (position, rotation and scale as 3D
// vectors, hidden, locked, duration, looped, global depth) come with the vector attributes.
class QKModelEntity : public QKModelKind<QKModelEntity, QKModel> {
 public:
  static constexpr char kClassName[] = "QKModelEntity";
  using QKModelKind::QKModelKind;
  QKModelEntity(const QKModelEntity& source) : QKModelKind(source) {}
};

// The base of the sun, point and spot lights. Unlike other generated bases it has an
// identity of its own: the kind test of every light accepts it.
class QKBaseModelEntityLight : public QKModelKind<QKBaseModelEntityLight, QKModelEntity> {
 public:
  static constexpr char kClassName[] = "QKBaseModelEntityLight";
  using QKModelKind::QKModelKind;
  QKBaseModelEntityLight(const QKBaseModelEntityLight& source) : QKModelKind(source) {}
};

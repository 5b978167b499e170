// World objects: flags, gatekeepers, logic objects and mirrors.
#pragma once

#include <memory>
#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKModelShapes.h"

// A waving textured strip.
class QKModelObjectFlag : public QKModelKind<QKModelObjectFlag, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectFlag";
  static constexpr char kDefaultName[] = "Flag";
  using QKModelKind::QKModelKind;
};

// Lets objects pass up to a number.
class QKModelObjectGatekeeper : public QKModelKind<QKModelObjectGatekeeper, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectGatekeeper";
  static constexpr char kDefaultName[] = "Gatekeeper";
  using QKModelKind::QKModelKind;
};

// Changes the objects that touch it (position, rotation, scale, velocity).
class QKBaseModelObjectLogic : public QKModelObjectAsset {
 public:
  explicit QKBaseModelObjectLogic(const std::string& name)
      : QKModelObjectAsset(name), collisionPolygon_(createBoxPolygon(kCollisionBox)) {}
  // A copy gets a polygon of its own.
  QKBaseModelObjectLogic(const QKBaseModelObjectLogic& source)
      : QKModelObjectAsset(source), collisionPolygon_(createBoxPolygon(kCollisionBox)) {}

  // The 60 × 60 square the object owns as its collision shape (never packed, never a child).
  std::shared_ptr<QKModelPolygon> collisionShape() const override { return collisionPolygon_; }

 private:
  static constexpr engine::Size kCollisionBox{60.0f, 60.0f};
  std::shared_ptr<QKModelPolygon> collisionPolygon_;
};

class QKModelObjectLogic : public QKModelKind<QKModelObjectLogic, QKBaseModelObjectLogic> {
 public:
  static constexpr char kClassName[] = "QKModelObjectLogic";
  static constexpr char kDefaultName[] = "Transform";
  using QKModelKind::QKModelKind;
};

// Mirrors the objects that touch it.
class QKModelObjectMirror : public QKModelKind<QKModelObjectMirror, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectMirror";
  static constexpr char kDefaultName[] = "Mirror";
  using QKModelKind::QKModelKind;
};

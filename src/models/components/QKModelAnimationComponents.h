// Animation and shape components of 3D entities.
#pragma once

#include <memory>
#include <string>

#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// Shows a 3D model with its animations.
class QKModelComponentAnimation3D : public QKModelKind<QKModelComponentAnimation3D, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentAnimation3D";
  static constexpr char kDefaultName[] = "3D Model";
  using QKModelKind::create;
  using QKModelKind::QKModelKind;
  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelComponentAnimation3D> create(const std::string& name) {
    return own(new QKModelComponentAnimation3D(name));
  }
};

// Shows a 2D animation.
class QKModelComponentAnimation : public QKModelKind<QKModelComponentAnimation, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentAnimation";
  static constexpr char kDefaultName[] = "Animation";
  using QKModelKind::create;
  using QKModelKind::QKModelKind;
  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelComponentAnimation> create(const std::string& name) {
    return own(new QKModelComponentAnimation(name));
  }
};

// A collision shape; the base of the collision and 3D physics components.
class QKModelComponentShape : public QKModelKind<QKModelComponentShape, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentShape";
  static constexpr char kDefaultName[] = "Shape";
  using QKModelKind::QKModelKind;
};

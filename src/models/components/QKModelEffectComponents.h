// Effect components: particles, billboard icons, component groups and post effects.
#pragma once

#include <string>

#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"

// A 3D particle effect.
class QKBaseModelComponentParticles : public QKModelIdentity<QKBaseModelComponentParticles, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKBaseModelComponentParticles";
  explicit QKBaseModelComponentParticles(const std::string& name) : QKModelIdentity(name) {}
};

class QKModelComponentParticles : public QKModelKind<QKModelComponentParticles, QKBaseModelComponentParticles> {
 public:
  static constexpr char kClassName[] = "QKModelComponentParticles";
  static constexpr char kDefaultName[] = "Particles";
  using QKModelKind::QKModelKind;
};

// An icon that always faces the camera.
class QKModelComponentBillboardIcon : public QKModelKind<QKModelComponentBillboardIcon, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentBillboardIcon";
  static constexpr char kDefaultName[] = "Billboard Icon";
  using QKModelKind::QKModelKind;
};

// A group of component models (its children).
class QKBaseModelComponentGroup : public QKModelComponent {
 public:
  explicit QKBaseModelComponentGroup(const std::string& name) : QKModelComponent(name) {}
};

class QKModelComponentGroup : public QKModelKind<QKModelComponentGroup, QKBaseModelComponentGroup> {
 public:
  static constexpr char kClassName[] = "QKModelComponentGroup";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// Switches the post-effect pass of its scene.
class QKModelComponentPostEffects : public QKModelKind<QKModelComponentPostEffects, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentPostEffects";
  static constexpr char kDefaultName[] = "Post Effects";
  using QKModelKind::QKModelKind;
};

// Kernel, grayscale and pixelate effects.
class QKModelComponentSimpleEffects : public QKModelKind<QKModelComponentSimpleEffects, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentSimpleEffects";
  static constexpr char kDefaultName[] = "Simple Effects";
  using QKModelKind::QKModelKind;
};

// A Gaussian blur.
class QKModelComponentGaussianBlurEffect : public QKModelKind<QKModelComponentGaussianBlurEffect, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentGaussianBlurEffect";
  static constexpr char kDefaultName[] = "Gaussian Blur";
  using QKModelKind::QKModelKind;
};

// Sprite containers, animations and meshes: the resources that show assets and entities.
#pragma once

#include <string>

#include "model/QKModelKind.h"

// An image or frame sequence made of its sprite children.
class QKBaseModelSpriteContainer : public QKModel {
 public:
  explicit QKBaseModelSpriteContainer(const std::string& name) : QKModel(name) {}
  QKBaseModelSpriteContainer(const QKBaseModelSpriteContainer& source) : QKModel(source) {}
};

class QKModelSpriteContainer : public QKModelKind<QKModelSpriteContainer, QKBaseModelSpriteContainer> {
 public:
  static constexpr char kClassName[] = "QKModelSpriteContainer";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// The animation that animation attributes own: a sprite container with its timing.
class QKBaseModelAnimation : public QKModel {
 public:
  explicit QKBaseModelAnimation(const std::string& name) : QKModel(name) {}
  QKBaseModelAnimation(const QKBaseModelAnimation& source) : QKModel(source) {}
};

class QKModelAnimation : public QKModelKind<QKModelAnimation, QKBaseModelAnimation> {
 public:
  static constexpr char kClassName[] = "QKModelAnimation";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// A 3D mesh file, referred to by mesh attributes.
class QKBaseModelMesh : public QKModel {
 public:
  explicit QKBaseModelMesh(const std::string& name) : QKModel(name) {}
  QKBaseModelMesh(const QKBaseModelMesh& source) : QKModel(source) {}
};

class QKModelMesh : public QKModelKind<QKModelMesh, QKBaseModelMesh> {
 public:
  static constexpr char kClassName[] = "QKModelMesh";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

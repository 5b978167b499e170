// Components that act on the entity that holds them or on other entities.
#pragma once

#include <memory>
#include <string>

#include "model/QKModelComponent.h"
#include "model/QKModelKind.h"
#include "models/components/QKModelAnimationComponents.h"

// Places the entity relative to the scene path.
class QKModelComponentLevelPath : public QKModelKind<QKModelComponentLevelPath, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentLevelPath";
  static constexpr char kDefaultName[] = "Move Path";
  using QKModelKind::QKModelKind;
};

// Copies that follow the holder.
class QKModelComponentFollow : public QKModelKind<QKModelComponentFollow, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentFollow";
  static constexpr char kDefaultName[] = "Follow";
  using QKModelKind::QKModelKind;
};

// A motion trail.
class QKModelComponentTrail : public QKModelKind<QKModelComponentTrail, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentTrail";
  static constexpr char kDefaultName[] = "Trail";
  using QKModelKind::QKModelKind;
};

// Signals collisions of its shape.
class QKModelComponentCollision : public QKModelKind<QKModelComponentCollision, QKModelComponentShape> {
 public:
  static constexpr char kClassName[] = "QKModelComponentCollision";
  static constexpr char kDefaultName[] = "If Collide";
  using QKModelKind::create;
  using QKModelKind::QKModelKind;
  // A new model under a name of the caller's, not registered.
  static std::shared_ptr<QKModelComponentCollision> create(const std::string& name) {
    return own(new QKModelComponentCollision(name));
  }
};

// Pulls the entity towards a target.
class QKModelComponentAttraction : public QKModelKind<QKModelComponentAttraction, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentAttraction";
  static constexpr char kDefaultName[] = "Attraction";
  using QKModelKind::QKModelKind;
};

// Re-parents a received entity.
class QKModelComponentLinker : public QKModelKind<QKModelComponentLinker, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentLinker";
  static constexpr char kDefaultName[] = "Linker";
  using QKModelKind::QKModelKind;
};

// A text label on the entity.
class QKModelComponentLabel : public QKModelKind<QKModelComponentLabel, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentLabel";
  static constexpr char kDefaultName[] = "Label";
  using QKModelKind::QKModelKind;
};

// Plays a sound.
class QKModelComponentSound : public QKModelKind<QKModelComponentSound, QKModelComponent> {
 public:
  static constexpr char kClassName[] = "QKModelComponentSound";
  static constexpr char kDefaultName[] = "Sound";
  using QKModelKind::QKModelKind;
};

// Path and motion objects: paths, screen jumps, swipe controls, teleports and trails.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"

// A list of points that objects follow.
class QKBaseModelObjectPath : public QKModelObjectAsset {
 public:
  explicit QKBaseModelObjectPath(const std::string& name) : QKModelObjectAsset(name) {}
};

class QKModelObjectPath : public QKModelKind<QKModelObjectPath, QKBaseModelObjectPath> {
 public:
  static constexpr char kClassName[] = "QKModelObjectPath";
  static constexpr char kDefaultName[] = "Path";
  using QKModelKind::QKModelKind;
};

// Jumps to another screen when touched.
class QKModelObjectScreenJump : public QKModelKind<QKModelObjectScreenJump, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectScreenJump";
  static constexpr char kDefaultName[] = "Menu Jump";
  using QKModelKind::QKModelKind;
};

// Turns swipes into control input.
class QKModelObjectSwipeControl : public QKModelKind<QKModelObjectSwipeControl, QKModelObject> {
 public:
  static constexpr char kClassName[] = "QKModelObjectSwipeControl";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// Moves objects to another portal of its group.
class QKModelObjectTeleport : public QKModelKind<QKModelObjectTeleport, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectTeleport";
  static constexpr char kDefaultName[] = "Portal";
  using QKModelKind::QKModelKind;
};

// Draws a trail behind an object.
class QKModelObjectTrail : public QKModelKind<QKModelObjectTrail, QKModelObjectAsset> {
 public:
  static constexpr char kClassName[] = "QKModelObjectTrail";
  static constexpr char kDefaultName[] = "Trail";
  using QKModelKind::QKModelKind;
};

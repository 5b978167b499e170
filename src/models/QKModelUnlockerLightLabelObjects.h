// Unlocker, light and label objects.
#pragma once

#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"

// Unlocks characters or buttons when its screen is built.
class QKBaseModelObjectUnlocker : public QKModelObject {
 public:
  explicit QKBaseModelObjectUnlocker(const std::string& name) : QKModelObject(name) {}
  QKBaseModelObjectUnlocker(const QKBaseModelObjectUnlocker& source) : QKModelObject(source) {}
};

class QKModelObjectUnlocker : public QKModelKind<QKModelObjectUnlocker, QKBaseModelObjectUnlocker> {
 public:
  static constexpr char kClassName[] = "QKModelObjectUnlocker";
  static constexpr char kDefaultName[] = "Unlock";
  using QKModelKind::QKModelKind;
};

// A light of a 2D world.
class QKBaseModelObjectLight : public QKModelObjectAsset {
 public:
  explicit QKBaseModelObjectLight(const std::string& name) : QKModelObjectAsset(name) {}
  QKBaseModelObjectLight(const QKBaseModelObjectLight& source) : QKModelObjectAsset(source) {}
};

class QKModelObjectLight : public QKModelKind<QKModelObjectLight, QKBaseModelObjectLight> {
 public:
  static constexpr char kClassName[] = "QKModelObjectLight";
  static constexpr char kDefaultName[] = "Light";
  using QKModelKind::QKModelKind;
};

// A text label.
class QKBaseModelObjectLabel : public QKModelObject {
 public:
  explicit QKBaseModelObjectLabel(const std::string& name) : QKModelObject(name) {}
  QKBaseModelObjectLabel(const QKBaseModelObjectLabel& source) : QKModelObject(source) {}
};

class QKModelObjectLabel : public QKModelKind<QKModelObjectLabel, QKBaseModelObjectLabel> {
 public:
  static constexpr char kClassName[] = "QKModelObjectLabel";
  static constexpr char kDefaultName[] = "Untitled";
  using QKModelKind::QKModelKind;
};

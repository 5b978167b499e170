// Interface objects: event observers, groups, instances, loading bars and lock buttons.
#pragma once

#include <memory>
#include <string>

#include "model/QKModelKind.h"
#include "models/QKModelObject.h"
#include "models/QKModelObjectAsset.h"
#include "models/QKModelObjectButtons.h"

// Waits for a game event and then redirects through its output.
class QKBaseModelObjectEventObserver : public QKModelObject {
 public:
  explicit QKBaseModelObjectEventObserver(const std::string& name) : QKModelObject(name) {}
};

class QKModelObjectEventObserver : public QKModelKind<QKModelObjectEventObserver, QKBaseModelObjectEventObserver> {
 public:
  static constexpr char kClassName[] = "QKModelObjectEventObserver";
  static constexpr char kDefaultName[] = "Event Observer";
  using QKModelKind::QKModelKind;
};

// A layer of objects (its children) and how the 2D world sorts them.
class QKBaseModelObjectGroup : public QKModelObject {
 public:
  explicit QKBaseModelObjectGroup(const std::string& name) : QKModelObject(name) {}
};

class QKModelObjectGroup : public QKModelKind<QKModelObjectGroup, QKBaseModelObjectGroup> {
 public:
  static constexpr char kClassName[] = "QKModelObjectGroup";
  static constexpr char kDefaultName[] = "My Group Layer";
  using QKModelKind::QKModelKind;
  // A group copies no children, whatever the deep flag says.
  std::shared_ptr<QKModel> clone(bool deep, bool registerClone) override;
};

// Stands for another object-asset model, given by reference.
class QKBaseModelObjectInstance : public QKModelObject {
 public:
  explicit QKBaseModelObjectInstance(const std::string& name) : QKModelObject(name) {}
};

class QKModelObjectInstance : public QKModelKind<QKModelObjectInstance, QKBaseModelObjectInstance> {
 public:
  static constexpr char kClassName[] = "QKModelObjectInstance";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

// The loading screen's progress bar.
class QKModelObjectLoadingBar : public QKModelKind<QKModelObjectLoadingBar, QKModelObject> {
 public:
  static constexpr char kClassName[] = "QKModelObjectLoadingBar";
  static constexpr char kDefaultName[] = "Loading Bar";
  using QKModelKind::QKModelKind;
};

// A button locked until its destination is bought or unlocked.
class QKBaseModelObjectLockButton : public QKModelObjectButton {
 public:
  explicit QKBaseModelObjectLockButton(const std::string& name) : QKModelObjectButton(name) {}
};

class QKModelObjectLockButton : public QKModelKind<QKModelObjectLockButton, QKBaseModelObjectLockButton> {
 public:
  static constexpr char kClassName[] = "QKModelObjectLockButton";
  static constexpr char kDefaultName[] = "Lock Button";
  using QKModelKind::QKModelKind;
};

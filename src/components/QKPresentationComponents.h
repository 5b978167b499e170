// The presentation components of an asset entity: a bitmap-font label on it, a 3D motion streak
// behind it, and a sound effect played on a signal. A missing font, texture or sound leaves
// the component without its node or sound, and every later call does nothing.
#pragma once

#include <memory>

#include "components/QKTypedComponent.h"
#include "engine/base/RefPtr.h"
#include "models/components/QKModelEntityBehaviourComponents.h"

namespace engine {
class LabelBMFont;
class MotionStreak3D;
}  // namespace engine

class QKSound;

// The label is a child of the entity with local z order "Position" z x 50; "Enabled" shows it.
class QKComponentLabel : public QKTypedComponent<QKModelComponentLabel> {
 public:
  QKComponentLabel();
  ~QKComponentLabel() override;

  void attach(QKCompound* container) override;
  void setEnabled(bool enabled) override;
  void setGlobalZOrder(float order) override;
  void onBool(QKBaseAttribute* input, bool value) override;

  // Nothing without a label.
  void setText(const std::string& text);
  engine::LabelBMFont* label() const { return label_.get(); }

 private:
  engine::RefPtr<engine::LabelBMFont> label_;
};

// The streak lives beside the entity (in the entity's parent), follows the entity's offset
// "Position" and sweeps across its direction of travel.
class QKComponentTrail : public QKTypedComponent<QKModelComponentTrail> {
 public:
  QKComponentTrail();
  ~QKComponentTrail() override;

  void init() override;
  void update(float dt) override;
  void setGlobalZOrder(float order) override;
  void onBool(QKBaseAttribute* input, bool value) override;

  // The streak's colour from three values (0-255, truncated); nothing without a streak.
  void setColor(float red, float green, float blue);
  engine::MotionStreak3D* streak() const { return streak_.get(); }

 private:
  engine::RefPtr<engine::MotionStreak3D> streak_;
  int pendingVisibility_ = 0;  // before init: 1 show, -1 hide
  engine::Vec3 lastPosition_;
};

// "Enable" true plays "Sound", false stops it three updates later (a looped one pauses, and the
// next true resumes it). "Overlapping" (not looped) plays a separate copy on every true that
// frees itself. The component's own sound is freed on the update after it finished.
class QKComponentSound : public QKTypedComponent<QKModelComponentSound> {
 public:
  ~QKComponentSound() override;

  void update(float dt) override;
  void onBool(QKBaseAttribute* input, bool value) override;

  QKSound* sound() const { return sound_; }
  bool isPaused() const { return paused_; }

 private:
  QKSound* sound_ = nullptr;  // owned
  bool paused_ = false;
  bool startRequested_ = false;
  int stopCountdown_ = -1;
};

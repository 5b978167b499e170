// The logic components: small steps that turn signals into other signals, or into actions on
// the 3D world (ending the game, leaving through a menu jump, removing or spawning entities),
// with no visual of their own.
#pragma once

#include <jsapi.h>

#include <memory>
#include <vector>

#include "components/QKTypedComponent.h"
#include "models/components/QKModelComponentEvent.h"
#include "models/components/QKModelComponentState.h"
#include "models/components/QKModelFlowComponents.h"
#include "models/components/QKModelLogicComponents.h"
#include "models/components/QKModelMovementComponents.h"

class QKAnimationCurve;

// "Timeout" true at the end of every period (a fresh sample of "Timer" each; the overshoot is
// dropped, so at most one a frame), and the seconds since the start on "Time" every frame.
// Both count in single precision: a 1.0 s timer at 1/60 s a frame fires on the 61st update.
class QKComponentTimer : public QKTypedComponent<QKModelComponentTimer> {
 public:
  void setModel(const std::shared_ptr<QKModel>& model) override;
  void update(float dt) override;

 private:
  float elapsed_ = 0.0f;
  float remaining_ = 0.0f;
};

// Each value at "In" leaves on "Out" after "Delay" seconds (read when it arrives), in order; a
// true "Reset" drops the waiting ones at the next update. Script values stay rooted while they
// wait, and are let go with the component.
class QKComponentDelay : public QKTypedComponent<QKModelComponentDelay> {
 public:
  QKComponentDelay();
  ~QKComponentDelay() override;

  void update(float dt) override;
  void onBool(QKBaseAttribute* input, bool value) override;
  void onSignalValue(QKBaseAttribute* input, JS::HandleValue value) override;

  std::size_t pendingCount() const { return pending_.size(); }

 private:
  struct Pending {
    float remaining;
    bool flag;                                         // the value when it is a plain bool
    std::unique_ptr<JS::PersistentRootedValue> value;  // a script value, else null
  };
  void schedule(Pending pending);
  // Carries out a requested reset, then counts the pending records down by dt and sends those
  // that are due.
  void countDown(float dt);

  std::vector<Pending> pending_;
  bool resetRequested_ = false;
};

// A + B or A - B on " " once both operands arrived anew ("Operators" "kAdd" or "kSubtract";
// any other text sends 0).
class QKComponentMath : public QKTypedComponent<QKModelComponentMath> {
 public:
  enum class Operation { kNone, kAdd, kSubtract };

  void attach(QKCompound* container) override;
  void update(float dt) override;
  void onBool(QKBaseAttribute* input, bool value) override;
  void onFloat(QKBaseAttribute* input, float value) override;

 private:
  float operandA_ = 0.0f;
  float operandB_ = 0.0f;
  bool operandAReceived_ = false;
  bool operandBReceived_ = false;
  Operation operation_ = Operation::kNone;
};

// Three numbers in, one vector out on "out3D", at most once a frame.
class QKComponentConverter : public QKTypedComponent<QKModelComponentConverter> {
 public:
  void update(float dt) override;
  void onFloat(QKBaseAttribute* input, float value) override;

 private:
  engine::Vec3 vector_;
  bool changed_ = false;
};

// One current state among the model's: a true at a state's input sends true on its output and
// false on every other, in attribute order. The first state is current from init.
class QKComponentState : public QKTypedComponent<QKModelComponentState> {
 public:
  void init() override;
  void onBool(QKBaseAttribute* input, bool value) override;
};

// "Game Over" ends the game of the entity's scene; "Menu Jump" leaves through the navigation
// port that the shown scene or screen keeps for this component.
class QKComponentEvent : public QKTypedComponent<QKModelComponentEvent> {
 public:
  void onBool(QKBaseAttribute* input, bool value) override;

 private:
  void menuJump() const;
};

// A true at "Enabled" marks the owning entity removed.
class QKComponentRemove : public QKTypedComponent<QKModelComponentRemove> {
 public:
  void onBool(QKBaseAttribute* input, bool value) override;
};

// A true at "Enabled" makes entities in the entity's scene: one for a unit actor named by
// "Spawn Asset", or one for each entity of a level section; each leaves on "Object".
class QKComponentSpawner : public QKTypedComponent<QKModelComponentSpawner> {
 public:
  void onBool(QKBaseAttribute* input, bool value) override;
};

// Plays "Out" and "3D" (value plus curve 0 at the play time, "3D" in scene units) for
// "Duration" frames, looped or once; with "Output" connected it hands itself on instead.
class QKComponentAnimationCurve : public QKTypedComponent<QKModelComponentAnimationCurve> {
 public:
  void attach(QKCompound* container) override;
  void update(float dt) override;
  void onBool(QKBaseAttribute* input, bool value) override;

  // Curve 0 of "Out", or null.
  QKAnimationCurve* outCurve() const;
  float playTime() const { return playTime_; }

 private:
  float playTime_ = 0.0f;
  bool started_ = false;
};

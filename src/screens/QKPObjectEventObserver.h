// An invisible interface object that watches one condition of the running game (the 3D world's
// game over, the last level section, a score limit, a time-out, the plays of its screen) and,
// the first time it holds, makes the current interface screen navigate to the model connected
// to the observer's port, pausing or resuming the 3D world. The screen calls its update every
// frame. Main thread only.
#pragma once

#include <memory>

#include "engine/2d/Node.h"

class QKModel;
class QKModelObjectEventObserver;
class QKPScreenUi;

class QKPObjectEventObserver : public engine::Node {
 public:
  // Armed, with the model set; autoreleased.
  static QKPObjectEventObserver* create(const std::shared_ptr<QKModelObjectEventObserver>& model);

  // Keeps the model; the time left becomes its "Time" (milliseconds) in seconds.
  virtual void setModel(const std::shared_ptr<QKModelObjectEventObserver>& model);
  void update(float dt) override;

  bool isArmed() const { return armed_; }
  float timeLeft() const { return timeLeft_; }
  const std::shared_ptr<QKModelObjectEventObserver>& model() const { return model_; }

 protected:
  QKPObjectEventObserver() = default;
  ~QKPObjectEventObserver() override = default;

 private:
  // The model of the port's first connection, or null.
  QKModel* target() const;
  enum class Event { kNone, kGameOver, kSecondPlay, kRequestReview, kLastScene, kScore, kTimeout };
  // Tests the event once; true when the observer fires.
  bool testEvent(QKPScreenUi& screen, float dt);

  std::shared_ptr<QKModelObjectEventObserver> model_;
  bool armed_ = true;
  float timeLeft_ = 0.0f;
  Event event_ = Event::kNone;
  int scoreEvent_ = -1;  // the row of the score events
};

/*
 * Turns acceleration events into input for the characters that the input controller lists. The
 * listener passes each event to onAcceleration, which ignores it until setModel has supplied an
 * accelerometer model. The model's control type then chooses between leaning the characters and
 * moving them, and for moving, the style cached by the base class chooses between a direction and
 * a target point.
 */
#include "app/controls/QKPObjectAccelerometer.h"

#include <algorithm>
#include <cmath>

#include "app/input/QKPControlledObject.h"
#include "app/input/QKPInputController.h"
#include "engine/director/Director.h"
#include "engine/events/EventAcceleration.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerAcceleration.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelObjectManipulators.h"

namespace {

// Main thread only.
QKPObjectAccelerometer* gAccelerometer = nullptr;

// The orientation whose games steer by tilt.
constexpr int kLandscape = 1;

}  // namespace

QKPObjectAccelerometer* QKPObjectAccelerometer::getInstance() {
  if (gAccelerometer == nullptr) gAccelerometer = new QKPObjectAccelerometer();
  return gAccelerometer;
}

void QKPObjectAccelerometer::destroyInstance() {
  // The pointer is cleared by the destructor, not here, so it stays set for as long as another
  // reference keeps the instance alive.
  if (gAccelerometer != nullptr) gAccelerometer->release();
}

QKPObjectAccelerometer::QKPObjectAccelerometer()
    : listener_(engine::EventListenerAcceleration::create(
          [this](engine::Acceleration* acceleration, engine::Event*) { onAcceleration(*acceleration); })) {
  engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(listener_.get(), 1);
}

QKPObjectAccelerometer::~QKPObjectAccelerometer() {
  // This may run after the director is gone; the check avoids asking for one during shutdown.
  if (engine::servicesIfAny().hasDirector) {
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(listener_.get());
  }
  if (gAccelerometer == this) gAccelerometer = nullptr;
}

void QKPObjectAccelerometer::setModel(const std::shared_ptr<QKModelObjectManipulator>& model) {
  accelerometer_ = modelCast<QKModelObjectAccelerometer>(model);
  // The base gets the cast model, so a model of another kind also clears model(), the style and
  // the sensitivity there.
  QKPObjectManipulator::setModel(accelerometer_);
}

float QKPObjectAccelerometer::sensitivity() const { return accelerometer_ ? accelerometer_->sensitivity() : 0.0f; }

void QKPObjectAccelerometer::onAcceleration(const engine::Acceleration& acceleration) {
  if (!accelerometer_) return;
  // Held: the model may be replaced by what the characters do.
  const std::shared_ptr<QKModelObjectAccelerometer> model = accelerometer_;
  QKPInputController* controller = QKPInputController::getInstance();
  auto x = static_cast<float>(acceleration.x);
  auto y = static_cast<float>(acceleration.y);

  // Every control type other than this one steers.
  if (model->controlType() != "kControlTypeMove") {
    if (QKModelGeneralSettings::getInstance()->orientation() != kLandscape) return;
    // The loop walks its own copy of the list, so a character's reaction cannot disturb it.
    const std::vector<QKPInputController::Controlled> controlled = controller->characters();
    for (const QKPInputController::Controlled& entry : controlled) {
      QKPControlledCharacter* character = entry.object->controlledCharacter();
      if (character == nullptr) continue;
      // Full lean is reached at half tilt: x = 0.3 gives 0.6, and 0.5 or more gives 1.
      character->setLeanFactor(std::clamp(std::fabs(x) * 2.0f, 0.0f, 1.0f));
      // An x of exactly 0 takes the other branch, as a positive lean with factor 0.
      if (x > 0.0f) {
        character->startNegativeLean();
        character->stopPositiveLean();
      } else {
        character->startPositiveLean();
        character->stopNegativeLean();
      }
    }
    return;
  }

  // Any other value leaves both axes active.
  if (model->activeAxes() == "kActiveAxeX") {
    y = 0.0f;
  } else if (model->activeAxes() == "kActiveAxeY") {
    x = 0.0f;
  }
  const float s = sensitivity();
  if (!isAbsolute()) {
    controller->moveCharacters(engine::Vec2(s * x, s * y));
    return;
  }
  const engine::Size design = QKModelGeneralSettings::getInstance()->designSize();
  // With sensitivity 1 and a width of 1000, x = 0.5 gives 750 and x = -1 gives 0. An axis zeroed
  // above yields the centre coordinate, not the character's own. The result is not clamped, so a
  // high sensitivity can place the target outside the design area.
  const engine::Vec2 target(s * x * design.width / 2.0f + design.width / 2.0f,
                            s * y * design.height / 2.0f + design.height / 2.0f);
  const std::vector<QKPInputController::Controlled> controlled = controller->characters();
  for (const QKPInputController::Controlled& entry : controlled) {
    if (QKPControlledCharacter* character = entry.object->controlledCharacter()) character->setMoveTarget(target);
  }
}

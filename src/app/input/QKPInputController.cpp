/*
 * Routes game actions and key events to whatever is under control, and keeps the weighted centre
 * of the characters that the camera can read. A held direction or linker rotation stays in one
 * queue from press to release; move direction and motor speeds are recomputed from that queue,
 * while jump, leans and the character action go straight to the living characters. After an
 * action's own effect come its bindings, then its listeners. Loops that call into receivers mostly
 * walk copies, because a receiver may change the lists or replace the current controller. The
 * keyboard listener is shared by successive controllers and finds the current one at each key
 * event.
 */
#include "app/input/QKPInputController.h"

#include <box2d/b2_body.h>
#include <box2d/b2_joint.h>
#include <box2d/b2_revolute_joint.h>

#include <algorithm>

#include "app/input/QKKeyButtons.h"
#include "app/input/QKPControlledObject.h"
#include "app/util/QKObjectModelHolder.h"
#include "base/QKDebugLog.h"
#include "engine/2d/Node.h"
#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerKeyboard.h"
#include "model/QKModel.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelLinker.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKModelController.h"

namespace {

// Main thread only.
QKPInputController* gCurrent = nullptr;
engine::RefPtr<engine::EventListenerKeyboard> gKeyboardListener;
// Kept outside the controller, so an installed navigator outlives any one controller.
QKPInputController::Navigator gNavigator = nullptr;

constexpr int kBackspace = 7;

// The actions.
constexpr int kUp = 1;
constexpr int kDown = 2;
constexpr int kRight = 3;
constexpr int kLeft = 4;
constexpr int kJump = 5;
constexpr int kLeanPositive = 6;
constexpr int kLeanNegative = 7;
constexpr int kCharacterAction = 8;
constexpr int kLinkerNegative = 9;
constexpr int kLinkerPositive = 10;

// What a tracked character's weight gains or loses per frame: a fade of about 67 frames.
constexpr float kTrackFadeStep = 0.015f;
// Design pixels per physics world unit.
constexpr float kPixelsPerWorldUnit = 20.0f;

// Relies on the four directions being numbered without a gap, 1 to 4; an action inserted among
// them would be queued as a direction.
bool isDirection(int action) { return action >= kUp && action <= kLeft; }
bool isLinkerRotation(int action) { return action == kLinkerNegative || action == kLinkerPositive; }

// Does nothing without a listener, so getInstance and destroyInstance can both call it freely. The
// dispatcher is asked only while a director exists; the reference is dropped either way.
void removeKeyboardListener() {
  if (!gKeyboardListener) return;
  if (engine::servicesIfAny().hasDirector) {
    engine::Director::getInstance()->getEventDispatcher()->removeEventListener(gKeyboardListener.get());
  }
  gKeyboardListener.reset();
}

// True for state 4 alone: a removed object (7) still counts as not dead here and keeps receiving
// directions and actions while it is in the list.
bool isDead(const QKPControlledObject& object) { return object.state() == QKPControlledObject::kStateDead; }

}  // namespace

void QKPInputController::installNavigator(Navigator navigator) { gNavigator = navigator; }

QKPInputController* QKPInputController::currentInstance() { return gCurrent; }

QKPInputController* QKPInputController::getInstance() {
  if (gCurrent != nullptr) return gCurrent;
  new QKPInputController();  // owned through gCurrent until destroyInstance
  // A listener can be left from an earlier controller that went without destroyInstance; it is
  // taken out first so that one key event is not handled twice.
  removeKeyboardListener();
  gKeyboardListener.reset(engine::EventListenerKeyboard::create());
  // The listener always reaches the controller that is current when a key arrives.
  gKeyboardListener->onKeyPressed = [](engine::KeyCode code, engine::Event*) {
    if (gCurrent == nullptr) return;
    // Holds the controller for the whole event, since a button's handler or a receiver may drop
    // the last other reference to it.
    engine::RefPtr<QKPInputController> keep(gCurrent);
    if (static_cast<int>(code) == kBackspace) {
      gCurrent->keyBack();
    } else {
      gCurrent->keyDown(static_cast<int>(code));
    }
    // Runs whatever the controller's input flag says: that flag gates keyUp and the actions, not
    // the buttons with a key.
    QKKeyButtons::press(static_cast<int>(code));
  };
  gKeyboardListener->onKeyReleased = [](engine::KeyCode code, engine::Event*) {
    if (gCurrent == nullptr) return;
    engine::RefPtr<QKPInputController> keep(gCurrent);
    // Buttons come first on a release. If activating one makes another controller current, keyUp
    // below goes to that new one, not to the one held here.
    QKKeyButtons::release(static_cast<int>(code));
    // The button's activation may have ended the controller.
    if (gCurrent != nullptr) gCurrent->keyUp(static_cast<int>(code));
  };
  // Registered with no node to tie it to, so it has to be removed explicitly through
  // removeKeyboardListener.
  engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(gKeyboardListener.get(), 1);
  return gCurrent;
}

void QKPInputController::destroyInstance() {
  QKPInputController* current = gCurrent;
  // Cleared before the release, so that code running during the destruction sees no current
  // controller instead of a dying one.
  gCurrent = nullptr;
  if (current != nullptr) current->release();
  removeKeyboardListener();
}

// Becoming current here is what lets getInstance ignore the result of its new expression and
// return gCurrent.
QKPInputController::QKPInputController() { gCurrent = this; }

QKPInputController::~QKPInputController() {
  debugLog("QKPInputController - deallocated");
  // The test matters when a newer controller has already taken over: the older one's end must not
  // clear it.
  if (gCurrent == this) gCurrent = nullptr;
}

// --- keyboard ---

void QKPInputController::keyBack() { debugLog("key Back CLCIKED"); }

void QKPInputController::keyDown(int /*keyCode*/) { debugLog("[QKPInputController] key Down clicked"); }

// Translates key codes into navigation actions on release: 19 to 22 become 12 to 15 in order, and
// the four press keys all become 11. Other codes are ignored.
void QKPInputController::keyUp(int keyCode) {
  debugLog("[QKPInputController] key UP clicked");
  if (!inputEnabled_) return;
  switch (keyCode) {
    case 4:
    case 97:
      keyBack();
      break;
    case 19:
      keyPressed(12);
      break;
    case 20:
      keyPressed(13);
      break;
    case 21:
      keyPressed(14);
      break;
    case 22:
      keyPressed(15);
      break;
    case 23:
    case 96:
    case 99:
    case 100:
      keyPressed(11);
      break;
    default:
      break;
  }
}

void QKPInputController::keyPressed(int action) {
  debugLog("[QKPInputController] - keyPressed: %d", action);
  // Tested again because keyPressed is public and can be reached without keyUp. Without a
  // navigator the action is dropped.
  if (inputEnabled_ && gNavigator != nullptr) gNavigator(action);
}

// --- actions ---

void QKPInputController::pressAction(int action, engine::Ref* source) {
  if (!inputEnabled_) return;
  // Held: a receiver may end the controller.
  engine::RefPtr<QKPInputController> keep(this);
  if (isDirection(action)) {
    // Queued before the sum is taken, so the new direction already counts. With right (3) held,
    // pressing up (1) makes the queue 3, 1 and the direction (1, 1).
    actionQueue_.push_back(action);
    moveCharacters(directionVector());
  } else if (isLinkerRotation(action)) {
    actionQueue_.push_back(action);
    updateMotorSpeeds();
  } else {
    applyHeldActions(action, true);
  }
  runBindings(action, source);
  // The listeners are looked up only now, after the bindings have run, so an object that a
  // callback has just removed is not called.
  setListenersActive(action, true);
}

void QKPInputController::releaseAction(int action, engine::Ref* source) {
  if (!inputEnabled_) return;
  engine::RefPtr<QKPInputController> keep(this);
  if (isDirection(action)) {
    // Taken out before the sum, so releasing up while right is held leaves (1, 0), and releasing
    // the last direction sends (0, 0), which stops the movement.
    removeQueued(action);
    moveCharacters(directionVector());
    updateMotorSpeeds();
  } else if (isLinkerRotation(action)) {
    removeQueued(action);
    updateMotorSpeeds();
  } else {
    applyHeldActions(action, false);
  }
  runBindings(action, source);
  setListenersActive(action, false);
}

void QKPInputController::applyHeldActions(int action, bool pressed) {
  // Only 5 to 8 have an effect of their own here. Others, such as 11 and 12, pass through to the
  // bindings and listeners. The test and the default case below rely on these four numbers being
  // consecutive.
  if (action < kJump || action > kCharacterAction) return;
  // A copy: a character's reaction may change the list (a death releases action 8).
  const std::vector<Controlled> controlled = characters_;
  for (const Controlled& entry : controlled) {
    QKPControlledCharacter* character = entry.object->controlledCharacter();
    // Checked at each step and not once before the loop, since an earlier character's reaction may
    // have killed this one.
    if (character == nullptr || isDead(*entry.object)) continue;
    switch (action) {
      case kJump:
        pressed ? character->jump() : character->releaseJump();
        break;
      case kLeanPositive:
        pressed ? character->startPositiveLean() : character->stopPositiveLean();
        break;
      case kLeanNegative:
        pressed ? character->startNegativeLean() : character->stopNegativeLean();
        break;
      default:
        character->setActionPressed(pressed);
        break;
    }
  }
}

// Removes every copy of the action: if two sources pressed it, the first release ends it for both.
void QKPInputController::removeQueued(int action) {
  actionQueue_.erase(std::remove(actionQueue_.begin(), actionQueue_.end(), action), actionQueue_.end());
}

void QKPInputController::dispatchAction(engine::Ref* source, int action, std::uint32_t id) {
  auto found = bindings_.find(action);
  if (found == bindings_.end()) return;
  // The list as it stood at the start is what runs; a binding added by a callback waits for the
  // next dispatch.
  const std::vector<Binding> bindings = found->second;
  engine::RefPtr<QKPInputController> keep(this);
  for (const Binding& binding : bindings) {
    if (binding.target == nullptr || !binding.callback) continue;
    // A zero on either side matches everything. With id 7, filters 0 and 7 run and filter 9 does
    // not; with id 0 all three run.
    if (binding.filter == 0 || id == 0 || binding.filter == id) binding.callback(source);
  }
}

// The target serves only as an identity for unbindComponent and is not dereferenced here, but a
// binding with a null target is skipped when the action runs.
void QKPInputController::bindAction(int action, const void* target, ActionCallback callback, std::uint32_t filter) {
  bindings_[action].push_back({target, std::move(callback), filter});
}

void QKPInputController::unbindComponent(const void* target) {
  for (auto& [action, list] : bindings_) {
    for (auto binding = list.begin(); binding != list.end(); ++binding) {
      if (binding->target == target) {
        list.erase(binding);
        // Erasing invalidates the iterator, so the walk of this action's list must end here. A
        // target bound twice to one action needs a second call.
        break;
      }
    }
  }
}

void QKPInputController::runBindings(int action, engine::Ref* source) {
  auto found = bindings_.find(action);
  if (found == bindings_.end()) return;
  // A copy: a callback may bind or unbind.
  const std::vector<Binding> bindings = found->second;
  for (const Binding& binding : bindings) {
    if (binding.target == nullptr || !binding.callback) continue;
    // A filter restricts the binding to sources whose model has that id. A source without a model
    // fails it, while a null source passes every filter.
    if (binding.filter != 0 && source != nullptr) {
      std::shared_ptr<QKModel> model = QKObjectModelHolder::modelOf(source);
      if (!model || model->id() != binding.filter) continue;
    }
    binding.callback(source);
  }
}

void QKPInputController::addActionListener(QKPControlledObject* object, int action) {
  listeners_[action].push_back(object);
}

void QKPInputController::removeActionListener(QKPControlledObject* object) {
  for (auto& [action, list] : listeners_) {
    // Drops one entry per action, so an object added twice for the same action stays registered
    // once.
    auto found = std::find(list.begin(), list.end(), object);
    if (found != list.end()) list.erase(found);
  }
}

void QKPInputController::setListenersActive(int action, bool active) {
  auto found = listeners_.find(action);
  if (found == listeners_.end()) return;
  const std::vector<QKPControlledObject*> listeners = found->second;
  for (QKPControlledObject* listener : listeners) listener->setInputActive(active);
}

// --- controlled objects ---

void QKPInputController::addCharacter(QKPControlledObject* object) {
  if (object == nullptr) return;
  // Stays false when the characters leave again, until reset; from here on an empty list means
  // that nobody lives.
  noCharacterYet_ = false;
  // The object needs a node: tracking, placing and the z order use it without a null test.
  characters_.push_back({engine::RefPtr<engine::Node>(object->controlledNode()), object});
  // Sends the direction to all controlled objects, so a character that joins while a direction is
  // held moves at once.
  moveCharacters(directionVector());
}

void QKPInputController::removeCharacter(QKPControlledObject* object) {
  auto found = std::find_if(characters_.begin(), characters_.end(),
                            [object](const Controlled& entry) { return entry.object == object; });
  if (found != characters_.end()) characters_.erase(found);
}

bool QKPInputController::hasLivingCharacter() const {
  // A removed character (7) no longer lives either: one without a defeated look goes straight on to 7.
  for (const Controlled& entry : characters_) {
    const int state = entry.object->state();
    if (state != QKPControlledObject::kStateDead && state != QKPControlledObject::kStateRemoved) return true;
  }
  // Reached when no entry lives. Before the first character is added the answer is true, so a
  // level still being filled does not count as lost.
  return noCharacterYet_;
}

void QKPInputController::moveCharacters(const engine::Vec2& direction) {
  const std::vector<Controlled> controlled = characters_;
  for (const Controlled& entry : controlled) {
    if (!isDead(*entry.object)) entry.object->setMoveDirection(direction);
  }
}

// Opposite directions cancel out: up with down gives (0, 0). The linker actions in the same queue
// are skipped.
engine::Vec2 QKPInputController::directionVector() const {
  engine::Vec2 sum;
  for (int action : actionQueue_) {
    switch (action) {
      case kUp:
        sum.y += 1.0f;
        break;
      case kDown:
        sum.y -= 1.0f;
        break;
      case kRight:
        sum.x += 1.0f;
        break;
      case kLeft:
        sum.x -= 1.0f;
        break;
      default:
        break;
    }
  }
  return sum;
}

void QKPInputController::joystickInput(float x, float y) {
  const std::vector<Controlled> controlled = characters_;
  for (const Controlled& entry : controlled) {
    if (QKPControlledCharacter* character = entry.object->controlledCharacter()) {
      character->joystickMove(engine::Vec2(x, y));
    }
  }
}

void QKPInputController::shiftControlled(float dx, float dy, bool /*flag*/) {
  const engine::Vec2 shift(dx, dy);
  const std::vector<Controlled> controlled = characters_;
  for (const Controlled& entry : controlled) {
    QKPControlledCharacter* character = entry.object->controlledCharacter();
    if (character == nullptr || isDead(*entry.object)) continue;
    if (character->isDirectMovement()) {
      // In direct movement the body is pulled to the target, so the target is shifted and the body
      // left to follow.
      character->setMoveTarget(character->moveTarget() + shift);
    } else {
      const engine::Vec2 position = character->characterPosition();
      const engine::Vec2 shifted = position + shift;
      // A shift of zero, or one too small to change the coordinates, leaves the body untouched.
      if (!(shifted == position)) character->setPhysicsPosition(shifted);
    }
  }
}

void QKPInputController::placeCharacters(const engine::Vec2& position) {
  const std::vector<Controlled> controlled = characters_;
  for (const Controlled& entry : controlled) {
    QKPControlledCharacter* character = entry.object->controlledCharacter();
    if (character == nullptr) continue;
    // Both are set: with the body alone moved, a character in direct movement would be pulled back
    // towards its old target.
    character->setMoveTarget(position);
    character->setPhysicsPosition(position);
    // Runs the node's update once with no time passing.
    entry.node->update(0.0f);
  }
}

void QKPInputController::killCharacters() {
  const std::vector<Controlled> controlled = characters_;
  for (const Controlled& entry : controlled) {
    if (QKPControlledCharacter* character = entry.object->controlledCharacter()) character->clearPowerups();
    entry.object->setState(QKPControlledObject::kStateDead);
  }
}

void QKPInputController::reset() {
  characters_.clear();
  // Makes hasLivingCharacter answer true again although the list is now empty.
  noCharacterYet_ = true;
  trackEntries_.clear();
  trackedPosition_ = engine::Vec2::ZERO;
  actionQueue_.clear();
}

// --- linker motors ---

void QKPInputController::addLinkerMotor(b2RevoluteJoint* joint, std::shared_ptr<QKModelLinker> linker) {
  // Does not set a speed: a joint added while 9 or 10 is held gets its speed at the next
  // updateMotorSpeeds.
  motors_.push_back({joint, std::move(linker)});
}

// Must run while the bodies still exist, since it walks their joint lists. A joint between two of
// the bodies is met twice, and the second time finds nothing left to drop.
void QKPInputController::removeLinkerMotorsOf(const std::vector<b2Body*>& bodies) {
  for (b2Body* body : bodies) {
    if (body == nullptr) continue;
    for (b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next) {
      motors_.erase(std::remove_if(motors_.begin(), motors_.end(),
                                   [edge](const LinkerMotor& motor) { return motor.joint == edge->joint; }),
                    motors_.end());
    }
  }
}

// For a linker of speed 3, a queue holding 9 gives -3, one holding 10 gives 3, and one holding
// both gives 0.
float QKPInputController::linkerSpeed(const QKModelLinker& linker) const {
  float speed = 0.0f;
  for (int action : actionQueue_) {
    if (action == kLinkerNegative) speed -= linker.speed();
    if (action == kLinkerPositive) speed += linker.speed();
  }
  return speed;
}

void QKPInputController::updateMotorSpeeds() {
  for (const LinkerMotor& motor : motors_) {
    if (motor.joint != nullptr && motor.linker) motor.joint->SetMotorSpeed(linkerSpeed(*motor.linker));
  }
}

// --- for the game field ---

void QKPInputController::updateCharacterTracking() {
  // A newcomer gains 0.015 per frame and reaches 1 after 67 frames. Direction then turns to -1,
  // which means ready to fade; only the reset to 1 further down keeps a tracked character from
  // losing weight.
  for (TrackEntry& entry : trackEntries_) {
    entry.weight += static_cast<float>(entry.direction) * kTrackFadeStep;
    if (entry.weight >= 1.0f) entry.direction = -1;
  }
  for (const Controlled& controlled : characters_) {
    const QKPControlledObject* object = controlled.object;
    const int state = object->state();
    // A removed object's entry is not refreshed, so it fades at its last known position.
    if (state == QKPControlledObject::kStateRemoved) continue;
    const bool tracked = state != QKPControlledObject::kStateDead && state != QKPControlledObject::kStateUntracked;
    auto found = std::find_if(trackEntries_.begin(), trackEntries_.end(),
                              [object](const TrackEntry& entry) { return entry.object == object; });
    if (found == trackEntries_.end()) {
      if (tracked) {
        // The first entry starts at full weight so that the centre is valid at once; later ones
        // start at 0 so that the centre glides towards them.
        trackEntries_.push_back(
            {trackEntries_.empty() ? 1.0f : 0.0f, 1, controlled.node->getPosition(), controlled.object});
      }
      continue;
    }
    // Undoes this frame's loss while the character is tracked. Once it is dead or untracked the
    // reset stops, and the weight runs from 1 down to 0 in about 67 frames.
    if (found->direction == -1 && tracked) found->weight = 1.0f;
    // Also refreshed for a dead character, so a fading entry still follows its node.
    found->position = controlled.node->getPosition();
  }
  // Takes out at most one faded entry per frame; another one waits for the next. The direction
  // test spares a newcomer whose weight is still 0.
  auto faded = std::find_if(trackEntries_.begin(), trackEntries_.end(),
                            [](const TrackEntry& entry) { return entry.weight <= 0.0f && entry.direction == -1; });
  if (faded != trackEntries_.end()) trackEntries_.erase(faded);

  engine::Vec2 sum;
  float total = 0.0f;
  for (const TrackEntry& entry : trackEntries_) {
    sum += entry.position * entry.weight;
    total += entry.weight;
  }
  // Below a total of 1 the last centre stands, so it freezes when the only character dies.
  // Example: one character at x 100 with weight 1 and another at x 450, 40 frames into its fade
  // with weight 0.4, give (100 + 180) / 1.4 = 200.
  if (total >= 1.0f) trackedPosition_ = sum / total;
}

engine::Rect QKPInputController::charactersBounds() const {
  if (characters_.empty()) return engine::Rect();
  // Starts from a real box and not from an empty one, which would pull the world origin into the
  // union.
  b2AABB bounds = characters_.front().object->bodyAABB();
  for (const Controlled& entry : characters_) bounds.Combine(entry.object->bodyAABB());
  const engine::Vec2 lower(bounds.lowerBound.x * kPixelsPerWorldUnit, bounds.lowerBound.y * kPixelsPerWorldUnit);
  const engine::Vec2 upper(bounds.upperBound.x * kPixelsPerWorldUnit, bounds.upperBound.y * kPixelsPerWorldUnit);
  // Converts corners to origin and size: world corners (1, 2) and (3, 5) become origin (20, 40)
  // and size 40 by 60.
  return engine::Rect(lower.x, lower.y, upper.x - lower.x, upper.y - lower.y);
}

// Works from the level's models and not from the controlled objects, so it can answer before any
// character is added. Two characters at (100, 0) and (300, 0) give (200, 0); none gives zero.
engine::Vec2 QKPInputController::startCharactersCenter() {
  engine::Vec2 sum;
  int count = 0;
  for (const std::shared_ptr<QKModelLevelSection>& section :
       QKModelController::getInstance()->getModels<QKModelLevelSection>()) {
    if (!section->initSection()) continue;
    for (const std::shared_ptr<QKModel>& object : section->objectModels()) {
      if (std::shared_ptr<QKModelObjectAssetCharacter> character =
              modelCastExact<QKModelObjectAssetCharacter>(object)) {
        sum += character->position(0.0f, 0);
        ++count;
      }
    }
  }
  return count == 0 ? engine::Vec2::ZERO : sum / static_cast<float>(count);
}

std::shared_ptr<QKModelComponentHealth> QKPInputController::firstCharacterHealth() const {
  if (characters_.empty()) return nullptr;
  // The first controlled object may have no model or one of another kind; either way the character
  // is empty and so is the answer.
  auto character = modelCast<QKModelObjectAssetCharacter>(characters_.front().object->controlledModel());
  std::shared_ptr<QKModelAssetCharacter> asset = character ? character->characterAsset() : nullptr;
  if (!asset) return nullptr;
  for (const std::shared_ptr<QKModelComponent>& component : asset->componentList()) {
    if (auto health = modelCastExact<QKModelComponentHealth>(component)) return health;
  }
  return nullptr;
}

int QKPInputController::firstCharacterZOrder() const {
  return characters_.empty() ? 0 : characters_.front().node->getLocalZOrder();
}

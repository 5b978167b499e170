/*
 * Runs the logic blocks of a component graph: signals come in through onBool(), onFloat() or
 * onSignalValue(), and results leave through the model's output attributes. An input is recognised
 * by comparing its pointer with the model's own attributes. State, Event, Remove and Spawner act
 * inside the signal handler, while Timer, Delay, Math, Converter and the animation curve send from
 * update(). Math and Converter only note new inputs in the handler, so several signals between two
 * updates give one output. They clear their flags before sending, so that a receiver which signals
 * back is heard at the next update.
 */
#include "components/QKLogicComponents.h"

#include <cstdlib>
#include <string>
#include <typeinfo>

#include "model/QKAnimationCurve.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreens.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelEntityAsset.h"
#include "package/QKModelController.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKSceneTransitionController.h"
#include "script/host/QKScriptController.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKScreenScene3D.h"

// --- Timer ---

void QKComponentTimer::setModel(const std::shared_ptr<QKModel>& model) {
  QKTypedComponent::setModel(model);
  elapsed_ = 0.0f;
  remaining_ = typedModel() != nullptr ? typedModel()->timerSample() : 0.0f;
}

void QKComponentTimer::update(float dt) {
  QKModelComponentTimer* model = typedModel();
  if (model == nullptr) return;
  remaining_ -= dt;
  // Sends at most one "Timeout" per update. The next period starts from a whole new sample, not
  // shortened by the overshoot: at -0.25 with a sample of 2, the timer goes on from 2.
  if (remaining_ <= 0.0f) {
    sendBool(model->attr<"Timeout">(), true);
    remaining_ = model->timerSample();
  }
  // Counts from setModel() on and is not set back by a timeout.
  elapsed_ += dt;
  sendFloat(model->attr<"Time">(), elapsed_);
}

// --- Delay ---

// Idle until a value or a reset arrives.
QKComponentDelay::QKComponentDelay() { setIdle(true); }

// The rooted values go while the context that rooted them still stands (the host is never
// destroyed before the components of a running game).
QKComponentDelay::~QKComponentDelay() = default;

// New values enter the list only here, because adding one must also end the idle state; an idle
// component gets no updates and would never count down.
void QKComponentDelay::schedule(Pending pending) {
  pending_.push_back(std::move(pending));
  setIdle(false);
}

void QKComponentDelay::onBool(QKBaseAttribute* input, bool value) {
  QKModelComponentDelay* model = typedModel();
  if (model == nullptr) return;
  if (input == model->attr<"In">()) {
    // The delay is copied on arrival, so changing "Delay" later does not move values already
    // waiting.
    schedule({model->attr<"Delay">()->value(), value, nullptr});
  } else if (input == model->attr<"Reset">() && value) {
    // The list is cleared at the next update, not here, so a value that arrives between the reset
    // and that update is dropped as well.
    resetRequested_ = true;
    setIdle(false);
  }
}

void QKComponentDelay::onSignalValue(QKBaseAttribute* input, JS::HandleValue value) {
  QKModelComponentDelay* model = typedModel();
  if (model == nullptr || input != model->attr<"In">()) {
    QKTypedComponent::onSignalValue(input, value);
    return;
  }
  // Booleans are kept as a plain flag and so work without a script engine.
  if (value.isBoolean()) {
    schedule({model->attr<"Delay">()->value(), value.toBoolean(), nullptr});
    return;
  }
  JSContext* cx = QKScriptController::exists() ? QKScriptController::getInstance()->context() : nullptr;
  if (cx == nullptr) return;  // a script value with no script engine to keep it
  // The value outlives this call, so it needs a persistent root; otherwise the garbage collector
  // could free or move what it refers to.
  schedule({model->attr<"Delay">()->value(), false, std::make_unique<JS::PersistentRootedValue>(cx, value)});
}

void QKComponentDelay::update(float dt) {
  if (resetRequested_ || !pending_.empty()) countDown(dt);
  // Nothing pending and no reset: the container skips the updates until a value or a reset
  // arrives (a receiver of what was sent may have sent one back).
  setIdle(!resetRequested_ && pending_.empty());
}

void QKComponentDelay::countDown(float dt) {
  if (resetRequested_) {
    resetRequested_ = false;
    pending_.clear();
  }
  QKModelComponentDelay* model = typedModel();
  if (model == nullptr || pending_.empty()) return;
  // The due records leave the list before they are sent: a receiver may signal back.
  std::vector<Pending> due;
  for (auto record = pending_.begin(); record != pending_.end();) {
    // A delay of 0 still waits for the next update, where 0 - dt makes it due. Values due in the
    // same update go out in order of arrival, whatever their remaining times.
    record->remaining -= dt;
    if (record->remaining <= 0.0f) {
      due.push_back(std::move(*record));
      record = pending_.erase(record);
    } else {
      ++record;
    }
  }
  if (owner() == nullptr) return;
  for (const Pending& record : due) {
    // A null value pointer marks a record that holds a boolean in its flag.
    if (record.value) {
      owner()->sendValue(model->attr<"Out">(), *record.value);
    } else {
      JS::Value flag = JS::BooleanValue(record.flag);  // not a GC thing: needs no root
      owner()->sendValue(model->attr<"Out">(), JS::HandleValue::fromMarkedLocation(&flag));
    }
  }
}

// --- Math ---

void QKComponentMath::attach(QKCompound* container) {
  QKTypedComponent::attach(container);
  QKModelComponentMath* model = typedModel();
  if (model == nullptr) return;
  operandA_ = model->attr<"A">()->value();
  operandB_ = model->attr<"B">()->value();
  const std::string operators = model->operators();
  operation_ = operators == "kAdd"        ? Operation::kAdd
               : operators == "kSubtract" ? Operation::kSubtract
                                          : Operation::kNone;
}

// A boolean counts as 1 or 0, so adding two true signals gives 2.
void QKComponentMath::onBool(QKBaseAttribute* input, bool value) { onFloat(input, value ? 1.0f : 0.0f); }

void QKComponentMath::onFloat(QKBaseAttribute* input, float value) {
  QKModelComponentMath* model = typedModel();
  if (model == nullptr) return;
  if (input == model->attr<"A">()) {
    operandA_ = value;
    operandAReceived_ = true;
  } else if (input == model->attr<"B">()) {
    operandB_ = value;
    operandBReceived_ = true;
  }
}

void QKComponentMath::update(float /*dt*/) {
  // Both operands must have arrived since the last result. After A = 5 and B = 3 give 2 by
  // subtraction, a new A alone sends nothing until B arrives again. If one operand comes twice,
  // the later value counts.
  if (!operandAReceived_ || !operandBReceived_) return;
  operandAReceived_ = false;
  operandBReceived_ = false;
  // An operator other than add or subtract still sends a result, which is 0.
  float result = 0.0f;
  if (operation_ == Operation::kAdd) result = operandA_ + operandB_;
  if (operation_ == Operation::kSubtract) result = operandA_ - operandB_;
  sendFloat(typedModel()->attr<" ">(), result);
}

// --- Converter ---

void QKComponentConverter::onFloat(QKBaseAttribute* input, float value) {
  QKModelComponentConverter* model = typedModel();
  if (model == nullptr) return;
  if (input == model->attr<"inXFloat">()) {
    vector_.x = value;
  } else if (input == model->attr<"inYFloat">()) {
    vector_.y = value;
  } else if (input == model->attr<"inZFloat">()) {
    vector_.z = value;
  } else {
    // An input that is none of the three axes must not trigger a send.
    return;
  }
  changed_ = true;
}

void QKComponentConverter::update(float /*dt*/) {
  if (!changed_) return;
  changed_ = false;
  // Axes without a new signal keep their last value, so one changed axis is enough to send the
  // whole vector.
  sendVec3(typedModel()->attr<"out3D">(), vector_);
}

// --- State ---

void QKComponentState::init() {
  QKModelComponentState* model = typedModel();
  // Enters the first state as if its input had been signalled, which also sends false to the
  // outputs of the others.
  if (model != nullptr && !model->states().empty()) onBool(model->states().front(), true);
}

void QKComponentState::onBool(QKBaseAttribute* input, bool value) {
  QKModelComponentState* model = typedModel();
  // A false signal is ignored: a state ends only when another input is signalled.
  if (model == nullptr || !value) return;
  const QKModelComponentState::StateMap map = model->stateMap();
  for (QKBaseAttribute* attribute : model->attributes()) {
    // The exact type test is what makes the static_cast below valid; attributes of derived types
    // are passed over.
    if (typeid(*attribute) != typeid(QKAttributeBool) || attribute->connectionKind() != kConnectionInput) continue;
    auto output = map.find(static_cast<QKAttributeBool*>(attribute));
    // With states A, B and C and a signal on B, the outputs get false, true, false, in the order
    // of the model's attributes.
    if (output != map.end()) sendBool(output->second, attribute == input);
  }
}

// --- Event ---

void QKComponentEvent::onBool(QKBaseAttribute* input, bool value) {
  QKModelComponentEvent* model = typedModel();
  if (model == nullptr || !value) return;
  if (input == model->gameOverAttribute()) {
    QKEntityCc* holder = entity();
    QKScreenScene3D* world = holder != nullptr ? holder->scene() : nullptr;
    // Repeated signals do not end a game that is already over.
    if (world != nullptr && !world->isGameOver()) world->gameOver(true);
  } else if (input == model->menuJumpAttribute()) {
    menuJump();
  }
}

void QKComponentEvent::menuJump() const {
  QKSceneTransitionController* transitions = QKSceneTransitionController::getInstance();
  QKScene3DScreen* shownWorld = transitions->currentScene3D();
  QKPScreenUi* shownScreen = transitions->currentScreen();
  const QKModel* self = typedModel();
  QKBaseAttribute* port = nullptr;
  // The port that stands for this component is looked up in the shown world first and in the shown
  // screen only if the world has none. The jump goes to the model at the far end of the port's
  // first connection.
  if (shownWorld != nullptr && shownWorld->sceneModel()) port = shownWorld->sceneModel()->navAttributeFor(self);
  if (port == nullptr && shownScreen != nullptr && shownScreen->model())
    port = shownScreen->model()->navAttributeFor(self);
  if (port == nullptr || port->connections().empty() || port->connections().front()->model() == nullptr) return;
  std::shared_ptr<QKModel> target = port->connections().front()->model()->sharedFromThis();
  if (!target) return;
  const bool pause = typedModel()->pauseCurrentWorld();
  if (shownScreen == nullptr) {
    // The world pointer was taken before this call, which may replace the world, so it is compared
    // with the current one before it is used.
    transitions->navigate(target);
    // The target opened over the world.
    if (shownWorld != nullptr && transitions->currentScene3D() == shownWorld) shownWorld->setPaused(pause);
    return;
  }
  // Mode 0 pauses the world shown under the new screen, 1 lets it run.
  shownScreen->navigateAfterTransition(target, pause ? 0 : 1);
}

// --- Remove ---

void QKComponentRemove::onBool(QKBaseAttribute* input, bool value) {
  QKModelComponentRemove* model = typedModel();
  if (model == nullptr || !value || input != model->attr<"Enabled">()) return;
  if (QKEntityCc* holder = entity()) holder->markRemoved();
}

// --- Spawner ---

void QKComponentSpawner::onBool(QKBaseAttribute* input, bool value) {
  QKModelComponentSpawner* model = typedModel();
  if (model == nullptr || !value || input != model->attr<"Enabled">()) return;
  QKEntityCc* holder = entity();
  QKScreenScene3D* world = holder != nullptr ? holder->scene() : nullptr;
  // A full scene makes nothing: no model is made for an entity it would refuse.
  if (world == nullptr || !world->roomForEntities()) return;
  const std::string text = model->spawnAsset();
  // strtoul() alone would read "12ab" as 12 and a word as 0, so anything but digits is turned away
  // first.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return;
  const std::uint32_t id = static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  std::shared_ptr<QKModel> asset = QKModelController::getInstance()->getModel(id);
  if (!asset) return;
  const QKBaseAttribute* object = model->attr<"Object">();
  // A unit actor is only an asset, so it gets a new entity model to stand in the world. A level
  // section already holds entity models, and those are used directly.
  if (std::shared_ptr<QKModelAssetUnitActor> actor = modelCastExact<QKModelAssetUnitActor>(asset)) {
    std::shared_ptr<QKModelEntityAsset> entityModel = QKModelEntityAsset::create();
    QKModelController::getInstance()->addModel(entityModel, QKModel::kAppend);
    entityModel->setAsset(actor);
    if (QKEntityCc* made = world->createEntityTree(entityModel, world, 0, true)) owner()->sendEntity(object, made);
    return;
  }
  if (std::shared_ptr<QKModelLevelSection> section = modelCast<QKModelLevelSection>(asset)) {
    for (const std::shared_ptr<QKModelEntity>& child : collectChildrenOfKind<QKModelEntity>(*section)) {
      // "Object" gets one signal for each entity made; a child for which nothing was made is
      // skipped.
      if (QKEntityCc* made = world->createEntityTree(child, world, 0, true)) owner()->sendEntity(object, made);
    }
  }
}

// --- Animation curve ---

void QKComponentAnimationCurve::attach(QKCompound* container) {
  QKTypedComponent::attach(container);
  QKModelComponentAnimationCurve* model = typedModel();
  // With nothing connected to "Play" no signal could start the curve, so it starts by itself.
  if (model != nullptr && model->attr<"Play">()->connections().empty()) setEnabled(true);
}

void QKComponentAnimationCurve::onBool(QKBaseAttribute* input, bool value) {
  QKModelComponentAnimationCurve* model = typedModel();
  if (model == nullptr || input != model->attr<"Play">()) return;
  // Both true and false rewind, so play always resumes from the beginning.
  playTime_ = 0.0f;
  setEnabled(value);
}

void QKComponentAnimationCurve::update(float dt) {
  QKModelComponentAnimationCurve* model = typedModel();
  if (model == nullptr) return;
  if (!started_) {
    started_ = true;
    if (!model->attr<"Output">()->connections().empty()) {
      // Switched off before the component is handed over, so that a receiver can switch it on
      // again during the call; the test below then lets it play in this same update.
      setEnabled(false);
      if (owner() != nullptr) owner()->sendComponent(model->attr<"Output">(), this);
    }
  }
  if (!isEnabled()) return;
  playTime_ += dt;
  const auto* out = model->attr<"Out">();
  // The offset is added to the stored value, which stays unchanged, so offsets do not pile up: a
  // value of 2 with an offset of 0.5 sends 2.5.
  sendFloat(out, out->value() + out->curveOffset(playTime_, 0));
  sendVec3(model->attr<"3D">(), model->attr<"3D">()->valueAt(playTime_, 0) * QKEntityCc::kSceneUnitsPerModelUnit);
  // Tested after sending, so the values at the end time still go out. A loop restarts at exactly
  // 0: with a duration of 1, reaching 1.05 drops the extra 0.05.
  if (playTime_ >= model->durationSeconds()) {
    if (model->attr<"Looped">()->value()) {
      playTime_ = 0.0f;
    } else {
      setEnabled(false);
    }
  }
}

QKAnimationCurve* QKComponentAnimationCurve::outCurve() const {
  QKModelComponentAnimationCurve* model = typedModel();
  if (model == nullptr) return nullptr;
  std::vector<QKAnimationCurve*> curves = model->attr<"Out">()->animationCurves(0);
  return curves.empty() ? nullptr : curves.front();
}

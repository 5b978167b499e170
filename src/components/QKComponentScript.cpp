/*
 * Turns life-cycle steps, signals and touches into calls on the component's script object. Without
 * a running host and its context no script is called. Incoming signals are converted to a script
 * value and meet in signal(), whatever their type; emitSignal sends values the other way, through
 * the container's routes. Touches arrive through a listener whose callbacks hold `this`, so the
 * listener must be gone before the component is.
 */
#include "components/QKComponentScript.h"

#include <js/ValueArray.h>

#include "components/QKCompound.h"
#include "engine/director/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListenerTouchOneByOne.h"
#include "engine/events/Touch.h"
#include "model/QKBaseAttribute.h"
#include "model/QKModel.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptValues.h"
#include "world3d/QKEntityCc.h"

namespace {

// The host when one runs (a component exists only once a host made it).
QKScriptController* host() { return QKScriptController::exists() ? QKScriptController::getInstance() : nullptr; }

// The hooks, by names whose keys the host keeps.
QKScriptMethodName initHook("init");
QKScriptMethodName startHook("start");
QKScriptMethodName updateHook("update");
QKScriptMethodName removeHook("onRemove");
QKScriptMethodName resizeHook("screenResize");
QKScriptMethodName signalHook("signal");

}  // namespace

QKComponentScript::QKComponentScript(JSObject* object) { setJsObject(object); }

// The order matters: the listener goes first because its callbacks use this object, the remove
// hook runs while the script object is still held, and only then is that object released. The hook
// has to be run here, since from the base destructor the override of onRemove would no longer be
// reached.
QKComponentScript::~QKComponentScript() {
  disableTouch();
  runRemoveHook();
  releaseJsObject();
}

void QKComponentScript::onRemove() {
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr) return;
  JSContext* cx = scripts->context();
  JS::RootedObject object(cx, jsObject());
  scripts->callMethodNoResult(object, removeHook, JS::HandleValueArray::empty(), true);
}

void QKComponentScript::init() {
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr) return;
  JS::RootedObject object(scripts->context(), jsObject());
  scripts->callMethodNoResult(object, initHook, JS::HandleValueArray::empty(), true);
}

void QKComponentScript::start() {
  // The size is recorded even when no script can be called, so the first update reports only a
  // change that came after the start.
  lastFrameSize_ = QKCompound::currentFrameSize();
  if (QKCompound* container = owner()) container->forgetFrameSize();
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr) return;
  JS::RootedObject object(scripts->context(), jsObject());
  scripts->callMethodNoResult(object, startHook, JS::HandleValueArray::empty(), true);
}

void QKComponentScript::update(float dt) {
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr) return;
  JSContext* cx = scripts->context();
  JS::RootedObject object(cx, jsObject());
  // Started at 800 by 600 and now at 1024 by 768, the script gets screenResize(1024, 768) once and
  // then its update; in the next frame the record matches and only update is called.
  if (QKCompound::frameSizeMayHaveChanged()) {
    const engine::Size size = QKCompound::currentFrameSize();
    if (size.width != lastFrameSize_.width || size.height != lastFrameSize_.height) {
      lastFrameSize_ = size;
      JS::RootedValueArray<2> sizes(cx);
      sizes[0].set(jsNumberValue(size.width));
      sizes[1].set(jsNumberValue(size.height));
      scripts->callMethodNoResult(object, resizeHook, sizes, true);
    }
  }
  JS::RootedValueArray<1> arguments(cx);
  arguments[0].setDouble(dt);
  scripts->callMethodNoResult(object, updateHook, arguments, true);
}

void QKComponentScript::signal(QKBaseAttribute* input, JS::HandleValue value) {
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr || input == nullptr) return;
  JSContext* cx = scripts->context();
  // The name string is created here, so the global's realm has to be entered first; callers that
  // need no realm of their own, such as onBool, rely on this.
  JSAutoRealm realm(cx, scripts->globalObject());
  JS::RootedObject object(cx, jsObject());
  JS::RootedValueArray<2> arguments(cx);
  JSString* name = jsNewString(cx, input->name());
  // A failed allocation can leave an exception pending on the context. It is cleared so that it
  // does not surface in a later, unrelated script call, and the signal is dropped.
  if (name == nullptr) {
    JS_ClearPendingException(cx);
    return;
  }
  // The raw string pointer goes into the rooted array before anything else can allocate, because a
  // garbage collection would not see it in a plain local.
  arguments[0].setString(name);
  arguments[1].set(value);
  scripts->callMethodNoResult(object, signalHook, arguments, false);
}

void QKComponentScript::onBool(QKBaseAttribute* input, bool value) {
  signal(input, value ? JS::TrueHandleValue : JS::FalseHandleValue);
}

void QKComponentScript::onFloat(QKBaseAttribute* input, float value) {
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr) return;
  JS::RootedValue number(scripts->context(), jsNumberValue(value));
  signal(input, number);
}

void QKComponentScript::onVec2(QKBaseAttribute* input, const engine::Vec2& value) {
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr) return;
  JSContext* cx = scripts->context();
  JSAutoRealm realm(cx, scripts->globalObject());
  JSObject* made = jsNewVec2(cx, value);
  // If the vector object could not be made, the signal still goes out, with null as its value. The
  // result is rooted at once, before signal() allocates the name.
  JS::RootedValue vector(cx, made != nullptr ? JS::ObjectValue(*made) : JS::NullValue());
  signal(input, vector);
}

void QKComponentScript::onVec3(QKBaseAttribute* input, const engine::Vec3& value) {
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr) return;
  JSContext* cx = scripts->context();
  JSAutoRealm realm(cx, scripts->globalObject());
  JSObject* made = jsNewVec3(cx, value);
  JS::RootedValue vector(cx, made != nullptr ? JS::ObjectValue(*made) : JS::NullValue());
  signal(input, vector);
}

void QKComponentScript::onString(QKBaseAttribute* input, const std::string& value) {
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr) return;
  JSContext* cx = scripts->context();
  JSAutoRealm realm(cx, scripts->globalObject());
  JSString* text = jsNewString(cx, value);
  // Unlike a vector, a string that cannot be made drops the whole signal instead of sending null.
  if (text == nullptr) {
    JS_ClearPendingException(cx);
    return;
  }
  JS::RootedValue string(cx, JS::StringValue(text));
  signal(input, string);
}

void QKComponentScript::onSignalValue(QKBaseAttribute* input, JS::HandleValue value) { signal(input, value); }

void QKComponentScript::onEntity(QKBaseAttribute* input, QKEntityCc* value) {
  // An entity that no script has reached yet has no script object: the script receives null.
  JSObject* wrapper = value != nullptr ? value->jsObject() : nullptr;
  QKScriptController* scripts = host();
  // The null path may be taken without a host, since signal() makes the same check again before it
  // touches the context.
  if (wrapper == nullptr || scripts == nullptr || scripts->context() == nullptr) {
    signal(input, JS::NullHandleValue);
    return;
  }
  JS::RootedValue entity(scripts->context(), JS::ObjectValue(*wrapper));
  signal(input, entity);
}

// Delivery is immediate: the receivers' onSignalValue runs before this returns, so a script that
// emits a signal may be called again, through another component, inside its own call.
void QKComponentScript::emitSignal(const std::string& name, JS::HandleValue value) {
  if (owner() == nullptr || !model()) return;
  QKBaseAttribute* output = model()->findAttribute(name);
  if (output != nullptr) owner()->sendValue(output, value);
}

void QKComponentScript::enableTouch(bool swallowTouches, int priority) {
  // Enabling twice replaces the listener, so the component has one registration at most and the
  // new priority and swallowing take effect.
  disableTouch();
  touchListener_.reset(engine::EventListenerTouchOneByOne::create());
  touchListener_->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) {
    return onTouchBegan(touch, event);
  };
  touchListener_->onTouchMoved = [this](engine::Touch* touch, engine::Event* event) { onTouchMoved(touch, event); };
  touchListener_->onTouchEnded = [this](engine::Touch* touch, engine::Event* event) { onTouchEnded(touch, event); };
  touchListener_->setSwallowTouches(swallowTouches);
  engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(touchListener_.get(),
                                                                                           priority);
}

void QKComponentScript::disableTouch() {
  if (!touchListener_) return;
  // The dispatcher has to drop the listener while the reference here still keeps it alive.
  engine::Director::getInstance()->getEventDispatcher()->removeEventListener(touchListener_.get());
  touchListener_.reset();
}

namespace {

// Calls a touch function with (location, id), the location with its origin at the top left.
bool callTouch(JSObject* wrapper, const char* name, engine::Touch* touch, JS::MutableHandleValue result) {
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr || touch == nullptr) return false;
  JSContext* cx = scripts->context();
  JSAutoRealm realm(cx, scripts->globalObject());
  JS::RootedObject object(cx, wrapper);
  const engine::Vec2 location = touch->getLocation();
  const float height = engine::Director::getInstance()->getWinSize().height;
  // In a window 600 high, a touch the engine reports at (100, 450) reaches the script as (100,
  // 150).
  JSObject* point = jsNewVec2(cx, engine::Vec2(location.x, height - location.y));
  JS::RootedValueArray<2> arguments(cx);
  arguments[0].set(point != nullptr ? JS::ObjectValue(*point) : JS::NullValue());
  arguments[1].setInt32(touch->getID());
  return scripts->callMethod(object, name, arguments, result, false);
}

}  // namespace

bool QKComponentScript::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
  // A hidden entity refuses the touch before its script hears of it. A component without an
  // entity, as in the scene's own container, has no such test to pass.
  if (QKEntityCc* owning = entity(); owning != nullptr && !owning->isVisible()) return false;
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr) return true;
  JS::RootedValue result(scripts->context());
  callTouch(jsObject(), "touchBegan", touch, &result);
  // Only a real boolean decides. A script that returns nothing, or the number 0, still claims the
  // touch; it must return false to let it go.
  return result.isBoolean() ? result.toBoolean() : true;
}

void QKComponentScript::onTouchMoved(engine::Touch* touch, engine::Event* /*event*/) {
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr) return;
  JS::RootedValue result(scripts->context());
  // Scripts define this function as "touchMove", without the final d of the handler's name, so the
  // two spellings must not be made alike on one side alone.
  callTouch(jsObject(), "touchMove", touch, &result);
}

void QKComponentScript::onTouchEnded(engine::Touch* touch, engine::Event* /*event*/) {
  QKScriptController* scripts = host();
  if (scripts == nullptr || scripts->context() == nullptr) return;
  JS::RootedValue result(scripts->context());
  callTouch(jsObject(), "touchEnded", touch, &result);
}

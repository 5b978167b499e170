/*
 * Gives scripts static, argument-checked reads of the pointer state held by the shared
 * QKInputHandler. A native checks its argument count, asks the handler for the current value and
 * converts it into the call's result. Nothing is cached here, so two reads in one script can
 * differ if the handler's state changes between them.
 */
#include "scriptclasses/QKScriptInputClass.h"

#include <jsapi.h>

#include "app/input/QKInputHandler.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptValues.h"

namespace inputclass {
namespace {

constexpr const char* kInputNoArguments = "expecting zero arguments";

bool noArguments(JSContext* cx, const JS::CallArgs& args) {
  return args.length() == 0 || jsReportError(cx, "%s", kInputNoArguments);
}

// The callers fetch the point before the count is checked here, so a refused call has already read
// the handler. If no vector object can be made, the script gets null and the call still succeeds.
bool setPoint(JSContext* cx, const JS::CallArgs& args, const engine::Vec2& point) {
  if (!noArguments(cx, args)) return false;
  JSObject* vector = jsNewVec2(cx, point);
  if (vector != nullptr) {
    args.rval().setObject(*vector);
  } else {
    args.rval().setNull();
  }
  return true;
}

bool jsHasTouch(JSContext* cx, const JS::CallArgs& args) {
  if (!noArguments(cx, args)) return false;
  args.rval().setBoolean(QKInputHandler::getInstance()->isTouching());
  return true;
}

bool jsStartTouchPosition(JSContext* cx, const JS::CallArgs& args) {
  return setPoint(cx, args, QKInputHandler::getInstance()->touchStartPosition());
}

bool jsCurrentTouchPosition(JSContext* cx, const JS::CallArgs& args) {
  return setPoint(cx, args, QKInputHandler::getInstance()->touchPosition());
}

bool jsIsMouseButtonPressed(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 1) return jsReportError(cx, "expecting 1 argument - button");
  // The button is truncated before the lookup, so 1.9 asks about button 1. A button that is not in
  // the pressed set answers false, whatever its number.
  args.rval().setBoolean(QKInputHandler::getInstance()->pressedMouseButtons().count(jsToTruncatedInt(args[0])) > 0);
  return true;
}

bool jsMousePosition(JSContext* cx, const JS::CallArgs& args) {
  return setPoint(cx, args, QKInputHandler::getInstance()->mousePosition());
}

const JSFunctionSpec kInputStatics[] = {
    QK_JS_FN("hasTouch", jsHasTouch, 0),
    QK_JS_FN("startTouchPosition", jsStartTouchPosition, 0),
    QK_JS_FN("currentTouchPosition", jsCurrentTouchPosition, 0),
    QK_JS_FN("isMouseButtonPressed", jsIsMouseButtonPressed, 1),
    QK_JS_FN("mousePosition", jsMousePosition, 0),
    JS_FS_END,
};

}  // namespace
}  // namespace inputclass

// Only static methods are filled in, so no native object is looked up from `this`.
void installInputClass() {
  QKScriptClassDefinition definition;
  definition.staticMethods = inputclass::kInputStatics;
  installScriptClass(QKScriptClassId::kInput, definition);
}

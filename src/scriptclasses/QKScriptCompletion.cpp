/*
 * Lets native services call back into script after the native call that started them has returned.
 * The constructor roots the function and its global, call() runs the function through the script
 * controller, and release() drops both roots. The two factories wrap a completion in a shared
 * pointer, so copies of one handler share a single rooted function.
 */
#include "scriptclasses/QKScriptCompletion.h"

#include <js/CallAndConstruct.h>
#include <js/GlobalObject.h>

#include "script/host/QKScriptController.h"

QKScriptCompletion::QKScriptCompletion(JSContext* cx, JS::HandleValue function)
    : cx_(cx),
      global_(std::make_unique<JS::PersistentRootedObject>(cx, JS::CurrentGlobalOrNull(cx))),
      function_(std::make_unique<JS::PersistentRootedValue>(cx, function)) {}

void QKScriptCompletion::call(const JS::HandleValueArray& arguments) {
  // The first two tests fail after release(); the last fails when no global was current at
  // construction.
  if (!global_ || !function_ || !global_->get()) return;
  if (!QKScriptController::exists()) return;
  JS::RootedValue function(cx_, function_->get());
  JS::RootedValue result(cx_);
  QKScriptController::getInstance()->callFunction(*global_, function, arguments, &result);
}

void QKScriptCompletion::release() {
  function_.reset();
  global_.reset();
}

bool jsIsCompletionFunction(JS::HandleValue value) { return value.isObject() && JS::IsCallable(&value.toObject()); }

std::function<void()> jsPurchaseCompletion(JSContext* cx, JS::HandleValue function) {
  auto completion = std::make_shared<QKScriptCompletion>(cx, function);
  return [completion]() {
    completion->call(JS::HandleValueArray::empty());
    // Every copy of the handler shares this completion, so a second answer from the store finds it
    // released and calls nothing.
    completion->release();
  };
}

std::function<void(bool, bool)> jsAdCompletion(JSContext* cx, JS::HandleValue function) {
  auto completion = std::make_shared<QKScriptCompletion>(cx, function);
  // There is no release() here, because the function has to survive for the next answer. The
  // context is captured to root the two flags for the length of the call.
  return [completion, cx](bool first, bool second) {
    JS::RootedValueArray<2> values(cx);
    values[0].setBoolean(first);
    values[1].setBoolean(second);
    completion->call(values);
  };
}

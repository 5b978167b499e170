// A script function kept for a service that answers later (a store purchase, a rewarded
// video): the function and the global it belongs to stay rooted until the handler lets go.
#pragma once

#include <jsapi.h>

#include <functional>
#include <memory>

class QKScriptCompletion {
 public:
  // Roots `function` (a callable value) and the current global.
  QKScriptCompletion(JSContext* cx, JS::HandleValue function);
  QKScriptCompletion(const QKScriptCompletion&) = delete;
  QKScriptCompletion& operator=(const QKScriptCompletion&) = delete;

  // Calls the function with the arguments (its result ignored; an error it throws is logged as
  // the host logs script errors). Nothing once released.
  void call(const JS::HandleValueArray& arguments);
  // Unroots both; later calls do nothing.
  void release();

 private:
  JSContext* cx_;
  std::unique_ptr<JS::PersistentRootedObject> global_;
  std::unique_ptr<JS::PersistentRootedValue> function_;
};

// True when the value is a function a completion can keep.
bool jsIsCompletionFunction(JS::HandleValue value);
// The purchase handler: calls the function once with no arguments, then lets go of it.
std::function<void()> jsPurchaseCompletion(JSContext* cx, JS::HandleValue function);
// The rewarded-video handler: calls the function with two flags each time; lets go of it when
// the handler is destroyed.
std::function<void(bool, bool)> jsAdCompletion(JSContext* cx, JS::HandleValue function);

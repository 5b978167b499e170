// The script host for tests: a fresh host on a chosen folder of start-up scripts, and script
// text evaluated the way the host evaluates it, with its value. For the binaries that link the
// script host; they define QK_PLAYER_RESOURCES as the folder of the player's start-up scripts
// (tests/CMakeLists.txt).
#pragma once

#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/Exception.h>
#include <js/PropertyAndElement.h>
#include <js/SourceText.h>
#include <jsapi.h>

#include <string>

#include "engine/platform/FileUtils.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptReporter.h"
#include "script/host/QKScriptValues.h"

namespace scripttest {

// The folder of the player's own start-up scripts.
inline const char* playerResources() { return QK_PLAYER_RESOURCES; }

// Tears down the host there is and starts one whose "scripts/init.js" and "scripts/Event.js"
// come from `resourceRoot`; the resource root is restored afterwards.
inline QKScriptController* startHost(const std::string& resourceRoot, const QKScriptHostSettings& settings = {}) {
  QKScriptController::destroyInstance();
  engine::FileUtils* files = engine::FileUtils::getInstance();
  std::string previousRoot = files->getResourceRoot();
  files->setResourceRoot(resourceRoot);
  QKScriptController::setSettingsForNextInstance(settings);
  QKScriptController* host = QKScriptController::getInstance();
  QKScriptController::setSettingsForNextInstance(QKScriptHostSettings());
  files->setResourceRoot(previousRoot);
  return host;
}

struct ScriptRun {
  bool ok = false;
  std::string value;  // the result through the engine's ToString; empty after a failure
};

// Evaluates `text` in the global object without a file name; a failure writes its error line as
// the host does. The host must be ready. Each run is a script of its own: the lines written
// before it are forgotten (their repeats counted), so that its own are written, not counted as
// repeats of another run's from the same unnamed place.
inline ScriptRun run(const std::string& text) {
  jsFlushRepeatedErrors();
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  ScriptRun outcome;
  if (!cx) return outcome;
  JSAutoRealm realm(cx, host->globalObject());
  JS::SourceText<mozilla::Utf8Unit> source;
  JS::RootedValue result(cx);
  JS::CompileOptions options(cx);
  outcome.ok = source.init(cx, text.data(), text.size(), JS::SourceOwnership::Borrowed) &&
               JS::Evaluate(cx, options, source, &result);
  if (!outcome.ok) {
    jsReportPendingException(cx, QKScriptErrorText::kException);
    return outcome;
  }
  if (!jsToString(cx, result, &outcome.value)) JS_ClearPendingException(cx);
  return outcome;
}

// Makes `object` the global variable `name`.
inline bool setGlobal(const char* name, JSObject* object) {
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  JSAutoRealm realm(cx, host->globalObject());
  JS::RootedObject global(cx, host->globalObject());
  JS::RootedValue value(cx, object ? JS::ObjectValue(*object) : JS::NullValue());
  return JS_SetProperty(cx, global, name, value);
}

// The global variable `name` when it holds an object, else null.
inline JSObject* globalObjectNamed(const char* name) {
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  JSAutoRealm realm(cx, host->globalObject());
  JS::RootedObject global(cx, host->globalObject());
  JS::RootedValue value(cx);
  if (!JS_GetProperty(cx, global, name, &value) || !value.isObject()) return nullptr;
  return &value.toObject();
}

}  // namespace scripttest

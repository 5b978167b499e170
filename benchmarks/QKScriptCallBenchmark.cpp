// A hook call from C++ into a script, as the script component makes one every frame: through
// the host's callMethod (the realm, the running object, the function's lookup, the call and its
// error check, the watchdog's marks of the call's start and end, the look at the promise jobs)
// against a raw JS_CallFunctionName of the same function inside a realm entered once; the
// host's watchdog thread runs meanwhile. Run by hand:
//   build/benchmarks/qk_script_benchmark
#include <benchmark/benchmark.h>
#include <js/CallAndConstruct.h>
#include <js/PropertyAndElement.h>
#include <js/ValueArray.h>

#include "engine/platform/FileUtils.h"
#include "script/host/QKScriptController.h"

namespace {

constexpr const char* kComponent = "var component = { frames: 0, update: function (dt) { this.frames += dt; } };";

// The component object of the script above; the host must be running.
JSObject* component(QKScriptController* host) {
  JSContext* cx = host->context();
  JS::RootedObject global(cx, host->globalObject());
  JS::RootedValue value(cx);
  if (!JS_GetProperty(cx, global, "component", &value) || !value.isObject()) return nullptr;
  return &value.toObject();
}

void BM_CallMethod(benchmark::State& state) {
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  JSAutoRealm realm(cx, host->globalObject());
  JS::RootedObject object(cx, component(host));
  JS::RootedValueArray<1> arguments(cx);
  arguments[0].setDouble(1.0 / 60.0);
  JS::RootedValue result(cx);
  for (auto _ : state) {
    if (!host->callMethod(object, "update", arguments, &result, true)) state.SkipWithError("call failed");
  }
}

void BM_RawCallFunctionName(benchmark::State& state) {
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  JSAutoRealm realm(cx, host->globalObject());
  JS::RootedObject object(cx, component(host));
  JS::RootedValueArray<1> arguments(cx);
  arguments[0].setDouble(1.0 / 60.0);
  JS::RootedValue result(cx);
  for (auto _ : state) {
    if (!JS_CallFunctionName(cx, object, "update", arguments, &result)) state.SkipWithError("call failed");
  }
}

BENCHMARK(BM_CallMethod)->MinTime(1.0);
BENCHMARK(BM_RawCallFunctionName)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  engine::FileUtils::getInstance()->setResourceRoot(QK_PLAYER_RESOURCES);
  QKScriptController* host = QKScriptController::getInstance();
  if (!host->isReady() || !host->evaluateScript(kComponent)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

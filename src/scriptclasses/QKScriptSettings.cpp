#include "scriptclasses/QKScriptSettings.h"

#include <js/Exception.h>
#include <js/ValueArray.h>

#include <optional>
#include <string>
#include <utility>

#include "app/settings/QKPSettingsController.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptValues.h"

namespace {

// Runs `call` (host, context, global object) in the global object's realm; nothing without a
// ready host. The host is made when there is none yet.
template <class Call>
void inGlobal(Call call) {
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  if (cx == nullptr) return;
  JSAutoRealm realm(cx, host->globalObject());
  JS::RootedObject global(cx, host->globalObject());
  call(host, cx, global);
}

class HostSettingsScripts final : public QKSettingsScripts {
 public:
  bool exists() const override { return QKScriptController::exists(); }

  std::optional<std::string> settingsToJson() override {
    std::optional<std::string> text;
    inGlobal([&text](QKScriptController* host, JSContext* cx, JS::HandleObject global) {
      JS::RootedValue result(cx);
      if (!host->callMethod(global, "SettingsToJSON", JS::HandleValueArray::empty(), &result, true) ||
          !result.isString()) {
        return;
      }
      std::string made;
      if (!jsToString(cx, result, &made)) {
        JS_ClearPendingException(cx);
        return;
      }
      text = std::move(made);
    });
    return text;
  }

  void jsonToSettings(const std::string& text) override {
    inGlobal([&text](QKScriptController* host, JSContext* cx, JS::HandleObject global) {
      JSString* string = jsNewString(cx, text);
      if (string == nullptr) {
        JS_ClearPendingException(cx);
        return;
      }
      JS::RootedValue argument(cx, JS::StringValue(string));
      host->callMethodNoResult(global, "JSONToSettings", JS::HandleValueArray(argument), true);
    });
  }

  void resetSettings() override {
    inGlobal([](QKScriptController* host, JSContext*, JS::HandleObject global) {
      host->callMethodNoResult(global, "ResetSettings", JS::HandleValueArray::empty(), true);
    });
  }
};

}  // namespace

void installScriptSettings() {
  static HostSettingsScripts scripts;  // lives to the end of the program, as the save data may
  QKSettingsScripts::install(&scripts);
}

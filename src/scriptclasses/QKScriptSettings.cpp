#include "scriptclasses/QKScriptSettings.h"

#include <js/Exception.h>
#include <js/ValueArray.h>

#include <optional>
#include <string>

#include "app/settings/QKPSettingsController.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptValues.h"

namespace {

class HostSettingsScripts final : public QKSettingsScripts {
 public:
  bool exists() const override { return QKScriptController::exists(); }

  std::optional<std::string> settingsToJson() override {
    QKScriptController* host = QKScriptController::getInstance();
    JSContext* cx = host->context();
    if (cx == nullptr) return std::nullopt;
    JSAutoRealm realm(cx, host->globalObject());
    JS::RootedObject global(cx, host->globalObject());
    JS::RootedValue result(cx);
    if (!host->callMethod(global, "SettingsToJSON", JS::HandleValueArray::empty(), &result, true) ||
        !result.isString()) {
      return std::nullopt;
    }
    std::string text;
    if (!jsToString(cx, result, &text)) {
      JS_ClearPendingException(cx);
      return std::nullopt;
    }
    return text;
  }

  void jsonToSettings(const std::string& text) override {
    QKScriptController* host = QKScriptController::getInstance();
    JSContext* cx = host->context();
    if (cx == nullptr) return;
    JSAutoRealm realm(cx, host->globalObject());
    JS::RootedObject global(cx, host->globalObject());
    JSString* string = jsNewString(cx, text);
    if (string == nullptr) {
      JS_ClearPendingException(cx);
      return;
    }
    JS::RootedValue argument(cx, JS::StringValue(string));
    host->callMethodNoResult(global, "JSONToSettings", JS::HandleValueArray(argument), true);
  }

  void resetSettings() override {
    QKScriptController* host = QKScriptController::getInstance();
    JSContext* cx = host->context();
    if (cx == nullptr) return;
    JSAutoRealm realm(cx, host->globalObject());
    JS::RootedObject global(cx, host->globalObject());
    host->callMethodNoResult(global, "ResetSettings", JS::HandleValueArray::empty(), true);
  }
};

}  // namespace

void installScriptSettings() {
  static HostSettingsScripts scripts;  // lives to the end of the program, as the save data may
  QKSettingsScripts::install(&scripts);
}

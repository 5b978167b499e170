#include "scriptclasses/QKScriptSettings.h"

#include <js/Exception.h>
#include <js/String.h>
#include <js/ValueArray.h>

#include <optional>
#include <string>
#include <utility>

#include "app/settings/QKPSettingsController.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptReporter.h"
#include "script/host/QKScriptValues.h"

namespace {

// Runs `call` (host, context, global object) in the global object's realm and gives what it
// returns; `none` without a ready host. The host is made when there is none yet.
template <class Result, class Call>
Result inGlobal(Result none, Call call) {
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  if (cx == nullptr) return none;
  JSAutoRealm realm(cx, host->globalObject());
  JS::RootedObject global(cx, host->globalObject());
  return call(host, cx, global);
}

// Why a call of the global function `name` failed: the error it held back, else the function's
// absence, else a refusal of the host (scripts stopped until their memory is freed).
std::string settingsCallFailure(JSContext* cx, JS::HandleObject global, const char* name,
                                QKScriptErrorCapture& errors) {
  std::string reason = errors.takeFirst();
  if (!reason.empty()) return reason;
  bool found = false;
  if (JS_HasProperty(cx, global, name, &found) && !found) return std::string("there is no ") + name + " function";
  JS_ClearPendingException(cx);
  return "the script host did not run it";
}

class HostSettingsScripts final : public QKSettingsScripts {
 public:
  bool exists() const override { return QKScriptController::exists(); }

  QKScriptSettingsText settingsToJson() override {
    return inGlobal(
        QKScriptSettingsText{std::nullopt, "the script host did not start"},
        [](QKScriptController* host, JSContext* cx, JS::HandleObject global) {
          QKScriptErrorCapture errors;
          JS::RootedValue result(cx);
          if (!host->callMethod(global, "SettingsToJSON", JS::HandleValueArray::empty(), &result, true)) {
            return QKScriptSettingsText{std::nullopt, settingsCallFailure(cx, global, "SettingsToJSON", errors)};
          }
          if (!result.isString()) {
            return QKScriptSettingsText{
                std::nullopt, std::string("SettingsToJSON gave ") + JS::InformalValueTypeName(result) + ", not a text"};
          }
          // The text is read after the call that made it, under the scripts' bound still, and only
          // when a save can keep it: its length is known before a character of it is read.
          QKScriptController::ValueScope bound(host);
          std::string made;
          switch (jsReadString(cx, result.toString(), kScriptSettingsMaxBytes, &made)) {
            case QKScriptTextRead::kRead: {
              // The store ends a text at a NUL: such a text would be kept cut, and found damaged at
              // the next start.
              const std::size_t nul = made.find('\0');
              if (nul != std::string::npos) {
                return QKScriptSettingsText{std::nullopt, "SettingsToJSON gave a text with a NUL character at byte " +
                                                              std::to_string(nul) + ", which a save cannot keep"};
              }
              return QKScriptSettingsText{std::move(made), std::string()};
            }
            case QKScriptTextRead::kTooLong:
              return QKScriptSettingsText{
                  std::nullopt,
                  "SettingsToJSON gave a text of " + std::to_string(JS::GetStringLength(result.toString())) +
                      " characters, more than the " + std::to_string(kScriptSettingsMaxBytes) + " bytes a save keeps"};
            case QKScriptTextRead::kFailed:
              break;
          }
          jsReportPendingException(cx, QKScriptErrorText::kMessage);
          std::string reason = errors.takeFirst();
          return QKScriptSettingsText{std::nullopt, reason.empty() ? "its text could not be read" : reason};
        });
  }

  QKScriptSettingsRestore jsonToSettings(const std::string& text) override {
    using Outcome = QKScriptSettingsRestore::Outcome;
    return inGlobal(
        QKScriptSettingsRestore{},
        [&text](QKScriptController* host, JSContext* cx, JS::HandleObject global) -> QKScriptSettingsRestore {
          QKScriptErrorCapture errors;
          JSString* string = jsNewString(cx, text);
          if (string == nullptr) {
            // Out of memory, or a text that is no UTF-8 (which no save writes): only the latter
            // says anything of the text.
            const Outcome outcome = JS_IsThrowingOutOfMemory(cx) ? Outcome::kStopped : Outcome::kRefused;
            jsReportPendingException(cx, QKScriptErrorText::kMessage);
            std::string reason = errors.takeFirst();
            return {outcome, reason.empty() ? "the text could not be given to the scripts" : reason};
          }
          JS::RootedValue argument(cx, JS::StringValue(string));
          if (host->callMethodNoResult(global, "JSONToSettings", JS::HandleValueArray(argument), true)) return {};
          const bool stopped = host->lastCallStopped();
          return {stopped ? Outcome::kStopped : Outcome::kRefused,
                  settingsCallFailure(cx, global, "JSONToSettings", errors)};
        });
  }

  void resetSettings() override {
    inGlobal(false, [](QKScriptController* host, JSContext*, JS::HandleObject global) {
      return host->callMethodNoResult(global, "ResetSettings", JS::HandleValueArray::empty(), true);
    });
  }
};

}  // namespace

void installScriptSettings() {
  static HostSettingsScripts scripts;  // lives to the end of the program, as the save data may
  QKSettingsScripts::install(&scripts);
}

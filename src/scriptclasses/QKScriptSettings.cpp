#include "scriptclasses/QKScriptSettings.h"

#include <js/Exception.h>
#include <js/String.h>
#include <js/ValueArray.h>

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "app/settings/QKPSettingsController.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptJsonCost.h"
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

constexpr std::uint64_t kMiB = 1024u * 1024u;

std::uint64_t inMiB(std::uint64_t bytes) { return (bytes + kMiB - 1) / kMiB; }

// A text of the settings this long is collected as soon as the save has read it: the collection
// marks everything the scripts hold, which for a shorter text costs more than the fresh memory
// the next save's text would take.
constexpr std::size_t kCollectAfterChars = 8u << 20;

// What a fresh host's own objects take of the object heap before a restore.
constexpr std::uint64_t kHostHeapBytes = kMiB;

// Why the next start could not read a text back within the scripts' bounds; empty when it can. The
// restore starts from empty settings, what they held collected, in a host that runs nothing else
// yet, and gets a budget in proportion to the text (restoreBudget). The game plays on after it:
// the text may fill the object heap to seven eighths.
std::string restoreProblem(const QKScriptController& host, const QKJsonTextScan& scan) {
  const std::uint64_t heapRoom = host.heapBound() - host.heapBound() / 8 - kHostHeapBytes;
  if (scan.heapBytes > heapRoom) {
    return "its text holds " + std::to_string(scan.objects + scan.arrays) + " objects and arrays and " +
           std::to_string(scan.strings) + " strings: about " + std::to_string(inMiB(scan.heapBytes)) +
           " MiB of object heap read back, past the " + std::to_string(heapRoom / kMiB) +
           " MiB a restore may take of " + std::to_string(host.heapBound() / kMiB) +
           " (a shared object is read back once per reference)";
  }
  if (scan.memoryBytes > host.memoryBound()) {
    return "reading its text back would take about " + std::to_string(inMiB(scan.memoryBytes)) +
           " MiB at once (the text, an array of " + std::to_string(scan.largestArray) +
           " elements, the parse's room), more than the " + std::to_string(host.memoryBound() / kMiB) +
           " MiB scripts may hold";
  }
  return std::string();
}

// The budget of a restore: the call's own, and as much again for each 8 MiB of text (reading a
// text back takes time in proportion to it, and a busy machine's memory is slower).
std::chrono::milliseconds restoreBudget(const QKScriptController& host, std::size_t textBytes) {
  const std::chrono::milliseconds budget = host.callBudget();
  return budget + budget * static_cast<std::int64_t>(textBytes / 1024) / (8 * 1024);
}

// What the save says of the text: the settings' own when the player's function made it (the game
// wrote no SettingsToJSON), else the game's function's.
std::string textOf(bool playerOwn) { return playerOwn ? "the settings' text" : "SettingsToJSON gave a text that"; }

std::string tooDeep(bool playerOwn) {
  return (playerOwn ? std::string("the settings nest") : textOf(false) + " nests") + " deeper than the " +
         std::to_string(kScriptSettingsMaxDepth) + " levels a save keeps";
}

// The text of "SettingsToJSON", read after the call that made it under the scripts' bound, when a
// save keeps it: within the bytes a save keeps (its length is known before a character of it is
// read), without a NUL (the store would keep it cut, and find it damaged at the next start),
// nested no deeper than a save keeps, and one the next start reads back within the scripts'
// bounds. One pass over the engine's characters measures it and weighs what reading it back
// takes; a second writes its UTF-8.
QKScriptSettingsText readSettingsText(QKScriptController* host, JSContext* cx, JS::HandleString string, bool playerOwn,
                                      const std::function<std::string&()>& room) {
  const std::size_t length = JS::GetStringLength(string);
  auto tooLong = [playerOwn](std::size_t size, const char* unit) {
    return QKScriptSettingsText{false, (playerOwn ? "the settings' text is " : "SettingsToJSON gave a text of ") +
                                           std::to_string(size) + unit + ", more than the " +
                                           std::to_string(kScriptSettingsMaxBytes) + " bytes a save keeps"};
  };
  if (length > kScriptSettingsMaxBytes) return tooLong(length, " characters");
  QKScriptController::ValueScope bound(host);
  JSLinearString* linear = JS_EnsureLinearString(cx, string);
  if (linear == nullptr) return QKScriptSettingsText{false, std::string()};
  QKJsonTextScan scan;
  {
    JS::AutoCheckCannotGC noGC;
    if (JS::LinearStringHasLatin1Chars(linear)) {
      scan = scanJsonText(std::span(JS::GetLatin1LinearStringChars(noGC, linear), length));
    } else {
      scan = scanJsonText(std::span(JS::GetTwoByteLinearStringChars(noGC, linear), length));
    }
  }
  if (scan.utf8Bytes > kScriptSettingsMaxBytes) return tooLong(scan.utf8Bytes, " bytes of UTF-8");
  if (scan.nulByte) {
    return QKScriptSettingsText{false, "SettingsToJSON gave a text with a NUL character at byte " +
                                           std::to_string(*scan.nulByte) + ", which a save cannot keep"};
  }
  if (scan.json && scan.deepest > kScriptSettingsMaxDepth) return QKScriptSettingsText{false, tooDeep(playerOwn)};
  if (scan.json) {
    std::string problem = restoreProblem(*host, scan);
    if (!problem.empty()) return QKScriptSettingsText{false, std::move(problem)};
  }
  // Written over the store's text, in its storage, as the scan measured it (a lone surrogate as
  // U+FFFD). The engine allocates nothing for a linear string, so this cannot fail; were it to,
  // the store would hold no text rather than a broken one.
  std::string& text = room();
  text.resize(scan.utf8Bytes);
  auto encoded = JS_EncodeStringToUTF8BufferPartial(cx, string, mozilla::Span<char>(text.data(), text.size()));
  if (encoded.isNothing() || mozilla::Get<0>(*encoded) != length || mozilla::Get<1>(*encoded) != text.size()) {
    text.clear();
    return QKScriptSettingsText{false, "its text could not be read"};
  }
  return QKScriptSettingsText{true, std::string()};
}

// Calls the player's "SettingsToJSON" with `how` it is to make the text.
bool callWith(QKScriptController* host, JSContext* cx, JS::HandleObject global, const char* how,
              JS::MutableHandleValue result) {
  JSString* text = JS_NewStringCopyZ(cx, how);
  if (text == nullptr) return false;
  JS::RootedValue argument(cx, JS::StringValue(text));
  return host->callMethod(global, "SettingsToJSON", JS::HandleValueArray(argument), result, true);
}

// Whether the global "SettingsToJSON" is the player's own (the start-up scripts mark it), not one
// the game wrote. Runs no script: a getter in its place, or a Proxy, is the game's.
bool isPlayersOwn(JSContext* cx, JS::HandleObject global) {
  JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> function(cx);
  if (!JS_GetOwnPropertyDescriptor(cx, global, "SettingsToJSON", &function) || function.isNothing() ||
      !function->hasValue() || !function->value().isObject() || !JS_ObjectIsFunction(&function->value().toObject())) {
    JS_ClearPendingException(cx);
    return false;
  }
  JS::RootedObject object(cx, &function->value().toObject());
  JS::Rooted<mozilla::Maybe<JS::PropertyDescriptor>> mark(cx);
  if (!JS_GetOwnPropertyDescriptor(cx, object, "playerOwn", &mark) || mark.isNothing() || !mark->hasValue()) {
    JS_ClearPendingException(cx);
    return false;
  }
  return mark->value().isTrue();
}

class HostSettingsScripts final : public QKSettingsScripts {
 public:
  bool exists() const override { return QKScriptController::exists(); }

  QKScriptSettingsText settingsToJson(const std::function<std::string&()>& room) override {
    return inGlobal(QKScriptSettingsText{false, "the script host did not start"},
                    [&room](QKScriptController* host, JSContext* cx, JS::HandleObject global) {
                      // Without the player's own scripts there are no settings to save: the start
                      // said why, once.
                      if (!host->startupScriptsRead()) return QKScriptSettingsText{false, std::string()};
                      const bool playerOwn = isPlayersOwn(cx, global);
                      QKScriptErrorCapture errors;
                      JS::RootedValue result(cx);
                      bool called = false;
                      if (playerOwn) {
                        // JSON.stringify first, within the scripts' bound; when memory refuses it
                        // (a long string's room, a text far past what a save keeps), the settings
                        // looked over and long strings quoted in pieces, which says nothing of the
                        // first attempt.
                        bool refused = false;
                        {
                          QKScriptController::FirstAttempt attempt(host);
                          called = callWith(host, cx, global, "quick", &result);
                          refused = !called && attempt.refused();
                        }
                        if (refused) {
                          errors.takeFirst();
                          called = callWith(host, cx, global, "survey", &result);
                        }
                      } else {
                        called =
                            host->callMethod(global, "SettingsToJSON", JS::HandleValueArray::empty(), &result, true);
                      }
                      if (!called) {
                        std::string reason = settingsCallFailure(cx, global, "SettingsToJSON", errors);
                        // How deep JSON.stringify reaches depends on the stack the save finds: too
                        // deep is said as the text's depth is.
                        if (playerOwn && reason.find("too much recursion") != std::string::npos) reason = tooDeep(true);
                        return QKScriptSettingsText{false, std::move(reason)};
                      }
                      if (!result.isString()) {
                        return QKScriptSettingsText{false, std::string("SettingsToJSON gave ") +
                                                               JS::InformalValueTypeName(result) + ", not a text"};
                      }
                      JS::RootedString string(cx, result.toString());
                      QKScriptSettingsText text = readSettingsText(host, cx, string, playerOwn, room);
                      // A long text is garbage once it is read: collected now, its memory serves the
                      // next save's text, which would otherwise take fresh memory (a page fault for
                      // each 4 KiB of tens of MiB).
                      if (JS::GetStringLength(string) >= kCollectAfterChars) {
                        string = nullptr;
                        result.setUndefined();
                        host->collectGarbage();
                      }
                      if (text.made || !text.problem.empty()) return text;
                      jsReportPendingException(cx, QKScriptErrorText::kMessage);
                      std::string reason = errors.takeFirst();
                      return QKScriptSettingsText{false, reason.empty() ? "its text could not be read" : reason};
                    });
  }

  QKScriptSettingsRestore jsonToSettings(const std::string& text) override {
    using Outcome = QKScriptSettingsRestore::Outcome;
    return inGlobal(
        QKScriptSettingsRestore{},
        [&text](QKScriptController* host, JSContext* cx, JS::HandleObject global) -> QKScriptSettingsRestore {
          // Without the player's own scripts nothing can take the text, which says nothing of it: it
          // is kept as stored for a run that has them.
          if (!host->startupScriptsRead()) return {Outcome::kStopped, "the player's start-up scripts are missing"};
          QKScriptErrorCapture errors;
          // The restore starts from empty settings with what they held collected (the end of loading
          // restores them again): what it makes is weighed against what the game holds without
          // them, as the save weighed the text.
          host->callMethodNoResult(global, "ResetSettings", JS::HandleValueArray::empty(), true);
          host->collectGarbage();
          JSString* string = nullptr;
          {
            // Made as the scripts' own value, weighed against their memory bound as the save's text
            // was: a text that does not fit is refused here, as one past what the system has is.
            QKScriptController::ValueScope weighed(host);
            string = jsNewString(cx, text);
          }
          if (string == nullptr) {
            // Out of memory, or a text that is no UTF-8 (which no save writes): only the latter
            // says anything of the text.
            const Outcome outcome = JS_IsThrowingOutOfMemory(cx) ? Outcome::kStopped : Outcome::kRefused;
            jsReportPendingException(cx, QKScriptErrorText::kMessage);
            std::string reason = errors.takeFirst();
            return {outcome, reason.empty() ? "the text could not be given to the scripts" : reason};
          }
          JS::RootedValue argument(cx, JS::StringValue(string));
          QKScriptController::BudgetScope budget(host, restoreBudget(*host, text.size()));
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

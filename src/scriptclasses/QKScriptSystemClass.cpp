/*
 * Gives scripts static functions that forward to the application's singletons: settings, services,
 * director, purchase bridge and audio engine. A native checks its argument count first, so a call
 * with a wrong count changes nothing, and then converts its arguments and makes the one call it
 * stands for. Nothing is stored here; mute flags live in the settings controller and sizes are
 * read afresh at each call. installSystemClass registers the table as static methods, so scripts
 * call them on the class and not on an instance.
 */
#include "scriptclasses/QKScriptSystemClass.h"

#include <jsapi.h>

#include <string>

#include "app/services/QKPurchaseBridge.h"
#include "app/services/QKServices.h"
#include "app/settings/QKPSettingsController.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "models/QKModelGeneralSettings.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptCompletion.h"
#include "world3d/QKScene.h"

namespace systemclass {
namespace {

// The count must match exactly; extra arguments are refused like missing ones. On false the error
// is already reported, so the caller just returns false.
bool countIs(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message) {
  if (args.length() == count) return true;
  jsReportError(cx, "%s", message);
  return false;
}

// Returns true even when the vector could not be made, in which case the script gets null. That
// lets the size natives end with this call.
bool setSize(JSContext* cx, const JS::CallArgs& args, float width, float height) {
  JSObject* vector = jsNewVec2(cx, engine::Vec2(width, height));
  if (vector != nullptr) {
    args.rval().setObject(*vector);
  } else {
    args.rval().setNull();
  }
  return true;
}

bool jsSave(JSContext* cx, const JS::CallArgs& args) {
  if (!countIs(cx, args, 0, "expecting zero")) return false;
  QKPSettingsController::getInstance()->save();
  return true;
}

bool jsDevice(JSContext* cx, const JS::CallArgs& args) {
  if (!countIs(cx, args, 0, "expecting zero arguments")) return false;
  JSString* name = jsNewString(cx, QKServices::getInstance()->platformName());
  if (name == nullptr) return false;
  args.rval().setString(name);
  return true;
}

bool jsRequestReview(JSContext* cx, const JS::CallArgs& args) { return countIs(cx, args, 0, "expecting zero"); }

bool jsScreenSize(JSContext* cx, const JS::CallArgs& args) {
  if (!countIs(cx, args, 0, "expecting zero arguments")) return false;
  const engine::Size size = engine::Director::getInstance()->getWinSize();
  return setSize(cx, args, size.width, size.height);
}

bool jsFrameSize(JSContext* cx, const JS::CallArgs& args) {
  if (!countIs(cx, args, 0, "expecting zero arguments")) return false;
  // There may be no view to ask, and then a default-constructed size is answered.
  engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
  const engine::Size size = view != nullptr ? view->getFrameSize() : engine::Size();
  return setSize(cx, args, size.width, size.height);
}

bool jsScreenOrigin(JSContext* cx, const JS::CallArgs& args) {
  if (!countIs(cx, args, 0, "expecting zero arguments")) return false;
  const engine::Size design = QKModelGeneralSettings::getInstance()->designSize();
  const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
  // Half of what the design size exceeds the visible size by, per axis. With a design of 1000 x
  // 600 and a visible 800 x 600 this gives (100, 0); an axis where the visible size is the larger
  // gives a negative value.
  return setSize(cx, args, (design.width - visible.width) * 0.5f, (design.height - visible.height) * 0.5f);
}

bool jsSendHapticFeedback(JSContext* cx, const JS::CallArgs& args) {
  if (!countIs(cx, args, 1, "expecting one arguments- level of haptic feedback")) return false;
  // The level is cut to a whole number, so 1.9 is sent as 1; its range is not checked here.
  QKServices::getInstance()->sendHapticFeedback(jsToTruncatedInt(args[0]));
  return true;
}

bool jsPurchase(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 1 && args.length() != 2) {
    return jsReportError(cx, "expecting one or two argumens. purchase ID [and completion handler that is optional]");
  }
  std::string product;
  // The product is converted before the second argument is looked at, so a failed conversion fails
  // the call whatever the handler is.
  if (!jsToString(cx, args[0], &product)) return false;
  // Stays empty when the script passes no handler, and is handed to the bridge that way.
  std::function<void()> completion;
  if (args.length() == 2) {
    // Something other than a function starts no purchase.
    if (!jsIsCompletionFunction(args[1])) return true;
    completion = jsPurchaseCompletion(cx, args[1]);
  }
  QKPurchaseBridge::getInstance()->purchase(product, completion);
  return true;
}

bool jsRestorePurchases(JSContext* cx, const JS::CallArgs& args) {
  return countIs(cx, args, 0, "expecting zero arguments");
}

bool jsSetMuteEffectsSound(JSContext* cx, const JS::CallArgs& args) {
  if (!countIs(cx, args, 1, "expecting 1 argument")) return false;
  QKPSettingsController::getInstance()->setEffectsMuted(jsToFlag(args[0]));
  return true;
}

bool jsIsMuteEffectsSound(JSContext* cx, const JS::CallArgs& args) {
  if (!countIs(cx, args, 0, "expecting 0 arguments")) return false;
  args.rval().setBoolean(QKPSettingsController::getInstance()->isEffectsMuted());
  return true;
}

bool jsSetMuteBackgroundSound(JSContext* cx, const JS::CallArgs& args) {
  if (!countIs(cx, args, 1, "expecting 1 argument")) return false;
  const bool muted = jsToFlag(args[0]);
  QKPSettingsController::getInstance()->setMusicMuted(muted);
  // Storing the flag does not silence music that is already playing, so muting stops it as well.
  // Unmuting only changes the flag: nothing here starts the music again.
  if (muted) engine::SimpleAudioEngine::getInstance()->stopBackgroundMusic(false);
  return true;
}

bool jsIsMuteBackgroundSound(JSContext* cx, const JS::CallArgs& args) {
  if (!countIs(cx, args, 0, "expecting 0 arguments")) return false;
  args.rval().setBoolean(QKPSettingsController::getInstance()->isMusicMuted());
  return true;
}

// The one figure all host scenes share, whatever scene is running (an engine transition is not
// a host scene).
bool jsFps(JSContext* cx, const JS::CallArgs& args) {
  if (!countIs(cx, args, 0, "expecting 0 arguments")) return false;
  args.rval().set(jsNumberValue(QKScene::sharedFramesPerSecond()));
  return true;
}

// JS_FS_END must stay last, because the table is passed on as a bare pointer without a length.
const JSFunctionSpec kSystemStatics[] = {
    QK_JS_FN("os", jsReturnTrue, 0),
    QK_JS_FN("save", jsSave, 0),
    QK_JS_FN("device", jsDevice, 0),
    QK_JS_FN("requestReview", jsRequestReview, 0),
    QK_JS_FN("screenSize", jsScreenSize, 0),
    QK_JS_FN("frameSize", jsFrameSize, 0),
    QK_JS_FN("screenOrigin", jsScreenOrigin, 0),
    QK_JS_FN("sendHapticFeedback", jsSendHapticFeedback, 1),
    QK_JS_FN("purchase", jsPurchase, 1),
    QK_JS_FN("restorePurchases", jsRestorePurchases, 1),
    QK_JS_FN("setMuteEffectsSound", jsSetMuteEffectsSound, 1),
    QK_JS_FN("isMuteEffectsSound", jsIsMuteEffectsSound, 0),
    QK_JS_FN("setMuteBackgroundSound", jsSetMuteBackgroundSound, 1),
    QK_JS_FN("isMuteBackgroundSound", jsIsMuteBackgroundSound, 0),
    QK_JS_FN("fps", jsFps, 0),
    JS_FS_END,
};

}  // namespace
}  // namespace systemclass

void installSystemClass() {
  QKScriptClassDefinition definition;
  // No jsThisNative lookup occurs in these natives; they reach their targets through singletons.
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  definition.staticMethods = systemclass::kSystemStatics;
  installScriptClass(QKScriptClassId::kSystem, definition);
}

/*
 * Lets scripts show ads and ask about them through static functions that forward to the ad
 * controller and settings singletons. Each native tests its argument count before it reaches a
 * singleton, and a wrong count is reported as a script error. No `this` is read and nothing is
 * kept here; only the rewarded video hands a script function on for later. kAdsStatics ties script
 * names to natives, and installAdsClass places that table in the class record.
 */
#include "scriptclasses/QKScriptAdsClass.h"

#include <jsapi.h>

#include "app/services/QKAdController.h"
#include "app/settings/QKPSettingsController.h"
#include "script/host/QKScriptFrame.h"
#include "scriptclasses/QKScriptCompletion.h"

namespace adsclass {
namespace {

constexpr const char* kAdsNoArguments = "expecting zero argumens";

bool noArguments(JSContext* cx, const JS::CallArgs& args) {
  return args.length() == 0 || jsReportError(cx, "%s", kAdsNoArguments);
}

bool jsShowRewardedVideo(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() > 1) return jsReportError(cx, "expecting zero or one argumens (completion handler is optional)");
  QKAdController* ads = QKAdController::getInstance();
  if (args.length() == 0) {
    ads->showRewardedVideo(nullptr);
    return true;
  }
  // An argument that is no completion function ends the call as a success without showing a video;
  // only a call with no argument shows one without a handler.
  if (!jsIsCompletionFunction(args[0])) return true;
  // The script hears whether the video ran and whether it earned its reward.
  std::function<void(bool, bool)> completion = jsAdCompletion(cx, args[0]);
  // The lambda holds its own copy of the completion, because it can run after this native has
  // returned. isRewarded() is read when the lambda runs, not when the video is asked for.
  ads->showRewardedVideo([completion, ads]() { completion(true, ads->isRewarded()); });
  return true;
}

bool jsIsRewardedVideoAvailable(JSContext* cx, const JS::CallArgs& args) {
  if (!noArguments(cx, args)) return false;
  args.rval().setBoolean(QKAdController::getInstance()->isRewardedVideoReady("kCustom"));
  return true;
}

bool jsShowInterstitial(JSContext* cx, const JS::CallArgs& args) {
  if (!noArguments(cx, args)) return false;
  QKAdController::getInstance()->showInterstitial(nullptr);
  return true;
}

// Both banner operations are the same on purpose: scripts rely on hideBanner acting as showBanner.
bool jsShowBanner(JSContext* cx, const JS::CallArgs& args) {
  if (!noArguments(cx, args)) return false;
  QKAdController::getInstance()->showBanner();
  return true;
}

bool jsIsRemoveAdsPurchased(JSContext* cx, const JS::CallArgs& args) {
  if (!noArguments(cx, args)) return false;
  args.rval().setBoolean(QKPSettingsController::getInstance()->isAdsRemoved());
  return true;
}

// The numbers in the rows don't limit a call, since each native tests args.length() itself:
// showRewardedVideo is listed with 0 and still takes a handler. JS_FS_END has to stay last, as the
// engine reads up to it.
const JSFunctionSpec kAdsStatics[] = {
    QK_JS_FN("showRewardedVideo", jsShowRewardedVideo, 0),
    QK_JS_FN("isRewardedVideoAvailable", jsIsRewardedVideoAvailable, 0),
    QK_JS_FN("showInterstitial", jsShowInterstitial, 0),
    QK_JS_FN("showBanner", jsShowBanner, 0),
    QK_JS_FN("hideBanner", jsShowBanner, 0),
    QK_JS_FN("isRemoveAdsPurchased", jsIsRemoveAdsPurchased, 0),
    JS_FS_END,
};

}  // namespace
}  // namespace adsclass

void installAdsClass() {
  QKScriptClassDefinition definition;
  definition.staticMethods = adsclass::kAdsStatics;
  installScriptClass(QKScriptClassId::kAds, definition);
}

// The "System", "Ads" and "Input" classes on a real script host: their static operations, the
// desktop's store and advertising answers, and the pointer state read back.
#include <gtest/gtest.h>

#include <string>

#include "app/input/QKInputHandler.h"
#include "app/services/QKPurchaseBridge.h"
#include "app/settings/QKPSettingsController.h"
#include "engine/events/EventMouse.h"
#include "scriptclasses/QKScriptAdsClass.h"
#include "scriptclasses/QKScriptComponentScriptClass.h"
#include "scriptclasses/QKScriptInputClass.h"
#include "scriptclasses/QKScriptSystemClass.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"

namespace {

// Runs scripts that call the static operations of three service classes and checks the result, the
// success flag and the log. The classes are installed before the host starts, and scripts need no
// object set up for them because they call the class names directly. The input handler is a
// singleton outside the script host, so it is destroyed on both sides of a test to keep pressed
// buttons from carrying over. Script globals last for a whole test, which lets one run read what
// an earlier run left.
class ServiceScripts : public ::testing::Test {
 protected:
  void SetUp() override {
    QKScriptController::destroyInstance();
    installComponentScriptClass();
    installSystemClass();
    installAdsClass();
    installInputClass();
    scripttest::startHost(scripttest::playerResources());
    QKInputHandler::destroyInstance();
  }
  void TearDown() override {
    QKInputHandler::destroyInstance();
    QKScriptController::destroyInstance();
  }

  LogCapture log;
};

// A row with ok false leaves value empty because it is not compared; an empty logLine skips the
// log check.
struct ServiceScriptCase {
  const char* script;
  bool ok;
  const char* value;    // the result as a string, when ok
  const char* logLine;  // a fragment the log must hold, or empty
};

TEST_F(ServiceScripts, StaticOperationsAnswerAndCheckTheirArguments) {
  // The rows share one host and run in order, so each mute row sets its flag before reading it.
  // The setters also take numbers: 1 reads back as true and 0 as false. A value of "undefined" is
  // the text of a call that returned nothing, which differs from a failed script.
  const ServiceScriptCase cases[] = {
      {"System.os() === undefined && System.os(1, 2) === undefined", true, "true", ""},
      {"System.device()", true, "Windows", ""},
      {"System.fps() > 0", true, "true", ""},
      {"System.setMuteEffectsSound(1); System.isMuteEffectsSound()", true, "true", ""},
      {"System.setMuteEffectsSound(false); System.isMuteEffectsSound()", true, "false", ""},
      {"System.setMuteBackgroundSound(true); System.isMuteBackgroundSound()", true, "true", ""},
      {"System.setMuteBackgroundSound(0); System.isMuteBackgroundSound()", true, "false", ""},
      {"System.purchase('coins', 5)", true, "undefined", ""},
      {"System.device(1)", false, "", "expecting zero arguments"},
      {"System.save(1)", false, "", "expecting zero"},
      {"System.purchase()", false, "",
       "expecting one or two argumens. purchase ID [and completion handler that is "
       "optional]"},
      {"System.sendHapticFeedback()", false, "", "expecting one arguments- level of haptic feedback"},
      {"System.sendHapticFeedback(1e300); 'after'", true, "after", ""},
      {"System.fps(0)", false, "", "expecting 0 arguments"},
      {"Ads.isRewardedVideoAvailable()", true, "false", ""},
      {"Ads.hideBanner(); Ads.showBanner(); Ads.showInterstitial()", true, "undefined", ""},
      {"Ads.showRewardedVideo()", true, "undefined", ""},
      {"Ads.showRewardedVideo(null)", true, "undefined", ""},
      {"Ads.showRewardedVideo(1, 2)", false, "", "expecting zero or one argumens (completion handler is optional)"},
      {"Ads.hideBanner(1)", false, "", "expecting zero argumens"},
      {"Input.hasTouch()", true, "false", ""},
      {"var p = Input.startTouchPosition(); p.x + ',' + p.y", true, "0,0", ""},
      {"Input.isMouseButtonPressed(0)", true, "false", ""},
      {"Input.isMouseButtonPressed()", false, "", "expecting 1 argument - button"},
      {"Input.mousePosition(1)", false, "", "expecting zero arguments"},
  };
  for (const ServiceScriptCase& row : cases) {
    SCOPED_TRACE(row.script);
    // Many messages begin alike, so each row has to start with an empty log for a match to be its
    // own.
    log.clear();
    const scripttest::ScriptRun run = scripttest::run(row.script);
    EXPECT_EQ(run.ok, row.ok);
    if (row.ok) {
      EXPECT_EQ(run.value, row.value);
    }
    if (*row.logLine != '\0') {
      EXPECT_TRUE(log.containsFragment(row.logLine));
    }
  }
}

TEST_F(ServiceScripts, APurchaseCompletesBeforeItReturnsAndEachHandlerRunsOnce) {
  // The order array records when each handler runs. The first handler pushes "first:0", the 0
  // being its argument count, before the next statement pushes "returned"; a deferred handler
  // would put "returned" first.
  const scripttest::ScriptRun run = scripttest::run(
      "var order = [];"
      "System.purchase('coins', function () { order.push('first:' + arguments.length); });"
      "order.push('returned');"
      "System.purchase('gems', function () { order.push('second'); });"
      "order.join()");
  EXPECT_EQ(run.value, "first:0,returned,second");
  // A later purchase without a handler calls none of the earlier ones again.
  EXPECT_EQ(scripttest::run("System.purchase('more'); order.length").value, "3");
}

TEST_F(ServiceScripts, ARewardedVideoNeverCompletesOnTheDesktop) {
  EXPECT_EQ(scripttest::run("var called = false; Ads.showRewardedVideo(function () { called = true; })").value,
            "undefined");
  // The flag is read in a second run, after the first script has ended, so a handler called as
  // late as the end of that script would still be noticed.
  EXPECT_EQ(scripttest::run("called").value, "false");
}

TEST_F(ServiceScripts, MouseButtonsAreAskedForByTheirTruncatedNumber) {
  engine::EventMouse down(engine::EventMouse::MouseEventType::MOUSE_DOWN, engine::Vec2(), engine::Vec2());
  down.setMouseButton(engine::MouseButton::LEFT);
  // The event goes straight to the handler singleton, the same one the script class reads, so no
  // window or event dispatch is needed.
  QKInputHandler::getInstance()->onMouseDown(&down);
  // Truncation goes toward zero: 0.9 and -0.5 both become 0, the left button, and so does NaN,
  // which gives three times true. The 1 stays 1, a button that was not pressed, and gives false.
  // Rounding would turn 0.9 into 1 and fail the first entry.
  EXPECT_EQ(scripttest::run("[Input.isMouseButtonPressed(0.9), Input.isMouseButtonPressed(1), "
                            "Input.isMouseButtonPressed(-0.5), Input.isMouseButtonPressed(NaN)].join()")
                .value,
            "true,false,true,true");
}

}  // namespace

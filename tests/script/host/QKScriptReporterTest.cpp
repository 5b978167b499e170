// A script that fails every frame: its error line is written once, then its repeats are counted,
// the count written at most once a minute and at the host's end. Lines from another place (another
// line of the script, another component of the same names) are lines of their own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "models/QKModelAssets.h"
#include "models/components/QKModelComponentScript.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptReporter.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"
#include "support/TestModels.h"

namespace {

using Lines = std::vector<std::string>;
using namespace std::chrono_literals;

std::chrono::steady_clock::time_point fakeNow;

class RepeatedErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    QKModelController::getInstance();  // made first: making it starts the ids again
    scripttest::startHost(scripttest::playerResources());
    fakeNow = std::chrono::steady_clock::time_point() + 1h;
    jsSetReporterClock([] { return fakeNow; });
    hero = makeModel<QKModelAsset>("Hero");
    for (auto* brain : {&brain1, &brain2}) {
      *brain = makeModel<QKModelComponentScript>("Brain");
      hero->addChild(*brain, true);
    }
    QKModelController::getInstance()->addModel(hero, QKModel::kAppend);
    // Two components of the same names, whose update fails at line 2 or, with `other`, line 3.
    for (const auto& brain : {brain1, brain2}) {
      const std::string name = brain == brain1 ? "first" : "second";
      JSScript* script = host()->compileScript(
          brain->id(), ("var " + name + " = { update: function (other) {\n  if (!other) undefinedThing();\n" +
                        "  else otherThing();\n} };")
                           .c_str());
      JSAutoRealm realm(host()->context(), host()->globalObject());
      JS::RootedValue result(host()->context());
      ASSERT_TRUE(script != nullptr && host()->executeScript(script, &result));
    }
  }
  void TearDown() override {
    QKScriptController::destroyInstance();
    jsSetReporterClock(nullptr);
    QKModelController::getInstance()->removeModel(hero);
  }
  static QKScriptController* host() { return QKScriptController::getInstance(); }

  // Calls first.update (or second's) through the host `times` times, as a frame calls a hook.
  static void update(const char* component, int times, bool other = false) {
    JSContext* cx = host()->context();
    JSAutoRealm realm(cx, host()->globalObject());
    JS::RootedObject object(cx, scripttest::globalObjectNamed(component));
    JS::RootedValueArray<1> arguments(cx);
    arguments[0].setBoolean(other);
    for (int i = 0; i < times; ++i) host()->callMethodNoResult(object, "update", arguments, true);
  }

  std::shared_ptr<QKModelAsset> hero;
  std::shared_ptr<QKModelComponentScript> brain1;
  std::shared_ptr<QKModelComponentScript> brain2;
};

constexpr char kLine2[] =
    "JS Error [asset: Hero, component: Brain, line: 2] - ReferenceError: undefinedThing is not defined";
constexpr char kLine3[] =
    "JS Error [asset: Hero, component: Brain, line: 3] - ReferenceError: otherThing is not defined";

TEST_F(RepeatedErrors, AreWrittenOnceThenCountedOnceAMinuteAndAtTheEnd) {
  LogCapture log;
  update("first", 500);
  update("first", 3, true);
  update("second", 2);
  EXPECT_EQ(log.lines(), (Lines{kLine2, kLine3, kLine2}));

  // Within the minute nothing more; the first repeat a minute after the line writes the count.
  log.clear();
  fakeNow += 59s;
  update("first", 1);
  EXPECT_EQ(log.lines(), Lines{});
  fakeNow += 1s;
  update("first", 1);
  EXPECT_EQ(log.lines(), Lines{std::string("[repeated 501 more times] ") + kLine2});

  // The host's end writes what is counted since, for every line repeated.
  log.clear();
  update("first", 7);
  fakeNow += 10s;
  QKScriptController::destroyInstance();
  const Lines end = log.lines();
  EXPECT_EQ(end.size(), 3u) << ::testing::PrintToString(end);
  for (const std::string& line :
       {std::string("[repeated 7 more times] ") + kLine2, std::string("[repeated 2 more times] ") + kLine3,
        std::string("[repeated 1 more time] ") + kLine2}) {
    EXPECT_TRUE(log.contains(line)) << line << "\n" << ::testing::PrintToString(end);
  }
}

// A function of a script without a component (a start-up script's) that fails each time a
// component calls it: its "E: " line is counted as well, apart from the same text from another line.
TEST_F(RepeatedErrors, LinesThatNameNoComponentAreCountedByTheirPlace) {
  ASSERT_TRUE(
      host()->evaluateScript("var helper = { update: function (other) {\n  if (!other) undefinedThing();\n"
                             "  else { eval('undefinedThing()'); }\n} };"));
  LogCapture log;
  update("helper", 300);
  update("helper", 2, true);
  constexpr char kHelperLine[] = "E: ReferenceError: undefinedThing is not defined";
  EXPECT_EQ(log.lines(), (Lines{kHelperLine, kHelperLine}));
  log.clear();
  QKScriptController::destroyInstance();
  EXPECT_EQ(log.lines().size(), 2u) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(log.contains(std::string("[repeated 299 more times] ") + kHelperLine));
  EXPECT_TRUE(log.contains(std::string("[repeated 1 more time] ") + kHelperLine));
}

}  // namespace

// A script that fails every frame: its error line is written once, then its repeats are counted,
// the count written at most once a minute and at the host's end, whatever its message. Lines from
// another place (another line of the script, another component of the same names) are lines of
// their own.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ScriptHostTest.h"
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
    counter = makeModel<QKModelComponentScript>("Counter");  // its script is the test's
    hero->addChild(counter, true);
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
  std::shared_ptr<QKModelComponentScript> counter;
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

// A message that changes every time (a count in it, code made anew by eval) comes from one place
// all the same: its first text is written, the rest counted, for a component's script and for a
// start-up script's function alike.
TEST_F(RepeatedErrors, MessagesThatChangeEveryTimeAreCountedByTheirPlace) {
  const std::string body =
      " = { n: 0, update: function (other) {\n  this.n++;\n  if (!other) throw new Error('frame ' + this.n);\n"
      "  else eval('undefinedThing' + this.n + '()');\n} };";
  {
    JSScript* script = host()->compileScript(counter->id(), ("var counting" + body).c_str());
    JSAutoRealm realm(host()->context(), host()->globalObject());
    JS::RootedValue result(host()->context());
    ASSERT_TRUE(script != nullptr && host()->executeScript(script, &result));
  }
  ASSERT_TRUE(host()->evaluateScript(("var helper" + body).c_str()));
  LogCapture log;
  for (const char* object : {"counting", "helper"}) {
    update(object, 100);
    update(object, 50, true);
  }
  constexpr char kCounter[] = "JS Error [asset: Hero, component: Counter, line: ";
  const Lines first{std::string(kCounter) + "3] - Error: frame 1",
                    std::string(kCounter) + "4] - ReferenceError: undefinedThing101 is not defined",
                    "E: Error: frame 1", "E: ReferenceError: undefinedThing101 is not defined"};
  EXPECT_EQ(log.lines(), first);
  // Another line at that place (a native's, the player's own) is a line of its own, once.
  log.clear();
  const std::string file = std::to_string(counter->id());
  for (int i = 0; i < 2; ++i) jsLogScriptError("script ran too long (over 2000 ms) and was stopped", file.c_str(), 3);
  EXPECT_EQ(log.lines(), Lines{std::string(kCounter) + "3] - script ran too long (over 2000 ms) and was stopped"});
  log.clear();
  QKScriptController::destroyInstance();
  EXPECT_EQ(log.lines().size(), 5u) << ::testing::PrintToString(log.lines());
  for (std::size_t i = 0; i < first.size(); ++i) {
    const std::string count = i % 2 == 0 ? "[repeated 99 more times] " : "[repeated 49 more times] ";
    EXPECT_TRUE(log.contains(count + first[i])) << count + first[i] << "\n" << ::testing::PrintToString(log.lines());
  }
}

// A promise's reason that changes every time (an Error's message, a string an async function
// throws) comes from one place as well: the first line once, the rest counted. So does a thrown
// string, whose line the engine notes only for a realm's first few throws (here the next calls
// throw and catch 60 values before theirs): counted at the component the host calls, not under
// a second place without its line.
TEST_F(RepeatedErrors, ReasonsAndThrownValuesThatChangeEveryTimeAreCountedByTheirPlace) {
  {
    JSScript* script = host()->compileScript(
        counter->id(),
        "var rejecting = { n: 0, update: function (other) {\n  this.n++;\n"
        "  if (!other) Promise.reject(new Error('frame ' + this.n));\n"
        "  else (async function (n) { throw 'frame ' + n; })(this.n);\n} };\n"
        "var thrown = 0;\nvar throwing = function (other) {\n"
        "  for (var i = 0; other && i < 60; i++) try { throw i; } catch (e) {}\n  throw 'frame ' + ++thrown;\n};");
    JSAutoRealm realm(host()->context(), host()->globalObject());
    JS::RootedValue result(host()->context());
    ASSERT_TRUE(script != nullptr && host()->executeScript(script, &result));
  }
  // The counter's own component calls its function, as a script component calls its hooks.
  TestComponent component(counter);
  ASSERT_TRUE(scripttest::setGlobal("counterComponent", component.jsObject()));
  ASSERT_TRUE(scripttest::run("counterComponent.update = throwing").ok);
  const auto throwEvery = [&component](int times, bool other) {
    JSContext* cx = host()->context();
    JSAutoRealm realm(cx, host()->globalObject());
    JS::RootedObject object(cx, component.jsObject());
    JS::RootedValueArray<1> arguments(cx);
    arguments[0].setBoolean(other);
    for (int i = 0; i < times; ++i) host()->callMethodNoResult(object, "update", arguments, true);
  };
  LogCapture log;
  update("rejecting", 100);
  update("rejecting", 50, true);
  throwEvery(1, false);
  throwEvery(30, true);
  constexpr char kCounter[] = "JS Error [asset: Hero, component: Counter";
  const Lines first{std::string(kCounter) + ", line: 3] - Uncaught (in promise) Error: frame 1",
                    std::string(kCounter) + ", line: 4] - Uncaught (in promise) uncaught exception: frame 101",
                    std::string(kCounter) + ", line: 9] - uncaught exception: frame 1"};
  EXPECT_EQ(log.lines(), first);
  log.clear();
  QKScriptController::destroyInstance();
  EXPECT_EQ(log.lines().size(), 3u) << ::testing::PrintToString(log.lines());
  for (const std::string& line : {"[repeated 99 more times] " + first[0], "[repeated 49 more times] " + first[1],
                                  "[repeated 30 more times] " + first[2]}) {
    EXPECT_TRUE(log.contains(line)) << line << "\n" << ::testing::PrintToString(log.lines());
  }
}

// However many places fail, what is kept of them is bounded: past 256 places the one written
// longest ago is forgotten, and its next error is a first line again.
TEST_F(RepeatedErrors, AtMostTwoHundredFiftySixPlacesAreKept) {
  std::string script = "var k = 0, places = [\n";
  for (int place = 0; place < 300; ++place) script += "  function () { undefinedThing(); },\n";
  script += "];\nvar failing = { update: function (other) { places[k++ % places.length](); } };";
  ASSERT_TRUE(host()->evaluateScript(script.c_str()));
  LogCapture log;
  for (int place = 0; place < 300; ++place) {
    fakeNow += 1s;
    update("failing", 1);
  }
  EXPECT_EQ(log.lines().size(), 300u);
  log.clear();
  ASSERT_TRUE(host()->evaluateScript("k = 299"));
  update("failing", 1);  // the last place: kept, counted
  EXPECT_EQ(log.lines(), Lines{});
  update("failing", 1);  // the first: forgotten, written again
  EXPECT_EQ(log.lines(), Lines{"E: ReferenceError: undefinedThing is not defined"});
}

}  // namespace

// What keeps a game's scripts from taking the player down: promise jobs run after each call into
// scripts, a call that runs too long is stopped, a quit stops a running script, memory that runs
// out is reported where it ran out and the memory scripts may hold is bounded. The host here has
// a short budget (200 ms) and a small memory bound (24 MiB), so that the runaway cases are quick.
#include <gtest/gtest.h>
#include <js/Exception.h>
#include <js/ValueArray.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScriptHostTest.h"
#include "models/QKModelAssets.h"
#include "models/components/QKModelComponentScript.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "support/TestModels.h"

namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kBudget{200};
constexpr std::uint64_t kMemoryBound = 24u * 1024u * 1024u;
constexpr char kLinePrefix[] = "JS Error [asset: Hero, component: Brain, line: ";
constexpr char kTooLong[] = "script ran too long (over 200 ms) and was stopped";
constexpr char kMemoryReached[] = "script memory limit reached: scripts stop until memory is freed";

QKScriptHostSettings guardedSettings() {
  QKScriptHostSettings settings;
  settings.callBudget = kBudget;
  settings.memoryBytes = kMemoryBound;
  return settings;
}

std::string brainLine(int line, const std::string& message) {
  return kLinePrefix + std::to_string(line) + "] - " + message;
}

// A host with the short budget, and the component script "Brain" of the asset "Hero" whose model
// id compiled scripts carry, so that error lines name it.
class ScriptGuards : public ::testing::Test {
 public:
  static void SetUpTestSuite() { scripttest::startHost(scripttest::playerResources(), guardedSettings()); }
  static void TearDownTestSuite() { QKScriptController::destroyInstance(); }

 protected:
  void SetUp() override {
    QKModelController::getInstance();  // made first: making it starts the ids again
    hero = makeModel<QKModelAsset>("Hero");
    brain = makeModel<QKModelComponentScript>("Brain");
    hero->addChild(brain, true);
    QKModelController::getInstance()->addModel(hero, QKModel::kAppend);
  }
  // The models stay alive for the whole run: the host keeps compiled scripts by model id, and a
  // later model must not get an id whose script is compiled already.
  void TearDown() override {
    QKModelController::getInstance()->removeModel(hero);
    keptModels().push_back(hero);
  }
  static std::vector<std::shared_ptr<QKModel>>& keptModels() {
    static std::vector<std::shared_ptr<QKModel>> models;
    return models;
  }

  static QKScriptController* host() { return QKScriptController::getInstance(); }
  static JSContext* cx() { return host()->context(); }

  // Compiles `text` as Brain's script (a fresh model id each test) and runs it through the host.
  bool runAsBrain(const std::string& text) {
    JSScript* script = host()->compileScript(brain->id(), text.c_str());
    JSAutoRealm realm(cx(), host()->globalObject());
    JS::RootedValue result(cx());
    return script != nullptr && host()->executeScript(script, &result);
  }

  // Calls target.update() until it runs, for at most `wait`: scripts stopped for memory run
  // again once it is freed.
  bool runsAgainWithin(std::chrono::milliseconds wait) {
    for (const Clock::time_point end = Clock::now() + wait; Clock::now() < end;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      if (callUpdate()) return true;
    }
    return false;
  }

  // Whether scripts run when the host has checked their memory again: waits for the watchdog's
  // tick to ask for that check (the memory is checked at most once a tick), then evaluates a
  // statement through the host, which makes the check first and then runs it, or not.
  bool scriptsRunAtTheNextMemoryCheck() {
    for (const Clock::time_point end = Clock::now() + std::chrono::seconds(10); !host()->memoryCheckDue();
         std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
      if (Clock::now() > end) {
        ADD_FAILURE() << "no memory check was asked for in 10 s";
        return false;
      }
    }
    return host()->evaluateScript("0;");
  }

  // Calls target.update() through the host, as the script component calls its hooks.
  bool callUpdate() {
    JSAutoRealm realm(cx(), host()->globalObject());
    JS::RootedObject target(cx(), scripttest::globalObjectNamed("target"));
    return host()->callMethodNoResult(target, "update", JS::HandleValueArray::empty(), true);
  }

  LogCapture log;
  std::shared_ptr<QKModelAsset> hero;
  std::shared_ptr<QKModelComponentScript> brain;
};

// One hostile or promise-using script: run as Brain's script, then (when `callsUpdate`) its
// target.update() called through the host; the lines both write, exactly.
struct GuardCase {
  const char* name;
  const char* script;
  bool callsUpdate;
  Lines lines;
};

class ScriptGuardTable : public ScriptGuards, public ::testing::WithParamInterface<GuardCase> {};

TEST_P(ScriptGuardTable, WritesItsLinesAndLeavesTheHostUsable) {
  const GuardCase& row = GetParam();
  runAsBrain(row.script);
  if (row.callsUpdate) callUpdate();
  EXPECT_EQ(log.lines(), row.lines);
  EXPECT_FALSE(JS_IsExceptionPending(cx()));
  log.clear();
  EXPECT_TRUE(host()->evaluateScript("var afterwards = 1 + 1;"));
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

const GuardCase kGuardCases[] = {
    {"AThenAtTopLevelRunsAfterTheScript",
     "Promise.resolve(1).then(function (v) { log('then ' + v); });\nlog('first');",
     false,
     {"JS Log: first ", "JS Log: then 1 "}},
    {"AnAsyncFunctionCalledFromAHookResumesBeforeTheHookReturns",
     "async function later() { await null; log('resumed'); }\n"
     "var target = { update: function () { later(); log('called'); } };",
     true,
     {"JS Log: called ", "JS Log: resumed "}},
    {"ThenChainsRunToTheirEnd",
     "Promise.resolve(1).then(function (v) { return v + 1; }).then(function (v) { log('chain ' + v); });",
     false,
     {"JS Log: chain 2 "}},
    {"AThrowingReactionIsAnUnhandledRejectionWithItsLine",
     "Promise.resolve().then(function () {\n  null.x;\n});",
     false,
     {brainLine(2, "Uncaught (in promise) TypeError: null has no properties")}},
    {"AnAsyncHookThatThrowsAfterAwaitIsReportedWithItsLine",
     "var target = { update: async function () {\n  await null;\n  undefinedName();\n} };",
     true,
     {brainLine(3, "Uncaught (in promise) ReferenceError: undefinedName is not defined")}},
    {"ARejectionWithNoErrorNamesWhereItWasRejected",
     "var n = 1;\nPromise.reject(5);",
     false,
     {brainLine(2, "Uncaught (in promise) uncaught exception: 5")}},
    {"ARejectionHandledInTheSameCallIsNoError",
     "Promise.reject(new Error('x')).catch(function (e) { log('caught ' + e.message); });",
     false,
     {"JS Log: caught x "}},
    {"ARunawayTopLevelLoopIsStopped", "for (;;) {}", false, {brainLine(1, kTooLong)}},
    {"ARunawayHookIsStopped",
     "var target = { update: function () {\n  while (true) {}\n} };",
     true,
     {brainLine(2, kTooLong)}},
    {"ACatchCannotKeepARunawayGoing",
     "var target = { update: function () {\n  for (;;) { try { while (true) {} } catch (e) {} finally { log('no'); } "
     "}\n} "
     "};",
     true,
     {brainLine(2, kTooLong)}},
    {"AJobChainThatNeverEndsIsStopped",
     "function again() { Promise.resolve().then(again); }\nagain();",
     false,
     {brainLine(1, kTooLong)}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptGuardTable, ::testing::ValuesIn(kGuardCases),
                         [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

TEST_F(ScriptGuards, AStoppedHookReturnsSoonAfterItsBudgetAndRunsAgainNextTime) {
  runAsBrain("var calls = 0;\nvar target = { update: function () {\n  calls++;\n  while (true) {}\n} };");
  for (int call = 0; call < 2; ++call) {
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(callUpdate());
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, kBudget);
    EXPECT_LT(elapsed, 5 * kBudget);  // a tick after the budget, with room for a loaded machine
  }
  EXPECT_EQ(scripttest::run("calls").value, "2");
  EXPECT_EQ(log.lines(), (Lines{brainLine(4, kTooLong), brainLine(4, kTooLong)}));
}

TEST_F(ScriptGuards, CallsThatTogetherRunLongerThanTheBudgetAreEachWithinIt) {
  ASSERT_TRUE(
      runAsBrain("var target = { update: function () { var end = Date.now() + 60; while (Date.now() < end) {} } };"));
  for (int call = 0; call < 6; ++call) EXPECT_TRUE(callUpdate());
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

// The memory bound: a script that keeps what it makes is stopped once, scripts stay stopped while
// they hold too much, and run again once the memory is freed.
struct MemoryCase {
  const char* name;
  const char* keep;  // one call's allocation, kept
};

// On a host of their own whose budget is long: on a busy machine one call of the growth (and the
// collection it sets off) may take longer than the suite's short budget, which is not what these
// cases are about.
class ScriptMemoryBound : public ScriptGuards, public ::testing::WithParamInterface<MemoryCase> {
 protected:
  void SetUp() override {
    QKScriptHostSettings settings = guardedSettings();
    settings.callBudget = std::chrono::milliseconds(60000);
    scripttest::startHost(scripttest::playerResources(), settings);
    log.clear();
    ScriptGuards::SetUp();
  }
  void TearDown() override {
    ScriptGuards::TearDown();
    scripttest::startHost(scripttest::playerResources(), guardedSettings());  // the suite's host again
  }
};

TEST_P(ScriptMemoryBound, IsReportedOnceAndStopsTheGrowth) {
  // The running component names the script where no script line is known.
  TestComponent component(brain);
  ASSERT_TRUE(scripttest::setGlobal("target", component.jsObject()));
  runAsBrain(std::string("var keep = [];\ntarget.update = function () {\n  ") + GetParam().keep + "\n};");
  int refused = 0;
  for (int call = 0; call < 400; ++call) {
    if (!callUpdate()) ++refused;
    if (call % 25 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(30));  // let ticks pass
  }
  const Lines lines = log.lines();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind(kLinePrefix, 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(std::string("] - ") + kMemoryReached), std::string::npos) << lines[0];
  EXPECT_GT(refused, 0);
  // What was kept stays under twice the bound: the engine collects (and the host checks) as the
  // memory grows by half again, and at every tick.
  const int kept = std::stoi(scripttest::run("keep.length").value);
  EXPECT_LT(kept, 2 * 96);
  // Freed, the scripts run again (the host collects at most once a second while they are stopped).
  scripttest::run("keep = [];");
  EXPECT_TRUE(runsAgainWithin(std::chrono::seconds(3)));
  EXPECT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
}

const MemoryCase kMemoryCases[] = {
    {"ArrayElements", "keep.push(new Array(32768).fill(1));"},  // 256 KiB of elements a call
    {"BufferContents", "keep.push(new Uint8Array(262144));"},   // 256 KiB of buffer a call
};

INSTANTIATE_TEST_SUITE_P(Kinds, ScriptMemoryBound, ::testing::ValuesIn(kMemoryCases),
                         [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

// One string or buffer that would take scripts past the bound is never made: the engine's
// allocation of it fails, the call is stopped with one line at the line that asked for it, and
// scripts stay stopped, since the buffer can never fit. Each row on a host of its own.
struct RefusedBufferCase {
  const char* name;
  const char* script;  // run as Brain's script; its target.update called once it ran
  Lines lines;
};

class ScriptRefusedBuffer : public ScriptGuards, public ::testing::WithParamInterface<RefusedBufferCase> {
 protected:
  void SetUp() override {
    scripttest::startHost(scripttest::playerResources(), guardedSettings());
    log.clear();
    ScriptGuards::SetUp();
  }
};

TEST_P(ScriptRefusedBuffer, IsNeverMadeAndStopsTheCallWithOneLine) {
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(runAsBrain(GetParam().script) && callUpdate());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));  // refused at once, not copied first
  EXPECT_FALSE(JS_IsExceptionPending(cx()));
  EXPECT_FALSE(scriptsRunAtTheNextMemoryCheck()) << "the buffer never fits: scripts stay stopped";
  EXPECT_FALSE(callUpdate());
  EXPECT_EQ(log.lines(), GetParam().lines);
}

const RefusedBufferCase kRefusedBuffers[] = {
    // 2^26 characters, made by doubling (ropes: nothing is copied) and then read as a whole.
    {"AStringDoubledPastTheBound",
     "var s = 'x';\nfor (var i = 0; i < 26; i++) s = s + s;\ns.indexOf('y');",
     {brainLine(3, kMemoryReached)}},
    {"ARepeatedStringInAHook",
     "var target = { update: function () {\n  return 'x'.repeat(2 ** 30 - 2).indexOf('y');\n} };",
     {brainLine(2, kMemoryReached)}},
    {"AJoinedArray", "var parts = [];\nparts.length = 2 ** 26;\nparts.join('x');", {brainLine(3, kMemoryReached)}},
    {"ABuffer", "var big = new ArrayBuffer(64 * 1024 * 1024);", {brainLine(1, kMemoryReached)}},
    // A script that catches the "out of memory" is stopped at its next step all the same.
    {"ACaughtRefusal",
     "try {\n  'x'.repeat(2 ** 28).indexOf('y');\n} catch (e) {}\nfor (;;) {}",
     {brainLine(2, kMemoryReached)}},
    {"ARefusalInAnAsyncFunction",
     "async function later() {\n  await null;\n  return 'x'.repeat(2 ** 28).indexOf('y');\n}\nlater();",
     {brainLine(3, kMemoryReached)}},
};

INSTANTIATE_TEST_SUITE_P(Buffers, ScriptRefusedBuffer, ::testing::ValuesIn(kRefusedBuffers),
                         [](const ::testing::TestParamInfo<RefusedBufferCase>& info) {
                           return std::string(info.param.name);
                         });

// A refused buffer that fits once memory is freed: scripts run again then, and it is made.
TEST_F(ScriptGuards, ScriptsRunAgainOnceTheRefusedBufferFits) {
  scripttest::startHost(scripttest::playerResources(), guardedSettings());
  log.clear();
  ASSERT_TRUE(
      runAsBrain("var keep = new Uint8Array(12 * 1024 * 1024);\n"
                 "var target = { update: function () {\n  var more = new Uint8Array(12 * 1024 * 1024);\n  return "
                 "more.length;\n} };"));
  EXPECT_FALSE(callUpdate());
  EXPECT_EQ(log.lines(), Lines{brainLine(3, kMemoryReached)});
  // Still held: scripts stay stopped, without another line.
  EXPECT_FALSE(scriptsRunAtTheNextMemoryCheck());
  EXPECT_FALSE(callUpdate());
  scripttest::run("keep = null;");
  EXPECT_TRUE(runsAgainWithin(std::chrono::seconds(3)));
  EXPECT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
  scripttest::startHost(scripttest::playerResources(), guardedSettings());  // the suite's host again
}

// Running out of the object heap (a small one here, so that it runs out quickly) is one line with
// the script's line; the exception itself carries no place.
TEST_F(ScriptGuards, RunningOutOfTheObjectHeapIsReportedOnceWithItsLine) {
  QKScriptHostSettings settings = guardedSettings();
  settings.heapBytes = 4u * 1024u * 1024u;
  settings.callBudget = std::chrono::milliseconds(60000);
  scripttest::startHost(scripttest::playerResources(), settings);
  log.clear();
  EXPECT_FALSE(runAsBrain("(function () {\n  var big = [];\n  for (;;) big.push({ a: [1, 2, 3] });\n})();"));
  EXPECT_EQ(log.lines(), Lines{brainLine(3, "out of memory")});
  log.clear();
  EXPECT_TRUE(host()->evaluateScript("var small = [1, 2, 3];"));  // the garbage is collected
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
  // The same in an async function, where the engine makes it a rejection: the same one line.
  log.clear();
  std::shared_ptr<QKModelComponentScript> later = makeModel<QKModelComponentScript>("Brain");
  hero->addChild(later, true);
  QKModelController::getInstance()->addModel(later, QKModel::kAppend);
  JSScript* script = host()->compileScript(
      later->id(),
      "async function fill() {\n  await null;\n  var big = [];\n  for (;;) big.push({ a: [1, 2, 3] });\n}\nfill();");
  ASSERT_NE(script, nullptr);
  {
    JSAutoRealm realm(cx(), host()->globalObject());
    JS::RootedValue result(cx());
    host()->executeScript(script, &result);
  }
  EXPECT_EQ(log.lines(), Lines{brainLine(4, "out of memory")});
  scripttest::startHost(scripttest::playerResources(), guardedSettings());  // the suite's host again
}

// A quit stops the running script at the next tick, and every later one that runs longer than a
// tick; its own host, since quitting lasts.
TEST(ScriptQuit, AQuitStopsTheRunningScriptWithinATick) {
  LogCapture log;
  std::atomic<bool> quit{false};
  QKScriptController::setQuitProbe([&quit] { return quit.load(); });
  QKScriptHostSettings settings = guardedSettings();
  settings.callBudget = std::chrono::milliseconds(60000);  // the budget is not what stops it
  QKScriptController* host = scripttest::startHost(scripttest::playerResources(), settings);
  log.clear();
  EXPECT_TRUE(host->evaluateScript("var end = Date.now() + 50; while (Date.now() < end) {}"));  // no quit yet
  quit = true;
  for (int call = 0; call < 2; ++call) {
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(host->evaluateScript("while (true) {}"));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  }
  EXPECT_EQ(log.lines(), Lines{"E: script stopped: the player is quitting"});
  EXPECT_TRUE(host->evaluateScript("var quick = 1;"));  // short calls still run while quitting
  QKScriptController::setQuitProbe(nullptr);
  QKScriptController::destroyInstance();
}

}  // namespace

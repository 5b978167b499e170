// What keeps a game's scripts from taking the player down: promise jobs run after each call into
// scripts, a call that runs too long is stopped, a quit stops a running script, memory that runs
// out is reported where it ran out and the memory scripts may hold is bounded. The host here has
// a short budget (200 ms) and a small memory bound (24 MiB), so that the runaway cases are quick.
#include <gtest/gtest.h>
#include <js/Exception.h>
#include <js/ValueArray.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ScriptHostTest.h"
#include "models/QKModelAssets.h"
#include "models/components/QKModelComponentScript.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptMemoryGate.h"
#include "script/host/QKScriptReporter.h"
#include "support/TestModels.h"
#include "support/ThreadProcessorTime.h"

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

// A host of the test's own whose call budget (a minute) is not what stops its calls.
QKScriptController* startHostWithALongBudget() {
  QKScriptHostSettings settings = guardedSettings();
  settings.callBudget = std::chrono::milliseconds(60000);
  return scripttest::startHost(scripttest::playerResources(), settings);
}

// Gives the host's scripts a native of the test as a global function.
bool defineGlobalFunction(QKScriptController* host, const char* name, JSNative native, unsigned arguments = 0) {
  JSContext* cx = host->context();
  JSAutoRealm realm(cx, host->globalObject());
  JS::RootedObject global(cx, host->globalObject());
  return JS_DefineFunction(cx, global, name, native, arguments, 0) != nullptr;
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
  static bool defineGlobalFunction(const char* name, JSNative native) {
    return ::defineGlobalFunction(host(), name, native);
  }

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

  // Calls target.update() through the host, as the script component calls its hooks.
  bool callUpdate() {
    JSAutoRealm realm(cx(), host()->globalObject());
    JS::RootedObject target(cx(), scripttest::globalObjectNamed("target"));
    return host()->callMethodNoResult(target, "update", JS::HandleValueArray::empty(), true);
  }

  ForgetWrittenErrors forgetWritten;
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

// A thousand rejections nothing handles, each from a line of its own.
const char* rejectionsFromManyPlaces() {
  static const std::string script = [] {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "Promise.reject(new Error('r" + std::to_string(i) + "'));\n";
    return text;
  }();
  return script.c_str();
}

// The lines of a thousand rejections nothing handles: those reported (from one place, the first of
// them; from as many places, one each), then one that counts the rest, at the first of them.
Lines manyRejections(bool manyPlaces) {
  Lines lines;
  for (std::size_t i = 0; i < (manyPlaces ? QKScriptJobQueue::kMaxLines : 1); ++i) {
    lines.push_back(
        brainLine(manyPlaces ? static_cast<int>(i) + 1 : 1, "Uncaught (in promise) Error: r" + std::to_string(i)));
  }
  lines.push_back(brainLine(manyPlaces ? static_cast<int>(QKScriptJobQueue::kMaxLines) + 1 : 1,
                            std::to_string(1000 - QKScriptJobQueue::kMaxLines) +
                                " more errors of promises (failed jobs, rejections nothing handled) are not written"));
  return lines;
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
    {"ManyRejectionsFromOnePlaceAreWrittenOnceUpToTheirBoundAndCounted",
     "for (var i = 0; i < 1000; i++) Promise.reject(new Error('r' + i));", false, manyRejections(false)},
    {"ManyRejectionsFromManyPlacesAreWrittenUpToTheirBoundAndCounted", rejectionsFromManyPlaces(), false,
     manyRejections(true)},
    {"RejectionsHandledLaterInTheCallAreNoError",
     "var kept = [];\nfor (var i = 0; i < 1000; i++) kept.push(Promise.reject(i));\n"
     "kept.forEach(function (p) { p.catch(function () {}); });\nlog('handled');",
     false,
     {"JS Log: handled "}},
    {"AJobChainThatNeverEndsIsStopped",
     "function again() { Promise.resolve().then(again); }\nagain();",
     false,
     {brainLine(1, kTooLong)}},
};

INSTANTIATE_TEST_SUITE_P(Scripts, ScriptGuardTable, ::testing::ValuesIn(kGuardCases),
                         [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// The budget is processor time: a call stopped has computed for its budget, and for little more
// (a tick), however busy the machine is.
TEST_F(ScriptGuards, AStoppedHookReturnsSoonAfterItsBudgetAndRunsAgainNextTime) {
  runAsBrain("var calls = 0;\nvar target = { update: function () {\n  calls++;\n  while (true) {}\n} };");
  for (int call = 0; call < 2; ++call) {
    const std::chrono::nanoseconds start = threadProcessorTime();
    EXPECT_FALSE(callUpdate());
    const std::chrono::nanoseconds computed = threadProcessorTime() - start;
    EXPECT_GE(computed, kBudget);
    EXPECT_LT(computed, 2 * kBudget);
  }
  // The second stop's line is the first's: counted, not written.
  EXPECT_EQ(log.lines(), (Lines{brainLine(4, kTooLong)}));
  EXPECT_EQ(scripttest::run("calls").value, "2");
}

// A call that waits three budgets' time off the processor (as on a machine busy with other work)
// has not computed for its budget: it runs to its end.
bool waitThreeBudgets(JSContext*, unsigned argc, JS::Value* vp) {
  std::this_thread::sleep_for(3 * kBudget);
  JS::CallArgsFromVp(argc, vp).rval().setUndefined();
  return true;
}

TEST_F(ScriptGuards, ACallThatWaitsOffTheProcessorIsNotStopped) {
  ASSERT_TRUE(defineGlobalFunction("waitThreeBudgets", &waitThreeBudgets));
  EXPECT_TRUE(runAsBrain("waitThreeBudgets();\nvar counted = 0;\nfor (var i = 0; i < 100000; i++) counted++;"));
  EXPECT_EQ(scripttest::run("counted").value, "100000");
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

// The player's own natives that wait off the processor (a save synced to disk) hold the frame as
// computing does: a loop of them is stopped once they have waited for the budget, though it has
// computed for little.
bool waitBlocking(JSContext*, unsigned argc, JS::Value* vp) {
  QKScriptController::BlockingNative blocking;
  std::this_thread::sleep_for(kBudget / 10);
  JS::CallArgsFromVp(argc, vp).rval().setUndefined();
  return true;
}

TEST_F(ScriptGuards, ALoopOfBlockingNativesIsStoppedAfterItsBudget) {
  ASSERT_TRUE(defineGlobalFunction("waitBlocking", &waitBlocking));
  // Fifty waits are five budgets of waiting.
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(runAsBrain("var waits = 0;\nfor (var i = 0; i < 50; i++) { waitBlocking(); waits++; }"));
  EXPECT_LT(Clock::now() - start, 3 * kBudget);
  EXPECT_EQ(log.lines(), Lines{brainLine(2, kTooLong)});
  EXPECT_LT(std::stoi(scripttest::run("waits").value), 30);
}

// At the quit's removal hooks no frame is held: the waits count to the hooks' time, not to the
// budget, and a call that waits five budgets' time runs to its end.
TEST_F(ScriptGuards, WaitsThatDoNotCountToTheBudgetDoNotStopTheCall) {
  ASSERT_TRUE(defineGlobalFunction("waitBlocking", &waitBlocking));
  QKScriptController::setBudgetCountsWaits(false);
  const bool ran = runAsBrain("var waits = 0;\nfor (var i = 0; i < 50; i++) { waitBlocking(); waits++; }");
  QKScriptController::setBudgetCountsWaits(true);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(scripttest::run("waits").value, "50");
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
template <class Case>
class ScriptGuardsWithLongBudget : public ScriptGuards, public ::testing::WithParamInterface<Case> {
 protected:
  // The scripts' memory bound on this host.
  virtual std::uint64_t boundBytes() const { return kMemoryBound; }
  void SetUp() override {
    QKScriptHostSettings settings = guardedSettings();
    settings.memoryBytes = boundBytes();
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

class ScriptMemoryBound : public ScriptGuardsWithLongBudget<MemoryCase> {};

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
// allocation of it fails at once, the script gets the engine's "out of memory", one line names the
// line that asked for it, and scripts go on. Each row on a host of its own.
struct RefusedBufferCase {
  const char* name;
  const char* script;            // run as Brain's script
  int line;                      // the line of the refusal
  const char* caught = nullptr;  // what the script kept in `caught` when it caught the exception
};

constexpr char kRefused[] = "script memory limit reached: a block of ";
constexpr char kRefusedBound[] = " MiB was refused (scripts may hold 24 MiB)";

class ScriptRefusedBuffer : public ScriptGuards, public ::testing::WithParamInterface<RefusedBufferCase> {
 protected:
  void SetUp() override {
    scripttest::startHost(scripttest::playerResources(), guardedSettings());
    log.clear();
    ScriptGuards::SetUp();
  }
};

TEST_P(ScriptRefusedBuffer, IsNeverMadeAndThrowsWithOneLine) {
  const RefusedBufferCase& row = GetParam();
  const std::chrono::nanoseconds start = threadProcessorTime();
  EXPECT_EQ(runAsBrain(row.script), row.caught != nullptr);
  EXPECT_LT(threadProcessorTime() - start, std::chrono::seconds(1));  // refused at once, not copied first
  EXPECT_FALSE(JS_IsExceptionPending(cx()));
  if (row.caught != nullptr) {
    EXPECT_EQ(scripttest::run("caught").value, row.caught);
  }
  const Lines lines = log.lines();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind(brainLine(row.line, kRefused), 0), 0u) << lines[0];
  EXPECT_TRUE(lines[0].ends_with(kRefusedBound)) << lines[0];
  // Nothing is held: scripts run on at once, and the same refusal again writes nothing more.
  EXPECT_TRUE(host()->evaluateScript("var after = 1;"));
  log.clear();
  runAsBrain(row.script);
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

const RefusedBufferCase kRefusedBuffers[] = {
    // 2^26 characters, made by doubling (ropes: nothing is copied) and then read as a whole.
    {"AStringDoubledPastTheBound", "var s = 'x';\nfor (var i = 0; i < 26; i++) s = s + s;\ns.indexOf('y');", 3},
    {"ARepeatedString", "var n = 2 ** 30 - 2;\n'x'.repeat(n).indexOf('y');", 2},
    {"AJoinedArray", "var parts = [];\nparts.length = 2 ** 26;\nparts.join('x');", 3},
    {"ABuffer", "var big = new ArrayBuffer(64 * 1024 * 1024);", 1},
    // Within the quarter past the bound that garbage may take, but larger than the bound alone.
    {"ABufferAlonePastTheBound", "var big = new ArrayBuffer(28 * 1024 * 1024);", 1},
    {"ATypedArrayOfOneAndAHalfGiB", "var big = new Uint8Array(1536 * 1024 * 1024);", 1},
    // Caught, as in a browser: the script goes on.
    {"ACaughtRefusal",
     "var caught = '';\ntry {\n  new ArrayBuffer(300 * 1024 * 1024);\n} catch (e) {\n  caught = String(e);\n}", 3,
     "out of memory"},
    {"ACaughtRefusalThenALoop",
     "var caught = '';\ntry {\n  'x'.repeat(2 ** 28).indexOf('y');\n} catch (e) {\n  caught = String(e);\n}\n"
     "for (var i = 0; i < 100000; i++) caught = caught.slice(0);",
     3, "out of memory"},
};

INSTANTIATE_TEST_SUITE_P(Buffers, ScriptRefusedBuffer, ::testing::ValuesIn(kRefusedBuffers),
                         [](const ::testing::TestParamInfo<RefusedBufferCase>& info) {
                           return std::string(info.param.name);
                         });

// The bound decided on what is held, block by block, across calls: each row on a host of its own
// (with its own bound and a long budget) runs Brain's script and calls target.update() `calls`
// times. What the calls write, exactly; then whether scripts run on.
struct HeldCase {
  const char* name;
  std::uint64_t boundMiB;
  const char* script;
  int calls;
  Lines lines;  // the lines written, exactly; a line ending in "..." is a prefix
};

class ScriptHeldMemory : public ScriptGuardsWithLongBudget<HeldCase> {
 protected:
  std::uint64_t boundBytes() const override { return GetParam().boundMiB << 20; }
};

TEST_P(ScriptHeldMemory, DecidesOnWhatIsHeld) {
  const HeldCase& row = GetParam();
  ASSERT_TRUE(runAsBrain(row.script)) << ::testing::PrintToString(log.lines());
  for (int call = 0; call < row.calls; ++call) {
    callUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a frame's time: ticks pass
  }
  const Lines lines = log.lines();
  ASSERT_EQ(lines.size(), row.lines.size()) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& expected = row.lines[i];
    if (expected.ends_with("...")) {
      EXPECT_EQ(lines[i].rfind(expected.substr(0, expected.size() - 3), 0), 0u) << lines[i];
    } else {
      EXPECT_EQ(lines[i], expected);
    }
  }
  EXPECT_FALSE(JS_IsExceptionPending(cx()));
  // The memory a refusal left is garbage, and what is kept fits: scripts run on.
  EXPECT_TRUE(host()->evaluateScript("var after = 1;")) << ::testing::PrintToString(log.lines());
  // Whatever happened, what scripts hold is within a quarter over the bound.
  EXPECT_LE(scriptmemorygate::heldBytes(), (row.boundMiB << 20) / 4 * 5);
}

std::string refusedLine(int line, int mib, int boundMiB) {
  return brainLine(line, std::string(kRefused) + std::to_string(mib) + " MiB was refused (scripts may hold " +
                             std::to_string(boundMiB) + " MiB)");
}

const HeldCase kHeldCases[] = {
    // 18 MiB kept over three calls, every page touched; then one block of 23 MiB that would take
    // what is held to 41 MiB: refused, however long ago the kept memory was measured.
    {"AHugeBlockBesideWhatIsKept",
     24,
     "var keep = [], calls = 0;\nvar target = { update: function () {\n"
     "  if (++calls <= 3) { var a = new Uint8Array(6 << 20); a.fill(1); keep.push(a); return; }\n"
     "  var b = new Uint8Array(23 << 20);\n  for (var k = 0; k < 3; k++) b.set(keep[k], k * (6 << 20));\n} };",
     4,
     {refusedLine(4, 23, 24)}},
    // One native call that makes small blocks only (the elements of 40 arrays of 100,000 zeros,
    // 800 KB each), kept: refused once what is held would pass the bound by a quarter.
    {"AParseOfManySmallArrays",
     24,
     "var text = '[' + new Array(40).fill('[' + '0,'.repeat(99999) + '0]').join(',') + ']';\nvar keep = null;\n"
     "var target = { update: function () {\n  keep = JSON.parse(text);\n} };",
     1,
     {brainLine(4, std::string(kRefused) + "...")}},
    // What the engine parses counts too: an expression of a million terms.
    {"AnExpressionOfAMillionTerms",
     24,
     "var target = { update: function () {\n  eval('1+'.repeat(1 << 20) + '1');\n} };",
     1,
     {brainLine(2, std::string(kRefused) + "...")}},
    // 19 MiB kept (over three quarters of the bound), then ten temporaries of 768 KiB in a loop in
    // each later call: a spike of garbage, never stopped, and the game goes on.
    {"ASpikeOfGarbageOverWhatIsKept",
     24,
     "var keep = [], calls = 0;\nvar target = { update: function () {\n"
     "  if (++calls <= 4) { var a = new Uint8Array(19 << 18); a.fill(1); keep.push(a); return; }\n"
     "  for (var i = 0; i < 10; i++) { var t = new Uint8Array(768 << 10); t.fill(2); }\n"
     "  log('spike ' + calls);\n} };",
     6,
     {"JS Log: spike 5 ", "JS Log: spike 6 "}},
    // Two texts of 22 MiB: JSON reserves a block of 256 MiB (six times the length, to the next
    // power of two) for each and gives the rest back when the text is made. Both are made.
    {"TwoTextsOfTwentyTwoMiB",
     256,
     "var target = { update: function () {\n  var s = 'x'.repeat(22 << 20);\n  s.charCodeAt(0);\n"
     "  var a = JSON.stringify(s);\n  var b = JSON.stringify(s);\n  log(a.length + b.length);\n} };",
     2,
     {"JS Log: 46137348 ", "JS Log: 46137348 "}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ScriptHeldMemory, ::testing::ValuesIn(kHeldCases),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return std::string(info.param.name); });

// Scripts stopped for what they keep run again as soon as it is back under the bound: here 20 MiB
// are kept afterwards, over three quarters of it.
TEST_F(ScriptGuards, StoppedScriptsRunAgainOnceBackUnderTheBound) {
  QKScriptHostSettings settings = guardedSettings();
  settings.callBudget = std::chrono::milliseconds(60000);
  scripttest::startHost(scripttest::playerResources(), settings);
  log.clear();
  ASSERT_TRUE(runAsBrain(
      "var keep = [];\nvar target = { update: function () {\n  keep.push(new Uint8Array(2 << 20).fill(1));\n} };"));
  bool stopped = false;
  for (int call = 0; call < 40 && !stopped; ++call) stopped = !callUpdate();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(log.lines(), Lines{brainLine(3, kMemoryReached)});
  EXPECT_FALSE(callUpdate());  // still held
  scripttest::run("keep.length = 10;");
  EXPECT_TRUE(runsAgainWithin(std::chrono::seconds(3)));
  EXPECT_EQ(log.lines().size(), 1u) << ::testing::PrintToString(log.lines());
  scripttest::startHost(scripttest::playerResources(), guardedSettings());  // the suite's host again
}

// The engine's infallible allocation functions end the process when their allocation fails: a
// call of one is never refused, even past the ceiling.
extern "C" void* moz_xmalloc(std::size_t bytes);

TEST_F(ScriptGuards, TheEnginesInfallibleAllocationsAreNeverRefused) {
  constexpr std::size_t kPastTheCeiling = 2 * kMemoryBound;
  QKScriptController::ValueScope scope(host());  // counted as a call into scripts
  void* block = moz_xmalloc(kPastTheCeiling);
  ASSERT_NE(block, nullptr);
  static_cast<char*>(block)[kPastTheCeiling - 1] = 1;
  scriptmemorygate::freeBlock(block);
  EXPECT_EQ(scriptmemorygate::refusedBytes(), 0u);
}

// A hook never called before (or made lazy again by a collection) is compiled at its first call.
// Here what scripts hold is past the quarter over the bound (made outside a call, where nothing is
// refused, as the player makes values for scripts): the compile is refused, and the call fails
// with a line. The host must not ask for the hook's code again then: the engine ends the process
// when that compile fails. Once memory is freed, the hook runs.
TEST_F(ScriptGuards, AHookWhoseCompileFindsNoRoomFailsAndRunsOnceThereIsRoom) {
  std::string body;
  for (int i = 0; i < 200; ++i) body += "  var v" + std::to_string(i) + " = [" + std::to_string(i) + ", 'w'];\n";
  ASSERT_TRUE(runAsBrain("var keep = [];\nvar target = { update: function () {\n" + body + "  log('ran');\n} };"));
  ASSERT_TRUE(scripttest::run("for (var i = 0; i < 32; i++) keep.push(new Uint8Array(1 << 20)); 0").ok);
  log.clear();
  EXPECT_FALSE(callUpdate());
  // The hook did not run: the stop has no line of it to name.
  EXPECT_EQ(log.lines(), Lines{std::string("E: ") + kMemoryReached});
  ASSERT_TRUE(scripttest::run("keep = null; 0").ok);
  EXPECT_TRUE(runsAgainWithin(std::chrono::seconds(3)));
  EXPECT_TRUE(log.contains("JS Log: ran ")) << ::testing::PrintToString(log.lines());
}

// A refusal in an async function: its rejection is the one line, and scripts go on.
TEST_F(ScriptGuards, ARefusalInAnAsyncFunctionIsOneLine) {
  runAsBrain("async function later() {\n  await null;\n  return 'x'.repeat(2 ** 28).indexOf('y');\n}\nlater();");
  const Lines lines = log.lines();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0].rfind(brainLine(3, kRefused), 0), 0u) << lines[0];
  EXPECT_TRUE(host()->evaluateScript("var after = 1;"));
}

// Blocks made and dropped, of sizes that fit beside what is held, far more of them than the bound
// in all: never refused, never stopped, whatever their size. A host of its own with a long budget.
struct ChurnCase {
  const char* name;
  const char* loop;  // the body of a loop of `rounds` rounds, with i the round
  int rounds;
};

// As the memory bound's cases, on a host of their own whose budget is long.
class ScriptChurn : public ScriptGuardsWithLongBudget<ChurnCase> {};

TEST_P(ScriptChurn, IsNeverStopped) {
  // 4 MiB are kept throughout.
  const std::string script =
      std::string("var kept = new Uint8Array(4 * 1024 * 1024);\nvar done = 0;\nfor (var i = 0; i < ") +
      std::to_string(GetParam().rounds) + "; i++) {\n  " + GetParam().loop + "\n  done++;\n}";
  EXPECT_TRUE(runAsBrain(script));
  EXPECT_EQ(scripttest::run("done").value, std::to_string(GetParam().rounds));
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
}

const ChurnCase kChurns[] = {
    // 2 MiB × 600: 1,200 MiB made and dropped under a bound of 24 MiB.
    {"TwoMiBBuffers", "var b = new Uint8Array(2 << 20);\n  b[7] = 1;", 600},
    {"NineHundredKiBBuffers", "var b = new Uint8Array(900 << 10);\n  b[7] = 1;", 600},
    // As big as fits beside the one before (still held while the next is made) and what is kept.
    {"EightMiBBuffers", "var b = new Uint8Array(8 << 20);\n  b[7] = 1;", 200},
    // Dropped first, as big as fits beside the one before and what is kept within a quarter over
    // the bound: the one before is garbage, but no collection can run between the two.
    {"TwelveMiBBuffersDroppedFirst", "b = null;\n  b = new Uint8Array(12 << 20);\n  b[7] = 1;", 100},
    {"FourMiBStrings", "var s = 'x'.repeat((4 << 20) + (i % 7)).indexOf('y');", 200},
    // JSON text reserves six times a string's length (for escapes), to the next power of two: a
    // block of 16 MiB for 2 MiB of text, passed and given back when the text is done.
    {"TwoMiBTexts", "var t = JSON.stringify({ big: 'x'.repeat(2 << 20) });\n  JSON.parse(t);", 100},
};

INSTANTIATE_TEST_SUITE_P(Sizes, ScriptChurn, ::testing::ValuesIn(kChurns),
                         [](const ::testing::TestParamInfo<ChurnCase>& info) { return std::string(info.param.name); });

// The object heap (a small one here, so that it runs out quickly) running out is one line with the
// script's line once per stop: scripts stop until a collection frees objects. The exception itself
// carries no place.
TEST_F(ScriptGuards, RunningOutOfTheObjectHeapIsReportedOncePerStopWithItsLine) {
  QKScriptHostSettings settings = guardedSettings();
  settings.heapBytes = 4u * 1024u * 1024u;
  settings.callBudget = std::chrono::milliseconds(60000);
  scripttest::startHost(scripttest::playerResources(), settings);
  log.clear();
  const std::string heapFull = "script object heap full (4 MiB): scripts stop until objects are freed";
  EXPECT_FALSE(runAsBrain("(function () {\n  var big = [];\n  for (;;) big.push({ a: [1, 2, 3] });\n})();"));
  EXPECT_EQ(log.lines(), Lines{brainLine(3, heapFull)});
  log.clear();
  // The garbage is collected at the next check: scripts run again.
  bool ran = false;
  for (const Clock::time_point end = Clock::now() + std::chrono::seconds(30); !ran && Clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
    ran = host()->evaluateScript("var small = [1, 2, 3];");
  }
  EXPECT_TRUE(ran);
  EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
  // The same in an async function, where the engine makes it a rejection: the same one line.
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
  EXPECT_EQ(log.lines(), Lines{brainLine(4, heapFull)});
  scripttest::startHost(scripttest::playerResources(), guardedSettings());  // the suite's host again
}

// Objects kept, a call after a call, fill the heap: one line, not one a call.
TEST_F(ScriptGuards, ObjectsKeptUntilTheHeapIsFullAreOneLine) {
  QKScriptHostSettings settings = guardedSettings();
  settings.heapBytes = 4u * 1024u * 1024u;
  settings.callBudget = std::chrono::milliseconds(60000);  // collections of a full heap are slow
  scripttest::startHost(scripttest::playerResources(), settings);
  log.clear();
  ASSERT_TRUE(
      runAsBrain("var keep = [];\nvar target = { update: function () {\n  for (var i = 0; i < 20000; i++) keep.push({ "
                 "a: i });\n} };"));
  for (int call = 0; call < 40; ++call) {
    callUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const Lines lines = log.lines();
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], brainLine(3, "script object heap full (4 MiB): scripts stop until objects are freed"));
  // Freed, scripts run again.
  scripttest::run("keep = [];");
  EXPECT_TRUE(runsAgainWithin(std::chrono::seconds(3)));
  scripttest::startHost(scripttest::playerResources(), guardedSettings());  // the suite's host again
}

// Generators left waiting on a promise that never settles until the heap runs out: every one made
// after that fails, each a promise rejected with "out of memory". The call says so once, not once
// a promise, and ends soon.
TEST_F(ScriptGuards, ManyGeneratorsThatRunOutOfMemoryAreSaidOnce) {
  QKScriptHostSettings settings = guardedSettings();
  settings.heapBytes = 4u * 1024u * 1024u;
  settings.callBudget = std::chrono::milliseconds(60000);
  scripttest::startHost(scripttest::playerResources(), settings);
  log.clear();
  const std::chrono::nanoseconds start = threadProcessorTime();
  runAsBrain(
      "var never = new Promise(function () {});\nasync function* wait() {\n  await never;\n}\nvar kept = [];\n"
      "for (var i = 0; i < 200000; i++) {\n  var g = wait();\n  g.next();\n  kept.push(g);\n}");
  EXPECT_LT(threadProcessorTime() - start, std::chrono::seconds(10));
  std::size_t outOfMemory = 0;
  for (const std::string& line : log.lines()) {
    outOfMemory += line.find("out of memory") != std::string::npos || line.find("heap full") != std::string::npos;
  }
  EXPECT_EQ(outOfMemory, 1u) << ::testing::PrintToString(log.lines());
  EXPECT_LE(log.lines().size(), QKScriptJobQueue::kMaxLines + 1) << ::testing::PrintToString(log.lines());
  scripttest::startHost(scripttest::playerResources(), guardedSettings());  // the suite's host again
}

// A quit stops the running script at the next tick, and every later one that runs longer than a
// tick; the scripts did nothing wrong, and no line blames them. Its own host, since quitting lasts.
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
    const std::chrono::nanoseconds start = threadProcessorTime();
    EXPECT_FALSE(host->evaluateScript("while (true) {}"));
    EXPECT_LT(threadProcessorTime() - start, std::chrono::seconds(5));
  }
  EXPECT_EQ(log.lines(), Lines{});
  EXPECT_TRUE(host->evaluateScript("var quick = 1;"));  // short calls still run while quitting
  QKScriptController::setQuitProbe(nullptr);
  QKScriptController::destroyInstance();
}

// A new probe takes the quit's stop back: the removal hooks at the end run under their own time,
// each with the call budget, until the new probe says quit.
TEST(ScriptQuit, ANewProbeTakesTheStopBackAndTheBudgetStillHolds) {
  LogCapture log;
  std::atomic<bool> quit{true};
  QKScriptController::setQuitProbe([] { return true; });
  QKScriptHostSettings settings = guardedSettings();
  settings.callBudget = std::chrono::milliseconds(1000);
  QKScriptController* host = scripttest::startHost(scripttest::playerResources(), settings);
  log.clear();
  EXPECT_FALSE(host->evaluateScript("while (true) {}"));
  EXPECT_EQ(log.lines(), Lines{});
  QKScriptController::setQuitProbe([&quit] { return quit.load(); });
  quit = false;
  log.clear();
  // Several ticks of work, and a runaway stopped by the budget, not the quit.
  EXPECT_TRUE(host->evaluateScript("var end = Date.now() + 300; while (Date.now() < end) {}"));
  EXPECT_FALSE(host->evaluateScript("while (true) {}"));
  EXPECT_EQ(log.lines(), Lines{"E: script ran too long (over 1000 ms) and was stopped"});
  // And the new probe's quit stops a call again, without a line.
  quit = true;
  jsFlushRepeatedErrors();
  log.clear();
  EXPECT_FALSE(host->evaluateScript("while (true) {}"));
  EXPECT_EQ(log.lines(), Lines{});
  QKScriptController::setQuitProbe(nullptr);
  QKScriptController::destroyInstance();
}

// The promise jobs of one call stop when the player quits: those left are dropped, though each
// is quick and together they end long before the watchdog's tick.
std::atomic<bool>* gQuitAsked = nullptr;
bool askQuit(JSContext*, unsigned argc, JS::Value* vp) {
  if (gQuitAsked != nullptr) gQuitAsked->store(true);
  JS::CallArgsFromVp(argc, vp).rval().setUndefined();
  return true;
}

TEST(ScriptQuit, AQuitDropsThePromiseJobsLeft) {
  LogCapture log;
  std::atomic<bool> quit{false};
  gQuitAsked = &quit;
  QKScriptController::setQuitProbe([&quit] { return quit.load(); });
  QKScriptController* host = startHostWithALongBudget();
  ASSERT_TRUE(defineGlobalFunction(host, "askQuit", &askQuit));
  EXPECT_TRUE(
      host->evaluateScript("var ran = 0;\nfor (var i = 0; i < 5000; i++) {\n"
                           "  Promise.resolve().then(function () { if (++ran == 300) askQuit(); });\n}"));
  const int ran = std::stoi(scripttest::run("ran").value);
  EXPECT_GE(ran, 300);
  EXPECT_LT(ran, 1000);
  QKScriptController::setQuitProbe(nullptr);
  QKScriptController::destroyInstance();
  gQuitAsked = nullptr;
}

// The quit's deadline tells, from its own thread, a call held in a native with no point to stop at
// (computing on) from one whose thread does not compute (a native waiting off the processor, as a
// thread the machine does not run), and from many short calls: only the first is held, once it
// has computed for the time asked since it was first seen.
bool spinNative(JSContext*, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  const std::chrono::nanoseconds end = threadProcessorTime() + std::chrono::milliseconds(args.get(0).toInt32());
  while (threadProcessorTime() < end) {
  }
  args.rval().setUndefined();
  return true;
}
bool restNative(JSContext*, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  std::this_thread::sleep_for(std::chrono::milliseconds(args.get(0).toInt32()));
  args.rval().setUndefined();
  return true;
}

TEST(ScriptQuit, ALookFromAnotherThreadTellsACallHeldInANativeThatComputesOn) {
  QKScriptController* host = startHostWithALongBudget();
  ASSERT_TRUE(defineGlobalFunction(host, "spin", &spinNative, 1));
  ASSERT_TRUE(defineGlobalFunction(host, "rest", &restNative, 1));
  static constexpr std::chrono::milliseconds kHeldAfter{100};
  // Whether a look said held while the calls ran.
  const auto heldWhile = [](const std::function<void()>& calls) {
    std::atomic<bool> running{true};
    std::atomic<bool> held{false};
    std::thread looks([&] {
      QKScriptController::CallLook look;
      while (running.load()) {
        if (look.held(kHeldAfter)) held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    calls();
    running = false;
    looks.join();
    return held.load();
  };
  EXPECT_TRUE(heldWhile([&] { EXPECT_TRUE(host->evaluateScript("spin(600);")); }));
  EXPECT_FALSE(heldWhile([&] { EXPECT_TRUE(host->evaluateScript("rest(600);")); }));
  EXPECT_FALSE(heldWhile([&] {
    for (int call = 0; call < 12; ++call) EXPECT_TRUE(host->evaluateScript("spin(40);"));
  }));
  EXPECT_FALSE(heldWhile([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }));
  QKScriptController::destroyInstance();
}

// One drain writes its lines for at most its time: rejections whose reasons are slow to turn into
// text (a reason's toString is script code) are written while that time lasts, and the rest
// counted, however few they are. A host of its own whose budget is long.
TEST(ScriptPromiseLines, SlowReasonsAreWrittenForTheDrainsTimeAndTheRestCounted) {
  LogCapture log;
  QKScriptController* host = startHostWithALongBudget();
  log.clear();
  const long rejections = static_cast<long>(QKScriptJobQueue::kMaxLines) - 1;
  // Each reason (a text of its own, from a line of its own) takes a third of the drain's time to
  // become text.
  const long slowMs = static_cast<long>(QKScriptJobQueue::kMaxReporting.count()) / 3;
  std::string script = "var slow = function () {\n  var end = Date.now() + " + std::to_string(slowMs) +
                       ";\n  while (Date.now() < end) {}\n  return 'slow reason ' + this.n;\n};\n";
  for (long i = 0; i < rejections; ++i) script += "Promise.reject({ n: " + std::to_string(i) + ", toString: slow });\n";
  EXPECT_TRUE(host->evaluateScript(script.c_str()));
  const Lines lines = log.lines();
  std::size_t written = 0;
  for (const std::string& line : lines) written += line.find("slow reason") != std::string::npos;
  EXPECT_GE(written, 1u) << ::testing::PrintToString(lines);
  EXPECT_LE(written, 4u) << ::testing::PrintToString(lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find(std::to_string(rejections - static_cast<long>(written)) +
                              " more errors of promises (failed jobs, rejections nothing handled) are not written"),
            std::string::npos)
      << ::testing::PrintToString(lines);
  QKScriptController::destroyInstance();
}

}  // namespace

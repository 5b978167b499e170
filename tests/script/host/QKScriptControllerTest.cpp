/*
 * Checks how the script host starts, calls JavaScript functions by name, keeps compiled scripts
 * and words its error lines, mainly by comparing the captured log line for line. The start-up
 * tests start a host on a chosen folder of scripts and destroy it afterwards; the call and
 * error-line tests build on a shared fixture with a host, its context and a log. Script text goes
 * in through the helper run, whose result comes back as text, and objects for native calls are
 * fetched from script globals such as target. The host is a single instance, so a test that starts
 * its own has to end it before the next one starts. Script objects held across calls are rooted,
 * since the engine's collector may move or free them.
 */
#include <gtest/gtest.h>
#include <js/Equality.h>
#include <js/Exception.h>
#include <js/Realm.h>
#include <js/ValueArray.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ScriptHostTest.h"
#include "models/QKModelAssets.h"
#include "models/QKModelScene.h"
#include "models/components/QKModelComponentScript.h"
#include "package/QKModelController.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptValues.h"
#include "support/TestModels.h"

namespace {

using Lines = std::vector<std::string>;

// The path is only put together, not checked, so a test can also ask for a folder that does not
// exist, as the one for missing start-up scripts does.
std::string fixture(const char* name) { return std::string(QK_TEST_SOURCE_DIR) + "/script/host/fixtures/" + name; }

// Kept by hand: a kind added to the enum has to be added here too, or the loops over the
// constructors pass without looking at it.
constexpr QKScriptValueKind kAllKinds[] = {QKScriptValueKind::kVec3, QKScriptValueKind::kVec2, QKScriptValueKind::kAABB,
                                           QKScriptValueKind::kOBB, QKScriptValueKind::kRay};

// Start-up: each test starts its own host on its own start-up scripts.
class ScriptHostStartup : public ::testing::Test {
 protected:
  // Runs even when an ASSERT has left the test early, so the next test does not meet this one's
  // host and its constructors.
  void TearDown() override { QKScriptController::destroyInstance(); }
  // A member, so it is capturing before the test body runs and sees the lines a host writes while
  // it starts.
  LogCapture log;
};

TEST_F(ScriptHostStartup, PlayerScriptsDefineTheValueClassesAndTheSettingsFunctionsOnly) {
  QKScriptController* host = scripttest::startHost(scripttest::playerResources());
  ASSERT_TRUE(host->isReady());
  // The whole log is compared, so a start that works but writes one extra error line fails here.
  EXPECT_EQ(log.lines(), Lines{"[QKScriptController::buildConstructors]"});
  for (QKScriptValueKind kind : kAllKinds) EXPECT_NE(host->constructorFor(kind), nullptr);
  // typeof gives "undefined" for a name that was not declared instead of throwing, so a missing
  // function shows up as a wrong word in the joined text and not as a script error.
  EXPECT_EQ(scripttest::run("[typeof SettingsToJSON, typeof JSONToSettings, typeof ResetSettings].join()").value,
            "function,function,function");
  // A global function of a hook's name would be bound to every component script lacking its own.
  EXPECT_EQ(scripttest::run("['init', 'start', 'onRemove', 'update', 'signal', 'screenResize', 'root']"
                            ".filter(function (name) { return name in this; }, this).join()")
                .value,
            "");
}

// Compiled WebAssembly would keep code and memory outside every bound of the host.
TEST_F(ScriptHostStartup, ScriptsHaveNoWebAssembly) {
  ASSERT_TRUE(scripttest::startHost(scripttest::playerResources())->isReady());
  EXPECT_EQ(scripttest::run("typeof WebAssembly").value, "undefined");
}

TEST_F(ScriptHostStartup, WithoutJSVec3NoValueClassHasAConstructorAndValuesAreNull) {
  QKScriptController* host = scripttest::startHost(fixture("no-vec3"));
  EXPECT_EQ(log.lines(), (Lines{"JS Log: event loaded ", "[QKScriptController::buildConstructors]",
                                "E: Vec3 is not a constructor"}));
  // The constructors are all there or all absent: one class that cannot be built leaves the other
  // kinds without theirs as well.
  for (QKScriptValueKind kind : kAllKinds) EXPECT_EQ(host->constructorFor(kind), nullptr);
  log.clear();
  // With no constructor for the point, the call still succeeds and returns null, which String()
  // turns into the text "null". The empty log afterwards shows that the failure was told once, at
  // start-up, and is not repeated for each value.
  scripttest::ScriptRun point = scripttest::run("String(bezierPoint(0, {}, {}, {}, {}))");
  EXPECT_TRUE(point.ok);
  EXPECT_EQ(point.value, "null");
  EXPECT_TRUE(log.lines().empty());
}

// A missing folder of start-up scripts is named once, a missing script of a folder that is there
// by its own full path, each with what to do.
TEST_F(ScriptHostStartup, MissingStartupScriptsAreNamedAndTheHostGoesOnWithout) {
  constexpr char kWhatToDo[] =
      "the player's installation is incomplete; lay the player out whole again (cmake --install BUILD --prefix "
      "FOLDER)";
  // A missing folder gives one line for itself and none for the scripts that would be in it. The
  // Vec3 error follows from it, because nothing has defined the value classes.
  scripttest::startHost(fixture("no-such-folder"));
  EXPECT_EQ(log.lines(), (Lines{"[QKScriptController] there is no folder " + fixture("no-such-folder") +
                                    "/scripts beside qkplayer: " + kWhatToDo,
                                "[QKScriptController::buildConstructors]", "E: Vec3 is not a constructor"}));
  // Ends the first host so that the second start reads its scripts from the new root and its lines
  // are not mixed with the earlier ones.
  QKScriptController::destroyInstance();
  log.clear();

  // mkdtemp replaces the six X in the string itself, so root has to be a writable string and holds
  // the real folder name afterwards.
  std::string root = (std::filesystem::temp_directory_path() / "qk-startup-XXXXXX").string();
  ASSERT_NE(mkdtemp(root.data()), nullptr);
  std::filesystem::create_directory(root + "/scripts");
  // Only init.js is laid out, which leaves Event.js as the one script to be named. The expected
  // log has no Vec3 error, so the value classes do not depend on Event.js.
  std::filesystem::copy_file(std::string(scripttest::playerResources()) + "/scripts/init.js",
                             root + "/scripts/init.js");
  scripttest::startHost(root);
  EXPECT_EQ(log.lines(),
            (Lines{"[QKScriptController] start-up script \"" + root + "/scripts/Event.js\" is missing: " + kWhatToDo,
                   "[QKScriptController::buildConstructors]"}));
  // Reached whenever the folder was made: the checks since then are EXPECTs, which do not leave
  // the test.
  std::filesystem::remove_all(root);
}

TEST_F(ScriptHostStartup, AStartupScriptThatFailsIsNamedAndTheNextOneStillRuns) {
  QKScriptController* host = scripttest::startHost(fixture("broken-init"));
  Lines lines = log.lines();
  // An ASSERT, because the lines below index the list and would read past its end if there were
  // fewer.
  ASSERT_EQ(lines.size(), 3u) << ::testing::PrintToString(lines);
  // rfind with position 0 returns 0 only if the line begins with the text. The rest of the message
  // is the engine's own wording and is left open.
  EXPECT_EQ(lines[0].rfind("E: SyntaxError: ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "[QKScriptController] file evaluation error: " + fixture("broken-init") + "/scripts/init.js");
  EXPECT_EQ(lines[2], "[QKScriptController::buildConstructors]");
  // The constructors are built after the failed script all the same, which the one for rays stands
  // for.
  EXPECT_NE(host->constructorFor(QKScriptValueKind::kRay), nullptr);
}

TEST(ScriptHostDeathTest, AHostWithoutAUsableContextAnswersFalseOrNull) {
  // In this style the child process runs the test binary anew up to the death test, instead of
  // going on from a fork of a process in which the script engine may already have threads and
  // state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child, where a failed EXPECT would not reach the parent's result, so the
  // checks are joined into one bool and handed over as the exit code. The object exists although
  // it is not ready, and each call on it has to answer false or null. The last check shows that
  // asking for the instance gives the same half-made host and does not try to build another.
  EXPECT_EXIT(
      {
        LogCapture log;
        QKScriptHostSettings settings;
        settings.heapBytes = 1;  // too small for the engine's own start-up code
        QKScriptController* host = scripttest::startHost(scripttest::playerResources(), settings);
        bool answered = log.lines() == Lines{"Error creatign JavaScript context"} && QKScriptController::exists() &&
                        !host->isReady() && !host->context() && !host->globalObject() && !host->evaluateScript("1") &&
                        !host->constructorFor(QKScriptValueKind::kVec3) &&
                        !host->callMethodNoResult(nullptr, "update", JS::HandleValueArray::empty(), false) &&
                        !host->compileScript(1, "1") && QKScriptController::getInstance() == host;
        _exit(answered ? 0 : 1);  // the half-made context is never destroyed: skip the leak check
      },
      ::testing::ExitedWithCode(0), "");
}

// std::exit does not destroy local objects, so the entity's wrapper is still rooted when the exit
// handlers run, which _exit would skip. The script's value is its last expression, 'ran'; if one
// of the two before it threw, the child would exit with 1.
TEST(ScriptHostDeathTest, TheProcessEndsCleanlyWithTheHostStillRunning) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The engine is shut down at exit (after the host): without that the engine's library crashes
  // while the process ends. Under the sanitizers a leak would change the exit code too.
  EXPECT_EXIT(
      {
        scripttest::startHost(scripttest::playerResources());
        TestEntity entity;  // a wrapper still rooted when the process ends
        std::exit(scripttest::run("new Mat4(); Quaternion.fromEuler(1, 2, 3); 'ran'").value == "ran" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Calls by name.
class ScriptHostCalls : public ScriptHostTest {
 protected:
  // The text is assigned to a variable because a brace at the start of a script opens a block, not
  // an object. The pointer returned is not rooted: root it before anything else runs in the
  // engine. A second call replaces the global target.
  JSObject* object(const char* script) {
    scripttest::run(std::string("var target = ") + script);
    return scripttest::globalObjectNamed("target");
  }
};

TEST_F(ScriptHostCalls, CallMethodCallsTheFunctionOnTheObject) {
  // Entered for the direct engine calls below, which work in the context's current realm.
  JSAutoRealm realm(cx(), host()->globalObject());
  JS::RootedObject target(cx(), object("{ base: 7, add: function (a, b) { return this.base + a + b; } }"));
  JS::RootedValueArray<2> arguments(cx());
  arguments[0].setInt32(1);
  arguments[1].setInt32(2);
  JS::RootedValue result(cx());
  // 7 + 1 + 2 = 10 comes out only if `this` is the target; with another `this`, base would be
  // undefined and the sum NaN.
  EXPECT_TRUE(host()->callMethod(target, "add", arguments, &result, false));
  EXPECT_EQ(result.toInt32(), 10);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ScriptHostCalls, AMissingFunctionWarnsUnlessTheCallIsQuiet) {
  JSAutoRealm realm(cx(), host()->globalObject());
  JS::RootedObject target(cx(), object("{}"));
  // Both calls return false, so a caller can tell that nothing ran; the last argument only decides
  // whether the missing name is also logged. Hence the log names "signal" and not "update".
  EXPECT_FALSE(host()->callMethodNoResult(target, "signal", JS::HandleValueArray::empty(), false));
  EXPECT_FALSE(host()->callMethodNoResult(target, "update", JS::HandleValueArray::empty(), true));
  EXPECT_EQ(log.lines(), Lines{"W: [JSAPI]: method \"signal\" not found"});
}

TEST_F(ScriptHostCalls, ANullObjectGivesFalseAndNothingElse) {
  // Not a quiet call, and still nothing is logged: a null object is turned away before the
  // function is looked for, unlike an object that lacks it.
  EXPECT_FALSE(host()->callMethodNoResult(nullptr, "signal", JS::HandleValueArray::empty(), false));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ScriptHostCalls, AThrowingFunctionFailsWithItsLineAndLeavesNoException) {
  JSAutoRealm realm(cx(), host()->globalObject());
  JS::RootedObject target(cx(), object("{ calls: 0, update: function () { this.calls++; throw new Error('boom'); } }"));
  // The call is quiet, yet the error is written: quiet covers a function that is missing, not one
  // that fails.
  EXPECT_FALSE(host()->callMethodNoResult(target, "update", JS::HandleValueArray::empty(), true));
  // The host has to take the exception off the context, since one left pending would disturb the
  // next use of the engine.
  EXPECT_FALSE(JS_IsExceptionPending(cx()));
  EXPECT_FALSE(host()->callMethodNoResult(target, "update", JS::HandleValueArray::empty(), true));
  // The second line comes from the same place as the first: counted, not written.
  EXPECT_EQ(log.lines(), (Lines{"E: Error: boom"}));
  // Two calls were counted by the script itself, which shows that the second one ran although it
  // left no line in the log.
  EXPECT_EQ(scripttest::run("target.calls").value, "2");
}

TEST_F(ScriptHostCalls, APropertyThatIsNoFunctionFailsAsAScriptError) {
  JSAutoRealm realm(cx(), host()->globalObject());
  JS::RootedObject target(cx(), object("{ update: 5 }"));
  // A property that is there but cannot be called is not treated as missing, so the quiet flag
  // does not hide it.
  EXPECT_FALSE(host()->callMethodNoResult(target, "update", JS::HandleValueArray::empty(), true));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("E: TypeError: ", 0), 0u) << log.lines()[0];
  EXPECT_FALSE(JS_IsExceptionPending(cx()));
}

// A call by a name whose key the host keeps does what the call by the name's text does: the
// same result, the same log lines, no exception left.
struct KeptNameCase {
  // Becomes the end of the test's name, so it must be unique in the table and made of letters and
  // digits, as GoogleTest requires.
  const char* name;
  // Script text of the object that is called, put into the global target.
  const char* target;
  bool quiet;
  // The result expected of the call by text and of both calls by key.
  bool succeeds;
};

class ScriptHostKeptNames : public ScriptHostCalls, public ::testing::WithParamInterface<KeptNameCase> {};

TEST_P(ScriptHostKeptNames, CallsAsTheNamesText) {
  JSAutoRealm realm(cx(), host()->globalObject());
  JS::RootedObject target(cx(), object(GetParam().target));
  JS::RootedValueArray<1> arguments(cx());
  // With 4 as the argument, the function of the object gives 3 + 4 = 7 and the inherited one 4 * 2
  // = 8.
  arguments[0].setInt32(4);
  JS::RootedValue byText(cx());
  EXPECT_EQ(host()->callMethod(target, "hook", arguments, &byText, GetParam().quiet), GetParam().succeeds);
  // A copy, because the log is cleared before each call by key. These lines are the measure for
  // those calls, so the table needs no expected log of its own.
  const Lines textLines = log.lines();
  QKScriptMethodName hook("hook");
  JS::RootedValue byKey(cx());
  for (int call = 0; call < 2; ++call) {  // the second call uses the key the first one made
    // An error from the same place as an earlier one is only counted. The call by text has already
    // written it, so without this the throwing cases would compare their lines with an empty log.
    jsFlushRepeatedErrors();              // each call's line written, not counted
    log.clear();
    EXPECT_EQ(host()->callMethod(target, hook, arguments, &byKey, GetParam().quiet), GetParam().succeeds);
    EXPECT_FALSE(JS_IsExceptionPending(cx()));
    EXPECT_EQ(log.lines(), textLines);
  }
  bool same = false;
  // A rooted value starts as undefined, so the results can be compared for the failing cases too.
  ASSERT_TRUE(JS::SameValue(cx(), byText, byKey, &same));
  EXPECT_TRUE(same);
}

// The cases go through the outcomes of a lookup: found on the object, found on its prototype,
// absent, undefined, not callable, throwing when called. In the last one the getter throws while
// the property is read, before there is a function to call.
const KeptNameCase kKeptNameCases[] = {
    {"AFunctionOfTheObject", "{ base: 3, hook: function (a) { return this.base + a; } }", true, true},
    {"AnInheritedFunction", "Object.create({ hook: function (a) { return a * 2; } })", true, true},
    {"AMissingFunctionWarns", "{}", false, false},
    {"AMissingFunctionOfAQuietCall", "{}", true, false},
    {"APropertyHoldingUndefined", "{ hook: undefined }", true, false},
    {"APropertyThatIsNoFunction", "{ hook: 5 }", true, false},
    {"AThrowingFunction", "{ hook: function () { throw new Error('boom'); } }", true, false},
    {"AThrowingGetter", "{ get hook() { throw new Error('got'); } }", true, false},
};
INSTANTIATE_TEST_SUITE_P(Calls, ScriptHostKeptNames, ::testing::ValuesIn(kKeptNameCases),
                         [](const ::testing::TestParamInfo<KeptNameCase>& info) { return info.param.name; });

// A key belongs to the host that made it: the next host makes its own.
TEST(ScriptHostKeptNameKeys, ANameServesEachHostInTurn) {
  // Made once, outside the loop, so it outlives the first host. A key kept from that host would
  // belong to a context that is gone, so the second call works only if the name gets a new key.
  QKScriptMethodName hook("hook");
  for (const char* answer : {"first", "second"}) {
    scripttest::startHost(scripttest::playerResources());
    QKScriptController* host = QKScriptController::getInstance();
    {
      // The block around this ends the realm and the roots before destroyInstance below: they
      // refer to the host's context and must not outlive it.
      JSAutoRealm realm(host->context(), host->globalObject());
      scripttest::run(std::string("var target = { hook: function () { return '") + answer + "'; } };");
      JS::RootedObject target(host->context(), scripttest::globalObjectNamed("target"));
      JS::RootedValue result(host->context());
      ASSERT_TRUE(host->callMethod(target, hook, JS::HandleValueArray::empty(), &result, false));
      std::string text;
      ASSERT_TRUE(jsToString(host->context(), result, &text));
      EXPECT_EQ(text, answer);
    }
    QKScriptController::destroyInstance();
  }
}

// A stretch of calls in the scripts' realm: entered and left again, and never a host made for it.
TEST(ScriptHostRealmScope, EntersTheScriptsRealmForItsStretchOnly) {
  // Another test may have left a host running, and the check after the scope needs there to be
  // none.
  QKScriptController::destroyInstance();
  { QKScriptRealmScope none; }
  EXPECT_FALSE(QKScriptController::exists());
  QKScriptController* host = scripttest::startHost(scripttest::playerResources());
  JSContext* cx = host->context();
  // Realms are compared by address; this one is the reference for the checks inside the stretch.
  JS::Realm* scripts = JS::GetObjectRealmOrNull(host->globalObject());
  {
    scripttest::run("var target = { hook: function (a) { return a + 1; } };");
    JS::RootedObject target(cx, scripttest::globalObjectNamed("target"));
    JS::RootedValueArray<1> arguments(cx);
    arguments[0].setInt32(1);
    JS::RootedValue result(cx);
    {
      QKScriptRealmScope scope;
      EXPECT_EQ(JS::GetCurrentRealmOrNull(cx), scripts);
      ASSERT_TRUE(host->callMethod(target, "hook", arguments, &result, false));
      EXPECT_EQ(result.toInt32(), 2);
      // Checked again after the call: a call made inside the stretch must leave the realm entered
      // for the ones that follow.
      EXPECT_EQ(JS::GetCurrentRealmOrNull(cx), scripts);
    }
    // Null means that no realm is entered. The test enters none itself, so the scope has gone back
    // to the state it found.
    EXPECT_EQ(JS::GetCurrentRealmOrNull(cx), nullptr);
    // Outside the stretch a call enters the realm itself and leaves it again.
    ASSERT_TRUE(host->callMethod(target, "hook", arguments, &result, false));
    EXPECT_EQ(result.toInt32(), 2);
    EXPECT_EQ(JS::GetCurrentRealmOrNull(cx), nullptr);
  }
  QKScriptController::destroyInstance();
}

TEST_F(ScriptHostCalls, EvaluateScriptReadsUpToTheFirstZeroByteAndReportsFailures) {
  // An array with a zero byte in the middle of the literal. If the text behind it were read too,
  // its open parenthesis would be a syntax error and the call would fail.
  const char text[] = "var evaluated = 5;\0 this is no script(";
  EXPECT_TRUE(host()->evaluateScript(text));
  EXPECT_EQ(scripttest::run("evaluated").value, "5");
  EXPECT_FALSE(host()->evaluateScript("throw new Error('stopped')"));
  EXPECT_EQ(log.lines(), Lines{"E: Error: stopped"});
  EXPECT_FALSE(JS_IsExceptionPending(cx()));
}

TEST_F(ScriptHostCalls, DeepRecursionIsAScriptErrorNotACrash) {
  // Each level still has to add 1 after its inner call returns, so the frames pile up until the
  // engine's own stack limit raises the error.
  scripttest::ScriptRun deep = scripttest::run("function down(n) { return down(n + 1) + 1; } down(0)");
  EXPECT_FALSE(deep.ok);
  EXPECT_EQ(log.lines(), Lines{"E: InternalError: too much recursion"});
  // The host is still usable once the recursion has been unwound.
  EXPECT_EQ(scripttest::run("1 + 1").value, "2");
}

TEST_F(ScriptHostCalls, SettingsFunctionsKeepOneSettingsObjectInJson) {
  JSAutoRealm realm(cx(), host()->globalObject());
  // The settings functions are globals of the start-up scripts, so the global object is the one
  // they are called on.
  JS::RootedObject global(cx(), host()->globalObject());
  // kept is a second reference to the same object; it shows later whether loading and resetting
  // fill that object or put another in its place.
  scripttest::run("ResetSettings(); Settings.coins = 3; Settings.name = 'x'; var kept = Settings;");
  JS::RootedValue json(cx());
  ASSERT_TRUE(host()->callMethod(global, "SettingsToJSON", JS::HandleValueArray::empty(), &json, false));
  std::string text;
  ASSERT_TRUE(jsToString(cx(), json, &text));
  EXPECT_EQ(text, "{\"coins\":3,\"name\":\"x\"}");

  // Returns two things in one text: whether Settings is still the object in kept, then its
  // content. "true {}" thus means the same object, now empty.
  auto load = [&](const char* stored, bool taken) {
    JS::RootedValue argument(cx(), JS::StringValue(JS_NewStringCopyZ(cx(), stored)));
    EXPECT_EQ(host()->callMethodNoResult(global, "JSONToSettings", JS::HandleValueArray(argument), false), taken)
        << stored;
    return scripttest::run("String(kept === Settings) + ' ' + JSON.stringify(Settings)").value;
  };
  // coins and name from before are gone: loading replaces the content and does not merge into it.
  EXPECT_EQ(load("{\"level\":2,\"list\":[1,null]}", true), "true {\"level\":2,\"list\":[1,null]}");
  EXPECT_TRUE(log.lines().empty());
  // Text that is no JSON object leaves them empty and fails, so that the save data keeps the text.
  EXPECT_EQ(load("not json", false), "true {}");
  // An array and null are both valid JSON, so parsing alone would let them through; each is
  // refused with an error of its own.
  EXPECT_EQ(load("[1, 2]", false), "true {}");
  EXPECT_EQ(load("null", false), "true {}");
  EXPECT_EQ(log.lines(), (Lines{"E: SyntaxError: JSON.parse: unexpected keyword at line 1 column 1 of the JSON data",
                                "E: TypeError: the stored settings are an array, not an object",
                                "E: TypeError: the stored settings are null, not an object"}));
  // Puts something in again, so that the reset below has a property to remove.
  load("{\"a\":1}", true);
  EXPECT_TRUE(host()->callMethodNoResult(global, "ResetSettings", JS::HandleValueArray::empty(), false));
  // Read through kept, which shows that the reset empties the shared object, so scripts holding a
  // reference see it too.
  EXPECT_EQ(scripttest::run("JSON.stringify(kept)").value, "{}");
}

TEST_F(ScriptHostCalls, ValueClassesKeepTheirArgumentsUnchanged) {
  // y is compared with null inside the script because join() writes null and undefined alike, as
  // empty text.
  EXPECT_EQ(scripttest::run("var v = new JSVec3(1, null, 'z'); [v.x, v.y === null, v.z].join()").value, "1,true,z");
  EXPECT_EQ(scripttest::run("var r = new JSRay(1, 2); [r.origin, r.direction].join()").value, "1,2");
  // The 7 at the end of "1,2,3,4,57" is the box's max, appended to the joined 1,2,3,4,5 without a
  // comma.
  EXPECT_EQ(scripttest::run("var b = new JSOBB(1, 2, 3, 4, 5);"
                            "[b.center, b.xAxis, b.yAxis, b.zAxis, b.extents].join() + new JSAABB(6, 7).max")
                .value,
            "1,2,3,4,57");
}

// Error lines name the component of the failing script.
class ScriptHostErrorLines : public ScriptHostTest {
 protected:
  void SetUp() override {
    QKModelController::getInstance();  // before the models: a new controller starts the ids again
    // Two components under owners of different kinds: error lines for Brain name an asset, those
    // for Other a scene.
    hero = makeModel<QKModelAsset>("Hero");
    brain = makeModel<QKModelComponentScript>("Brain");
    hero->addChild(brain, true);
    level = makeModel<QKModelScene>("Level");
    other = makeModel<QKModelComponentScript>("Other");
    level->addChild(other, true);
    // The owners are added with their components already in place. A component given to hero later
    // has to be added by itself, as the test of code made by scripts does.
    QKModelController::getInstance()->addModel(hero, QKModel::kAppend);
    QKModelController::getInstance()->addModel(level, QKModel::kAppend);
  }
  // Removed rather than cleared: clearing the controller starts its ids again, and the host keeps
  // compiled scripts by id.
  void TearDown() override {
    QKModelController::getInstance()->removeModel(hero);
    QKModelController::getInstance()->removeModel(level);
  }

  // Compiles and runs `text` as the script of `model`; true when it ran.
  bool runAs(const std::shared_ptr<QKModel>& model, const char* text) {
    // The model's id is the key the compiled script is kept under and the file name from which an
    // error line finds its component. Text that does not compile gives null here, and the result
    // is false without a run. Use a model once per test: a second text for the same id would run
    // the first one again.
    JSScript* script = host()->compileScript(model->id(), text);
    JSAutoRealm realm(cx(), host()->globalObject());
    JS::RootedValue result(cx());
    return script && host()->executeScript(script, &result);
  }

  std::shared_ptr<QKModelAsset> hero;
  std::shared_ptr<QKModelScene> level;
  std::shared_ptr<QKModelComponentScript> brain, other;
};

TEST_F(ScriptHostErrorLines, ACompiledScriptNamesItsAssetOrSceneAndItsLine) {
  EXPECT_FALSE(runAs(brain, "var a = 1;\nvar b = a + 1;\nnull.x;"));
  EXPECT_FALSE(runAs(other, "undefined.y;"));
  EXPECT_EQ(log.lines(), (Lines{"JS Error [asset: Hero, component: Brain, line: 3] - TypeError: null has no properties",
                                "JS Error [scene: Level, component: Other, line: 1] - TypeError: undefined has no "
                                "properties"}));
}

TEST_F(ScriptHostErrorLines, ASyntaxErrorIsReportedWithTheScriptsOwnLineAndCompilesAgainNextTime) {
  EXPECT_EQ(host()->compileScript(brain->id(), "var a = 1;\nvar = ;"), nullptr);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].rfind("JS Error [asset: Hero, component: Brain, line: 2] - SyntaxError: ", 0), 0u)
      << log.lines()[0];
  // A failed compile keeps nothing under the id, so the corrected text below is compiled and not
  // refused.
  EXPECT_EQ(host()->compiledScript(brain->id()), nullptr);
  JSScript* compiled = host()->compileScript(brain->id(), "1 + 1");
  ASSERT_NE(compiled, nullptr);
  EXPECT_EQ(host()->compiledScript(brain->id()), compiled);
  EXPECT_EQ(host()->compileScript(brain->id(), "something else"), compiled);  // compiled once per model
}

TEST_F(ScriptHostErrorLines, AFileNameThatNamesNoScriptComponentGivesAPlainLine) {
  // The id does belong to a model, but not to a script component, so the line falls back to the
  // plain "E: " form.
  EXPECT_FALSE(runAs(hero, "null.x;"));  // the asset's id: no script component
  EXPECT_EQ(log.lines(), Lines{"E: TypeError: null has no properties"});
}

TEST_F(ScriptHostErrorLines, CodeWithoutAFileNameNamesTheRunningComponent) {
  TestComponent brainComponent(brain);
  ASSERT_TRUE(scripttest::setGlobal("brain", brainComponent.jsObject()));
  scripttest::run("function helper() { null.x; }\nbrain.update = function () { helper(); };");
  JSAutoRealm realm(cx(), host()->globalObject());
  JS::RootedObject object(cx(), brainComponent.jsObject());
  // Calling a method on a component's object makes that component the running one for the length
  // of the call, and the error line takes its name from there.
  EXPECT_FALSE(host()->callMethodNoResult(object, "update", JS::HandleValueArray::empty(), true));
  EXPECT_EQ(log.lines(),
            Lines{"JS Error [asset: Hero, component: Brain, line: 1] - TypeError: null has no properties"});
  log.clear();
  EXPECT_FALSE(scripttest::run("helper()").ok);  // nothing runs a component now
  EXPECT_EQ(log.lines(), Lines{"E: TypeError: null has no properties"});
}

TEST_F(ScriptHostErrorLines, AfterANestedCallTheOuterComponentIsRunningAgain) {
  TestComponent brainComponent(brain), otherComponent(other);
  scripttest::setGlobal("brain", brainComponent.jsObject());
  scripttest::setGlobal("other", otherComponent.jsObject());
  // update calls signal on the other component, where helper throws. That error is reported within
  // callOther, which returns, so update goes on and helper throws a second time, now for Brain. If
  // the running component were not put back after the inner call, both lines would name Other.
  scripttest::run(
      "function helper() { null.x; }\n"
      "other.signal = function () { helper(); };\n"
      "brain.update = function () { this.callOther(other, 'signal'); helper(); };");
  JSAutoRealm realm(cx(), host()->globalObject());
  JS::RootedObject object(cx(), brainComponent.jsObject());
  EXPECT_FALSE(host()->callMethodNoResult(object, "update", JS::HandleValueArray::empty(), true));
  EXPECT_EQ(log.lines(),
            (Lines{"JS Error [scene: Level, component: Other, line: 1] - TypeError: null has no properties",
                   "JS Error [asset: Hero, component: Brain, line: 1] - TypeError: null has no properties"}));
}

TEST_F(ScriptHostErrorLines, ANativeThatReportsAndSucceedsWritesTheLineOfItsCaller) {
  // Has no model, so the name in the log can only come from the script that calls warn.
  TestComponent component(nullptr);
  scripttest::setGlobal("component", component.jsObject());
  EXPECT_FALSE(runAs(brain, "var x = 1;\ncomponent.warn('careful');\nnull.x;"));
  // Run without a file name and with no component running, so the line has the plain form.
  EXPECT_EQ(scripttest::run("component.warn('50%d'); 'went on'").value, "went on");
  EXPECT_EQ(log.lines(), (Lines{"JS Error [asset: Hero, component: Brain, line: 2] - careful",
                                "JS Error [asset: Hero, component: Brain, line: 3] - TypeError: null has no properties",
                                "E: 50%d"}));
  EXPECT_FALSE(JS_IsExceptionPending(cx()));
}

// Code a script makes while it runs has line numbers of its own, which are no lines of the
// component's script: its errors name the line of the script that made it.
TEST_F(ScriptHostErrorLines, CodeAScriptMadeNamesTheLineThatMadeIt) {
  struct MadeCode {
    const char* script;
    const char* line;
  };
  const MadeCode cases[] = {
      {"var a = 1;\n\neval('1;\\n\\n\\nnull.x');",
       "JS Error [asset: Hero, component: Brain, line: 3] - TypeError: "
       "null has no properties"},
      {"var a = 1;\neval('eval(\\'\\\\n\\\\nnull.x\\')');",
       "JS Error [asset: Hero, component: Brain, line: 2] - TypeError: "
       "null has no properties"},
      {"var f = new Function('a', '\\n\\nnull.y');\nf();",
       "JS Error [asset: Hero, component: Brain, line: 1] - TypeError: "
       "null has no properties"},
  };
  for (const MadeCode& made : cases) {
    SCOPED_TRACE(made.script);
    log.clear();
    // A script model of its own: scripts are compiled once per model.
    std::shared_ptr<QKModelComponentScript> script = makeModel<QKModelComponentScript>("Brain");
    hero->addChild(script, true);
    // hero is already with the controller, so the new component is added on its own for its id to
    // be found when the error line is written.
    QKModelController::getInstance()->addModel(script, QKModel::kAppend);
    EXPECT_FALSE(runAs(script, made.script));
    EXPECT_EQ(log.lines(), Lines{made.line});
  }
}

TEST_F(ScriptHostErrorLines, ALineThatIsNotKnownIsLeftOut) {
  host()->reportError("stopped", std::to_string(brain->id()).c_str(), 0);
  EXPECT_EQ(log.lines(), Lines{"JS Error [asset: Hero, component: Brain] - stopped"});
}

TEST_F(ScriptHostErrorLines, ScriptTextReachesTheLogAsData) {
  // An empty file name names no component, which gives the plain form.
  host()->reportError("100%s %n", "", 0);
  // A thrown string is no Error object and has no type to show, so the message begins with
  // "uncaught exception: " instead.
  EXPECT_FALSE(scripttest::run("throw '50%d'").ok);
  EXPECT_EQ(log.lines(), (Lines{"E: 100%s %n", "E: uncaught exception: 50%d"}));
}

}  // namespace

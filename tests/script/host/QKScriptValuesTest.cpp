/*
 * Checks the conversions between script values and engine types in both directions: numbers,
 * flags, text, vectors, quaternions, matrices, colours and shapes. Input is made by script text
 * and fetched from a global; results going to scripts are put on a global and turned into text or
 * tested there. A refused quaternion, matrix or text leaves an exception pending, so a test has to
 * call logPending() before it compares the log. The last suite runs on a host of its own, whose
 * start-up script makes vector construction fail.
 */
#include <gtest/gtest.h>
#include <js/Exception.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ScriptHostTest.h"
#include "script/host/QKScriptValues.h"
#include "support/ThreadProcessorTime.h"

namespace {

using Lines = std::vector<std::string>;

// Conversions run inside the global's realm, on values made by script text.
class ScriptValues : public ScriptHostTest {
 protected:
  // The realm is entered anew for each test and left in TearDown, before the suite's end destroys
  // the host whose global it was entered on.
  void SetUp() override { realm_ = std::make_unique<JSAutoRealm>(cx(), host()->globalObject()); }
  void TearDown() override { realm_.reset(); }

  // The value of an expression.
  JS::Value value(const std::string& expression) {
    // A top-level var becomes a property of the global, which is how the value is fetched by name
    // below. Each call overwrites the previous probe, and the value is returned unrooted, so
    // callers put it into a RootedValue at once.
    scripttest::run("var probe = " + expression);
    JS::RootedObject global(cx(), host()->globalObject());
    JS::RootedValue result(cx());
    EXPECT_TRUE(JS_GetProperty(cx(), global, "probe", &result));
    return result;
  }
  // An object as text, through the script helper below.
  std::string show(JSObject* object) {
    // Properties come out in the order they were created, so the expected texts also fix that
    // order. A nested object is written by its x, y and z alone, as in "min=(0,0,0)"; a null
    // pointer becomes the text "null".
    scripttest::setGlobal("shown", object);
    return scripttest::run(
               "shown === null ? 'null' : Object.keys(shown).map(function (k) {"
               " var v = shown[k]; return k + '=' + (v !== null && typeof v === 'object' ? '(' + v.x + ',' + v.y + "
               "',' + v.z + ')' : v); }).join(' ')")
        .value;
  }
  // Logs what a failed conversion left pending, as a native that goes on would.
  void logPending() { jsReportPendingException(cx(), QKScriptErrorText::kMessage); }

 private:
  // A pointer, because the realm can only be entered once the host's context is at hand, in SetUp.
  std::unique_ptr<JSAutoRealm> realm_;
};

// Strings are not parsed: '12' reads as 0, not 12. Flags differ from script truthiness too: the
// empty string counts as true, while 0, NaN, null and undefined are false.
TEST_F(ScriptValues, NumbersAndFlagsAreReadWithoutConversion) {
  struct Case {
    const char* expression;
    double number;
    bool flag;
  };
  const Case cases[] = {
      {"7", 7, true},
      {"-2.5", -2.5, true},
      {"0", 0, false},
      {"true", 1, true},
      {"false", 0, false},
      {"undefined", 0, false},
      {"null", 0, false},
      {"'12'", 0, true},
      {"''", 0, true},
      {"({})", 0, true},
      {"NaN", std::nan(""), false},
  };
  for (const Case& c : cases) {
    JS::RootedValue v(cx(), value(c.expression));
    // NaN is unequal to itself, so EXPECT_EQ could not pass for that row.
    if (std::isnan(c.number)) {
      EXPECT_TRUE(std::isnan(jsToNumber(v))) << c.expression;
    } else {
      EXPECT_EQ(jsToNumber(v), c.number) << c.expression;
    }
    EXPECT_EQ(jsToFlag(v), c.flag) << c.expression;
  }
}

// Being integral is not enough for an int32: -0.0 would lose its sign, and 4294967295 lies above
// the largest int32, 2147483647, so both stay doubles.
TEST_F(ScriptValues, NumbersForScriptsAreInt32WhenIntegral) {
  EXPECT_TRUE(jsNumberValue(3.0).isInt32());
  EXPECT_TRUE(jsNumberValue(3.5).isDouble());
  EXPECT_TRUE(jsNumberValue(-0.0).isDouble());
  EXPECT_TRUE(jsNumberValue(4294967295.0).isDouble());
}

TEST_F(ScriptValues, VectorsAreReadFromAnyObjectWithMissingPropertiesAsZero) {
  // The target starts with nines so that a zero written for a missing property can be told from
  // one left alone. Below, y is a string and z is absent, so both become 0, and w is ignored.
  engine::Vec3 v3(9, 9, 9);
  JS::RootedValue partial(cx(), value("({x: 1, y: '2', w: 5})"));
  EXPECT_TRUE(jsToVec3(cx(), partial, &v3));
  EXPECT_EQ(v3, engine::Vec3(1, 0, 0));
  JS::RootedValue vector(cx(), value("new JSVec3(1.5, -2, 3)"));
  EXPECT_TRUE(jsToVec3(cx(), vector, &v3));
  EXPECT_EQ(v3, engine::Vec3(1.5f, -2, 3));
  engine::Vec2 v2(9, 9);
  EXPECT_TRUE(jsToVec2(cx(), vector, &v2));
  EXPECT_EQ(v2, engine::Vec2(1.5f, -2));
  JS::RootedValue number(cx(), value("4"));
  // A value that is no object is refused by the return value alone: the target keeps its contents
  // and no exception is pending, unlike with quaternions and matrices below.
  EXPECT_FALSE(jsToVec3(cx(), number, &v3));
  EXPECT_FALSE(jsToVec2(cx(), number, &v2));
  EXPECT_EQ(v3, engine::Vec3(1.5f, -2, 3));  // unchanged
  EXPECT_FALSE(JS_IsExceptionPending(cx()));
}

TEST_F(ScriptValues, QuaternionsNeedAnObjectWithoutNaN) {
  engine::Quaternion q;
  // A missing w reads as 0 and is accepted; only a property that really holds NaN makes the object
  // unfit.
  JS::RootedValue noW(cx(), value("({x: 0, y: 0, z: 0})"));
  EXPECT_TRUE(jsToQuaternion(cx(), noW, &q));
  EXPECT_EQ(q, engine::Quaternion(0, 0, 0, 0));
  for (const char* bad : {"({x: 0, y: 0, z: 0, w: NaN})", "5", "null"}) {
    jsFlushRepeatedErrors();  // each value's line written, not counted
    JS::RootedValue v(cx(), value(bad));
    EXPECT_FALSE(jsToQuaternion(cx(), v, &q)) << bad;
    logPending();
  }
  // The count constructor gives three equal lines, one for each bad value.
  EXPECT_EQ(log.lines(), Lines(3, "E: [Quaternion] Error parsing arguments"));
}

TEST_F(ScriptValues, MatricesAreArraysOfSixteenNumbersInColumnOrder) {
  engine::Mat4 m;
  JS::RootedValue array(cx(), value("[1,2,3,4, 5,6,7,8, 9,10,11,12, 13,14,15,16]"));
  ASSERT_TRUE(jsToMat4(cx(), array, &m));
  // Element i of the array lands in m.m[i] without transposing: 1 goes to m.m[0] and 16 to
  // m.m[15].
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m.m[i], static_cast<float>(i + 1));
  struct Case {
    const char* expression;
    const char* message;
  };
  const Case cases[] = {
      {"null", "input is not an object"},
      {"undefined", "input is not an object"},
      {"5", "input is not an array"},
      {"({length: 16})", "input is not an array"},
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15]", "array length error: 15, was expecting 16"},
      {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,'16']", "not supported type in matrix"},
  };
  // Both matrices are default-made, so equality shows that a failure writes nothing, even in the
  // last row, where fifteen good numbers come before the string.
  engine::Mat4 untouched;
  for (const Case& c : cases) {
    jsFlushRepeatedErrors();  // each case's line written, not counted
    log.clear();
    JS::RootedValue v(cx(), value(c.expression));
    engine::Mat4 out;
    EXPECT_FALSE(jsToMat4(cx(), v, &out)) << c.expression;
    logPending();
    EXPECT_EQ(log.lines(), Lines{std::string("E: ") + c.message}) << c.expression;
    EXPECT_EQ(out, untouched);
  }
}

TEST_F(ScriptValues, AMatrixElementThatIsAHoleIsNoNumber) {
  engine::Mat4 m;
  // The last comma of an array literal adds no element, but the one before it leaves a hole at
  // index 15. The length is therefore 16 and passes the length check; the hole then reads as
  // undefined.
  JS::RootedValue holes(cx(), value("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,,]"));
  EXPECT_FALSE(jsToMat4(cx(), holes, &m));
  logPending();
  EXPECT_EQ(log.lines(), Lines{"E: not supported type in matrix"});
}

TEST_F(ScriptValues, ValueObjectsAreMadeWithTheStartupScriptsConstructors) {
  EXPECT_EQ(show(jsNewVec3(cx(), engine::Vec3(1, 2.5f, -3))), "x=1 y=2.5 z=-3");
  // The three flags stand for x, y and z; a false one gives null in place of the number, so the 2
  // is dropped here.
  EXPECT_EQ(show(jsNewVec3(cx(), engine::Vec3(1, 2, 3), false, true, false)), "x=1 y=null z=3");
  EXPECT_EQ(show(jsNewVec2(cx(), engine::Vec2(4, 5), true, false)), "x=null y=5");
  EXPECT_EQ(show(jsNewAABB(cx(), engine::Vec3(0, 0, 0), engine::Vec3(1, 2, 3))), "min=(0,0,0) max=(1,2,3)");
  EXPECT_EQ(show(jsNewOBB(cx(), engine::Vec3(1, 1, 1), engine::Vec3(1, 0, 0), engine::Vec3(0, 1, 0),
                          engine::Vec3(0, 0, 1), engine::Vec3(2, 3, 4))),
            "center=(1,1,1) xAxis=(1,0,0) yAxis=(0,1,0) zAxis=(0,0,1) extents=(2,3,4)");
  EXPECT_EQ(show(jsNewRay(cx(), engine::Vec3(0, 1, 0), engine::Vec3(0, 0, -1))), "origin=(0,1,0) direction=(0,0,-1)");
  // The text from show() would be the same for a plain object, so the constructor is checked
  // separately.
  scripttest::setGlobal("made", jsNewVec3(cx(), engine::Vec3()));
  EXPECT_EQ(scripttest::run("made instanceof JSVec3").value, "true");
}

TEST_F(ScriptValues, MatricesQuaternionsAndColoursForScripts) {
  engine::Mat4 translation = engine::Mat4::createTranslation(1, 2, 3);
  scripttest::setGlobal("matrix", jsNewMat4(cx(), translation));
  // Scripts get a plain array and no Mat4 object. The translation 1, 2, 3 stands at indices 12 to
  // 14, the fourth column.
  EXPECT_EQ(scripttest::run("Array.isArray(matrix) + ' ' + (matrix instanceof Mat4) + ' ' + matrix.join()").value,
            "true false 1,0,0,0,0,1,0,0,0,0,1,0,1,2,3,1");
  scripttest::setGlobal("q", jsNewQuaternion(cx(), engine::Quaternion(0.5f, -0.5f, 0.25f, 1)));
  EXPECT_EQ(scripttest::run("(q instanceof Quaternion) + ' ' + [q.x, q.y, q.z, q.w].join()").value,
            "true 0.5,-0.5,0.25,1");
  EXPECT_EQ(show(jsNewColor4B(cx(), engine::Color4B(255, 128, 0, 64))), "r=255 g=128 b=0 a=64");
  scripttest::setGlobal("colour", jsNewColor3B(cx(), engine::Color3B(1, 2, 3)));
  // In sloppy code, delete gives false for a property that cannot be removed, and r is still
  // listed afterwards.
  EXPECT_EQ(scripttest::run("delete colour.r + ' ' + JSON.stringify(colour)").value, "false {\"r\":1,\"g\":2,\"b\":3}");
}

TEST_F(ScriptValues, StringsAreUtf8BothWays) {
  JS::RootedValue text(cx(), value("'\u00e9\u4e2d' + 1"));
  std::string read;
  ASSERT_TRUE(jsToString(cx(), text, &read));
  EXPECT_EQ(read, "\u00e9\u4e2d1");
  JS::RootedString made(cx(), jsNewString(cx(), "\u00e9\u4e2d"));
  JS::RootedValue madeValue(cx(), JS::StringValue(made));
  ASSERT_TRUE(jsToString(cx(), madeValue, &read));
  EXPECT_EQ(read, "\u00e9\u4e2d");
  JS::RootedObject global(cx(), host()->globalObject());
  ASSERT_TRUE(JS_SetProperty(cx(), global, "made", madeValue));
  // The length counts UTF-16 units: the five bytes of UTF-8 are two characters to the script.
  EXPECT_EQ(scripttest::run("made.length").value, "2");
}

// A text is refused by its length before any of it is read: a rope of 2^29 characters costs
// nothing (flattening it would take 512 MiB), and a text of few characters but more bytes than
// the use takes is refused too.
TEST_F(ScriptValues, ATextLongerThanItsUseTakesIsRefusedUnread) {
  struct TextCase {
    const char* expression;
    std::size_t maxBytes;
    const char* read;  // null: refused
  };
  // The limit is in bytes and inclusive: four two-byte characters make exactly 8 and pass. Five of
  // them make 10 and three three-byte ones make 9, so both are refused although they have fewer
  // than 8 characters.
  const TextCase cases[] = {
      {"'x'.repeat(8)", 8, "xxxxxxxx"},
      {"'x'.repeat(9)", 8, nullptr},
      {"'\u00e9'.repeat(4)", 8, "\u00e9\u00e9\u00e9\u00e9"},
      {"'\u00e9'.repeat(5)", 8, nullptr},
      {"'\u4e2d'.repeat(3)", 8, nullptr},
      {"(function () { var s = 'x'; for (var i = 0; i < 29; i++) s += s; return s; })()", kScriptTextMaxBytes, nullptr},
  };
  for (const TextCase& row : cases) {
    SCOPED_TRACE(row.expression);
    JS::RootedValue text(cx(), value(row.expression));
    std::string read = "before";
    // Processor time of this thread is measured, so that waiting for other work on the machine
    // does not count against the bound.
    const std::chrono::nanoseconds started = threadProcessorTime();
    const bool made = jsToString(cx(), text, &read, row.maxBytes);
    EXPECT_LT(threadProcessorTime() - started, std::chrono::milliseconds(100));
    if (row.read != nullptr) {
      EXPECT_TRUE(made);
      EXPECT_EQ(read, row.read);
      continue;
    }
    EXPECT_FALSE(made);
    EXPECT_EQ(read, "before");
    log.clear();
    logPending();
    // The message gives the length in characters but the limit in bytes, so the row with five
    // two-byte characters reports 5 against 8.
    const std::string length = std::to_string(JS::GetStringLength(text.toString()));
    EXPECT_EQ(log.lines(), Lines{"E: text of " + length + " characters is too long here: at most " +
                                 std::to_string(row.maxBytes) + " bytes"});
  }
}

// Reading only what fits: whole characters, as many as the bytes allow.
TEST_F(ScriptValues, ATextIsCutAtAWholeCharacter) {
  JS::RootedValue text(cx(), value("'a\u4e2d\u00e9b'"));
  std::string read;
  // The characters take 1, 3, 2 and 1 bytes. With 5 bytes the third would end at 6, so the text
  // stops after 4; with 6 it just fits and only the b is left out.
  ASSERT_EQ(jsReadString(cx(), text.toString(), 5, &read, true), QKScriptTextRead::kRead);
  EXPECT_EQ(read, "a\u4e2d");
  ASSERT_EQ(jsReadString(cx(), text.toString(), 6, &read, true), QKScriptTextRead::kRead);
  EXPECT_EQ(read, "a\u4e2d\u00e9");
}

// A start-up script whose JSVec3 throws.
class ScriptValuesWithoutVectors : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    scripttest::startHost(std::string(QK_TEST_SOURCE_DIR) + "/script/host/fixtures/throwing-vec3");
  }
  static void TearDownTestSuite() { QKScriptController::destroyInstance(); }
  ForgetWrittenErrors forgetWritten;
  LogCapture log;
};

TEST_F(ScriptValuesWithoutVectors, AConstructionThatThrowsGivesNullAndLeavesNoException) {
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  JSAutoRealm realm(cx, host->globalObject());
  EXPECT_EQ(jsNewVec3(cx, engine::Vec3(1, 2, 3)), nullptr);
  EXPECT_FALSE(JS_IsExceptionPending(cx));
  // Each of the ray's two vectors fails and becomes null, yet the ray itself is made. With the
  // direct call above that makes three failures: one line and two repeats.
  JSObject* ray = jsNewRay(cx, engine::Vec3(), engine::Vec3());
  ASSERT_NE(ray, nullptr);
  scripttest::setGlobal("ray", ray);
  EXPECT_EQ(scripttest::run("String(ray.origin) + ' ' + String(ray.direction)").value, "null null");
  // The constructor fails from one place three times: its line once, then the count of the
  // repeats (written when the next script runs).
  EXPECT_EQ(log.lines(), (Lines{"E: Error: no vectors", "[repeated 2 more times] E: Error: no vectors"}));
}

}  // namespace

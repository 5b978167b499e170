/*
 * Runs short scripts against the Mat4 and Quaternion script classes and compares the text of each
 * result, and the lines logged on the way, with what its row expects. The rows form two tables
 * over one parameterized fixture, whose suite setup loads the formatting helpers before the first
 * row runs. Rows that let an exception escape expect its "E: " lines in the log, while rows that
 * catch it in the script compare the message as part of their result. A separate test at the end
 * makes thousands of these objects and collects them, to exercise the release of their native
 * data.
 */
#include <gtest/gtest.h>
#include <js/Exception.h>

#include "ScriptHostTest.h"

namespace {

// Helpers the rows use: a vector, quaternion or matrix as rounded text.
constexpr const char* kHelpers =
    "function r(n) { var v = Math.round(n * 10000) / 10000; return v === 0 ? 0 : v; }\n"
    "function v3(v) { return v === null ? 'null' : [r(v.x), r(v.y), r(v.z)].join(); }\n"
    "function q4(q) { return [r(q.x), r(q.y), r(q.z), r(q.w)].join(); }\n"
    "function m16(m) { return m.map(r).join(); }\n";

// Fixture of both tables. Results are compared as text, so the rows pass computed numbers through
// the helpers: r keeps four decimals, so 0.70710678 becomes 7071 / 10000 and prints as 0.7071, and
// a cosine of 90 degrees that comes out as a tiny fraction prints as 0. A row that declares a
// variable named r, v3, q4 or m16 would hide the helper of that name.
class MathClasses : public ScriptTable {
 public:
  // This static function hides the one of ScriptTable, so the base setup has to be called by hand,
  // and called first, before any script is run. GoogleTest treats each instantiation as a suite of
  // its own, so this runs once for the Mat4 rows and once for the Quaternion rows, and either
  // table can be run alone with a test filter.
  static void SetUpTestSuite() {
    ScriptTable::SetUpTestSuite();
    scripttest::run(kHelpers);
  }
};

// The one body for both tables: everything that differs between cases is in the ScriptCase
// parameter, so a new case is a new row. GoogleTest requires the generated test names to be unique
// within an instantiation and to hold no blanks or punctuation, which is why the row names are
// written as single words.
TEST_P(MathClasses, ComputeAndReport) { check(); }

// A row gives its name, script, expected log lines and expected result; a trailing false marks a
// script that ends in an exception and so has no result. Products apply the right matrix first:
// y90 turns (0,0,1) to (1,0,0) and t moves it to (2,0,0), whereas moving first gives (1,0,1),
// which turns to (1,0,-1). Multiply checks both arguments before it throws, hence two messages
// ahead of the final error. CreateRotation differs: it logs the bad argument, throws nothing and
// returns the identity.
INSTANTIATE_TEST_SUITE_P(
    Mat4, MathClasses,
    ::testing::Values(
        ScriptCase{"IdentityIsAPlainArray",
                   "var i = Mat4.createIdentity(); Array.isArray(i) + ' ' + i.join()",
                   {},
                   "true 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"},
        ScriptCase{"TranslationIsInElementsTwelveToFourteen",
                   "Mat4.createTranslation(1, 2, 3).slice(12).join()",
                   {},
                   "1,2,3,1"},
        ScriptCase{"MultiplyAppliesTheRightMatrixFirst",
                   "var t = Mat4.createTranslation(1, 0, 0), y90 = Mat4.createRotation(Quaternion.fromEuler(0, 90, 0));"
                   "v3(Mat4.transformPoint(Mat4.multiply(t, y90), {x: 0, y: 0, z: 1})) + ';' + "
                   "v3(Mat4.transformPoint(Mat4.multiply(y90, t), {x: 0, y: 0, z: 1}))",
                   {},
                   "2,0,0;1,0,-1"},
        ScriptCase{"TransformVectorIgnoresTranslation",
                   "var t5 = Mat4.createTranslation(5, 5, 5);"
                   "v3(Mat4.transformVector(t5, new JSVec3(1, 2, 3))) + ';' + v3(Mat4.transformPoint(t5, {x: 1, y: 2, "
                   "z: 3}))",
                   {},
                   "1,2,3;6,7,8"},
        ScriptCase{"InverseUndoesATranslation",
                   "m16(Mat4.inverse(Mat4.createTranslation(1, -2, 3)))",
                   {},
                   "1,0,0,0,0,1,0,0,0,0,1,0,-1,2,-3,1"},
        ScriptCase{"OrthographicIsTheGlOrthoMatrix",
                   "m16(Mat4.createOrthographic(0, 2, 0, 4, -1, 1))",
                   {},
                   "1,0,0,0,0,0.5,0,0,0,0,-1,0,-1,-1,0,1"},
        ScriptCase{"InverseOfAShortArrayReportsBothMessages",
                   "Mat4.inverse([1, 2, 3])",
                   {"E: array length error: 3, was expecting 16", "E: Error: Error processing arguments"},
                   "",
                   false},
        ScriptCase{"MultiplyReportsEachBadArgument",
                   "Mat4.multiply(null, [1])",
                   {"E: input is not an object", "E: array length error: 1, was expecting 16",
                    "E: Error: Error processing arguments"},
                   "",
                   false},
        ScriptCase{"AQuaternionIsNoMatrix",
                   "Mat4.transformPoint(Quaternion.fromEuler(0, 0, 0), {x: 1, y: 1, z: 1})",
                   {"E: input is not an array", "E: Error: Error processing arguments"},
                   "",
                   false},
        ScriptCase{"AVectorThatIsNoObjectFailsSilentlyThenTheOperationReports",
                   "Mat4.transformVector(Mat4.createIdentity(), 4)",
                   {"E: Error: Error processing arguments"},
                   "",
                   false},
        ScriptCase{"MultiplyCountsItsArguments",
                   "Mat4.multiply(Mat4.createIdentity())",
                   {"E: Error: wrong number of arguments: 1, was expecting 2"},
                   "",
                   false},
        ScriptCase{"CreateRotationGoesOnWithTheIdentity",
                   "m16(Mat4.createRotation(5))",
                   {"E: [Quaternion] Error parsing arguments"},
                   "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1"},
        ScriptCase{"ArgumentCounts",
                   "var texts = [];"
                   "[function () { Mat4.createOrthographic(1); }, function () { Mat4.createTranslation(); },"
                   " function () { Mat4.createRotation(); }, function () { Mat4.createIdentity(1); },"
                   " function () { Mat4.transformPoint(1); }, function () { Mat4.inverse(); },"
                   " function () { new Mat4().translate(1); }, function () { new Mat4().scale(1, 2); }]"
                   ".forEach(function (f) { try { f(); } catch (e) { texts.push(e.message); } }); texts.join('|')",
                   {},
                   "expecting 6 argument - left, rigth, bototm, top, near, far|expecting 3 arguments - x,y,z for "
                   "position position|expecting 1 argument - Quaternion|expecting 0 arguments|expecting 2 argument - "
                   "Mat4 and Vec3|expecting 1 argument - Mat4|expecting 3 arguments, xyz position|expecting 3 "
                   "arguments, xyz scale"},
        ScriptCase{"RotateTakesFourArgumentsThoughItsLengthIsThree",
                   "var m = new Mat4(); var text; try { m.rotate(0, 1, 0); } catch (e) { text = e.message; }"
                   "m.rotate.length + ' ' + text + ' ' + m.rotate(0, 1, 0, 1.5) + ' ' + m.translate(1, 2, 3) + ' ' + "
                   "m.scale(2, 2, 2)",
                   {},
                   "3 expecting 4 arguments, xyz axis and angle undefined undefined undefined"},
        ScriptCase{"InstanceOperationsWithoutAMatrixDoNothing",
                   "String(Mat4.prototype.translate.call({}, 1, 2, 3)) + ' ' + "
                   "String(Mat4.prototype.scale.call(Quaternion.fromEuler(1, 2, 3), 1, 2, 3)) + ' ' + Mat4().length",
                   {},
                   "undefined undefined undefined"}),
    scriptCaseName);

// Euler angles are in degrees and z is negated on the way in and out: fromEuler(0, 0, 90) holds z
// = -0.7071 yet toEuler gives 90 again, so z90 is built from -90. Lerp averages components without
// normalizing: halfway from (0,0,0,1) to (0,0.7071,0,0.7071) is (0,0.3536,0,0.8536), while slerp
// gives a true 45 degree turn. The angles of q with itself and with its negation skip r, so they
// must be exactly 0. Components are read-only, so the zero quaternion is made by lerp. Assigning
// to one is silently ignored only because the scripts are not strict.
INSTANTIATE_TEST_SUITE_P(
    Quaternion, MathClasses,
    ::testing::Values(
        ScriptCase{"EulerRoundTrip", "v3(Quaternion.fromEuler(10, 20, 30).toEuler())", {}, "10,20,30"},
        ScriptCase{"EulerZIsNegated",
                   "var q = Quaternion.fromEuler(0, 0, 90); q4(q) + ';' + v3(q.toEuler())",
                   {},
                   "0,0,-0.7071,0.7071;0,0,90"},
        ScriptCase{"EulerYOfNinetyIsClamped", "r(Quaternion.fromEuler(0, 90, 0).toEuler().y)", {}, "90"},
        ScriptCase{"ComponentsAreReadOnlyAndNotEnumerable",
                   "var q = Quaternion.fromEuler(0, 0, 90); q.x = 5; q.w = 'w';"
                   "r(q.x) + ' ' + r(q.w) + ' [' + Object.keys(q).join() + '] ' + ('x' in q)",
                   {},
                   "0 0.7071 [] true"},
        ScriptCase{"MultiplyAppliesTheRightRotationFirst",
                   "var x90 = Quaternion.fromEuler(90, 0, 0), z90 = Quaternion.fromEuler(0, 0, -90), up = {x: 0, y: 1, "
                   "z: 0};"
                   "v3(Mat4.transformPoint(Mat4.createRotation(Quaternion.multiply(z90, x90)), up)) + ';' + "
                   "v3(Mat4.transformPoint(Mat4.createRotation(Quaternion.multiply(x90, z90)), up))",
                   {},
                   "0,0,1;-1,0,0"},
        ScriptCase{"AngleOfARotationWithItselfOrItsNegationIsZero",
                   "var q = Quaternion.fromEuler(10, 20, 30), n = {x: -q.x, y: -q.y, z: -q.z, w: -q.w};"
                   "[Quaternion.angle(q, q), Quaternion.angle(q, n), r(Quaternion.angle(Quaternion.fromEuler(0, 0, 0), "
                   "Quaternion.fromEuler(0, 90, 0)))].join()",
                   {},
                   "0,0,1.5708"},
        ScriptCase{"InterpolationRunsFromTheFirstToTheSecond",
                   "var a = Quaternion.fromEuler(0, 0, 0), b = Quaternion.fromEuler(0, 90, 0);"
                   "[q4(Quaternion.slerp(a, b, 0)), q4(Quaternion.slerp(a, b, 1)), v3(Quaternion.slerp(a, b, "
                   "0.5).toEuler()), q4(Quaternion.lerp(a, b, 0.5))].join(';')",
                   {},
                   "0,0,0,1;0,0.7071,0,0.7071;0,45,0;0,0.3536,0,0.8536"},
        ScriptCase{"LookAtTurnsMinusZToTheTarget",
                   "var q = Quaternion.lookAt({x: 0, y: 0, z: 0}, new JSVec3(1, 0, 0));"
                   "v3(Mat4.transformVector(Mat4.createRotation(q), {x: 0, y: 0, z: -1}))",
                   {},
                   "1,0,0"},
        ScriptCase{"LookAtWithoutADirectionRaisesNoError",
                   "[q4(Quaternion.lookAt({x: 1, y: 1, z: 1}, {x: 1, y: 1, z: 1})), q4(Quaternion.lookAt()), "
                   "q4(Quaternion.lookAt(1))].join(';')",
                   {},
                   "0,0,0,1;0,0,0,1;0,0,0,1"},
        ScriptCase{"LookAtNeedsPoints", "Quaternion.lookAt(1, 2)", {"E: Error: parsing arguments error"}, "", false},
        ScriptCase{"InverseTurnsBackInPlace",
                   "var q = Quaternion.fromEuler(10, 20, 30), p = Quaternion.fromEuler(10, 20, 30);"
                   "q.inverse() + ' ' + q4(Quaternion.multiply(q, p))",
                   {},
                   "true 0,0,0,1"},
        ScriptCase{"AZeroQuaternionHasNoInverse",
                   "var z = Quaternion.lerp({x: 0, y: 0, z: 0, w: 0}, {x: 0, y: 0, z: 0, w: 0}, 0.5);"
                   "z.inverse() + ' ' + q4(z)",
                   {},
                   "false 0,0,0,0"},
        ScriptCase{"ObjectsWithoutAQuaternionGiveNothing",
                   "var made = new Quaternion(); [made.x, made.inverse(), made.toEuler(),"
                   " Quaternion.prototype.toEuler.call({}), Quaternion.prototype.inverse.call(new Mat4())]"
                   ".map(String).join()",
                   {},
                   "undefined,undefined,undefined,undefined,undefined"},
        ScriptCase{"AGetterCalledWithArgumentsStopsWithoutAMessage",
                   "Object.getOwnPropertyDescriptor(Quaternion.prototype, 'x').get.call(Quaternion.fromEuler(0, 0, 0), "
                   "1)",
                   {},
                   "",
                   false},
        ScriptCase{"ArgumentErrors",
                   "var texts = [], q = Quaternion.fromEuler(1, 2, 3);"
                   "[function () { Quaternion.fromEuler(1, 2); }, function () { Quaternion.multiply(q); },"
                   " function () { Quaternion.multiply(q, 5); },"
                   " function () { Quaternion.slerp(q, {x: 0, y: 0, z: 0, w: NaN}, 1); },"
                   " function () { Quaternion.lerp(q, q); }, function () { Quaternion.angle(q); },"
                   " function () { q.inverse(1); }, function () { q.toEuler(2); }]"
                   ".forEach(function (f) { try { f(); } catch (e) { texts.push(e.message); } }); texts.join('|')",
                   {},
                   "expecting 3 arguments - x,y,z for euler angles |expecting 2 arguments, two Quternions|[Quaternion] "
                   "Error parsing arguments|[Quaternion] Error parsing arguments|expecting 3 arguments, two Quternions "
                   "and alpha|expecting 2 arguments, two Quternions|expecting 0 arguments|expecting 0 arguments"},
        ScriptCase{"MethodLengths",
                   "[Quaternion.lookAt, Quaternion.fromEuler, Quaternion.multiply, Quaternion.slerp, Quaternion.lerp,"
                   " Quaternion.angle, Quaternion.prototype.inverse, Quaternion.prototype.toEuler]"
                   ".map(function (f) { return f.length; }).join()",
                   {},
                   "3,3,2,3,3,2,0,0"}),
    scriptCaseName);

// Each pass makes a matrix and a quaternion and keeps no reference to either, so they are garbage
// as soon as the pass ends. The closing 'made' is the script's result and shows that the loop ran
// through without an exception. In a build without LeakSanitizer the test still shows that
// collecting the objects neither crashes nor logs a line.
TEST_F(ScriptHostTest, MatricesAndQuaternionsAreFreedWithTheirObjects) {
  // LeakSanitizer checks that the finalizers delete the owned copies.
  EXPECT_EQ(scripttest::run("for (var i = 0; i < 2000; i++) { new Mat4().translate(i, 0, 0);"
                            " Quaternion.fromEuler(i, 0, 0); } 'made'")
                .value,
            "made");
  // Forces a full collection now, since the engine otherwise decides for itself when to collect
  // and might leave the last objects alive past the end of the test. The log is read after it, so
  // that a line written during finalization would fail the test too.
  JS_GC(cx());
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace

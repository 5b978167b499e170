/*
 * Runs short scripts against the global functions and compares the log lines and the result with
 * those each table row gives. Results that are objects pass through the script helper `show`,
 * which turns them into text such as "x=1 y=2 z=3", so a row also fixes the order of the keys. A
 * separate test checks the declared argument counts.
 */
#include <gtest/gtest.h>

#include "ScriptHostTest.h"

namespace {

// A JSVec3 or {r, g, b} as text.
constexpr const char* kShow =
    "function show(v) { if (v === null || typeof v !== 'object') return String(v);"
    " return Object.keys(v).map(function (k) { return k + '=' + v[k]; }).join(' '); }\n";

class GlobalFunctions : public ScriptTable {
 public:
  // This hides the base's static function, so the base has to be called by hand, and first: `show`
  // can be defined only once there is a host. It is then a global that all rows share.
  static void SetUpTestSuite() {
    ScriptTable::SetUpTestSuite();
    scripttest::run(kShow);
  }
};

TEST_P(GlobalFunctions, WriteTheirLinesAndValues) { check(); }

// Channels are cut down, not rounded: hue 0.875 is 5.25 sixths, so blue is 0.75 × 255 = 191.25,
// giving 191. A value of 2 gives 510, whose low byte is 254. For the curve at 0.5 the weights are
// 1/8, 3/8, 3/8 and 1/8, so x is 0.75 + 0.5 = 1.25 and y is 8/8 = 1, with the number 7 taken as a
// zero point. The huge string's line ends after 254 characters, the 8 of the prefix and 246 of the
// text, so "after" does not show.
INSTANTIATE_TEST_SUITE_P(
    ScriptHost, GlobalFunctions,
    ::testing::Values(
        ScriptCase{"LogJoinsArgumentsEachFollowedByASpace", "log('a', 1)", {"JS Log: a 1 "}, "undefined"},
        ScriptCase{"LogWithoutArgumentsWritesNothing", "log()", {}, "undefined"},
        ScriptCase{"LogPrintsPercentSignsLiterally", "log('100%d %s')", {"JS Log: 100%d %s "}, nullptr},
        ScriptCase{"WarningAndErrorHaveTheirPrefixes",
                   "warning('w'); error('e', 2.5)",
                   {"JS Log Warning: w ", "JS Log Error: e 2.5 "},
                   nullptr},
        ScriptCase{"ValuesGoThroughToString",
                   "log(null, undefined, true, {}, [1, 2])",
                   {"JS Log: null undefined true [object Object] 1,2 "},
                   nullptr},
        ScriptCase{"AnArgumentThatCannotBeAStringIsLeftOut",
                   "log('a', { toString: function () { throw new Error('no'); } }, 'b'); 'went on'",
                   {"JS Log: a b "},
                   "went on"},
        ScriptCase{"TextIsUtf8", "log('\u00e9t\u00e9 \u4e2d')", {"JS Log: \u00e9t\u00e9 \u4e2d "}, nullptr},
        // A string of 2^29 characters (a rope, 512 MiB once flattened): the line shows its start.
        ScriptCase{"LogOfAHugeStringWritesWhatTheLineHolds",
                   "var huge = 'x'; for (var i = 0; i < 29; i++) huge += huge; log(huge, 'after'); huge.length",
                   {"JS Log: " + std::string(246, 'x')},
                   "536870912"},
        ScriptCase{"SetTimeoutNeverCalls",
                   "var called = false; setTimeout(function () { called = true; }, 0); String(called) + "
                   "setTimeout.length",
                   {},
                   "false2"},
        ScriptCase{"HsvWithoutSaturationIsGrey",
                   "show(HSVtoRGB(0, 0, 1)) + ';' + show(HSVtoRGB(0.3, 0, 0.5))",
                   {},
                   "r=255 g=255 b=255;r=127 g=127 b=127"},
        ScriptCase{"HsvHueOneIsHueZero", "show(HSVtoRGB(1, 1, 1))", {}, "r=255 g=0 b=0"},
        ScriptCase{"HsvSectors",
                   "[0.5, 0.75, 0.875].map(function (h) { return show(HSVtoRGB(h, 1, 1)); }).join(';') + ';' + "
                   "show(HSVtoRGB(0.5, 0.5, 0.5))",
                   {},
                   "r=0 g=255 b=255;r=127 g=0 b=255;r=255 g=0 b=191;r=63 g=127 b=127"},
        ScriptCase{"HsvChannelsBeyondTheRangeKeepTheirLowByte", "show(HSVtoRGB(0, 0, 2))", {}, "r=254 g=254 b=254"},
        ScriptCase{
            "HsvNeedsThreeArguments", "HSVtoRGB(0.5, 1)", {"E: Error: expecting 3 arguments - H, S, V"}, "", false},
        ScriptCase{"BezierEndsAtItsOuterPoints",
                   "var a = new JSVec3(1, 2, 3), b = new JSVec3(4, 5, 6), c = new JSVec3(7, 8, 9), "
                   "d = new JSVec3(10, 11, 12);"
                   "show(bezierPoint(0, a, b, c, d)) + ';' + show(bezierPoint(1, a, b, c, d))",
                   {},
                   "x=1 y=2 z=3;x=10 y=11 z=12"},
        ScriptCase{"BezierReadsPlainObjectsAndTakesOtherValuesAsZero",
                   "show(bezierPoint(0.5, {x: 0, y: 0, z: 0}, {x: 2, y: 0, z: 0}, 7, {x: 4, y: 8, z: 0}))",
                   {},
                   "x=1.25 y=1 z=0"},
        ScriptCase{"BezierWithoutFiveArgumentsReturnsNothing", "String(bezierPoint(0, 1, 2, 3))", {}, "undefined"}),
    scriptCaseName);

TEST_F(ScriptHostTest, GlobalFunctionsAreDefinedWithTheirLengths) {
  // The lengths are the declared counts and not limits: `log` reports 1 but takes none or several.
  // `HSVtoRGB` does insist on its three, while `bezierPoint` with fewer than five returns
  // undefined.
  EXPECT_EQ(scripttest::run("[setTimeout.length, log.length, warning.length, error.length, bezierPoint.length, "
                            "HSVtoRGB.length].join()")
                .value,
            "2,1,1,1,5,3");
}

}  // namespace

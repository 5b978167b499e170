// What a save weighs before it keeps the scripts' settings: the scan of their text tells the object
// heap and the memory their restore takes. Texts of every kind the engine makes something
// different of are restored, through the save data as at a start, by hosts whose bounds are just
// what the scan gives: the restore must fit in them, and the scripts must not be stopped for what
// it left them holding.
#include <gtest/gtest.h>
#include <js/GCAPI.h>
#include <js/String.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/settings/QKPSettingsController.h"
#include "engine/EngineTestSupport.h"
#include "engine/platform/UserDefault.h"
#include "script/host/QKScriptJsonCost.h"
#include "scriptclasses/QKScriptSettings.h"
#include "scriptclasses/ScriptSettingsTestSupport.h"
#include "support/LogCapture.h"
#include "support/ScriptTestHost.h"

namespace {

constexpr std::uint64_t kMiB = 1024u * 1024u;

struct RestoreCostCase {
  const char* name;
  const char* settings;  // an expression: the settings whose text is restored
  // The scan is near what the restore takes. Equal long strings are weighed each time they come:
  // a collection may keep one of them, but which ones meet in a collection the text cannot tell.
  bool near = true;
};

const RestoreCostCase kRestoreCosts[] = {
    {"OneObjectReferredToOftenIsReadBackAsMany", "{grid: new Array(100000).fill({t: 0})}"},
    {"ObjectsOfEveryCellSize",
     "{o: [0, 1, 3, 5, 9, 13, 17, 40].map(function (n) { return new Array(3000).fill(0).map(function () {"
     " var o = {}; for (var k = 0; k < n; k++) o['k' + k] = k; return o; }); })}"},
    {"ObjectsEachOfItsOwnNames",
     "{o: new Array(20000).fill(0).map(function (x, i) { var o = {}; o['a' + i] = 1; o['b' + i] = 2; return o; })}"},
    {"OneObjectOfManyNames",
     "{o: (function () { var o = {}; for (var i = 0; i < 50000; i++) o['k' + i] = i; return o; })()}"},
    {"ManyNamesOfTheSettingsThemselves",
     "(function () { var o = {}; for (var i = 0; i < 20000; i++) o['name' + i] = i; return o; })()"},
    {"ArraysOfEveryCellSize",
     "{a: [0, 1, 2, 3, 6, 7, 14, 15, 100, 1000].map(function (n) { return new Array(2000).fill(0).map(function () {"
     " return new Array(n).fill(1.5); }); })}"},
    {"ALongListOfNumbers", "{z: new Array(3000000).fill(0)}"},
    {"ListsOfNumbersSideBySide", "{z: [new Array(1500000).fill(1), new Array(1500000).fill(2)]}"},
    {"EqualStrings", "{s: new Array(200000).fill('abcdefghijklmnopqrstuvwxyz')}"},
    {"EqualLongStrings", "{s: new Array(50000).fill('abcdefghijklmnopqrstuvwxyz'.repeat(8))}", false},
    {"StringsOfEveryLength",
     "{s: [4, 16, 17, 23, 24, 30, 100].map(function (n) { return new Array(20000).fill(0).map(function (x, i) {"
     " return ('' + i + 'abcdefghijklmnopqrstuvwxyz'.repeat(4)).slice(0, n); }); })}"},
    {"StringsPastLatin1", "{s: new Array(50000).fill(0).map(function (x, i) { return '\\u0101\\u20ac' + i; })}"},
    {"StringsWithEscapes", "{s: new Array(50000).fill(0).map(function (x, i) { return 'a\"b\\n' + i + '\\\\'; })}"},
    {"ALongString", "{big: 'x'.repeat(8 << 20)}"},
    {"ALongStringPastLatin1", "{big: '\\u0101'.repeat(2 << 20)}"},
    {"DeepNesting",
     "(function () { var a = 0, o = 0; for (var i = 0; i < 500; i++) { a = [a, i]; o = {o: o, i: i}; }"
     " return {a: a, o: o}; })()"},
    {"RowsOfAGame",
     "{player: {name: 'Ann', level: 12}, rows: new Array(300).fill(0).map(function (x, i) {"
     " return {id: i, cells: new Array(1000).fill(0).map(function (y, j) { return (i * 7919 + j * 104729) % 1000003; "
     "}),"
     " note: ('note ' + i + ': the path \"north\" and back\\n').repeat(20)}; })}"},
};

class SettingsRestoreCost : public scripttest::SettingsStoreTest,
                            public ::testing::WithParamInterface<RestoreCostCase> {
 protected:
  // The settings' text, as UTF-8, and the scan of it as the engine holds it.
  static std::string makeText(const char* settings, QKJsonTextScan* scan) {
    QKScriptHostSettings bounds;
    bounds.callBudget = std::chrono::seconds(60);  // a long list's text takes the sanitized build seconds
    scripttest::startHost(scripttest::playerResources(), bounds);
    EXPECT_TRUE(scripttest::run(std::string("var made = JSON.stringify(") + settings + "); 0").ok);
    JSContext* cx = QKScriptController::getInstance()->context();
    JSAutoRealm realm(cx, QKScriptController::getInstance()->globalObject());
    JS::RootedObject global(cx, QKScriptController::getInstance()->globalObject());
    JS::RootedValue made(cx);
    EXPECT_TRUE(JS_GetProperty(cx, global, "made", &made) && made.isString());
    JSLinearString* linear = JS_EnsureLinearString(cx, made.toString());
    const std::size_t length = JS::GetLinearStringLength(linear);
    {
      JS::AutoCheckCannotGC noGC;
      *scan = JS::LinearStringHasLatin1Chars(linear)
                  ? scanJsonText(std::span(JS::GetLatin1LinearStringChars(noGC, linear), length))
                  : scanJsonText(std::span(JS::GetTwoByteLinearStringChars(noGC, linear), length));
    }
    std::string text;
    EXPECT_EQ(jsReadString(cx, made.toString(), 1u << 30, &text), QKScriptTextRead::kRead);
    return text;
  }

  // Restores the text as a start does, in a host of these bounds; what the restore said, and the
  // object heap its settings then take.
  struct Restored {
    std::vector<std::string> lines;
    bool same = false;  // the settings are the text's
    std::uint64_t heapBytes = 0;
  };
  static Restored restore(const std::string& text, std::uint64_t heapBytes, std::uint64_t memoryBytes) {
    QKScriptHostSettings bounds;
    bounds.heapBytes = static_cast<std::uint32_t>(heapBytes);
    bounds.nurseryBytes = std::min<std::uint32_t>(bounds.nurseryBytes, bounds.heapBytes);
    bounds.memoryBytes = memoryBytes;
    bounds.callBudget = std::chrono::seconds(60);  // the bounds are what is tried here, not the time
    scripttest::startHost(scripttest::playerResources(), bounds);
    JSContext* cx = QKScriptController::getInstance()->context();
    JS_GC(cx);
    const std::uint64_t before = JS_GetGCParameter(cx, JSGC_BYTES);
    QKPSettingsController::destroyInstance();
    engine::UserDefault::getInstance()->setStringForKey("SettingsJS", text);
    Restored restored;
    {
      LogCapture log;
      QKPSettingsController::getInstance()->load();
      restored.lines = log.lines();
    }
    JS_GC(cx);
    restored.heapBytes = JS_GetGCParameter(cx, JSGC_BYTES) - before;
    JSAutoRealm realm(cx, QKScriptController::getInstance()->globalObject());
    JS::RootedObject global(cx, QKScriptController::getInstance()->globalObject());
    std::string now;
    restored.same = scripttest::run("var now = JSON.stringify(Settings); 0").ok && [&] {
      JS::RootedValue value(cx);
      return JS_GetProperty(cx, global, "now", &value) && value.isString() &&
             jsReadString(cx, value.toString(), 1u << 30, &now) == QKScriptTextRead::kRead && now == text;
    }();
    return restored;
  }

  static bool restoredWithoutALine(const Restored& restored) {
    return restored.same && std::none_of(restored.lines.begin(), restored.lines.end(), [](const std::string& line) {
             return line.find("were not restored") != std::string::npos || line.find("E: ") == 0 ||
                    line.find("JS Error") == 0;
           });
  }
};

TEST_P(SettingsRestoreCost, FitsInTheObjectHeapAndTheMemoryTheScanOfItsTextGives) {
  QKJsonTextScan scan;
  const std::string text = makeText(GetParam().settings, &scan);
  ASSERT_TRUE(scan.json);
  ASSERT_EQ(scan.utf8Bytes, text.size());
  std::printf("%s: %zu bytes, object heap %.2f MiB, memory %.2f MiB\n", GetParam().name, text.size(),
              static_cast<double>(scan.heapBytes) / kMiB, static_cast<double>(scan.memoryBytes) / kMiB);

  // The object heap the scan gives, beside what a fresh host holds (the save allows the same).
  const Restored inHeap = restore(text, scan.heapBytes + kMiB, 4096 * kMiB);
  EXPECT_TRUE(restoredWithoutALine(inHeap)) << ::testing::PrintToString(inHeap.lines).substr(0, 2000);
  // Not far above what the settings take once restored (the scan also counts what the restore
  // makes on the way and leaves to the collector: the outermost members are held twice then): a
  // save is not refused for a restore that fits.
  if (GetParam().near) {
    EXPECT_LE(scan.heapBytes, 2 * inHeap.heapBytes + 64 * 1024) << inHeap.heapBytes;
  }

  const Restored inMemory = restore(text, 256 * kMiB, scan.memoryBytes);
  EXPECT_TRUE(restoredWithoutALine(inMemory)) << ::testing::PrintToString(inMemory.lines).substr(0, 2000);
}

INSTANTIATE_TEST_SUITE_P(ScriptSettings, SettingsRestoreCost, ::testing::ValuesIn(kRestoreCosts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

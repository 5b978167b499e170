// Scripts of arbitrary shape under the memory gate with a small bound, so that blocks of every size
// are refused often, in every kind of work the engine does for a script (WeakMap keys, natives
// that fill buffers without a loop, parses): each byte pair of the input picks
// one statement (what it makes, how big, whether it is kept) from the table below. A refusal that
// lands in an allocation the engine takes as unable to fail ends the process, which the fuzzer
// reports as a crash; every other outcome (an exception, a stop for memory or time) is fine.
#include <js/GCAPI.h>

#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "script/host/QKScriptController.h"

namespace {

// One statement: `N` stands for its size, a power of two picked by the input.
constexpr const char* kShapes[] = {
    "'x'.repeat(N).indexOf('y')",
    "new Uint8Array(N)",
    "new ArrayBuffer(N)",
    "new Float64Array(N >> 3).fill(1.5)",
    "new Array(N >> 3).fill(1)",
    "Array.from({ length: N >> 6 }, function (v, i) { return i; })",
    "JSON.stringify({ a: 'x'.repeat(N) })",
    "JSON.stringify(new Array(N >> 4).fill('\\u0001'))",
    "JSON.parse('[' + '1,'.repeat(N >> 2) + '1]')",
    "'ab'.repeat(N >> 2).split('')",
    "(function () { var m = new Map(); for (var i = 0; i < (N >> 6); i++) m.set('k' + i, i); return m; })()",
    "(function () { var s = new Set(); for (var i = 0; i < (N >> 6); i++) s.add({ i: i }); return s; })()",
    "(function () { var o = {}; for (var i = 0; i < (N >> 6); i++) o['p' + i] = i; return o; })()",
    "'x'.repeat(N).replace(/x/g, 'yy')",
    "'x'.repeat(N >> 1).split('x').join('zz')",
    "new Function('return ' + '1+'.repeat(N >> 6) + '1')()",
    "String.fromCharCode.apply(null, new Array(Math.min(N, 65536)).fill(65))",
    "new Array(N >> 5).fill(0).map(function (v, i) { return (i * 7919) % 1000; }).sort()",
    "[].concat(new Array(N >> 4).fill(1), new Array(N >> 4).fill(2))",
    "new Uint8Array(N).slice(1)",
    "encodeURIComponent('\\u00e9'.repeat(N >> 2))",
    "'\\u20ac'.repeat(N >> 1).normalize('NFD')",
    "new Array(N >> 4).fill('ab').join()",
    "(function () { var a = []; for (var i = 0; i < (N >> 8); i++) a.push(new Uint8Array(256)); return a; })()",
    "Object.keys(new Array(N >> 6).fill(0))",
    "new WeakMap([[{}, new Uint8Array(N)]])",
    "Promise.all(new Array(N >> 10).fill(0).map(function (v) { return Promise.resolve(v); }))",
    "(async function () { await null; return 'x'.repeat(N) + 'y'; })()",
    "new DataView(new ArrayBuffer(N)).setUint8(0, 1)",
    "Array.prototype.reverse.call(new Array(N >> 4).fill(3))",
    "'x'.repeat(N).padEnd(N * 2, 'y').length",
    ("(function () { var w = new WeakMap(), k = []; for (var i = 0; i < (N >> 6); i++) { k.push({}); "
     "w.set(k[i], new Uint8Array(64)); } return [w, k]; })()"),
    "(function () { var w = new WeakMap(); for (var i = 0; i < (N >> 6); i++) w.set({}, [i]); return w; })()",
    "(function () { var a = new Uint8Array(N); a.set(new Uint8Array(N >> 1).fill(7), N >> 2); return a; })()",
    "new Float64Array(N >> 3).set(new Float64Array(N >> 4).fill(2.5))",
    "JSON.parse('[' + new Array(N >> 10).fill('[' + '0,'.repeat(127) + '0]').join(',') + ']')",
    "eval('1+'.repeat(N >> 4) + '1')",
};
constexpr std::size_t kShapeCount = sizeof kShapes / sizeof kShapes[0];

QKScriptHostSettings fuzzSettings() {
  QKScriptHostSettings settings;
  settings.memoryBytes = 8u * 1024u * 1024u;
  settings.callBudget = std::chrono::milliseconds(400);
  return settings;
}

QKScriptController* startHost() {
  QKScriptController::destroyInstance();
  engine::FileUtils* files = engine::FileUtils::getInstance();
  files->setResourceRoot(QK_PLAYER_RESOURCES);
  QKScriptController::setSettingsForNextInstance(fuzzSettings());
  return QKScriptController::getInstance();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setDebugLogSink([](const char*, void*) {}, nullptr);
  startHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int runs = 0;
  QKScriptController* host = ++runs % 200 == 0 ? startHost() : QKScriptController::getInstance();
  if (!host->isReady()) return 0;
  std::string script = "var keep = [];\n";
  for (std::size_t at = 0; at + 1 < size && at < 64; at += 2) {
    const std::uint8_t pick = data[at];
    const std::uint8_t shape = data[at + 1];
    const unsigned power = 4u + shape % 24u;  // 16 bytes to 128 MiB
    std::string statement = kShapes[pick % kShapeCount];
    for (std::size_t n = statement.find('N'); n != std::string::npos; n = statement.find('N', n + 1)) {
      if (n > 0 && (std::isalnum(static_cast<unsigned char>(statement[n - 1])) != 0 || statement[n - 1] == '\'')) {
        continue;  // a letter N of a name (NFD)
      }
      statement.replace(n, 1, "(" + std::to_string(1ull << power) + ")");
    }
    const bool kept = (pick & 0x80u) != 0;
    script += "try { " + (kept ? "keep.push(" + statement + ")" : statement) + "; } catch (e) {}\n";
  }
  host->evaluateScript(script.c_str());
  // Scripts that kept more than their bound are stopped until it is freed, which no script can do
  // then: the next input gets a host of its own, as every input should find one that runs.
  if (!host->evaluateScript("keep = null;")) startHost();
  return 0;
}

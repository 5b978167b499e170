// The scripts' settings of 10, 22 and 32 MiB of JSON saved and restored through the save data
// (QKPSettingsController::save: "SettingsToJSON", the text read out, the store's file written and
// synced; QKPSettingsController::load of a store read again from its file: the file read,
// "JSONToSettings" given the text) against the engine's own JSON.stringify and JSON.parse of the
// same object with the text written to a file the same way (a new file, synced, renamed over the
// old) and read back. Each side checks its work, and ends the benchmark with an error otherwise: a
// save, that the file holds the settings' JSON; a restore, every time, that the settings (emptied
// before it, outside the time measured) are again those saved. Each benchmark starts from its own
// settings with the garbage of the ones before collected; a save is timed after a first one. Run by
// hand:
//   build/benchmarks/qk_settings_benchmark
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <js/CallAndConstruct.h>
#include <js/CompilationAndEvaluation.h>
#include <js/Conversions.h>
#include <js/GCAPI.h>
#include <js/JSON.h>
#include <js/PropertyAndElement.h>
#include <js/SourceText.h>
#include <js/String.h>
#include <js/ValueArray.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/settings/QKPSettingsController.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/UserDefault.h"
#include "script/host/QKScriptController.h"
#include "scriptclasses/QKScriptSettings.h"

namespace {

// Settings of about the size asked: a few values, and rows of a thousand numbers with a note of
// quoted words and line breaks each. Gives the length of their JSON.
constexpr const char* kFill =
    "function fillSettings(bytes) {\n"
    "  ResetSettings();\n"
    "  Settings.player = { name: 'Ann', level: 12, coins: 31415, sound: true };\n"
    "  var rows = [], size = 0;\n"
    "  for (var i = 0; size < bytes; i++) {\n"
    "    var cells = [];\n"
    "    for (var j = 0; j < 1000; j++) cells.push((i * 7919 + j * 104729) % 1000003);\n"
    "    var row = { id: i, cells: cells, note: 'note ' + i + ': the path \"north\" and back\\n'.repeat(20) };\n"
    "    rows.push(row);\n"
    "    size += JSON.stringify(row).length + 1;\n"
    "  }\n"
    "  Settings.rows = rows;\n"
    "  return JSON.stringify(Settings).length;\n"
    "}\n"
    "function emptySettings() { ResetSettings(); return 0; }\n"
    // Settings of one shape each; the length of their JSON.
    "function fillShape(shape) {\n"
    "  ResetSettings();\n"
    "  var i, list = [];\n"
    "  if (shape === 'strings') {\n"
    "    for (i = 0; i < 8; i++) Settings['note' + i] = ('line ' + i + ': the path \"north\" and "
    "back\\n').repeat(100000);\n"
    "  } else if (shape === 'objects') {\n"
    "    for (i = 0; i < 300000; i++) list.push({i: i});\n"
    "    Settings.list = list;\n"
    "  } else if (shape === 'shared' || shape === 'refused') {\n"
    "    var one = {t: 0, name: 'tile'};\n"
    "    Settings.grid = new Array(shape === 'shared' ? 200000 : 1000000).fill(one);\n"
    "  } else if (shape === 'deep') {\n"
    "    for (i = 0; i < 100; i++) {\n"
    "      var o = {};\n"
    "      for (var d = 1; d < deepest - 2; d++) o = {a: o};\n"
    "      list.push(o);\n"
    "    }\n"
    "    Settings.chains = list;\n"
    "  }\n"
    "  return JSON.stringify(Settings).length;\n"
    "}\n";

std::string gFolder;

QKScriptController* host() { return QKScriptController::getInstance(); }

// Calls a global function of the benchmark's script with one number; its number, or -1.
double callGlobal(const char* name, double argument) {
  JSContext* cx = host()->context();
  JSAutoRealm realm(cx, host()->globalObject());
  JS::RootedObject global(cx, host()->globalObject());
  JS::RootedValueArray<1> arguments(cx);
  arguments[0].setDouble(argument);
  JS::RootedValue result(cx);
  if (!JS_CallFunctionName(cx, global, name, arguments, &result) || !result.isNumber()) return -1;
  return result.toNumber();
}

// Fills the settings with one shape of fillShape, once the earlier benchmarks' settings and garbage
// are gone; their JSON's length.
double fillShape(benchmark::State& state, const char* shape) {
  callGlobal("emptySettings", 0);
  JSContext* cx = host()->context();
  JS_GC(cx);
  double length = -1;
  {
    JSAutoRealm realm(cx, host()->globalObject());
    JS::RootedObject global(cx, host()->globalObject());
    JS::RootedValueArray<1> arguments(cx);
    arguments[0].setString(JS_NewStringCopyZ(cx, shape));
    JS::RootedValue result(cx);
    if (JS_CallFunctionName(cx, global, "fillShape", arguments, &result) && result.isNumber()) {
      length = result.toNumber();
    }
  }
  if (length <= 0) state.SkipWithError("no settings");
  state.counters["bytes"] = length;
  return length;
}

// Fills the settings to `mib` MiB less a little (a row may go past the size asked, and a save
// keeps 32 MiB at most), once the earlier benchmarks' settings and garbage are gone; their JSON's
// length.
double fill(benchmark::State& state) {
  callGlobal("emptySettings", 0);
  JS_GC(host()->context());
  const double bytes = static_cast<double>(state.range(0)) * 1024 * 1024 - 16 * 1024;
  const double length = callGlobal("fillSettings", bytes);
  if (length <= 0 || length > static_cast<double>(kScriptSettingsMaxBytes)) state.SkipWithError("no settings");
  state.counters["bytes"] = length;
  return length;
}

// A new file beside `path`, synced and renamed over it: what a save of the store does.
bool writeFile(const std::string& path, const char* bytes, std::size_t size) {
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < size;) {
    const ssize_t written = ::write(fd, bytes + done, size - done);
    ok = written > 0;
    if (ok) done += static_cast<std::size_t>(written);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  return ok && std::rename(temporary.c_str(), path.c_str()) == 0;
}

bool readFile(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0;
  text->resize(ok ? static_cast<std::size_t>(info.st_size) : 0);
  for (std::size_t done = 0; ok && done < text->size();) {
    const ssize_t read = ::read(fd, text->data() + done, text->size() - done);
    ok = read > 0;
    if (ok) done += static_cast<std::size_t>(read);
  }
  ::close(fd);
  return ok;
}

// The engine's JSON.stringify of the global Settings, as UTF-8 written into the program's own
// memory (as the player reads a text: a block of the engine freed by the program would stay
// counted in what the scripts hold); false when it fails.
bool stringifySettings(JSContext* cx, JS::HandleObject global, std::string* bytes);

// The settings' JSON now; empty when there is none.
std::string settingsJson() {
  JSContext* cx = host()->context();
  JSAutoRealm realm(cx, host()->globalObject());
  JS::RootedObject global(cx, host()->globalObject());
  std::string bytes;
  return stringifySettings(cx, global, &bytes) ? bytes : std::string();
}

// Ends the benchmark with an error unless the settings are those saved (their JSON, in full).
bool checkSettings(benchmark::State& state, const std::string& saved, const char* what) {
  if (!saved.empty() && settingsJson() == saved) return true;
  state.SkipWithError(what);
  return false;
}

bool stringifySettings(JSContext* cx, JS::HandleObject global, std::string* bytes) {
  JS::RootedValue json(cx);
  JS::RootedValueArray<1> arguments(cx);
  if (!JS_GetProperty(cx, global, "JSON", &json) || !json.isObject() ||
      !JS_GetProperty(cx, global, "Settings", arguments[0])) {
    return false;
  }
  JS::RootedObject jsonObject(cx, &json.toObject());
  JS::RootedValue text(cx);
  if (!JS_CallFunctionName(cx, jsonObject, "stringify", arguments, &text) || !text.isString()) return false;
  JS::RootedString string(cx, text.toString());
  JSLinearString* linear = JS_EnsureLinearString(cx, string);
  if (linear == nullptr) return false;
  bytes->resize(JS::GetDeflatedUTF8StringLength(linear));
  return JS_EncodeStringToUTF8BufferPartial(cx, string, mozilla::Span<char>(bytes->data(), bytes->size())).isSome();
}

// Times the save data's saves of the settings made, whose JSON is `length` long; when `refused`,
// each is to be refused for what reading it back would take, and the store to keep what it held.
void timeSave(benchmark::State& state, double length, bool refused) {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  engine::UserDefault::getInstance()->deleteValueForKey("SettingsJS");
  // The first save is not timed, on either side: what is timed is a save after a save, as a game
  // makes them. The side timed second in the program would otherwise find the allocator warm from
  // the other's saves, and the first pay a page fault for each 4 KiB of its first text.
  if (refused) engine::UserDefault::getInstance()->setStringForKey("SettingsJS", "{}");
  settings->save();
  // The stored text spoilt in place (no allocation): only a timed save that was made writes it
  // whole again, and a save refused every time would leave the first's text to pass the check.
  if (std::string* stored = engine::UserDefault::getInstance()->valueToRewrite("SettingsJS");
      stored != nullptr && !stored->empty()) {
    (*stored)[0] = '[';
  }
  for (auto _ : state) settings->save();
  engine::UserDefault::purgeSharedUserDefault();
  const std::string saved = engine::UserDefault::getInstance()->getStringForKey("SettingsJS");
  if (refused) {
    // Refused, for what the next start would take to read it back: the store keeps its text.
    std::string room;
    const QKScriptSettingsText text =
        QKSettingsScripts::current()->settingsToJson([&room]() -> std::string& { return room; });
    if (saved != "[}" || text.made || text.problem.rfind("its text holds ", 0) != 0) {
      state.SkipWithError(("the save was not refused for its restore: " + text.problem).c_str());
    }
    return;
  }
  if (static_cast<double>(saved.size()) != length) {
    state.SkipWithError(("the settings were not saved: " + std::to_string(saved.size()) + " bytes of " +
                         std::to_string(static_cast<std::size_t>(length)))
                            .c_str());
    return;
  }
  checkSettings(state, saved, "the file does not hold the settings saved");
}

// Times JSON.stringify of the settings and the write of their text to a file, as a save writes
// its store's; the text is `length` long.
void timeRawSave(benchmark::State& state, double length) {
  JSContext* cx = host()->context();
  JSAutoRealm realm(cx, host()->globalObject());
  JS::RootedObject global(cx, host()->globalObject());
  const std::string path = gFolder + "/raw.json";
  std::size_t written = 0;
  std::string bytes;
  // The first save, untimed, as on the player's side.
  if (!stringifySettings(cx, global, &bytes) || !writeFile(path, bytes.data(), bytes.size())) {
    state.SkipWithError("not written");
    return;
  }
  for (auto _ : state) {
    const bool made = stringifySettings(cx, global, &bytes);
    written = made ? bytes.size() : 0;
    if (!made || !writeFile(path, bytes.data(), written)) {
      state.SkipWithError("not written");
      break;
    }
  }
  if (written != length) {
    state.SkipWithError("the settings were not written whole");
    return;
  }
  std::string text;
  if (!readFile(path, &text)) text.clear();
  checkSettings(state, text, "the file does not hold the settings saved");
}

void BM_SettingsSave(benchmark::State& state) { timeSave(state, fill(state), false); }

void BM_RawSave(benchmark::State& state) { timeRawSave(state, fill(state)); }

// The shapes of settings a save meets: long strings (8 of 3.4 million characters with quotes and
// line breaks), many small objects (300,000 of {i: n}), one object referred to 200,000 times, 100
// chains nested as deep as a save keeps, and one object referred to 1,000,000 times, whose save is
// refused (its restore would take more of the object heap than a restore may).
constexpr const char* kShapes[] = {"strings", "objects", "shared", "deep", "refused"};

void BM_SettingsSaveShape(benchmark::State& state, const char* shape) {
  timeSave(state, fillShape(state, shape), std::string_view(shape) == "refused");
}

void BM_RawSaveShape(benchmark::State& state, const char* shape) { timeRawSave(state, fillShape(state, shape)); }

void BM_SettingsRestore(benchmark::State& state) {
  const double length = fill(state);
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  const std::string saved = settingsJson();
  settings->save();
  for (auto _ : state) {
    state.PauseTiming();
    callGlobal("emptySettings", 0);
    state.ResumeTiming();
    // The store is read again from its file, as at launch.
    engine::UserDefault::purgeSharedUserDefault();
    settings->load();
    state.PauseTiming();
    if (!checkSettings(state, saved, "the settings restored are not those saved")) break;
    state.ResumeTiming();
  }
  if (static_cast<double>(saved.size()) != length) state.SkipWithError("the settings saved are not those made");
}

void BM_RawRestore(benchmark::State& state) {
  const double length = fill(state);
  JSContext* cx = host()->context();
  JSAutoRealm realm(cx, host()->globalObject());
  JS::RootedObject global(cx, host()->globalObject());
  const std::string path = gFolder + "/raw.json";
  {
    std::string bytes;
    if (!stringifySettings(cx, global, &bytes) || !writeFile(path, bytes.data(), bytes.size())) {
      state.SkipWithError("not written");
      return;
    }
  }
  const std::string saved = settingsJson();
  std::string text;
  JS::RootedValue parsed(cx);
  for (auto _ : state) {
    state.PauseTiming();
    callGlobal("emptySettings", 0);
    state.ResumeTiming();
    JS::RootedString string(cx);
    if (!readFile(path, &text) || !(string = JS_NewStringCopyUTF8N(cx, JS::UTF8Chars(text.data(), text.size()))) ||
        !JS_ParseJSON(cx, string, &parsed) || !JS_SetProperty(cx, global, "Settings", parsed)) {
      state.SkipWithError("not read");
      break;
    }
    state.PauseTiming();
    if (!checkSettings(state, saved, "the settings restored are not those saved")) break;
    state.ResumeTiming();
  }
  if (static_cast<double>(saved.size()) != length) state.SkipWithError("the settings saved are not those made");
}

// Each iteration takes a good part of a second: a few are enough.
BENCHMARK(BM_SettingsSave)->Arg(10)->Arg(22)->Arg(32)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawSave)->Arg(10)->Arg(22)->Arg(32)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsRestore)->Arg(10)->Arg(22)->Arg(32)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawRestore)->Arg(10)->Arg(22)->Arg(32)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  engine::FileUtils::getInstance()->setResourceRoot(QK_PLAYER_RESOURCES);
  std::string folder = (std::filesystem::temp_directory_path() / "qk-settings-benchmark-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  gFolder = folder;
  engine::UserDefault::setXMLFilePath(gFolder + "/UserDefault.xml");
  installScriptSettings();
  dataLoadedFlag = true;
  if (!host()->isReady() || !host()->evaluateScript(kFill)) return 1;
  if (!host()->evaluateScript(("var deepest = " + std::to_string(kScriptSettingsMaxDepth) + ";").c_str())) return 1;
  QKPSettingsController::getInstance();  // made first: making it resets the scripts' settings
  // Each shape's save and raw save side by side, a few iterations of each.
  for (const char* shape : kShapes) {
    benchmark::RegisterBenchmark((std::string("BM_SettingsSaveShape/") + shape).c_str(), BM_SettingsSaveShape, shape)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string("BM_RawSaveShape/") + shape).c_str(), BM_RawSaveShape, shape)
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  QKPSettingsController::destroyInstance();
  engine::UserDefault::purgeSharedUserDefault();
  std::filesystem::remove_all(gFolder);
  return 0;
}

#include "script/host/QKScriptReporter.h"

#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/Stack.h>
#include <js/String.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/QKDebugLog.h"
#include "model/QKModel.h"
#include "model/QKModelDirectory.h"
#include "models/QKModelAssets.h"
#include "models/QKModelScene.h"
#include "models/components/QKModelComponentScript.h"
#include "script/host/QKScriptFrame.h"

namespace {

JS::PersistentRootedObject* runningObject = nullptr;

// Where the script was when the engine last ran out of memory, until that is reported.
QKScriptSite outOfMemorySite;

// The capture that holds error lines back now, or null.
QKScriptErrorCapture* errorCapture = nullptr;
QKOutOfMemoryHandler outOfMemoryHandler = nullptr;

// The places that wrote an error line, each with the line it wrote first and its repeats since it
// was last written: a script that fails every frame would otherwise write a line every frame,
// without end, and one whose message changes every frame ("frame 12", a new eval's code) too.
struct WrittenLine {
  std::string line;
  std::chrono::steady_clock::time_point written;
  std::uint64_t repeats = 0;
};
constexpr std::size_t kRememberedLines = 256;
constexpr std::chrono::seconds kCountInterval{60};
std::unordered_map<std::string, WrittenLine>* writtenLines = nullptr;
// Guards writtenLines: the quit's deadline writes the counts from its own thread.
std::timed_mutex writtenLinesMutex;
QKScriptReporterClock reporterClock = nullptr;

std::chrono::steady_clock::time_point reporterNow() {
  return reporterClock != nullptr ? reporterClock() : std::chrono::steady_clock::now();
}

std::unordered_map<std::string, WrittenLine>& rememberedLines() {
  if (writtenLines == nullptr) writtenLines = new std::unordered_map<std::string, WrittenLine>();
  return *writtenLines;
}

// The count goes first: a cut of a long line loses the end of the message, not the count.
void writeRepeats(WrittenLine& written, std::chrono::steady_clock::time_point now) {
  debugLog("[repeated %llu more time%s] %s", static_cast<unsigned long long>(written.repeats),
           written.repeats == 1 ? "" : "s", written.line.c_str());
  written.repeats = 0;
  written.written = now;
}

// Writes the line unless a line was written before under the same key: its place (the component
// model and the line of its script, or for a line that names none, the file and line it came
// from) and what tells lines there apart (lineKind). A repeat is counted, and the count written
// with the first line's text once a minute has passed since the line (or its last count) was
// written. Two components may have the same names: their places are not the same. At most
// kRememberedLines keys are kept, each line with at most a log line's characters.
void writeOnceThenCount(std::string line, std::string place) {
  std::lock_guard<std::timed_mutex> guard(writtenLinesMutex);
  std::unordered_map<std::string, WrittenLine>& lines = rememberedLines();
  const std::chrono::steady_clock::time_point now = reporterNow();
  auto found = lines.find(place);
  if (found != lines.end()) {
    ++found->second.repeats;
    if (now - found->second.written >= kCountInterval) writeRepeats(found->second, now);
    return;
  }
  if (lines.size() >= kRememberedLines) {
    // The line written longest ago makes room, its count written first.
    auto oldest = lines.begin();
    for (auto entry = lines.begin(); entry != lines.end(); ++entry) {
      if (entry->second.written < oldest->second.written) oldest = entry;
    }
    if (oldest->second.repeats != 0) writeRepeats(oldest->second, now);
    lines.erase(oldest);
  }
  debugLog("%s", line.c_str());
  // What a log line shows of it, no more.
  if (line.size() > kDebugLogMaxChars) line.resize(kDebugLogMaxChars);
  line.shrink_to_fit();
  lines.emplace(std::move(place), WrittenLine{std::move(line), now, 0});
}

// A file name read as an unsigned decimal number: its leading digits, 0 when there are none
// (or too many for a runtime id).
std::uint32_t modelIdOfFileName(const char* fileName) {
  std::uint64_t id = 0;
  for (const char* digit = fileName; std::isdigit(static_cast<unsigned char>(*digit)); ++digit) {
    id = id * 10 + static_cast<std::uint64_t>(*digit - '0');
    if (id > std::numeric_limits<std::uint32_t>::max()) return 0;
  }
  return static_cast<std::uint32_t>(id);
}

// Where a file name that names code a script made (eval, new Function) names its maker: "7 line 3
// > eval" and "setup line 3 > eval line 1 > Function" are made at line 3 (of "7", of "setup": the
// outermost maker). Null, `line` unchanged, for any other name.
const char* makerMark(const char* fileName, unsigned* line) {
  constexpr char kMade[] = " line ";
  for (const char* mark = std::strstr(fileName, kMade); mark != nullptr; mark = std::strstr(mark + 1, kMade)) {
    const char* number = mark + sizeof kMade - 1;
    unsigned made = 0;
    bool fits = true;
    for (; std::isdigit(static_cast<unsigned char>(*number)); ++number) {
      fits = fits && made <= (std::numeric_limits<unsigned>::max() - 9) / 10;
      made = made * 10 + static_cast<unsigned>(*number - '0');
    }
    if (number == mark + sizeof kMade - 1 || std::strncmp(number, " > ", 3) != 0) continue;
    *line = fits ? made : 0;
    return mark;
  }
  return nullptr;
}

// The component model of the running object's native, when its class knows it.
std::shared_ptr<QKModel> runningComponentModel() {
  JSObject* running = jsRunningObject();
  QKScriptClassId id;
  if (!scriptClassOf(running, &id)) return {};
  const QKScriptClassDefinition& definition = scriptClassDefinition(id);
  if (definition.privateKind != QKScriptPrivateKind::kWrapper || !definition.nativeModel) return {};
  void* native = jsNativeOf(running, id);
  return native ? definition.nativeModel(native) : nullptr;
}

}  // namespace

JSObject* jsRunningObject() { return runningObject ? runningObject->get() : nullptr; }

QKScriptRunningScope::QKScriptRunningScope(JSContext* cx, JS::HandleObject object)
    : previous_(cx, jsRunningObject()), active_(runningObject != nullptr) {
  if (active_) *runningObject = object;
}

QKScriptRunningScope::~QKScriptRunningScope() {
  if (active_ && runningObject) *runningObject = previous_;
}

namespace {

// How the lines of one place are told apart.
enum class LineKey {
  // By the whole message: the player's own lines about a script, a native's report.
  kMessage,
  // By the kind, the message up to its first ": " ("TypeError", "Error", a native's "array length
  // error", "Uncaught (in promise) Error"), so that a message that changes every time ("Error:
  // frame 12", code made anew) is one line: an error a script threw, or rejected a promise with,
  // and left uncaught.
  kKind,
  // By the kind, at the component the host is calling (else the one the line names), whatever
  // line is known: a thrown value that is not an Error ("uncaught exception: frame 12"). Such a
  // value carries no place of its own, and the engine notes where it was thrown only for the first
  // few throws of a realm: the line of the same throw is known at first and not later.
  kThrownValue,
};

std::string_view lineKind(std::string_view message, LineKey key) {
  return key == LineKey::kMessage ? message : message.substr(0, message.find(": "));
}

// The line of a script's error, once a place and kind.
void logScriptLine(const char* given, const char* fileName, unsigned line, LineKey key) {
  // A message may carry a script's string of any length: the line holds its start only.
  const std::string_view message = std::string_view(given != nullptr ? given : "").substr(0, kDebugLogMaxChars);
  std::shared_ptr<QKModel> component;
  const char* maker = fileName != nullptr ? makerMark(fileName, &line) : nullptr;
  if (fileName && *fileName) {
    // The controller's directory: looking a model up must not make a controller.
    component =
        modelCastExact<QKModelComponentScript>(QKModelDirectory::current().findModel(modelIdOfFileName(fileName)));
  } else {
    component = runningComponentModel();
  }
  std::shared_ptr<QKModel> parent = component ? component->firstParent() : nullptr;
  // Line 0 is no line of a script (a stop whose place is not known): the line is left out.
  const std::string where = line != 0 ? ", line: " + std::to_string(line) + "] - " : std::string("] - ");
  std::string text;
  bool named = true;
  if (std::shared_ptr<QKModelAsset> asset = modelCast<QKModelAsset>(parent)) {
    text = "JS Error [asset: " + asset->name() + ", component: " + component->name() + where;
    text += message;
  } else if (std::shared_ptr<QKModelScene> scene = modelCastExact<QKModelScene>(parent)) {
    text = "JS Error [scene: " + scene->name() + ", component: " + component->name() + where;
    text += message;
  } else {
    text = "E: ";
    text += message;
    named = false;
  }
  if (errorCapture != nullptr && errorCapture->hold(text, named ? text : std::string(message))) return;
  if (key == LineKey::kThrownValue) {
    std::shared_ptr<QKModel> caller = runningComponentModel();
    if (!caller) caller = named ? component : nullptr;
    std::string place = caller ? "V " + std::to_string(caller->id()) : std::string("V E");
    place.append(" ").append(lineKind(message, key));
    writeOnceThenCount(std::move(text), std::move(place));
    return;
  }
  if (!named) {
    // A start-up script's function that fails each time a component calls it every frame: its
    // place is its file (the maker's, for code it made) and line ("E " keeps it apart from a
    // component's place).
    std::string_view file = fileName != nullptr ? fileName : "";
    if (maker != nullptr) file = file.substr(0, static_cast<std::size_t>(maker - fileName));
    std::string place = "E ";
    place += file.substr(0, kDebugLogMaxChars);
    place += ':' + std::to_string(line);
    place.append(" ").append(lineKind(message, key));
    writeOnceThenCount(std::move(text), std::move(place));
    return;
  }
  std::string place = std::to_string(component->id()) + ':' + std::to_string(line);
  place.append(" ").append(lineKind(message, key));
  writeOnceThenCount(std::move(text), std::move(place));
}

}  // namespace

void jsLogScriptError(const char* message, const char* fileName, unsigned line) {
  logScriptLine(message, fileName, line, LineKey::kMessage);
}

void jsLogUncaughtError(const char* message, const char* fileName, unsigned line) {
  logScriptLine(message, fileName, line, LineKey::kKind);
}

namespace {

void writeAndForgetRepeats() {
  if (writtenLines == nullptr) return;
  const std::chrono::steady_clock::time_point now = reporterNow();
  for (auto& entry : *writtenLines) {
    if (entry.second.repeats != 0) writeRepeats(entry.second, now);
  }
  writtenLines->clear();
}

}  // namespace

void jsFlushRepeatedErrors() {
  std::lock_guard<std::timed_mutex> guard(writtenLinesMutex);
  writeAndForgetRepeats();
}

bool jsFlushRepeatedErrorsFromAnyThread(std::chrono::milliseconds wait) {
  std::unique_lock<std::timed_mutex> guard(writtenLinesMutex, std::defer_lock);
  if (!guard.try_lock_for(wait)) return false;
  writeAndForgetRepeats();
  return true;
}

void jsSetReporterClock(QKScriptReporterClock clock) { reporterClock = clock; }

QKScriptErrorCapture::QKScriptErrorCapture() : outer_(errorCapture) { errorCapture = this; }

QKScriptErrorCapture::~QKScriptErrorCapture() {
  errorCapture = outer_;
  for (const std::string& line : lines_) debugLog("%s", line.c_str());
}

std::string QKScriptErrorCapture::takeFirst() {
  lines_.clear();
  return std::exchange(firstReason_, std::string());
}

bool QKScriptErrorCapture::hold(std::string line, std::string reason) {
  if (lines_.size() == kMaxHeld) return false;
  if (firstReason_.empty()) firstReason_ = std::move(reason);
  if (!line.empty()) lines_.push_back(std::move(line));
  return true;
}

void jsHoldStopReason(const char* reason) {
  if (errorCapture != nullptr) errorCapture->hold(std::string(), reason);
}

void jsReportPendingException(JSContext* cx, QKScriptErrorText text) {
  // A script's own exception, met while a native read its arguments, goes back to the script.
  if (!JS_IsExceptionPending(cx) || jsScriptFailed()) return;
  JS::ExceptionStack stack(cx);
  if (!JS::StealPendingExceptionStack(cx, &stack)) {
    JS_ClearPendingException(cx);
    return;
  }
  if (jsIsOutOfMemory(cx, stack.exception())) {
    JS_ClearPendingException(cx);
    jsReportOutOfMemory(cx, jsTakeOutOfMemorySite());
    return;
  }
  JS::ErrorReportBuilder builder(cx);
  if (!builder.init(cx, stack, JS::ErrorReportBuilder::WithSideEffects)) {
    // Making the report threw again (a toString that throws): that exception is dropped too.
    JS_ClearPendingException(cx);
    return;
  }
  const JSErrorReport* report = builder.report();
  const char* message = nullptr;
  if (text == QKScriptErrorText::kMessage && report) message = report->message().c_str();
  if (!message) message = builder.toStringResult().c_str();
  // What the script threw: one line a place and kind, whatever the rest of its message.
  JS::RootedObject thrownObject(cx, stack.exception().isObject() ? &stack.exception().toObject() : nullptr);
  const bool error = thrownObject && JS_ErrorFromException(cx, thrownObject) != nullptr;
  logScriptLine(message, report ? report->filename : nullptr, report ? report->lineno : 0,
                error ? LineKey::kKind : LineKey::kThrownValue);
  JS_ClearPendingException(cx);
}

bool jsReportAndSucceed(JSContext* cx, const char* format, ...) {
  if (jsScriptFailed()) return false;
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  JS::AutoFilename fileName;
  unsigned line = 0;
  if (!JS::DescribeScriptedCaller(cx, &fileName, &line)) line = 0;
  jsLogScriptError(message, fileName.get(), line);
  JS_ClearPendingException(cx);
  return true;
}

void jsNoteScriptedCaller(JSContext* cx, QKScriptSite* site) {
  JS::AutoFilename fileName;
  site->line = 0;
  site->noted = JS::DescribeScriptedCaller(cx, &fileName, &site->line);
  std::snprintf(site->fileName, sizeof site->fileName, "%s", site->noted && fileName.get() ? fileName.get() : "");
}

void jsNoteOutOfMemory(JSContext* cx, void* /*data*/) { jsNoteScriptedCaller(cx, &outOfMemorySite); }

QKScriptSite jsTakeOutOfMemorySite() {
  const QKScriptSite site = outOfMemorySite;
  outOfMemorySite.noted = false;
  return site;
}

void jsSetOutOfMemoryHandler(QKOutOfMemoryHandler handler) { outOfMemoryHandler = handler; }

bool jsIsOutOfMemory(JSContext* cx, const JS::Value& value) {
  bool same = false;
  return value.isString() && JS_StringEqualsLiteral(cx, value.toString(), "out of memory", &same) && same;
}

void jsReportOutOfMemory(JSContext* cx, const QKScriptSite& site) {
  if (outOfMemoryHandler != nullptr) {
    outOfMemoryHandler(cx, site);
    return;
  }
  // Built here: making a report may need the memory that ran out.
  jsLogScriptError("out of memory", site.noted ? site.fileName : nullptr, site.noted ? site.line : 0);
  // The engine allows itself one last-resort collection a minute: the failed script's garbage
  // goes now, so that the next call does not run out too.
  JS_GC(cx);
}

void jsStartReporter(JSContext* cx) {
  {
    std::lock_guard<std::timed_mutex> guard(writtenLinesMutex);
    if (writtenLines != nullptr) writtenLines->clear();
  }
  delete runningObject;
  runningObject = new JS::PersistentRootedObject(cx);
}

void jsStopReporter() {
  jsFlushRepeatedErrors();
  delete runningObject;
  runningObject = nullptr;
}

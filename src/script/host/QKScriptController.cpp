#include "script/host/QKScriptController.h"

#include <js/CompilationAndEvaluation.h>
#include <js/Context.h>
#include <js/ContextOptions.h>
#include <js/Exception.h>
#include <js/GCAPI.h>
#include <js/GlobalObject.h>
#include <js/Initialization.h>
#include <js/Interrupt.h>
#include <js/MemoryCallbacks.h>
#include <js/PropertyAndElement.h>
#include <js/Realm.h>
#include <js/SourceText.h>
#include <js/Stack.h>
#include <js/String.h>
#include <jsfriendapi.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/QKDebugLog.h"
#include "engine/platform/FileUtils.h"
#include "script/host/QKScriptGlobalFunctions.h"
#include "script/host/QKScriptMathClasses.h"
#include "script/host/QKScriptModelHandles.h"
#include "script/host/QKScriptReporter.h"

namespace {

QKScriptController* gScriptController = nullptr;
std::uint64_t hostsMade = 0;
QKScriptHostSettings nextSettings;
std::function<bool()> quitProbe;
bool budgetCountsWaits = true;
// The watchdog of the host, for looks from other threads (CallLook).
std::atomic<QKScriptWatchdog*> watchdogForLooks{nullptr};
bool engineInitialised = false;  // JS_Init has run in this process

const JSClass kGlobalClass = {"global", JSCLASS_GLOBAL_FLAGS, &JS::DefaultGlobalClassOps, nullptr, nullptr, nullptr};

constexpr const char* kStartupScripts[] = {"scripts/init.js", "scripts/Event.js"};

constexpr char kMemoryLimitReached[] = "script memory limit reached: scripts stop until memory is freed";

constexpr std::uint64_t kMiB = 1024u * 1024u;

struct ValueClass {
  QKScriptValueKind kind;
  const char* globalName;
  const char* label;  // in the error texts
};

constexpr ValueClass kValueClasses[] = {
    {QKScriptValueKind::kVec3, "JSVec3", "Vec3"}, {QKScriptValueKind::kVec2, "JSVec2", "Vec2"},
    {QKScriptValueKind::kAABB, "JSAABB", "AABB"}, {QKScriptValueKind::kOBB, "JSOBB", "OBB"},
    {QKScriptValueKind::kRay, "JSRay", "Ray"},
};

// Half the main thread's stack limit, at most 4 MiB: deep script recursion then ends in "too
// much recursion" well before the thread's stack runs out.
std::size_t defaultNativeStackQuota() {
  constexpr std::size_t kLargest = 4u * 1024u * 1024u;
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kLargest;
  return std::min(kLargest, static_cast<std::size_t>(limit.rlim_cur) / 2);
}

// True when the start-up scripts' folder is there; else one line names it, for all its scripts.
bool startupScriptFolderIsThere() {
  const std::string folder = engine::FileUtils::getInstance()->fullPathForFilename("scripts");
  std::error_code error;
  if (folder.empty() || std::filesystem::is_directory(folder, error)) return true;
  debugLogWhole(
      "[QKScriptController] there is no folder %s beside qkplayer: the player's installation is incomplete; lay the "
      "player out whole again (cmake --install BUILD --prefix FOLDER)",
      folder.c_str());
  return false;
}

// At exit: the engine must be shut down before the process ends, or the library's own clean-up
// crashes; the host goes first.
void shutDownEngine() {
  QKScriptController::destroyInstance();
  JS_ShutDown();
}

// The property key of an atom (null when it could not be made); false after the error line.
bool keyOfAtom(JSContext* cx, JSString* atom, JS::MutableHandleId key) {
  JS::RootedString rooted(cx, atom);
  if (rooted && JS_StringToId(cx, rooted, key)) return true;
  jsReportPendingException(cx, QKScriptErrorText::kException);
  return false;
}

// Source text of a zero-terminated text; false (with the engine's error pending) on failure.
bool makeSource(JSContext* cx, const char* text, JS::SourceText<mozilla::Utf8Unit>* source) {
  return source->init(cx, text, std::strlen(text), JS::SourceOwnership::Borrowed);
}

}  // namespace

QKScriptController* QKScriptController::getInstance() {
  if (!gScriptController) {
    gScriptController = new QKScriptController(nextSettings);
    gScriptController->init();
  }
  return gScriptController;
}

bool QKScriptController::exists() { return gScriptController != nullptr; }

void QKScriptController::setSettingsForNextInstance(const QKScriptHostSettings& settings) { nextSettings = settings; }

void QKScriptController::setQuitProbe(std::function<bool()> probe) {
  quitProbe = std::move(probe);
  // The new probe decides afresh: a stop for a quit the last one saw is taken back.
  if (gScriptController != nullptr && gScriptController->watchdog_) {
    gScriptController->watchdog_->clearQuitting();
  }
}

bool QKScriptController::CallLook::held(std::chrono::nanoseconds processor) {
  const QKScriptWatchdog* watchdog = watchdogForLooks.load(std::memory_order_acquire);
  if (watchdog == nullptr) return false;
  const std::uint64_t call = watchdog->runningCall();
  const std::chrono::nanoseconds used = watchdog->scriptThreadTime();
  if ((call & 1u) == 0 || call != call_) {
    call_ = (call & 1u) != 0 ? call : 0;
    since_ = used;
    return false;
  }
  return used - since_ >= processor;
}

void QKScriptController::setBudgetCountsWaits(bool count) {
  budgetCountsWaits = count;
  if (gScriptController != nullptr && gScriptController->watchdog_) gScriptController->watchdog_->setWaitsCount(count);
}

void QKScriptController::destroyInstance() {
  delete gScriptController;
  gScriptController = nullptr;
}

QKScriptController::QKScriptController(const QKScriptHostSettings& settings)
    : settings_(settings), number_(++hostsMade) {}

QKScriptController::~QKScriptController() {
  if (watchdogForLooks.load(std::memory_order_relaxed) == watchdog_.get()) {
    watchdogForLooks.store(nullptr, std::memory_order_release);
  }
  if (!cx_ || !contextUsable_) return;  // a context without its self-hosted code cannot be destroyed
  watchdog_ = nullptr;                  // its thread asks the context for interrupts
  scriptmemorygate::watch(nullptr, 0, nullptr);
  jsSetOutOfMemoryHandler(nullptr);
  JS_SetGCCallback(cx_, nullptr, nullptr);
  jobQueue_ = nullptr;
  jsReleaseScriptFrame();
  jsStopReporter();
  compiledScripts_.clear();
  global_.reset();
  JS_DestroyContext(cx_);
}

void QKScriptController::init() {
  compiledScripts_.clear();
  if (!startContext() || !startGlobal()) return;
  JSAutoRealm realm(cx_, globalObject());
  JS::RootedObject global(cx_, globalObject());
  defineScriptGlobalFunctions(cx_, global);
  registerClasses();
  startupScriptsRead_ = startupScriptFolderIsThere();
  if (startupScriptsRead_) {
    for (const char* name : kStartupScripts) evaluateStartupScript(name);
  }
  buildConstructors();
}

bool QKScriptController::startContext() {
  if (!engineInitialised) {
    engineInitialised = JS_Init();
    if (engineInitialised) std::atexit(shutDownEngine);
  }
  // The memory gate counts what the engine holds from before the context is made.
  if (engineInitialised) scriptmemorygate::install();
  cx_ = engineInitialised ? JS_NewContext(settings_.heapBytes) : nullptr;
  if (!cx_) {
    debugLog("Error: creating JavaScript runtime");
    return false;
  }
  JS_SetGCParameter(cx_, JSGC_MAX_NURSERY_BYTES, settings_.nurseryBytes);
  std::size_t quota = settings_.nativeStackQuota ? settings_.nativeStackQuota : defaultNativeStackQuota();
  JS_SetNativeStackQuota(cx_, quota);
  if (!JS::InitSelfHostedCode(cx_)) {
    debugLog("Error creatign JavaScript context");
    return false;
  }
  contextUsable_ = true;
  // Compiled WebAssembly keeps its code and memory where no bound of the host reaches, and one
  // compile runs past the call's budget: scripts have none ("typeof WebAssembly" is "undefined").
  JS::ContextOptionsRef(cx_).setWasm(false);
  JS_SetGlobalJitCompilerOption(cx_, JSJITCOMPILER_ION_ENABLE, 1);
  JS_SetGlobalJitCompilerOption(cx_, JSJITCOMPILER_BASELINE_ENABLE, 1);
  jsStartReporter(cx_);
  startGuards();
  return true;
}

void QKScriptController::startGuards() {
  jobQueue_ = std::make_unique<QKScriptJobQueue>(cx_);
  JS_AddInterruptCallback(cx_, &QKScriptController::onInterrupt);
  JS_SetGCCallback(cx_, &QKScriptController::onGarbageCollection, this);
  JS::SetOutOfMemoryCallback(cx_, &QKScriptController::onEngineOutOfMemory, nullptr);
  jsSetOutOfMemoryHandler(&QKScriptController::onOutOfMemory);
  watchdog_ = std::make_unique<QKScriptWatchdog>(cx_, settings_.callBudget);
  watchdog_->setWaitsCount(budgetCountsWaits);
  watchdogForLooks.store(watchdog_.get(), std::memory_order_release);
  jobQueue_->setQuitCheck([watchdog = watchdog_.get()] {
    if (!watchdog->quitting() && quitProbe && quitProbe()) watchdog->setQuitting();
    return watchdog->quitting();
  });
  static bool gateReported = false;
  const scriptmemorygate::Installation& gate = scriptmemorygate::install();
  if (!gateReported && !gate.gated) {
    debugLog(
        "[QKScriptController] the engine's allocations cannot be bounded one by one: a single string or buffer "
        "may take scripts past their memory bound");
  } else if (!gateReported && gate.missing[0] != '\0') {
    debugLog(
        "[QKScriptController] the engine's allocation calls %s go past the memory gate (their import entries "
        "could not be changed): a single block they make may take scripts past their memory bound",
        gate.missing);
  }
  gateReported = true;
  scriptmemorygate::watch(cx_, settings_.memoryBytes, &QKScriptController::onMemoryGate);
}

bool QKScriptController::startGlobal() {
  JS::RealmOptions options;
  JS::RootedObject global(cx_, JS_NewGlobalObject(cx_, &kGlobalClass, nullptr, JS::FireOnNewGlobalHook, options));
  bool made = false;
  if (global) {
    JSAutoRealm realm(cx_, global);
    made = JS::InitRealmStandardClasses(cx_);
  }
  if (!made) {
    JS_ClearPendingException(cx_);
    debugLog("Error creating Global Object");
    return false;
  }
  global_ = std::make_unique<JS::PersistentRootedObject>(cx_, global);
  ready_ = true;
  return true;
}

void QKScriptController::registerClasses() {
  installMathScriptClasses();
  installModelHandleScriptClasses();
  JS::RootedObject global(cx_, globalObject());
  for (std::size_t i = 0; i < kScriptClassCount; ++i) {
    if (!jsInitScriptClass(cx_, global, static_cast<QKScriptClassId>(i))) {
      jsReportPendingException(cx_, QKScriptErrorText::kMessage);
    }
  }
}

void QKScriptController::evaluateStartupScript(const char* name) {
  engine::FileUtils* files = engine::FileUtils::getInstance();
  std::string fullPath = files->fullPathForFilename(name);
  if (fullPath.empty() || !files->isFileExist(fullPath)) {
    // It comes with the player, not with the game: the classes it defines are missing too.
    debugLogWhole(
        "[QKScriptController] start-up script \"%s\" is missing: the player's installation is incomplete; lay the "
        "player out whole again (cmake --install BUILD --prefix FOLDER)",
        fullPath.empty() ? name : fullPath.c_str());
    return;
  }
  std::string text = files->getStringFromFile(fullPath);
  if (!evaluateScript(text.c_str())) debugLog("[QKScriptController] file evaluation error: %s", fullPath.c_str());
}

void QKScriptController::buildConstructors() {
  debugLog("[QKScriptController::buildConstructors]");
  JSAutoRealm realm(cx_, globalObject());
  JS::RootedObject global(cx_, globalObject());
  JS::RootedValue constructor(cx_);
  for (const ValueClass& valueClass : kValueClasses) {
    if (!JS_GetProperty(cx_, global, valueClass.globalName, &constructor)) {
      jsReportError(cx_, "%s constructor not found", valueClass.label);
      jsReportPendingException(cx_, QKScriptErrorText::kMessage);
      return;
    }
    if (!constructor.isObject()) {
      jsReportError(cx_, "%s is not a constructor", valueClass.label);
      jsReportPendingException(cx_, QKScriptErrorText::kMessage);
      return;
    }
    jsSetValueConstructor(valueClass.kind, cx_, &constructor.toObject());
  }
}

QKScriptRealmScope::QKScriptRealmScope() {
  if (!QKScriptController::exists()) return;
  QKScriptController* host = QKScriptController::getInstance();
  if (host->context() == nullptr || host->globalObject() == nullptr) return;
  host_ = host->number_;
  previous_ = JS::EnterRealm(host->context(), host->globalObject());
}

QKScriptRealmScope::~QKScriptRealmScope() {
  if (host_ == 0 || !QKScriptController::exists()) return;
  QKScriptController* host = QKScriptController::getInstance();
  if (host->number_ == host_) JS::LeaveRealm(host->context(), previous_);
}

QKScriptController::MethodRealm::MethodRealm(JSContext* cx, JSObject* object) {
  // When the caller is in the realm already (a scene's frame), two reads stand in for entering
  // and leaving it.
  JS::Realm* realm = JS::GetObjectRealmOrNull(object);
  if (realm != nullptr && realm == JS::GetCurrentRealmOrNull(cx)) return;
  cx_ = cx;
  previous_ = JS::EnterRealm(cx, object);
}

QKScriptController::MethodRealm::~MethodRealm() {
  if (cx_ != nullptr) JS::LeaveRealm(cx_, previous_);
}

bool QKScriptController::callMethod(JS::HandleObject object, const char* name, const JS::HandleValueArray& arguments,
                                    JS::MutableHandleValue result, bool quiet) {
  if (!object || !ready_) return false;
  MethodRealm realm(cx_, object);
  JS::RootedId nameKey(cx_);
  if (!keyOfAtom(cx_, JS_AtomizeString(cx_, name), &nameKey)) return false;
  return callMethodById(object, nameKey, name, arguments, result, quiet);
}

bool QKScriptController::callMethod(JS::HandleObject object, QKScriptMethodName& method,
                                    const JS::HandleValueArray& arguments, JS::MutableHandleValue result, bool quiet) {
  if (!object || !ready_) return false;
  MethodRealm realm(cx_, object);
  if (method.host_ != number_) [[unlikely]] {
    // Pinned: the key stays valid, unrooted, as long as the host.
    JS::RootedId pinnedKey(cx_);
    if (!keyOfAtom(cx_, JS_AtomizeAndPinString(cx_, method.name_), &pinnedKey)) return false;
    method.key_ = pinnedKey;
    method.host_ = number_;
  }
  JS::RootedId methodKey(cx_, method.key_);
  return callMethodById(object, methodKey, method.name_, arguments, result, quiet);
}

bool QKScriptController::callMethodById(JS::HandleObject object, JS::HandleId key, const char* name,
                                        const JS::HandleValueArray& arguments, JS::MutableHandleValue result,
                                        bool quiet) {
  // Errors are reported while the object is the running one, so that code without a file name
  // (the start-up scripts) is put down to the calling component.
  QKScriptRunningScope running(cx_, object);
  lastCallStopped_ = !mayRunScripts();
  if (lastCallStopped_) return false;
  CallScope scope(this);
  // One lookup for the usual case; only a function that reads as undefined is asked about again,
  // since the property may be missing (a warning) or hold undefined (a script error).
  JS::RootedValue function(cx_);
  if (!JS_GetPropertyById(cx_, object, key, &function)) {
    jsReportPendingException(cx_, QKScriptErrorText::kException);
    return false;
  }
  if (function.isUndefined()) {
    bool found = false;
    if (!JS_HasPropertyById(cx_, object, key, &found)) {
      JS_ClearPendingException(cx_);  // a query that fails counts as absent
      found = false;
    }
    if (!found) {
      if (!quiet) debugLog("W: [JSAPI]: method \"%s\" not found", name);
      return false;
    }
  }
  bool succeeded = JS_CallFunctionValue(cx_, object, function, arguments, result);
  noteCalledFunction(function, succeeded);
  if (!succeeded) {
    // The host's stops leave no exception: the script had no say in them. Memory that ran out
    // (the bound, the object heap, the system) says nothing of what the call was given either.
    lastCallStopped_ = !JS_IsExceptionPending(cx_) || JS_IsThrowingOutOfMemory(cx_);
    jsReportPendingException(cx_, QKScriptErrorText::kException);
  }
  return succeeded;
}

bool QKScriptController::callFunction(JS::HandleObject thisObject, JS::HandleValue function,
                                      const JS::HandleValueArray& arguments, JS::MutableHandleValue result) {
  if (!thisObject || !ready_) return false;
  JSAutoRealm realm(cx_, thisObject);
  if (!mayRunScripts()) return false;
  CallScope scope(this);
  bool succeeded = JS_CallFunctionValue(cx_, thisObject, function, arguments, result);
  noteCalledFunction(function, succeeded);
  if (!succeeded) jsReportPendingException(cx_, QKScriptErrorText::kException);
  return succeeded;
}

bool QKScriptController::callMethodNoResult(JS::HandleObject object, const char* name,
                                            const JS::HandleValueArray& arguments, bool quiet) {
  if (!ready_) return false;
  JS::RootedValue result(cx_);
  return callMethod(object, name, arguments, &result, quiet);
}

bool QKScriptController::callMethodNoResult(JS::HandleObject object, QKScriptMethodName& method,
                                            const JS::HandleValueArray& arguments, bool quiet) {
  if (!ready_) return false;
  JS::RootedValue result(cx_);
  return callMethod(object, method, arguments, &result, quiet);
}

JSObject* QKScriptController::constructorFor(QKScriptValueKind kind) const {
  return ready_ ? jsValueConstructor(kind) : nullptr;
}

bool QKScriptController::evaluateScript(const char* text) {
  if (!ready_ || !text) return false;
  JSAutoRealm realm(cx_, globalObject());
  JS::SourceText<mozilla::Utf8Unit> source;
  JS::RootedValue result(cx_);
  JS::CompileOptions options(cx_);
  if (!mayRunScripts()) return false;
  CallScope scope(this);
  if (!makeSource(cx_, text, &source) || !JS::Evaluate(cx_, options, source, &result)) {
    jsReportPendingException(cx_, QKScriptErrorText::kException);
    return false;
  }
  return true;
}

JSScript* QKScriptController::compiledScript(std::uint32_t modelId) const {
  auto found = compiledScripts_.find(modelId);
  return found == compiledScripts_.end() ? nullptr : found->second->get();
}

JSScript* QKScriptController::compileScript(std::uint32_t modelId, const char* text) {
  if (!ready_ || !text) return nullptr;
  if (JSScript* compiled = compiledScript(modelId)) return compiled;
  JSAutoRealm realm(cx_, globalObject());
  char fileName[16];
  std::snprintf(fileName, sizeof fileName, "%u", static_cast<unsigned>(modelId));
  JS::CompileOptions options(cx_);
  options.setFileAndLine(fileName, 1);
  JS::SourceText<mozilla::Utf8Unit> source;
  JS::RootedScript script(cx_);
  if (makeSource(cx_, text, &source)) script = JS::Compile(cx_, options, source);
  if (!script) {
    jsReportPendingException(cx_, QKScriptErrorText::kException);
    return nullptr;
  }
  compiledScripts_[modelId] = std::make_unique<JS::PersistentRootedScript>(cx_, script);
  return script;
}

bool QKScriptController::executeScript(JSScript* script, JS::MutableHandleValue result) {
  if (!ready_ || !script) return false;
  JSAutoRealm realm(cx_, globalObject());
  JS::RootedScript rooted(cx_, script);
  if (!mayRunScripts()) return false;
  CallScope scope(this);
  const bool succeeded = JS_ExecuteScript(cx_, rooted, result);
  if (!succeeded) jsReportPendingException(cx_, QKScriptErrorText::kException);
  noteCalledCode(JS::UndefinedHandleValue, rooted);
  return succeeded;
}

void QKScriptController::reportError(const char* message, const char* fileName, unsigned line) {
  jsLogScriptError(message, fileName, line);
}

void QKScriptController::finishCall() {
  // Still part of the call: the watchdog and the memory gate keep watching the jobs.
  jobQueue_->drain();
  // A refused block whose "out of memory" the script caught (or the engine did without).
  if (scriptmemorygate::refusedBytes() != 0) reportRefusal(jsTakeOutOfMemorySite());
  if ((watchdog_->memoryCheckDue() || scriptmemorygate::collectionDue()) && !memoryExhausted_ && memoryOverLimit()) {
    reportMemoryStop();
  }
  growthSite_.noted = false;
}

void QKScriptController::noteCalledFunction(JS::HandleValue function, bool succeeded) {
  // Only a function that ran: one whose call failed with an exception may have failed before it
  // ran (its compile refused for memory, a class constructor called without new), and the engine
  // takes a compile that fails there as fatal. One that ran has its code, and nothing has run
  // since that could drop it (the report of an exception may run script code and collect).
  if (succeeded || !JS_IsExceptionPending(cx_)) noteCalledCode(function, nullptr);
}

void QKScriptController::noteCalledCode(JS::HandleValue function, JS::HandleScript script) {
  // Only for the outermost call, when its end checks the memory, and when the call left no place.
  if (callDepth_ != 1 || growthSite_.noted) return;
  if (!watchdog_->memoryCheckDue() && scriptmemorygate::refusedBytes() == 0) return;
  JS::RootedScript code(cx_, script);
  if (!code && function.isObject()) {
    JS::RootedFunction called(cx_, JS_GetObjectFunction(&function.toObject()));
    if (called) code = JS_GetFunctionScript(cx_, called);
  }
  if (!code) return;
  const char* fileName = JS_GetScriptFilename(code);
  growthSite_.noted = true;
  std::snprintf(growthSite_.fileName, sizeof growthSite_.fileName, "%s", fileName != nullptr ? fileName : "");
  growthSite_.line = JS_GetScriptBaseLineNumber(cx_, code);
}

bool QKScriptController::firstAtPlace(QKScriptSite* places, std::size_t* count, const QKScriptSite& site) {
  for (std::size_t i = 0; i < *count; ++i) {
    if (places[i].line == site.line && std::strcmp(places[i].fileName, site.fileName) == 0) return false;
  }
  if (*count == kRefusalPlaces) return false;  // a game that reaches it in so many places has been told
  places[(*count)++] = site;
  return true;
}

void QKScriptController::reportMemoryStop() {
  QKScriptSite site;
  jsNoteScriptedCaller(cx_, &site);
  if (!site.noted) site = growthSite_;
  JS_ClearPendingException(cx_);
  // Scripts that keep about the bound are stopped again each time they take more: said once a place.
  if (!firstAtPlace(memoryStopPlaces_, &memoryStopPlaceCount_, site)) return;
  jsLogScriptError(kMemoryLimitReached, site.noted ? site.fileName : nullptr, site.noted ? site.line : 0);
}

void QKScriptController::reportRefusal(const QKScriptSite& site) {
  refusalSiteNoted_ = false;  // the next refusal notes its own place
  const std::uint64_t refused = scriptmemorygate::takeRefusal();
  if (refusalsHeld_) {
    heldRefusalBytes_ = std::max(heldRefusalBytes_, refused);
    return;
  }
  if (!site.noted || refused == 0) return;
  writeRefusal(site, refused);
}

void QKScriptController::writeRefusal(const QKScriptSite& site, std::uint64_t bytes) {
  if (!firstAtPlace(refusalPlaces_, &refusalPlaceCount_, site)) return;
  char message[160];
  std::snprintf(message, sizeof message,
                "script memory limit reached: a block of %llu MiB was refused (scripts may hold %llu MiB)",
                static_cast<unsigned long long>((bytes + kMiB - 1) / kMiB),
                static_cast<unsigned long long>(settings_.memoryBytes / kMiB));
  jsLogScriptError(message, site.fileName, site.line);
}

QKScriptController::FirstAttempt::FirstAttempt(QKScriptController* host)
    : host_(host), outermost_(!host->refusalsHeld_), withinBoundBefore_(scriptmemorygate::setWithinBound(true)) {
  host_->refusalsHeld_ = true;
}

QKScriptController::FirstAttempt::~FirstAttempt() {
  scriptmemorygate::setWithinBound(withinBoundBefore_);
  if (!outermost_) return;
  scriptmemorygate::takeRefusal();  // the attempt's, were it not reported yet
  host_->refusalsHeld_ = false;
  host_->heldRefusalBytes_ = 0;
}

void QKScriptController::onMemoryGate() {
  QKScriptController* host = gScriptController;
  if (!host || !host->watchdog_) return;
  // Inside the engine's allocation: only ask for the check at the next interrupt point.
  host->watchdog_->requestMemoryCheck();
  host->watchdog_->requestCheckNow();
}

void QKScriptController::onEngineOutOfMemory(JSContext* cx, void* data) {
  QKScriptController* host = gScriptController;
  const bool refusal = scriptmemorygate::refusedBytes() != 0;
  // The engine may report the same refusal again where the failure ends up (an async function's
  // rejection): the place that asked stays the one noted.
  if (!(refusal && host != nullptr && host->refusalSiteNoted_)) jsNoteOutOfMemory(cx, data);
  if (host == nullptr) return;
  host->refusalSiteNoted_ = refusal;
  // Until its report: the engine's later reports of the same failure are the refusal's too.
  if (refusal) host->outOfMemoryRefused_ = true;
}

std::uint64_t QKScriptController::heapBytes() const { return JS_GetGCParameter(cx_, JSGC_BYTES); }

void QKScriptController::onOutOfMemory(JSContext* cx, const QKScriptSite& site) {
  QKScriptController* host = gScriptController;
  if (host && (host->outOfMemoryRefused_ || scriptmemorygate::refusedBytes() != 0)) {
    // Its line may have been written already, when the script ran on after the refusal (a
    // finally block): the place is then taken, and nothing more is written.
    host->outOfMemoryRefused_ = false;
    host->reportRefusal(site);
    return;
  }
  // The objects filled the engine's heap: said once, and scripts stop until a collection frees
  // some (as when they hold more than their bound). Otherwise the system's memory ran out.
  if (host && host->heapBytes() >= host->settings_.heapBytes / 4 * 3) {
    if (host->heapExhausted_) return;
    host->heapExhausted_ = true;
    char message[128];
    std::snprintf(message, sizeof message, "script object heap full (%llu MiB): scripts stop until objects are freed",
                  static_cast<unsigned long long>(host->settings_.heapBytes / kMiB));
    jsLogScriptError(message, site.noted ? site.fileName : nullptr, site.noted ? site.line : 0);
    return;
  }
  jsLogScriptError("out of memory", site.noted ? site.fileName : nullptr, site.noted ? site.line : 0);
  // The engine allows itself one last-resort collection a minute: the failed script's garbage
  // goes now, so that the next call does not run out too.
  JS_GC(cx);
}

void QKScriptController::collectGarbage() {
  if (ready_ && callDepth_ == 0) collectFully();
}

QKScriptController::BudgetScope::BudgetScope(QKScriptController* host, std::chrono::milliseconds budget)
    : watchdog_(host != nullptr && host->watchdog_ ? host->watchdog_.get() : nullptr) {
  if (watchdog_ == nullptr) return;
  before_ = watchdog_->budget();
  watchdog_->setBudget(budget);
}

QKScriptController::BudgetScope::~BudgetScope() {
  if (watchdog_ != nullptr) watchdog_->setBudget(before_);
}

void QKScriptController::collectFully() {
  JS_GC(cx_);
  // What the collection found dead is partly freed on the engine's helper threads afterwards (the
  // nursery's buffers, the finalizers swept in the background); the next collection waits for
  // them first. Only when what is held still looks past the bound: scripts are stopped on it.
  if (scriptMemoryBytes() > settings_.memoryBytes) JS_GC(cx_);
  // Within a call, the running script's own blocks are alive: only a collection made once it has
  // ended settles a block that went past the bound.
  scriptmemorygate::noteCollection(callDepth_ == 0);
  watchdog_->clearMemoryCheck();
}

std::uint64_t QKScriptController::scriptMemoryBytes() {
  scriptmemorygate::noteHeap(heapBytes());
  return scriptmemorygate::heldBytes();
}

bool QKScriptController::memoryOverLimit() {
  watchdog_->clearMemoryCheck();
  const std::uint64_t bound = settings_.memoryBytes;
  const std::uint64_t held = scriptMemoryBytes();
  if (held <= bound && !scriptmemorygate::collectionDue()) return false;
  // Garbage counts until it is collected (the collection notes itself to the gate). When the last
  // collection, less than a tick ago, left the scripts within a sixteenth of the bound, what they
  // took since is taken as kept: scripts that keep about the bound are not collected for at every
  // check.
  const auto now = std::chrono::steady_clock::now();
  if (now < nextCheckCollection_) {
    memoryExhausted_ = held > bound;
    return memoryExhausted_;
  }
  collectFully();
  const std::uint64_t after = scriptMemoryBytes();
  nextCheckCollection_ = after > bound - bound / 16 ? now + watchdog_->tick() : std::chrono::steady_clock::time_point{};
  memoryExhausted_ = after > bound;
  return memoryExhausted_;
}

bool QKScriptController::memoryRecovered() {
  // Checked again once a tick at most, while no script runs: scripts run again as soon as what
  // they hold is back under the bound (and their objects under three quarters of the heap).
  if (!watchdog_->memoryCheckDue()) return false;
  watchdog_->clearMemoryCheck();
  const std::uint64_t bound = settings_.memoryBytes;
  const std::uint64_t heapResume = settings_.heapBytes - settings_.heapBytes / 4;
  if (scriptMemoryBytes() > bound || heapBytes() > heapResume) {
    // Garbage counts until it is collected; a full collection of a heap near the bound takes a
    // while, so scripts that keep what they have cost one a second.
    const auto now = std::chrono::steady_clock::now();
    if (now < nextRecoveryCollection_) return false;
    nextRecoveryCollection_ = now + std::chrono::seconds(1);
    collectFully();
    if (scriptMemoryBytes() > bound || heapBytes() > heapResume) return false;
  }
  memoryExhausted_ = false;
  heapExhausted_ = false;
  return true;
}

void QKScriptController::reportStop(const char* message) {
  QKScriptSite site;
  jsNoteScriptedCaller(cx_, &site);
  if (!site.noted) site = growthSite_;
  jsLogScriptError(message, site.noted ? site.fileName : nullptr, site.noted ? site.line : 0);
  JS_ClearPendingException(cx_);
}

bool QKScriptController::onInterrupt(JSContext* /*cx*/) {
  QKScriptController* host = gScriptController;
  if (!host || !host->watchdog_) return true;
  QKScriptWatchdog& watchdog = *host->watchdog_;
  const unsigned requests = watchdog.takeRequests();
  if (requests == 0) return true;  // the engine's own interrupt, or one for a call already over
  // Where the call is now: a stop for memory made once it has ended names this place.
  QKScriptSite site;
  jsNoteScriptedCaller(host->cx_, &site);
  if (site.noted) host->growthSite_ = site;
  if (!watchdog.quitting() && quitProbe && quitProbe()) watchdog.setQuitting();
  if (watchdog.quitting()) {
    // The script did nothing wrong: no line blames it. A caller that says its failed call in a
    // line of its own (the save data's restore) gets the reason.
    jsHoldStopReason("script stopped: the player is quitting");
    JS_ClearPendingException(host->cx_);
    return false;
  }
  // A block was refused and the script went on (it caught the "out of memory"): the line, and on.
  if (scriptmemorygate::refusedBytes() != 0) host->reportRefusal(jsTakeOutOfMemorySite());
  if ((requests & QKScriptWatchdog::kOverBudget) != 0) {
    char message[96];
    std::snprintf(message, sizeof message, "script ran too long (over %lld ms) and was stopped",
                  static_cast<long long>(watchdog.budget().count()));
    host->reportStop(message);
    return false;
  }
  if (watchdog.memoryCheckDue() && host->memoryOverLimit()) {
    host->reportMemoryStop();
    return false;
  }
  return true;
}

void QKScriptController::onGarbageCollection(JSContext* cx, JSGCStatus status, JS::GCReason /*reason*/, void* data) {
  auto* host = static_cast<QKScriptController*>(data);
  if (status != JSGC_END || !host->watchdog_) return;
  // What scripts hold after it is the gate's new base.
  scriptmemorygate::noteHeap(host->heapBytes());
  scriptmemorygate::noteCollection(false);
  // A collection follows memory growth: check the memory at the call's next interrupt point.
  host->watchdog_->requestMemoryCheck();
  if (host->callDepth_ == 0) return;
  QKScriptSite site;  // a collection the host itself makes runs outside scripts: keep the last place
  jsNoteScriptedCaller(cx, &site);
  if (site.noted) host->growthSite_ = site;
  host->watchdog_->requestCheckNow();
}

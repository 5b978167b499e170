// The one JavaScript host of the player, on SpiderMonkey: the context and the global object,
// the global functions and the thirty native classes, the start-up scripts "scripts/init.js"
// and "scripts/Event.js" (found beside the player through the engine's resource root), the
// value-class constructors those scripts define, compiled component scripts, and calls of
// script functions by name for the rest of the program. Everything runs on the main thread.
//
// Layers above register what scripts reach of them before the host starts: their script classes
// (installScriptClass) and, for natives that have them, the models of their natives.
#pragma once

#include <jsapi.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "QKBuildSettings.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptJobQueue.h"
#include "script/host/QKScriptMemoryGate.h"
#include "script/host/QKScriptReporter.h"
#include "script/host/QKScriptWatchdog.h"

// How a host is made; the defaults are the player's.
struct QKScriptHostSettings {
  // The most the garbage-collected heap may hold, and the nursery's largest size.
  std::uint32_t heapBytes = 16u * 1024u * 1024u;
  std::uint32_t nurseryBytes = 16u * 1024u * 1024u;
  // Native stack that scripts may use before they fail with "too much recursion"; 0 takes half
  // the main thread's stack limit (at most 4 MiB).
  std::size_t nativeStackQuota = 0;
  // The longest one call into scripts (with the promise jobs it leaves) may run before it is
  // stopped with a script error.
  std::chrono::milliseconds callBudget{qk::buildsettings::kScriptCallBudgetMs};
  // The most memory scripts may hold: everything the engine allocates for them (their objects,
  // the elements of their arrays, the characters of their strings, the contents of their buffers,
  // what it parses and compiles), counted block by block, with the heap above. Past it, decided
  // after a full collection, the call that reached it is stopped with a script error, and no
  // script runs until the memory is back under it. A block that would take them past it (beyond
  // the garbage a collection may free) is not made at all: the script that asked for it gets the
  // engine's "out of memory", which it may catch, and the line of the refusal (once per place).
  std::uint64_t memoryBytes = qk::buildsettings::kScriptMaxMemoryBytes;
};

// The name of a method the program calls often (a component's hooks). Its property key is made
// once per host and pinned, so that a call looks the property up without turning the name into a
// key again. Main thread only; a name serves every host in turn.
class QKScriptMethodName {
 public:
  explicit constexpr QKScriptMethodName(const char* name) : name_(name) {}
  const char* name() const { return name_; }

 private:
  friend class QKScriptController;
  const char* name_;
  jsid key_;                // valid while host_ is the running host's number
  std::uint64_t host_ = 0;  // hosts are numbered from 1
};

// Enters the scripts' realm for a stretch of calls (a 3D scene's frame), as the host's calls
// would each time: each call then finds it entered. Nothing without a ready host; leaves nothing
// behind when the host is torn down meanwhile.
class QKScriptRealmScope {
 public:
  QKScriptRealmScope();
  ~QKScriptRealmScope();
  QKScriptRealmScope(const QKScriptRealmScope&) = delete;
  QKScriptRealmScope& operator=(const QKScriptRealmScope&) = delete;

 private:
  std::uint64_t host_ = 0;  // the number of the host whose realm was entered; 0: none
  JS::Realm* previous_ = nullptr;
};

class QKScriptController {
 public:
  // The host, made and initialised on first use (so that everything initialisation runs already
  // reaches this instance). It lives until the process exits, when it is torn down and the engine
  // shut down (the engine's library crashes at exit otherwise).
  static QKScriptController* getInstance();
  // True once the host has been made; for callers that must not make it.
  static bool exists();
  // False when the player's own start-up scripts were not there to read (one line said so at the
  // start): the settings functions they define are missing, and nothing asks for them again.
  bool startupScriptsRead() const { return startupScriptsRead_; }
  // Settings for the next host made (tests, tools); the player keeps the defaults.
  static void setSettingsForNextInstance(const QKScriptHostSettings& settings);
  // Tears the host down: wrappers are detached, roots dropped, the context destroyed. Only for
  // tests that need a fresh host; the player never calls it. A host whose start-up failed part
  // way keeps its context (the engine cannot destroy a half-made one).
  static void destroyInstance();
  // Asked on the main thread while a call into scripts has run for more than the watchdog's tick:
  // true when the player is to quit (the window closed, SIGINT, SIGTERM), which stops that call
  // and, from then on, every call that runs longer than a tick. Kept across hosts. Setting one
  // takes back the stop of the probe before: calls run again until the new one says quit (the
  // removal hooks at the end run under their own time).
  static void setQuitProbe(std::function<bool()> probe);

  // Whether the wall time the player's natives wait off the processor (a save synced to disk)
  // counts to a call's budget, as it does in the game, where it holds the frame; at the quit's
  // removal hooks no frame is held, and the waits count to the hooks' time alone. For the host
  // made, and those made later.
  static void setBudgetCountsWaits(bool count);

  // Tells, from another thread (the quit's deadline), whether the thread that runs scripts is held
  // in one call into scripts that computes on. Each look notes the outermost call running then;
  // `held` is true once the same call still runs and its thread has used `processor` of processor
  // time since the look that first saw it: a call the quit asks to stop at every tick that goes
  // on computing that long is in a native call with no point to stop at. A thread the machine
  // does not run uses none, and is not held by its call. Looks come from one thread at a time;
  // the host they look at lives until the process ends.
  class CallLook {
   public:
    bool held(std::chrono::nanoseconds processor);

   private:
    std::uint64_t call_ = 0;  // the call seen, odd; 0: none
    std::chrono::nanoseconds since_{0};
  };

  QKScriptController(const QKScriptController&) = delete;
  QKScriptController& operator=(const QKScriptController&) = delete;
  // The most memory scripts may hold, and the most their object heap may hold (the host's
  // settings).
  std::uint64_t memoryBound() const { return settings_.memoryBytes; }
  std::uint64_t heapBound() const { return settings_.heapBytes; }
  // The budget of one call into scripts (the host's settings).
  std::chrono::milliseconds callBudget() const { return settings_.callBudget; }
  // A full collection, made outside calls into scripts (the program's own work between two): what
  // it frees is no longer counted in what scripts hold. Within a call it does nothing: the end of
  // the call collects when it is due.
  void collectGarbage();

  // While it lives, each call into scripts may run for `budget` instead of the host's own: for a
  // call whose work grows with what the program gives it (the restore of stored settings).
  class BudgetScope {
   public:
    BudgetScope(QKScriptController* host, std::chrono::milliseconds budget);
    ~BudgetScope();
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;

   private:
    QKScriptWatchdog* watchdog_;
    std::chrono::milliseconds before_{0};
  };

  // True when the context and the global object were made; otherwise every call below answers
  // false or null.
  bool isReady() const { return ready_; }
  JSContext* context() const { return ready_ ? cx_ : nullptr; }
  JSObject* globalObject() const { return global_ ? global_->get() : nullptr; }

  // Calls the function property `name` of `object` with `arguments`, `object` being the
  // running object meanwhile (the previous one is back afterwards). A missing function gives
  // false, with the line W: [JSAPI]: method "name" not found unless `quiet`; a script error gives
  // false and its error line. A null object gives false and nothing else.
  bool callMethod(JS::HandleObject object, const char* name, const JS::HandleValueArray& arguments,
                  JS::MutableHandleValue result, bool quiet);
  bool callMethodNoResult(JS::HandleObject object, const char* name, const JS::HandleValueArray& arguments, bool quiet);
  // True when the last callMethod failed because the host stopped it, not because of a script
  // error: a quit, the call budget or the memory bound stopped it, memory ran out in it (the
  // bound, the object heap), or scripts were stopped for memory and it was not made.
  bool lastCallStopped() const { return lastCallStopped_; }
  // The same, by a name whose key the host keeps.
  bool callMethod(JS::HandleObject object, QKScriptMethodName& method, const JS::HandleValueArray& arguments,
                  JS::MutableHandleValue result, bool quiet);
  bool callMethodNoResult(JS::HandleObject object, QKScriptMethodName& method, const JS::HandleValueArray& arguments,
                          bool quiet);
  // Calls a function value with `thisObject` as this, as one call into scripts (the watchdog's
  // budget, the promise jobs); a script error gives false and its error line.
  bool callFunction(JS::HandleObject thisObject, JS::HandleValue function, const JS::HandleValueArray& arguments,
                    JS::MutableHandleValue result);

  // The constructor the start-up scripts defined for a kind, or null.
  JSObject* constructorFor(QKScriptValueKind kind) const;

  // Evaluates script text (up to its first zero byte) in the global object, without a file name;
  // the result is dropped. False, after the error line, when it fails.
  bool evaluateScript(const char* text);

  // The compiled script of a component script model, by the model's runtime id; null before it
  // compiled. Compiled scripts are kept until the host ends.
  JSScript* compiledScript(std::uint32_t modelId) const;
  // Compiles `text` (up to its first zero byte) under the file name "%u" of the id and keeps it
  // for the id; the compiled one when the id has one already. Null, after the error line (whose
  // line numbers are those of the text), when it does not compile.
  JSScript* compileScript(std::uint32_t modelId, const char* text);
  // Runs a compiled script in the global object; false, after the error line, when it fails.
  bool executeScript(JSScript* script, JS::MutableHandleValue result);

  // Writes the error line of a message the way the engine's reports are written: the component
  // of the file name (a model id), else of the running object, else "E: ".
  void reportError(const char* message, const char* fileName, unsigned line);

  // The program's own work on a value a script gave, done once the call that gave it has ended
  // (the save data reading the text of "SettingsToJSON"): while it lives, the engine's allocations
  // count towards the scripts' bound as in a call into scripts. Within a call it adds nothing.
  // Around a native of the player that waits off the processor (a save synced to disk): the wall
  // time it holds the frame counts to the running call's budget, as processor time does. The
  // save data's file writing is watched through blockingWait.
  static void blockingWait(bool begins) {
    QKScriptWatchdog* watchdog = exists() ? getInstance()->watchdog_.get() : nullptr;
    if (watchdog == nullptr) return;
    if (begins) {
      watchdog->blockingBegins();
    } else {
      watchdog->blockingEnds();
    }
  }
  class BlockingNative {
   public:
    BlockingNative() : watchdog_(exists() ? getInstance()->watchdog_.get() : nullptr) {
      if (watchdog_ != nullptr) watchdog_->blockingBegins();
    }
    ~BlockingNative() {
      if (watchdog_ != nullptr) watchdog_->blockingEnds();
    }
    BlockingNative(const BlockingNative&) = delete;
    BlockingNative& operator=(const BlockingNative&) = delete;

   private:
    QKScriptWatchdog* watchdog_;
  };

  // While it lives, calls into scripts make a first attempt at work that another way does within
  // less memory, should memory refuse it (the save of the settings: JSON.stringify, which asks for
  // room for six times a string's length at once, then the settings looked over and long strings
  // quoted in pieces): a block that would take what scripts hold past their bound is refused,
  // garbage or not (not let past it, to stop scripts later), and the refusal is kept, not said.
  class FirstAttempt {
   public:
    explicit FirstAttempt(QKScriptController* host);
    ~FirstAttempt();
    FirstAttempt(const FirstAttempt&) = delete;
    FirstAttempt& operator=(const FirstAttempt&) = delete;
    // Whether memory refused a block in it.
    bool refused() const { return host_->heldRefusalBytes_ != 0 || scriptmemorygate::refusedBytes() != 0; }

   private:
    QKScriptController* host_;
    bool outermost_;
    bool withinBoundBefore_;
  };

  class ValueScope {
   public:
    explicit ValueScope(const QKScriptController* host) : outermost_(host->callDepth_ == 0) {
      if (outermost_) scriptmemorygate::callBegins();
    }
    ~ValueScope() {
      if (outermost_) scriptmemorygate::callEnds();
    }
    ValueScope(const ValueScope&) = delete;
    ValueScope& operator=(const ValueScope&) = delete;

   private:
    bool outermost_;
  };

 private:
  // One call from the program into scripts. The outermost one is watched by the watchdog, and
  // at its end the promise jobs run and the memory check is made when due.
  class CallScope {
   public:
    explicit CallScope(QKScriptController* host) : host_(host) {
      if (host_->callDepth_++ != 0) return;
      host_->watchdog_->callBegins();
      scriptmemorygate::callBegins();
    }
    ~CallScope() {
      if (--host_->callDepth_ != 0) return;
      if (host_->jobQueue_->hasWork() || host_->watchdog_->memoryCheckDue() || scriptmemorygate::refusedBytes() != 0 ||
          scriptmemorygate::collectionDue()) [[unlikely]]
        host_->finishCall();
      scriptmemorygate::callEnds();
      host_->watchdog_->callEnds();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    QKScriptController* host_;
  };

  explicit QKScriptController(const QKScriptHostSettings& settings);
  ~QKScriptController();

  void init();
  bool startContext();
  bool startGlobal();
  void registerClasses();
  void evaluateStartupScript(const char* name);
  void buildConstructors();
  void startGuards();
  // False while scripts are stopped for memory (the call is then not made).
  bool mayRunScripts() { return (!memoryExhausted_ && !heapExhausted_) || memoryRecovered(); }
  // Whether scripts stopped for memory (or a full object heap) may run again.
  bool memoryRecovered();
  // The call of callMethod once the key of `name` is known.
  // The realm of the object's calls, entered unless it is the current one already.
  class MethodRealm {
   public:
    MethodRealm(JSContext* cx, JSObject* object);
    ~MethodRealm();
    MethodRealm(const MethodRealm&) = delete;
    MethodRealm& operator=(const MethodRealm&) = delete;

   private:
    JSContext* cx_ = nullptr;  // null: nothing entered
    JS::Realm* previous_ = nullptr;
  };
  friend class QKScriptRealmScope;

  bool callMethodById(JS::HandleObject object, JS::HandleId key, const char* name,
                      const JS::HandleValueArray& arguments, JS::MutableHandleValue result, bool quiet);
  void finishCall();
  // Notes where the called function (or the script run) begins, for a stop for memory made once
  // the outermost call has ended, when the call noted no place of its own.
  void noteCalledCode(JS::HandleValue function, JS::HandleScript script);
  // The same for a function just called, right after its call: only when it ran.
  void noteCalledFunction(JS::HandleValue function, bool succeeded);
  // The memory scripts hold now, as the gate counts it (with the object heap read now).
  std::uint64_t scriptMemoryBytes();
  // A full collection, with what it freed given back to the count.
  void collectFully();
  // True when scripts hold more than they may; when the first measure says so, after a full
  // collection.
  bool memoryOverLimit();
  // The gate refused a block the engine then reported as running out at `site` (not noted: the
  // engine did without it, and nothing is written): its line there, once per place. Scripts go on.
  void reportRefusal(const QKScriptSite& site);
  // The line of a refusal of `bytes` at `site`, once per place.
  void writeRefusal(const QKScriptSite& site, std::uint64_t bytes);
  // The line of a stop for memory, at the running script's line (else where the call's function
  // begins), once per place.
  void reportMemoryStop();
  // Whether `site` is new to `places` (noted there when it is, while there is room).
  static bool firstAtPlace(QKScriptSite* places, std::size_t* count, const QKScriptSite& site);
  static void onMemoryGate();
  // The engine's out-of-memory callback: notes the place, and whether a refusal of the gate is why.
  static void onEngineOutOfMemory(JSContext* cx, void* data);
  static void onOutOfMemory(JSContext* cx, const QKScriptSite& site);
  // The engine's heap of objects, as a share of its most.
  std::uint64_t heapBytes() const;
  // Writes a script error line for the running script at its current line; outside scripts, at
  // the place noted when the memory last grew in this call.
  void reportStop(const char* message);
  static bool onInterrupt(JSContext* cx);
  static void onGarbageCollection(JSContext* cx, JSGCStatus status, JS::GCReason reason, void* data);

  QKScriptHostSettings settings_;
  std::uint64_t number_;  // this host's number, for the keys of method names
  JSContext* cx_ = nullptr;
  bool contextUsable_ = false;  // self-hosted code is in: the context can be destroyed again
  std::unique_ptr<JS::PersistentRootedObject> global_;
  bool ready_ = false;
  std::unordered_map<std::uint32_t, std::unique_ptr<JS::PersistentRootedScript>> compiledScripts_;
  std::unique_ptr<QKScriptJobQueue> jobQueue_;
  std::unique_ptr<QKScriptWatchdog> watchdog_;
  unsigned callDepth_ = 0;
  bool memoryExhausted_ = false;                                  // stopped: scripts held more than their bound
  bool heapExhausted_ = false;                                    // stopped: the objects filled the engine's heap
  std::chrono::steady_clock::time_point nextRecoveryCollection_;  // while exhausted
  std::chrono::steady_clock::time_point nextCheckCollection_;     // while scripts run near the bound
  bool outOfMemoryRefused_ = false;     // the engine's last running out was a block the gate refused
  bool refusalSiteNoted_ = false;       // the place of the gate's current refusal is noted
  bool refusalsHeld_ = false;           // a FirstAttempt lives
  std::uint64_t heldRefusalBytes_ = 0;  // the largest refusal kept by it (0: none)
  // The places whose refusal was written (a refusal line is written once per place).
  static constexpr std::size_t kRefusalPlaces = 32;
  QKScriptSite refusalPlaces_[kRefusalPlaces];
  std::size_t refusalPlaceCount_ = 0;
  // The places whose stop for memory was written (once per place).
  QKScriptSite memoryStopPlaces_[kRefusalPlaces];
  std::size_t memoryStopPlaceCount_ = 0;
  bool startupScriptsRead_ = false;
  bool lastCallStopped_ = false;  // of callMethod
  QKScriptSite growthSite_;       // where the running call was at the last collection
};

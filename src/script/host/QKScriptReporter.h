// Script errors as log lines. A line names the component model the failing script belongs to:
// "JS Error [asset: Hero, component: Brain, line: 3] - " + message for a component of an asset,
// the same with "scene: " for a component of a 3D scene, and "E: " + message otherwise. The
// component is the one whose compiled script the report names (component scripts carry their
// model's runtime id as file name), or, for code without a file name (the start-up scripts),
// the component whose function the host is calling: the running object's.
#pragma once

#include <jsapi.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

// The running object: the script object whose function the host calls right now, or null.
JSObject* jsRunningObject();

// Makes `object` the running object for the scope's lifetime and puts the previous one back at
// its end, so that after a nested call (a script signalling another script component) the outer
// call's errors still name the outer component. Does nothing while no host runs.
class QKScriptRunningScope {
 public:
  QKScriptRunningScope(JSContext* cx, JS::HandleObject object);
  ~QKScriptRunningScope();
  QKScriptRunningScope(const QKScriptRunningScope&) = delete;
  QKScriptRunningScope& operator=(const QKScriptRunningScope&) = delete;

 private:
  JS::RootedObject previous_;
  bool active_;
};

// Writes the error line of a message; fileName null or empty means no file, line 0 no line (the
// line part is left out). The message is data.
// Code that a script made while it ran (eval, new Function, a WebAssembly module) is named after
// its maker, "1407 line 3 > eval": its own line numbers are not lines of the component's script,
// so the line written is the line of the script that made it.
// A line written before from the same place (a script that fails every frame: the component the
// line names and the line of its script, or the file and line of a line that names none) and
// with the same message is not written again. An exception a script threw and left uncaught
// (jsReportPendingException), and a promise's rejection nothing handled (jsLogUncaughtError), are
// told apart by their kind only, the message up to its first ": " ("Error: frame 12", code made
// anew each frame: one line). A thrown value that is not an Error ("uncaught exception: frame 12")
// is counted by the component the host is calling and its kind, whether the engine noted its line
// or not. Repeats are counted, and the count is written as "[repeated N more times] " before the
// first line's text, at most once a minute for a place (when it comes again a minute or more
// after it was last written) and for every place at jsFlushRepeatedErrors. The last 256 places
// are remembered.
void jsLogScriptError(const char* message, const char* fileName, unsigned line);
// The line of an error a script left uncaught, whose message holds its kind before the first
// ": " ("Uncaught (in promise) Error: frame 12"): counted by its place and kind.
void jsLogUncaughtError(const char* message, const char* fileName, unsigned line);
// Writes the count of every line repeated since it was last written, and forgets the lines: the
// next of each is written again (the host's end; tests between their cases).
void jsFlushRepeatedErrors();
// The same from any thread (the quit's deadline, while the main thread may be in a long call),
// waiting at most `wait` for a line being written: false when it did not get to write.
bool jsFlushRepeatedErrorsFromAnyThread(std::chrono::milliseconds wait);
// The clock of the minute between counts; null goes back to the steady clock (tests).
using QKScriptReporterClock = std::chrono::steady_clock::time_point (*)();
void jsSetReporterClock(QKScriptReporterClock clock);

// While one lives (main thread), script error lines are held back instead of written, for a
// caller that says a failed call in a line of its own with the error as its reason (the save
// data's settings calls). The first few are held; later ones are written as usual. What the
// caller does not take is written when the object ends. Objects nest; the innermost holds.
class QKScriptErrorCapture {
 public:
  QKScriptErrorCapture();
  ~QKScriptErrorCapture();
  QKScriptErrorCapture(const QKScriptErrorCapture&) = delete;
  QKScriptErrorCapture& operator=(const QKScriptErrorCapture&) = delete;

  // The first held error as a reason: its line, or only its message when the line names no
  // component; empty when none came. Every held line is dropped.
  std::string takeFirst();
  // Called by the reporter: false when the line is to be written. An empty line holds the reason
  // only.
  bool hold(std::string line, std::string reason);

 private:
  static constexpr std::size_t kMaxHeld = 8;
  QKScriptErrorCapture* outer_;
  std::vector<std::string> lines_;
  std::string firstReason_;
};

// The reason of a call the host stopped though its script did nothing wrong (a quit): held by the
// innermost QKScriptErrorCapture as its first reason when one lives (and none came before it);
// no line is written either way.
void jsHoldStopReason(const char* reason);

// Which text of a pending exception a line carries: the exception as a string ("TypeError: o is
// null", for errors of running scripts) or the bare message ("o is null", for reports the
// program makes itself, which reach no script).
enum class QKScriptErrorText { kException, kMessage };

// Takes the exception that a failed call left pending and writes its line, with the file and
// line where it arose. Writes nothing when none is pending (a script stopped without one).
void jsReportPendingException(JSContext* cx, QKScriptErrorText text);

// A place in a script, noted without allocating (memory may have just run out).
struct QKScriptSite {
  bool noted = false;
  char fileName[32] = {};
  unsigned line = 0;
};
// Notes the running script's file and line in `site`; not noted while no script runs.
void jsNoteScriptedCaller(JSContext* cx, QKScriptSite* site);

// The engine's out-of-memory callback: notes where the script was when its memory ran out, since
// the exception ("out of memory") carries no place; the report of that exception uses it.
void jsNoteOutOfMemory(JSContext* cx, void* data);
// Takes the place noted when the memory last ran out (not noted when it has not since).
QKScriptSite jsTakeOutOfMemorySite();
// True when the value is the engine's "out of memory" (what it throws when memory runs out).
bool jsIsOutOfMemory(JSContext* cx, const JS::Value& value);
// Reports running out of memory at the place: through the handler when there is one.
void jsReportOutOfMemory(JSContext* cx, const QKScriptSite& site);
// What reporting a pending "out of memory" does, with the place noted for it (the exception is
// cleared first). Without a handler: its line at that place, then a full collection.
using QKOutOfMemoryHandler = void (*)(JSContext* cx, const QKScriptSite& site);
void jsSetOutOfMemoryHandler(QKOutOfMemoryHandler handler);

// For natives that report a problem and still succeed: writes the line of the message with the
// calling script's file and line, leaves no exception pending and returns true.
bool jsReportAndSucceed(JSContext* cx, const char* format, ...) __attribute__((format(printf, 2, 3)));

// For the host: the running object's root lives with the context. The lines a host wrote are
// forgotten at its start and end, the counts of their repeats written at its end.
void jsStartReporter(JSContext* cx);
void jsStopReporter();

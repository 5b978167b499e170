// The promise jobs of scripts and the rejections nothing handled. The host drains the queue at
// the end of every outermost call into scripts (a hook, a callback, a script's evaluation), as
// part of that call, and then reports each promise rejected in it that is still unhandled, as
// script errors are reported: "Uncaught (in promise) " and the reason, with the script and line
// where the reason was thrown (or, for a reason that is no error, where the promise was
// rejected). Reasons from one place are counted by their kind, as uncaught exceptions are: a
// reason whose text changes every frame is one line.
//
// A call may leave any number of them (a script's hundred thousand generators that all run out of
// memory at once), so one drain reports at most kMaxLines of them (written, or counted as repeats
// of a line written before), for at most kMaxReporting, one "out of memory" of them at most, and
// stops writing when the player quits; one line then counts the rest.
#pragma once

#include <js/GCVector.h>
#include <js/Promise.h>
#include <jsapi.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "script/host/QKScriptMemoryGate.h"
#include "script/host/QKScriptReporter.h"

class QKScriptJobQueue final : public JS::JobQueue {
 public:
  // The most lines one drain writes, and how long it goes on writing them.
  static constexpr std::size_t kMaxLines = 20;
  static constexpr std::chrono::milliseconds kMaxReporting{200};

  // Installs itself as the context's job queue and rejection tracker.
  explicit QKScriptJobQueue(JSContext* cx);
  ~QKScriptJobQueue() override;
  QKScriptJobQueue(const QKScriptJobQueue&) = delete;
  QKScriptJobQueue& operator=(const QKScriptJobQueue&) = delete;

  // Asked while a drain goes on (main thread): true when the player quits. The jobs left are then
  // dropped and no more lines are written.
  void setQuitCheck(std::function<bool()> check) { quitCheck_ = std::move(check); }

  // True when there are jobs to run or rejections to report.
  bool hasWork() const { return !jobs_.empty() || !rejected_.empty(); }
  // Runs the jobs, those they enqueue too, until none is left, then reports the rejections still
  // unhandled. A job stopped by the host (no exception: it ran too long, the player quits) drops
  // the jobs after it.
  void drain();
  // Drops every job and rejection (the host ends).
  void clear();

  // JS::JobQueue
  JSObject* getIncumbentGlobal(JSContext* cx) override;
  bool enqueuePromiseJob(JSContext* cx, JS::HandleObject promise, JS::HandleObject job, JS::HandleObject allocationSite,
                         JS::HandleObject incumbentGlobal) override;
  void runJobs(JSContext* cx) override;
  bool empty() const override { return jobs_.empty(); }

 private:
  // Grown through the engine's allocator, and given back through the memory gate.
  using ObjectVector = JS::GCVector<JSObject*, 0, scriptmemorygate::EngineAllocPolicy>;

  // What one drain has written, and what it left unwritten.
  struct Reporting {
    std::chrono::steady_clock::time_point started;
    std::size_t written = 0;
    std::size_t unwritten = 0;
    bool outOfMemory = false;  // its one "out of memory" is written
    QKScriptSite firstUnwritten;
  };

  class SavedQueue;
  js::UniquePtr<SavedJobQueue> saveJobQueue(JSContext* cx) override;
  static void trackRejection(JSContext* cx, bool mutedErrors, JS::HandleObject promise,
                             JS::PromiseRejectionHandlingState state, void* data);
  bool quitIsAsked() const { return quitCheck_ && quitCheck_(); }
  // Whether another line may be written; false counts it as unwritten (at `site`).
  bool mayWrite(Reporting& reporting, const QKScriptSite& site);
  // The pending exception of a failed job: written, or counted.
  void reportJobError(Reporting& reporting);
  void reportRejections(Reporting& reporting);

  JSContext* cx_;
  JS::PersistentRooted<ObjectVector> jobs_;
  // The promises rejected with nothing to handle them, and where each was rejected. One handled
  // later stays in the list and is passed over when the list is reported.
  JS::PersistentRooted<ObjectVector> rejected_;
  std::vector<QKScriptSite> rejectedAt_;
  std::function<bool()> quitCheck_;
  bool draining_ = false;
};

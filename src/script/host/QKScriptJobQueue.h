// The promise jobs of scripts and the rejections nothing handled. The host drains the queue at
// the end of every outermost call into scripts (a hook, a callback, a script's evaluation), as
// part of that call, and then reports each promise rejected in it that is still unhandled, as
// script errors are reported: "Uncaught (in promise) " and the reason, with the script and line
// where the reason was thrown (or, for a reason that is no error, where the promise was
// rejected).
#pragma once

#include <js/GCVector.h>
#include <js/Promise.h>
#include <jsapi.h>

#include <memory>
#include <string>
#include <vector>

class QKScriptJobQueue final : public JS::JobQueue {
 public:
  // Installs itself as the context's job queue and rejection tracker.
  explicit QKScriptJobQueue(JSContext* cx);
  ~QKScriptJobQueue() override;
  QKScriptJobQueue(const QKScriptJobQueue&) = delete;
  QKScriptJobQueue& operator=(const QKScriptJobQueue&) = delete;

  // True when there are jobs to run or rejections to report.
  bool hasWork() const { return !jobs_.empty() || !rejections_.empty(); }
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
  struct Rejection {
    std::unique_ptr<JS::PersistentRootedObject> promise;
    std::string fileName;  // where it was rejected
    unsigned line = 0;
  };

  class SavedQueue;
  js::UniquePtr<SavedJobQueue> saveJobQueue(JSContext* cx) override;
  static void trackRejection(JSContext* cx, bool mutedErrors, JS::HandleObject promise,
                             JS::PromiseRejectionHandlingState state, void* data);
  void reportRejections();

  JSContext* cx_;
  JS::PersistentRooted<JS::GCVector<JSObject*, 0, js::SystemAllocPolicy>> jobs_;
  std::vector<Rejection> rejections_;
  bool draining_ = false;
};

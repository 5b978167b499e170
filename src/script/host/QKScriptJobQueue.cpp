#include "script/host/QKScriptJobQueue.h"

#include <js/CallAndConstruct.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <js/Stack.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "script/host/QKScriptReporter.h"

// The queue saved while a debugger runs its own code; no debugger runs in the player, but the
// engine asks for the interface.
class QKScriptJobQueue::SavedQueue final : public JS::JobQueue::SavedJobQueue {
 public:
  SavedQueue(JSContext* cx, JS::PersistentRooted<JS::GCVector<JSObject*, 0, js::SystemAllocPolicy>>* queue)
      : queue_(queue), saved_(cx) {
    std::swap(saved_.get(), queue_->get());
  }
  ~SavedQueue() override { std::swap(saved_.get(), queue_->get()); }

 private:
  JS::PersistentRooted<JS::GCVector<JSObject*, 0, js::SystemAllocPolicy>>* queue_;
  JS::PersistentRooted<JS::GCVector<JSObject*, 0, js::SystemAllocPolicy>> saved_;
};

QKScriptJobQueue::QKScriptJobQueue(JSContext* cx) : cx_(cx), jobs_(cx) {
  JS::SetJobQueue(cx, this);
  JS::SetPromiseRejectionTrackerCallback(cx, &QKScriptJobQueue::trackRejection, this);
}

QKScriptJobQueue::~QKScriptJobQueue() {
  JS::SetPromiseRejectionTrackerCallback(cx_, nullptr, nullptr);
  clear();
}

void QKScriptJobQueue::clear() {
  jobs_.clear();
  rejections_.clear();
}

JSObject* QKScriptJobQueue::getIncumbentGlobal(JSContext* cx) { return JS::CurrentGlobalOrNull(cx); }

bool QKScriptJobQueue::enqueuePromiseJob(JSContext* cx, JS::HandleObject /*promise*/, JS::HandleObject job,
                                         JS::HandleObject /*allocationSite*/, JS::HandleObject /*incumbentGlobal*/) {
  if (!jobs_.emplaceBack(job)) {
    JS_ReportOutOfMemory(cx);
    return false;
  }
  return true;
}

void QKScriptJobQueue::runJobs(JSContext* /*cx*/) { drain(); }

void QKScriptJobQueue::drain() {
  if (draining_) return;  // a job's own call into scripts: the outer drain runs what it adds
  draining_ = true;
  JS::RootedObject job(cx_);
  JS::RootedValue result(cx_);
  for (std::size_t next = 0; next < jobs_.length(); ++next) {
    job = jobs_[next];
    JSAutoRealm realm(cx_, job);
    if (JS::Call(cx_, JS::UndefinedHandleValue, job, JS::HandleValueArray::empty(), &result)) continue;
    if (!JS_IsExceptionPending(cx_)) break;  // stopped by the host: the rest goes too
    jsReportPendingException(cx_, QKScriptErrorText::kException);
  }
  jobs_.clear();
  draining_ = false;
  reportRejections();
}

void QKScriptJobQueue::reportRejections() {
  // Reporting may run script code (a reason's toString), which may reject again: take the list.
  std::vector<Rejection> rejections;
  rejections.swap(rejections_);
  for (Rejection& rejection : rejections) {
    JS::RootedObject promise(cx_, rejection.promise->get());
    JSAutoRealm realm(cx_, promise);
    JS::RootedValue reason(cx_, JS::GetPromiseResult(promise));
    if (jsIsOutOfMemory(cx_, reason)) {
      // Memory that ran out inside an async function or a reaction: the line any other running
      // out writes, where it ran out.
      QKScriptSite site = jsTakeOutOfMemorySite();
      if (!rejection.fileName.empty()) {
        site.noted = true;
        std::snprintf(site.fileName, sizeof site.fileName, "%s", rejection.fileName.c_str());
        site.line = rejection.line;
      }
      jsReportOutOfMemory(cx_, site);
      continue;
    }
    JS::ExceptionStack stack(cx_, reason, nullptr);
    JS::ErrorReportBuilder builder(cx_);
    if (!builder.init(cx_, stack, JS::ErrorReportBuilder::WithSideEffects)) {
      JS_ClearPendingException(cx_);
      continue;
    }
    const JSErrorReport* report = builder.report();
    const bool thrown = report && report->filename && report->lineno != 0;
    std::string message = std::string("Uncaught (in promise) ") + builder.toStringResult().c_str();
    jsLogScriptError(message.c_str(), thrown ? report->filename : rejection.fileName.c_str(),
                     thrown ? report->lineno : rejection.line);
    JS_ClearPendingException(cx_);
  }
}

void QKScriptJobQueue::trackRejection(JSContext* cx, bool /*mutedErrors*/, JS::HandleObject promise,
                                      JS::PromiseRejectionHandlingState state, void* data) {
  auto* queue = static_cast<QKScriptJobQueue*>(data);
  std::vector<Rejection>& rejections = queue->rejections_;
  if (state == JS::PromiseRejectionHandlingState::Handled) {
    rejections.erase(std::remove_if(rejections.begin(), rejections.end(),
                                    [&](const Rejection& rejection) { return rejection.promise->get() == promise; }),
                     rejections.end());
    return;
  }
  Rejection rejection;
  rejection.promise = std::make_unique<JS::PersistentRootedObject>(cx, promise);
  JS::AutoFilename fileName;
  if (JS::DescribeScriptedCaller(cx, &fileName, &rejection.line) && fileName.get()) rejection.fileName = fileName.get();
  rejections.push_back(std::move(rejection));
}

js::UniquePtr<JS::JobQueue::SavedJobQueue> QKScriptJobQueue::saveJobQueue(JSContext* cx) {
  auto saved = js::MakeUnique<SavedQueue>(cx, &jobs_);
  if (!saved) JS_ReportOutOfMemory(cx);
  return saved;
}

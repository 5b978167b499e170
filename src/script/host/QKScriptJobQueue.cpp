#include "script/host/QKScriptJobQueue.h"

#include <js/CallAndConstruct.h>
#include <js/ErrorReport.h>
#include <js/Exception.h>
#include <js/GlobalObject.h>
#include <js/Stack.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

#include "base/QKDebugLog.h"

// The queue saved while a debugger runs its own code; no debugger runs in the player, but the
// engine asks for the interface.
class QKScriptJobQueue::SavedQueue final : public JS::JobQueue::SavedJobQueue {
 public:
  SavedQueue(JSContext* cx, JS::PersistentRooted<ObjectVector>* queue) : queue_(queue), saved_(cx) {
    std::swap(saved_.get(), queue_->get());
  }
  ~SavedQueue() override { std::swap(saved_.get(), queue_->get()); }

 private:
  JS::PersistentRooted<ObjectVector>* queue_;
  JS::PersistentRooted<ObjectVector> saved_;
};

QKScriptJobQueue::QKScriptJobQueue(JSContext* cx) : cx_(cx), jobs_(cx), rejected_(cx) {
  JS::SetJobQueue(cx, this);
  JS::SetPromiseRejectionTrackerCallback(cx, &QKScriptJobQueue::trackRejection, this);
}

QKScriptJobQueue::~QKScriptJobQueue() {
  JS::SetPromiseRejectionTrackerCallback(cx_, nullptr, nullptr);
  clear();
}

void QKScriptJobQueue::clear() {
  jobs_.clear();
  rejected_.clear();
  rejectedAt_.clear();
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
  Reporting reporting;
  reporting.started = std::chrono::steady_clock::now();
  JS::RootedObject job(cx_);
  JS::RootedValue result(cx_);
  for (std::size_t next = 0; next < jobs_.length(); ++next) {
    // A quit drops what is left, also when every job fails at once.
    if (next % 256 == 255 && quitIsAsked()) break;
    job = jobs_[next];
    JSAutoRealm realm(cx_, job);
    if (JS::Call(cx_, JS::UndefinedHandleValue, job, JS::HandleValueArray::empty(), &result)) continue;
    if (!JS_IsExceptionPending(cx_)) break;  // stopped by the host: the rest goes too
    reportJobError(reporting);
  }
  jobs_.clear();
  draining_ = false;
  reportRejections(reporting);
  if (reporting.unwritten != 0) {
    const QKScriptSite& site = reporting.firstUnwritten;
    char message[128];
    std::snprintf(message, sizeof message,
                  "%zu more errors of promises (failed jobs, rejections nothing handled) are not written",
                  reporting.unwritten);
    jsLogScriptError(message, site.noted ? site.fileName : nullptr, site.noted ? site.line : 0);
  }
}

bool QKScriptJobQueue::mayWrite(Reporting& reporting, const QKScriptSite& site) {
  if (reporting.written < kMaxLines && std::chrono::steady_clock::now() - reporting.started < kMaxReporting &&
      !quitIsAsked()) {
    ++reporting.written;
    return true;
  }
  if (reporting.unwritten++ == 0) reporting.firstUnwritten = site;
  return false;
}

void QKScriptJobQueue::reportJobError(Reporting& reporting) {
  JS::RootedValue exception(cx_);
  const bool outOfMemory = JS_GetPendingException(cx_, &exception) && jsIsOutOfMemory(cx_, exception);
  // Running out of memory is said once a drain: the jobs after the first that ran out are counted.
  if (outOfMemory && !reporting.outOfMemory) {
    reporting.outOfMemory = true;
    jsReportPendingException(cx_, QKScriptErrorText::kException);
    return;
  }
  if (!outOfMemory && mayWrite(reporting, QKScriptSite())) {
    jsReportPendingException(cx_, QKScriptErrorText::kException);
    return;
  }
  if (outOfMemory && reporting.unwritten++ == 0) reporting.firstUnwritten = QKScriptSite();
  JS_ClearPendingException(cx_);
}

void QKScriptJobQueue::reportRejections(Reporting& reporting) {
  // Reporting may run script code (a reason's toString), which may reject again: take the list.
  JS::Rooted<ObjectVector> rejected(cx_);
  std::swap(rejected.get(), rejected_.get());
  std::vector<QKScriptSite> rejectedAt;
  rejectedAt.swap(rejectedAt_);
  JS::RootedObject promise(cx_);
  JS::RootedValue reason(cx_);
  for (std::size_t index = 0; index < rejected.length(); ++index) {
    promise = rejected[index];
    if (JS::GetPromiseIsHandled(promise)) continue;  // a handler was added after the rejection
    const QKScriptSite& site = rejectedAt[index];
    JSAutoRealm realm(cx_, promise);
    reason = JS::GetPromiseResult(promise);
    if (jsIsOutOfMemory(cx_, reason)) {
      // Memory that ran out inside an async function or a reaction: the line any other running
      // out writes, where it ran out; once a drain.
      QKScriptSite where = jsTakeOutOfMemorySite();
      if (reporting.outOfMemory) {
        if (reporting.unwritten++ == 0) reporting.firstUnwritten = site;
        continue;
      }
      reporting.outOfMemory = true;
      if (site.noted && site.fileName[0] != '\0') where = site;
      jsReportOutOfMemory(cx_, where);
      continue;
    }
    if (!mayWrite(reporting, site)) continue;
    JS::ExceptionStack stack(cx_, reason, nullptr);
    JS::ErrorReportBuilder builder(cx_);
    if (!builder.init(cx_, stack, JS::ErrorReportBuilder::WithSideEffects)) {
      JS_ClearPendingException(cx_);
      continue;
    }
    const JSErrorReport* report = builder.report();
    const bool thrown = report && report->filename && report->lineno != 0;
    // A reason's text may be as long as a script's string: the line holds its start only.
    std::string message = "Uncaught (in promise) ";
    message.append(std::string_view(builder.toStringResult().c_str()).substr(0, kDebugLogMaxChars));
    // A reason that changes every time ("Error: frame 12") from one place is one line, counted.
    jsLogUncaughtError(message.c_str(), thrown ? report->filename : (site.noted ? site.fileName : nullptr),
                       thrown ? report->lineno : site.line);
    JS_ClearPendingException(cx_);
  }
}

void QKScriptJobQueue::trackRejection(JSContext* cx, bool /*mutedErrors*/, JS::HandleObject promise,
                                      JS::PromiseRejectionHandlingState state, void* data) {
  // A promise handled after its rejection is passed over when the list is reported: nothing is
  // searched here, however many are waiting.
  if (state == JS::PromiseRejectionHandlingState::Handled) return;
  auto* queue = static_cast<QKScriptJobQueue*>(data);
  QKScriptSite site;
  jsNoteScriptedCaller(cx, &site);
  if (!queue->rejected_.append(promise)) return;  // not kept: the engine has run out of memory
  queue->rejectedAt_.push_back(site);
}

js::UniquePtr<JS::JobQueue::SavedJobQueue> QKScriptJobQueue::saveJobQueue(JSContext* cx) {
  auto saved = js::MakeUnique<SavedQueue>(cx, &jobs_);
  if (!saved) JS_ReportOutOfMemory(cx);
  return saved;
}

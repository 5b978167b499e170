/*
 * Creates a native's script wrapper in the realm of the host's global object and links the two; a
 * missing context, global or prototype, or a failed allocation, leaves the link as it was.
 */
#include "script/host/QKJsObject.h"

#include "script/host/QKScriptController.h"
#include "script/host/QKScriptReporter.h"

void QKJsObject::createJsObjectFor(QKScriptClassId id, void* native) {
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  JSObject* global = host->globalObject();
  JSObject* prototype = jsScriptPrototype(id);
  if (!cx || !global || !prototype) return;
  JSAutoRealm realm(cx, global);
  // Rooted before the allocation below, which may trigger a collection that moves or frees
  // unrooted objects.
  JS::RootedObject proto(cx, prototype);
  JS::RootedObject object(cx, JS_NewObjectWithGivenProto(cx, scriptJSClass(id), proto));
  if (!object) {
    jsReportPendingException(cx, QKScriptErrorText::kException);
    return;
  }
  jsSetNative(object, native);
  setJsObject(object);
}

void QKJsObject::setJsObject(JSObject* object) {
  QKScriptController* host = QKScriptController::getInstance();
  if (!host->context()) return;
  jsLinkWrapper(link_, host->context(), object);
}

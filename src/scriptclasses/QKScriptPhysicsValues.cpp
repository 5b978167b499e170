/*
 * Reports a script error that carries the name of the refused call.
 */
#include "scriptclasses/QKScriptPhysicsValues.h"

#include "script/host/QKScriptFrame.h"

bool jsRefuseOutsidePhysics(JSContext* cx, const char* call) {
  return jsReportError(cx, "%s: a value outside what the physics world holds", call);
}

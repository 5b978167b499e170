// Numbers a script hands to the physics libraries. One outside what they hold
// (base/QKWorldBounds.h) is a script error that names the call, and the call changes nothing.
#pragma once

#include <jsapi.h>

#include "base/QKWorldBounds.h"

// Reports "<call>: a value outside what the physics world holds" and returns false.
bool jsRefuseOutsidePhysics(JSContext* cx, const char* call);

// True when every value holds as `kind`; otherwise the call is refused as above.
template <class... Values>
bool jsPhysicsHolds(JSContext* cx, const char* call, QKWorldBounds::Kind kind, Values... values) {
  return QKWorldBounds::holdsAs(kind, static_cast<float>(values)...) || jsRefuseOutsidePhysics(cx, call);
}

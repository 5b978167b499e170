// The operations every script class of a visual component shares (the component is the
// object's native, of the component family): whether the component is gone, and its drawing
// depth in a 2D essential-mode scene.
#pragma once

#include <jsapi.h>

// True once the object has no component any more; never "null reference".
bool jsComponentIsRemoved(JSContext* cx, const JS::CallArgs& args);
// The component's global order, negated.
bool jsComponentGlobalDepth(JSContext* cx, const JS::CallArgs& args);
// Only in a scene whose model has "Essential Mode" and "2D Mode" on: the component's global
// order becomes −z. Elsewhere nothing changes and the call succeeds.
bool jsComponentSetGlobalDepth(JSContext* cx, const JS::CallArgs& args);

// The operations that the script classes of several components share: `isRemoved`, and
// `globalDepth` and `setGlobalDepth`, the depth a component draws at in a scene played in its
// essential 2D mode. They read the native of `this` as a component of any class of the
// component family.
#pragma once

#include <jsapi.h>

// True when the wrapper has no component any more; never "null reference".
bool jsComponentIsRemoved(JSContext* cx, const JS::CallArgs& args);
// The component's stored global z order, negated.
bool jsComponentGlobalDepth(JSContext* cx, const JS::CallArgs& args);
// Sets the global z order to -z, only for a component of an entity in a scene whose model has
// "Essential Mode" and "2D Mode" on; anything else is left as it was, without a message.
bool jsComponentSetGlobalDepth(JSContext* cx, const JS::CallArgs& args);

// The operations every script class of a visual component shares (the component is the
// object's native, of the component family): whether the component is gone, and its drawing
// depth in a 2D essential-mode scene.
#pragma once

#include <jsapi.h>

#include "engine/math/AABB.h"
#include "engine/math/OBB.h"
#include "script/host/QKScriptFrame.h"

// The component of `this` when it is of class id and the call has `count` arguments; else
// reports "null reference" or `message` and gives null.
void* jsCheckedComponentOf(JSContext* cx, const JS::CallArgs& args, QKScriptClassId id, unsigned count,
                           const char* message);
template <class T>
T* jsCheckedComponent(JSContext* cx, const JS::CallArgs& args, QKScriptClassId id, unsigned count,
                      const char* message) {
  return static_cast<T*>(jsCheckedComponentOf(cx, args, id, count, message));
}
// A new AABB or OBB object (script units) as the call's result; null when none can be made.
bool jsReturnAABB(JSContext* cx, const JS::CallArgs& args, const engine::AABB& box);
bool jsReturnOBB(JSContext* cx, const JS::CallArgs& args, const engine::OBB& box);
// A box operation of a visual component class (`Box` of the component of class `Id`): no
// arguments, the box in script units.
template <class T, QKScriptClassId Id, engine::AABB (T::*Box)() const>
bool jsComponentAABB(JSContext* cx, const JS::CallArgs& args) {
  T* component = jsCheckedComponent<T>(cx, args, Id, 0, "expecting 0 arguments");
  return component != nullptr && jsReturnAABB(cx, args, (component->*Box)());
}
template <class T, QKScriptClassId Id, engine::OBB (T::*Box)() const>
bool jsComponentOBB(JSContext* cx, const JS::CallArgs& args) {
  T* component = jsCheckedComponent<T>(cx, args, Id, 0, "expecting 0 arguments");
  return component != nullptr && jsReturnOBB(cx, args, (component->*Box)());
}

// True once the object has no component any more; never "null reference".
bool jsComponentIsRemoved(JSContext* cx, const JS::CallArgs& args);
// The component's global order, negated.
bool jsComponentGlobalDepth(JSContext* cx, const JS::CallArgs& args);
// Only in a scene whose model has "Essential Mode" and "2D Mode" on: the component's global
// order becomes −z. Elsewhere nothing changes and the call succeeds.
bool jsComponentSetGlobalDepth(JSContext* cx, const JS::CallArgs& args);

// The mix-in of a native object that scripts see through a wrapper object of its own (a
// component, an entity, a scene, an interface screen, the physics world): the wrapper is made
// once, handed out on every call that returns the native (so the same native is always the same
// script object), and detached when the native goes, after which every method of the wrapper
// answers "null reference".
#pragma once

#include <jsapi.h>

#include "script/host/QKScriptFrame.h"

class QKJsObject {
 public:
  QKJsObject() = default;
  // Detaches the wrapper: a script that still holds it finds no native from then on. This runs
  // after the derived class's destructor; a class whose destructor may run scripts calls
  // releaseJsObject first.
  ~QKJsObject() { releaseJsObject(); }
  QKJsObject(const QKJsObject&) = delete;
  QKJsObject& operator=(const QKJsObject&) = delete;

  // Makes the wrapper, an object of class id whose native is `native` (the pointer type the
  // class's natives read back), starting the host when none runs yet. Without a host the native
  // stays without a wrapper.
  template <class T>
  void createJsObject(QKScriptClassId id, T* native) {
    createJsObjectFor(id, static_cast<void*>(native));
  }
  // Keeps `object` (whose private pointer its maker set) as the wrapper, in place of the one
  // before; the native has none when the root cannot be made.
  void setJsObject(JSObject* object);
  // The wrapper, or null.
  JSObject* jsObject() const { return link_.root ? link_.root->get() : nullptr; }
  // Clears the wrapper's private pointer and lets the collector have it.
  void releaseJsObject() { jsUnlinkWrapper(link_); }

 private:
  void createJsObjectFor(QKScriptClassId id, void* native);

  QKScriptWrapperLink link_;
};

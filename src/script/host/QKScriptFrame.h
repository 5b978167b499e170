// The frame every script class is built on: the records of the thirty native classes, the
// private data a script object of each class carries, the checks a native makes before it
// reads that data, the objects natives hand out, and the boundary that keeps C++ exceptions
// out of the script engine.
//
// Every object of our classes has two reserved slots: slot 0 holds the private pointer and
// slot 1 the generation of a weak handle. What the private pointer is depends on the class
// (QKScriptPrivateKind). A native never reads a slot of an object before checking that the
// object is of the class (or family) it expects: reading a slot of an object of another class
// is out of bounds.
#pragma once

#include <js/Object.h>
#include <jsapi.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

class QKModel;

// The native classes in the order the host registers them; each is a global constructor under
// its name (scriptClassName), spaces included.
enum class QKScriptClassId : std::uint8_t {
  kEntity,
  kScene,
  kComponentScript,
  kMat4,
  kQuaternion,
  kComponentPhysics3D,
  kModel3D,
  kComponentLabel,
  kComponentTrail,
  kComponentCollision,
  kNode,
  kCamera,
  kScenePath,
  kAnimation,
  kAnimationModel,
  kSystem,
  kAds,
  kButton,
  kImage,
  kUi,
  kLinker,
  kPhysicsWorld,
  kMeshModel,
  kAnimationComponent,
  kAssetModel,
  kLabel,
  kSun,
  kPointLight,
  kSpotLight,
  kInput,
};
inline constexpr std::size_t kScriptClassCount = 30;

// What slot 0 of a class's objects holds.
enum class QKScriptPrivateKind : std::uint8_t {
  // A native with its own wrapper (QKJsObject): the native clears the slot when it goes.
  kWrapper,
  // A native the script does not own (nodes, the camera, the scene path): its address, with
  // the generation of slot 1 checked in the live table on every read (QKScriptLiveTable).
  kWeakHandle,
  // A model: a weak reference the object owns, so a handle to a model that is gone reads as
  // no model.
  kModelHandle,
  // A value copy the object owns ("Mat4", "Quaternion"); the class's finalizer deletes it.
  kOwnedValue,
};

// Sets of classes that natives accept as one ("any entity", "any component"). The classes of a
// family store the family's base pointer as their native, so one reader serves them all.
enum QKScriptFamily : unsigned {
  kScriptFamilyEntity = 1u << 0,
  kScriptFamilyComponent = 1u << 1,
};

// The model of a wrapper's native (a component's model), for the error lines of the host.
using QKScriptNativeModel = std::shared_ptr<QKModel> (*)(void* native);

// What a script class adds to its record. Every table is ended by its end entry.
struct QKScriptClassDefinition {
  QKScriptPrivateKind privateKind = QKScriptPrivateKind::kWrapper;
  unsigned families = 0;
  // The real constructor; null gives the do-nothing one (`new` makes an object without a
  // native, whose methods then answer "null reference").
  JSNative constructor = nullptr;
  const JSPropertySpec* properties = nullptr;
  const JSFunctionSpec* methods = nullptr;
  const JSFunctionSpec* staticMethods = nullptr;
  // Only for kOwnedValue: deletes the owned value (called with a null slot too). It must make
  // no JSAPI call beyond reading the slot.
  JSFinalizeOp finalize = nullptr;
  // Only for kWrapper classes whose natives have a model.
  QKScriptNativeModel nativeModel = nullptr;
};

// Records.
// Fills a class's record. Definitions are installed before the host starts (the player does it
// at start-up); while a host runs the record is fixed and false is returned.
bool installScriptClass(QKScriptClassId id, const QKScriptClassDefinition& definition);
const char* scriptClassName(QKScriptClassId id);
const JSClass* scriptJSClass(QKScriptClassId id);
const QKScriptClassDefinition& scriptClassDefinition(QKScriptClassId id);
// The class of an object of ours; false for any other object (and null).
bool scriptClassOf(const JSObject* object, QKScriptClassId* id);
// The prototype the host made for the class; null while no host runs.
JSObject* jsScriptPrototype(QKScriptClassId id);

// Reading natives. Each returns null for a null object, an object of another class, an object
// without a native (made with the do-nothing constructor, a wrapper whose native is gone) and
// a weak handle whose native is dead.
void* jsNativeOf(JSObject* object, QKScriptClassId id);
template <class T>
T* jsNativeOf(JSObject* object, QKScriptClassId id) {
  return static_cast<T*>(jsNativeOf(object, id));
}
template <class T>
T* jsNativeOf(JS::HandleValue value, QKScriptClassId id) {
  return value.isObject() ? jsNativeOf<T>(&value.toObject(), id) : nullptr;
}
// The native of `this`.
template <class T>
T* jsThisNative(const JS::CallArgs& args, QKScriptClassId id) {
  return jsNativeOf<T>(args.thisv(), id);
}
// The native of an object of any class of the families (a bit set of QKScriptFamily).
void* jsNativeOfFamily(JSObject* object, unsigned families);
template <class T>
T* jsNativeOfFamily(JS::HandleValue value, unsigned families) {
  return value.isObject() ? static_cast<T*>(jsNativeOfFamily(&value.toObject(), families)) : nullptr;
}
// The model of a model handle of class id; empty for anything else and for a model that is gone.
std::shared_ptr<QKModel> jsModelOf(JSObject* object, QKScriptClassId id);
inline std::shared_ptr<QKModel> jsModelOf(JS::HandleValue value, QKScriptClassId id) {
  return value.isObject() ? jsModelOf(&value.toObject(), id) : nullptr;
}
// True when the value is an object of class id (natives that only need to tell classes apart).
bool jsIsOfClass(JS::HandleValue value, QKScriptClassId id);

// Making objects. Each makes a new object of the class with the host's prototype; null on
// failure, while no host runs, and for a null native or an empty model.
// A weak handle to a native entered in the live table; a native that is not entered gives a
// handle that is dead from the start.
JSObject* jsNewWeakHandle(JSContext* cx, QKScriptClassId id, const void* native);
JSObject* jsNewModelHandle(JSContext* cx, QKScriptClassId id, const std::shared_ptr<QKModel>& model);
// An object owning `value`, which the class's finalizer deletes; on failure (null) the caller
// still owns it.
JSObject* jsNewOwnedValue(JSContext* cx, QKScriptClassId id, void* value);
template <class T>
JSObject* jsNewOwned(JSContext* cx, QKScriptClassId id, const T& value) {
  auto owned = std::make_unique<T>(value);
  JSObject* object = jsNewOwnedValue(cx, id, owned.get());
  if (object) owned.release();  // the object's finalizer deletes it
  return object;
}
// For the finalizers of kOwnedValue classes: deletes the value the object owns (if any).
template <class T>
void jsDeleteOwnedValue(JSObject* object) {
  delete JS::GetMaybePtrFromReservedSlot<T>(object, 0);
}
// Sets the private pointer of an object of ours (the wrappers and the real constructors).
void jsSetNative(JSObject* object, void* native);

// Value-class constructors of the start-up scripts, kept by the host (buildConstructors).
enum class QKScriptValueKind : std::uint8_t { kVec3 = 0, kVec2 = 1, kAABB = 2, kOBB = 3, kRay = 4 };
inline constexpr std::size_t kScriptValueKindCount = 5;
// The constructor of a kind; null when the start-up scripts gave none or no host runs.
JSObject* jsValueConstructor(QKScriptValueKind kind);

// A native's rooted wrapper (QKJsObject keeps one). Linked into the frame's list so that a host
// that goes away first detaches every wrapper.
struct QKScriptWrapperLink {
  // Held in place: the wrapper is read on every call into its script (no heap object to reach).
  std::optional<JS::PersistentRootedObject> root;
  QKScriptWrapperLink* previous = nullptr;
  QKScriptWrapperLink* next = nullptr;
};
// Roots `object` in the link (replacing what it held); false when the root cannot be made.
bool jsLinkWrapper(QKScriptWrapperLink& link, JSContext* cx, JSObject* object);
// Clears the wrapper's private pointer and drops its root; nothing when the link holds none.
void jsUnlinkWrapper(QKScriptWrapperLink& link);

// For the host only.
// Builds the class on the global (JS_InitClass) and keeps its prototype; null on failure, with
// the engine's exception pending.
JSObject* jsInitScriptClass(JSContext* cx, JS::HandleObject global, QKScriptClassId id);
bool jsSetValueConstructor(QKScriptValueKind kind, JSContext* cx, JSObject* constructor);
// Drops every prototype, constructor and wrapper root: the context is about to go.
void jsReleaseScriptFrame();

// The native boundary. Natives of the frame take the call's arguments; the boundary makes the
// result undefined first (a native that returns nothing sets none) and turns a C++ exception
// into a script error, since an exception unwinding through script frames crashes the process.
using QKScriptNative = bool (*)(JSContext* cx, const JS::CallArgs& args);
// Reports the exception being handled as a script error; returns false. Called from a catch.
bool jsReportCaughtException(JSContext* cx);

// A script function that a native ran while it read an argument (a property getter, a proxy's
// trap) failed. What it threw belongs to the script: the native's call fails with it, whatever
// the native goes on to do, and no report of the native's own replaces or clears it. The value
// readers (QKScriptValues) mark it; the boundary scopes the mark to one native call.
inline bool& jsScriptFailureMark() {
  static bool marked = false;  // main thread only
  return marked;
}
inline void jsMarkScriptFailure() { jsScriptFailureMark() = true; }
inline bool jsScriptFailed() { return jsScriptFailureMark(); }

// One native call: its own mark, the caller's kept aside (natives run scripts that run natives).
class QKNativeCallScope {
 public:
  QKNativeCallScope() : outer_(jsScriptFailureMark()) { jsScriptFailureMark() = false; }
  ~QKNativeCallScope() { jsScriptFailureMark() = outer_; }
  QKNativeCallScope(const QKNativeCallScope&) = delete;
  QKNativeCallScope& operator=(const QKNativeCallScope&) = delete;

 private:
  bool outer_;
};

// A native that succeeds with an exception pending (a reader's, left unchecked) fails with it, so
// that the exception reaches the script instead of surfacing at some later call.
template <QKScriptNative Native>
bool jsNativeBoundary(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  QKNativeCallScope scope;
  try {
    if (!args.isConstructing()) args.rval().setUndefined();
    const bool succeeded = Native(cx, args);
    return succeeded && !jsScriptFailed() && !JS_IsExceptionPending(cx);
  } catch (...) {
    return jsReportCaughtException(cx);
  }
}

// Table entries for natives of the frame: methods are enumerable and permanent, accessors
// permanent.
#define QK_JS_FN(name, native, nargs) \
  JS_FN(name, (jsNativeBoundary<native>), nargs, JSPROP_ENUMERATE | JSPROP_PERMANENT)
#define QK_JS_PSGS(name, getter, setter) \
  JS_PSGS(name, (jsNativeBoundary<getter>), (jsNativeBoundary<setter>), JSPROP_PERMANENT)

// Reports a script error made from a printf format (the text reaches the engine as data) and
// returns false, for `return jsReportError(cx, "expecting %d arguments", 2);`. After a script
// failure (jsMarkScriptFailure) the script's exception stays and nothing is reported.
bool jsReportError(JSContext* cx, const char* format, ...) __attribute__((format(printf, 2, 3)));
// "null reference": the object has no native (any more).
bool jsReportNullReference(JSContext* cx);
// The do-nothing native: succeeds without a result (setTimeout, the accessors' setters).
bool jsReturnTrue(JSContext* cx, const JS::CallArgs& args);

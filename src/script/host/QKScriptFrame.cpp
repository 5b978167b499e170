/*
 * Keeps one process-wide table of native script classes and ties script objects to C++ natives
 * through their reserved slots. Definitions go in first; the host then builds each class on its
 * global, which stores the prototype the object makers need, and release drops those roots so that
 * a later host can start from the same definitions. An object's class is told by the address of
 * its JSClass inside the table, compared before a slot is read. Live wrappers form a doubly linked
 * list through links that callers own, which lets release detach them all.
 */
#include "script/host/QKScriptFrame.h"

#include <js/Object.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <utility>

#include "base/QKDebugLog.h"
#include "model/QKModel.h"
#include "script/host/QKScriptLiveTable.h"

namespace {

constexpr std::size_t kNativeSlot = 0;
constexpr std::size_t kGenerationSlot = 1;
constexpr std::uint32_t kSlotCount = 2;

// Indexed by the numeric value of QKScriptClassId, so the order must follow the enum. A list that
// is too short still compiles and leaves null names at its end.
constexpr std::array<const char*, kScriptClassCount> kClassNames = {
    "Entity",
    "Scene",
    "ComponentScript",
    "Mat4",
    "Quaternion",
    "ComponentPhysics3D",
    "Model3D",
    "ComponentLabel",
    "ComponentTrail",
    "ComponentCollision",
    "Node",
    "Camera",
    "ScenePath",
    "Animation",
    "AnimationModel",
    "System",
    "Ads",
    "Button",
    "Image",
    "Ui",
    "Linker",
    "Physics World",
    "Mesh Model",
    "AnimationComponent",
    "Asset Model",
    "Label",
    "Sun",
    "Point Light",
    "Spot Light",
    "Input",
};

// Must stay at one address once built: objects refer to jsClass, and jsClass.cOps points to ops in
// the same record.
struct ClassRecord {
  JSClassOps ops{};
  JSClass jsClass{};
  QKScriptClassDefinition definition;
  JS::PersistentRootedObject* prototype = nullptr;
};

// Deletes the weak reference, not the model. An object made without a native has an undefined
// slot, which reads as null, so the delete does nothing.
void finalizeModelHandle(JS::GCContext*, JSObject* object) {
  delete JS::GetMaybePtrFromReservedSlot<std::weak_ptr<QKModel>>(object, kNativeSlot);
}

// Makes the record's engine class match its definition.
void buildClass(ClassRecord& record, const char* name) {
  // A model handle gets its finalizer here whatever its definition says, and a definition's own
  // finalizer counts only for kOwnedValue. The other kinds get none because their objects do not
  // own the native.
  JSFinalizeOp finalize =
      record.definition.privateKind == QKScriptPrivateKind::kModelHandle
          ? &finalizeModelHandle
          : (record.definition.privateKind == QKScriptPrivateKind::kOwnedValue ? record.definition.finalize : nullptr);
  record.ops = JSClassOps{};
  record.ops.finalize = finalize;
  record.jsClass = JSClass{};
  record.jsClass.name = name;
  // Foreground finalization runs the deletes on the main thread instead of a helper thread of the
  // collector.
  record.jsClass.flags = JSCLASS_HAS_RESERVED_SLOTS(kSlotCount) | (finalize ? JSCLASS_FOREGROUND_FINALIZE : 0);
  record.jsClass.cOps = finalize ? &record.ops : nullptr;
}

struct FrameState {
  std::array<ClassRecord, kScriptClassCount> records;
  std::array<JS::PersistentRootedObject*, kScriptValueKindCount> constructors{};
  QKScriptWrapperLink* wrappers = nullptr;  // head of the list of live wrapper links
  bool running = false;                     // a host has built the classes

  // With default definitions a class that is not installed is still valid: wrapper kind, no
  // finalizer, do-nothing constructor.
  FrameState() {
    for (std::size_t i = 0; i < kScriptClassCount; ++i) buildClass(records[i], kClassNames[i]);
  }
};

FrameState& frame() {
  static FrameState* state = new FrameState();  // never destroyed: records outlive every object
  return *state;
}

ClassRecord& record(QKScriptClassId id) { return frame().records[static_cast<std::size_t>(id)]; }

// The do-nothing constructor of class Index: `new` gives an object of the class without a
// native; a plain call gives undefined.
template <std::size_t Index>
bool emptyConstruct(JSContext* cx, unsigned argc, JS::Value* vp) {
  JS::CallArgs args = JS::CallArgsFromVp(argc, vp);
  if (!args.isConstructing()) {
    args.rval().setUndefined();
    return true;
  }
  JSObject* object = JS_NewObjectForConstructor(cx, &frame().records[Index].jsClass, args);
  if (!object) return false;
  args.rval().setObject(*object);
  return true;
}

// A JSNative is not told which class it serves, so each index gets its own instantiation, and
// entry i makes objects of class i.
template <std::size_t... Index>
constexpr std::array<JSNative, kScriptClassCount> makeEmptyConstructors(std::index_sequence<Index...>) {
  return {&emptyConstruct<Index>...};
}
constexpr std::array<JSNative, kScriptClassCount> kEmptyConstructors =
    makeEmptyConstructors(std::make_index_sequence<kScriptClassCount>());

// The caller must already have checked the class. For a model handle the result is the address of
// the weak_ptr, not of the model; jsModelOf is the reader for those.
void* readNative(JSObject* object, QKScriptPrivateKind kind) {
  void* native = JS::GetMaybePtrFromReservedSlot<void>(object, kNativeSlot);
  if (!native || kind != QKScriptPrivateKind::kWeakHandle) return native;
  const JS::Value& generation = JS::GetReservedSlot(object, kGenerationSlot);
  // jsSetNative writes slot 0 alone, so a weak-handle object filled that way has no generation and
  // reads as null.
  if (!generation.isDouble()) return nullptr;
  return QKScriptLiveTable::isLive(native, static_cast<std::uint64_t>(generation.toDouble())) ? native : nullptr;
}

JSObject* newObjectOfClass(JSContext* cx, QKScriptClassId id) {
  JSObject* prototype = jsScriptPrototype(id);
  if (!prototype) return nullptr;
  JS::RootedObject proto(cx, prototype);
  return JS_NewObjectWithGivenProto(cx, &record(id).jsClass, proto);
}

}  // namespace

bool installScriptClass(QKScriptClassId id, const QKScriptClassDefinition& definition) {
  // Rebuilding a record in use would change the finalizer under existing objects.
  if (frame().running) {
    debugLog("[QKScriptFrame] class \"%s\" installed while the script host runs: ignored", scriptClassName(id));
    return false;
  }
  ClassRecord& entry = record(id);
  entry.definition = definition;
  // Comes after the assignment because the finalizer is chosen from the new definition.
  buildClass(entry, scriptClassName(id));
  return true;
}

const char* scriptClassName(QKScriptClassId id) { return kClassNames[static_cast<std::size_t>(id)]; }

const JSClass* scriptJSClass(QKScriptClassId id) { return &record(id).jsClass; }

const QKScriptClassDefinition& scriptClassDefinition(QKScriptClassId id) { return record(id).definition; }

bool scriptClassOf(const JSObject* object, QKScriptClassId* id) {
  if (!object) return false;
  const JSClass* jsClass = JS::GetClass(object);
  const auto& records = frame().records;
  for (std::size_t i = 0; i < kScriptClassCount; ++i) {
    if (&records[i].jsClass == jsClass) {
      *id = static_cast<QKScriptClassId>(i);
      return true;
    }
  }
  return false;
}

JSObject* jsScriptPrototype(QKScriptClassId id) {
  JS::PersistentRootedObject* prototype = record(id).prototype;
  return prototype ? prototype->get() : nullptr;
}

void* jsNativeOf(JSObject* object, QKScriptClassId id) {
  if (!object) return nullptr;
  const ClassRecord& entry = record(id);
  if (JS::GetClass(object) != &entry.jsClass) return nullptr;
  return readNative(object, entry.definition.privateKind);
}

void* jsNativeOfFamily(JSObject* object, unsigned families) {
  QKScriptClassId id;
  // The short circuit keeps id from being read unset. Families are bits: a class with 2 matches a
  // request for 3 (2 & 3 = 2) but not for 1 (2 & 1 = 0).
  if (!scriptClassOf(object, &id) || (record(id).definition.families & families) == 0) return nullptr;
  return readNative(object, record(id).definition.privateKind);
}

std::shared_ptr<QKModel> jsModelOf(JSObject* object, QKScriptClassId id) {
  const ClassRecord& entry = record(id);
  // The kind is checked too, since only a model handle's slot may be cast to a weak_ptr.
  if (!object || entry.definition.privateKind != QKScriptPrivateKind::kModelHandle ||
      JS::GetClass(object) != &entry.jsClass) {
    return {};
  }
  auto* model = JS::GetMaybePtrFromReservedSlot<std::weak_ptr<QKModel>>(object, kNativeSlot);
  return model ? model->lock() : nullptr;
}

bool jsIsOfClass(JS::HandleValue value, QKScriptClassId id) {
  return value.isObject() && JS::GetClass(&value.toObject()) == &record(id).jsClass;
}

JSObject* jsNewWeakHandle(JSContext* cx, QKScriptClassId id, const void* native) {
  if (!native) return nullptr;
  JSObject* object = newObjectOfClass(cx, id);
  if (!object) return nullptr;
  JS::SetReservedSlot(object, kNativeSlot, JS::PrivateValue(const_cast<void*>(native)));
  // A slot holds no 64-bit integer, so the generation is kept as a double, exact up to 2^53.
  JS::SetReservedSlot(object, kGenerationSlot,
                      JS::DoubleValue(static_cast<double>(QKScriptLiveTable::generationOf(native))));
  return object;
}

JSObject* jsNewModelHandle(JSContext* cx, QKScriptClassId id, const std::shared_ptr<QKModel>& model) {
  if (!model) return nullptr;
  JSObject* object = newObjectOfClass(cx, id);
  if (!object) return nullptr;
  // Allocated once the object exists, so a failed creation leaks nothing. The class must be of
  // kind kModelHandle, or no finalizer would delete it.
  JS::SetReservedSlot(object, kNativeSlot, JS::PrivateValue(new std::weak_ptr<QKModel>(model)));
  return object;
}

JSObject* jsNewOwnedValue(JSContext* cx, QKScriptClassId id, void* value) {
  JSObject* object = newObjectOfClass(cx, id);
  if (object) JS::SetReservedSlot(object, kNativeSlot, JS::PrivateValue(value));
  return object;
}

// Does not free what the slot held before. Null is stored as undefined, the state of a fresh
// object.
void jsSetNative(JSObject* object, void* native) {
  QKScriptClassId id;
  if (!scriptClassOf(object, &id)) return;
  JS::SetReservedSlot(object, kNativeSlot, native ? JS::PrivateValue(native) : JS::UndefinedValue());
}

JSObject* jsValueConstructor(QKScriptValueKind kind) {
  JS::PersistentRootedObject* constructor = frame().constructors[static_cast<std::size_t>(kind)];
  return constructor ? constructor->get() : nullptr;
}

bool jsLinkWrapper(QKScriptWrapperLink& link, JSContext* cx, JSObject* object) {
  // Relinking the same object must stop here: unlinking it first would clear its private pointer.
  if (link.root && object && link.root->get() == object) return true;
  jsUnlinkWrapper(link);
  if (!object) return false;
  link.root.emplace(cx, object);
  FrameState& state = frame();
  // The link goes in at the head: with A listed, adding B gives B.next = A and A.previous = B. The
  // link must not move while it is listed.
  link.previous = nullptr;
  link.next = state.wrappers;
  if (state.wrappers) state.wrappers->previous = &link;
  state.wrappers = &link;
  return true;
}

void jsUnlinkWrapper(QKScriptWrapperLink& link) {
  // The root doubles as the sign of being listed.
  if (!link.root) return;
  // Comes before the reset, as the object is reached through the root.
  jsSetNative(link.root->get(), nullptr);
  link.root.reset();
  FrameState& state = frame();
  if (link.previous) link.previous->next = link.next;
  if (link.next) link.next->previous = link.previous;
  // With B before A, unlinking B leaves A as head with a null previous.
  if (state.wrappers == &link) state.wrappers = link.next;
  link.previous = link.next = nullptr;
}

JSObject* jsInitScriptClass(JSContext* cx, JS::HandleObject global, QKScriptClassId id) {
  ClassRecord& entry = record(id);
  const QKScriptClassDefinition& definition = entry.definition;
  JSNative constructor =
      definition.constructor ? definition.constructor : kEmptyConstructors[static_cast<std::size_t>(id)];
  JSObject* prototype = JS_InitClass(cx, global, nullptr, &entry.jsClass, constructor, 0, definition.properties,
                                     definition.methods, nullptr, definition.staticMethods);
  if (!prototype) return nullptr;
  delete entry.prototype;
  entry.prototype = new JS::PersistentRootedObject(cx, prototype);
  // Set by the first class that succeeds, so installs are refused even if a later class fails,
  // until release.
  frame().running = true;
  return prototype;
}

bool jsSetValueConstructor(QKScriptValueKind kind, JSContext* cx, JSObject* constructor) {
  JS::PersistentRootedObject*& slot = frame().constructors[static_cast<std::size_t>(kind)];
  delete slot;
  slot = new JS::PersistentRootedObject(cx, constructor);
  return true;
}

void jsReleaseScriptFrame() {
  // Wrappers are detached first, through roots that are still held. Each unlink moves the head on,
  // which ends the loop.
  FrameState& state = frame();
  while (state.wrappers) jsUnlinkWrapper(*state.wrappers);
  for (ClassRecord& entry : state.records) {
    delete entry.prototype;
    entry.prototype = nullptr;
  }
  for (JS::PersistentRootedObject*& constructor : state.constructors) {
    delete constructor;
    constructor = nullptr;
  }
  state.running = false;
}

bool jsReportCaughtException(JSContext* cx) {
  if (jsScriptFailed()) return false;
  try {
    // Needs an exception in flight; outside a handler this would terminate the process.
    throw;
  } catch (const std::exception& exception) {
    JS_ReportErrorUTF8(cx, "%s", exception.what());
  } catch (...) {
    JS_ReportErrorASCII(cx, "unexpected native error");
  }
  return false;
}

bool jsReportError(JSContext* cx, const char* format, ...) {
  if (jsScriptFailed()) return false;
  char message[512];
  va_list arguments;
  va_start(arguments, format);
  // Longer text is cut to 511 characters and the terminator.
  vsnprintf(message, sizeof message, format, arguments);
  va_end(arguments);
  JS_ReportErrorUTF8(cx, "%s", message);
  return false;
}

bool jsReportNullReference(JSContext* cx) { return jsReportError(cx, "null reference"); }

// True is enough because jsNativeBoundary has already made the result undefined.
bool jsReturnTrue(JSContext*, const JS::CallArgs&) { return true; }

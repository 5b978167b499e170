/*
 * Gives scripts the joint between two entities as methods on a wrapper object. Instance methods
 * other than isRemoved first resolve `this` to its native linker and check the argument count,
 * then read or change that linker and answer through args.rval(); returning false makes the
 * script's call fail. Setters only hand their values to the linker, so a script sets type, pivot,
 * axis and entities first and calls init last. The static entityLinkers goes the other way, from
 * an entity to the linkers that hold it.
 */
#include "scriptclasses/QKScriptLinkerClass.h"

#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <cstdint>
#include <string>
#include <vector>

#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptComponentShapeNatives.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "scriptclasses/QKScriptPhysicsValues.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKEntityLinkerCc.h"
#include "world3d/QKEntityLinkers.h"

namespace {

// The record is installed under this id and linkerOf recognises `this` by it, so both must use the
// same one.
constexpr QKScriptClassId kLinkerClassId = QKScriptClassId::kLinker;
constexpr char kLinkerNoArguments[] = "expecting 0 arguments";

// The single lookup from a handle to its linker. Null means the handle has none now: checkedLinker
// turns that into an error, isRemoved into true.
QKEntityLinkerCc* linkerOf(const JS::CallArgs& args) { return jsThisNative<QKEntityLinkerCc>(args, kLinkerClassId); }

// "null reference" without a linker, then the argument count.
QKEntityLinkerCc* checkedLinker(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message) {
  QKEntityLinkerCc* linker = linkerOf(args);
  if (linker == nullptr) {
    jsReportNullReference(cx);
    return nullptr;
  }
  // The match is exact: setPosition() and setPosition(v, 1) are both refused. Callers may index
  // args only after this check has passed.
  if (args.length() != count) {
    jsReportError(cx, "%s", message);
    return nullptr;
  }
  return linker;
}

// The native entity of an "Entity" object; null for anything else.
QKEntityAssetCc* linkerEntityArgument(JS::HandleValue value) {
  // The class id lets only "Entity" objects through, so a light's object gives null. The
  // dynamic_cast then gives null for an entity that is not an asset entity, and passes a null
  // pointer on as null.
  return dynamic_cast<QKEntityAssetCc*>(jsNativeOf<QKEntityCc>(value, QKScriptClassId::kEntity));
}

bool jsLinkerRemove(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 0, kLinkerNoArguments);
  if (linker == nullptr) return false;
  // Only marks the linker. isRemoved does not look at the mark but at whether the handle still has
  // a native.
  linker->markRemoved();
  return true;
}

// Never "null reference": a handle whose linker is gone answers true.
bool jsLinkerIsRemoved(JSContext* cx, const JS::CallArgs& args) {
  // The count is checked first because a linker is not required here: isRemoved(1) is an error
  // even on a dead handle.
  if (args.length() != 0) return jsReportError(cx, "%s", kLinkerNoArguments);
  args.rval().setBoolean(linkerOf(args) == nullptr);
  return true;
}

bool jsLinkerType(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 0, kLinkerNoArguments);
  if (linker == nullptr) return false;
  JSString* type = jsNewString(cx, linker->typeName());
  if (type == nullptr) return false;
  args.rval().setString(type);
  return true;
}

bool jsLinkerSetType(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 1, "expecting 1 argument - type");
  if (linker == nullptr) return false;
  std::string type;
  // A value that cannot be turned into a string ends the call before the linker is touched. Which
  // names mean something is left to setTypeName.
  if (!jsToString(cx, args[0], &type)) return false;
  linker->setTypeName(type);
  return true;
}

bool jsLinkerPosition(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 0, kLinkerNoArguments);
  if (linker == nullptr) return false;
  // When the vector object cannot be made the script gets null and the call still succeeds.
  jsSetObjectOrNull(args.rval(), jsNewVec3(cx, linker->pivot()));
  return true;
}

// The vector argument, (0, 0, 0) when it cannot be read; false (reported) when Bullet would not
// hold it.
bool linkerVector(JSContext* cx, const JS::CallArgs& args, const char* call, engine::Vec3* vector) {
  *vector = engine::Vec3(0, 0, 0);
  jsToVec3(cx, args[0], vector);
  return jsPhysicsHolds(cx, call, QKWorldBounds::Kind::kSigned, vector->x, vector->y, vector->z);
}

bool jsLinkerSetPosition(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 1, "expecting 1 argument - pos");
  engine::Vec3 pivot;
  // The order of the two tests matters: linkerVector reads args[0], which is sure to be there only
  // once checkedLinker has accepted the count. A refused vector leaves the old pivot in place.
  if (linker == nullptr || !linkerVector(cx, args, "setPosition", &pivot)) return false;
  linker->setPivot(pivot);
  return true;
}

bool jsLinkerHingeAxis(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 0, kLinkerNoArguments);
  if (linker == nullptr) return false;
  jsSetObjectOrNull(args.rval(), jsNewVec3(cx, linker->hingeAxis()));
  return true;
}

bool jsLinkerSetHingeAxis(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 1, "expecting 1 argument - axis");
  engine::Vec3 axis;
  // The axis is passed on as given, without normalising: (0, 2, 0) reaches the linker with length
  // 2.
  if (linker == nullptr || !linkerVector(cx, args, "setHingeAxis", &axis)) return false;
  linker->setHingeAxis(axis);
  return true;
}

// One body serves entityA and entityB; the getter is a template argument, so each use is a plain
// function that the method table can hold.
template <QKEntityAssetCc* (QKEntityLinkerCc::*Entity)() const>
bool jsLinkerEntity(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 0, kLinkerNoArguments);
  if (linker == nullptr) return false;
  jsSetObjectOrNull(args.rval(), jsEntityObject((linker->*Entity)()));
  return true;
}

bool jsLinkerSetEntities(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 2, "expecting 2 argument - entityA, entityB");
  if (linker == nullptr) return false;
  QKEntityAssetCc* a = linkerEntityArgument(args[0]);
  QKEntityAssetCc* b = linkerEntityArgument(args[1]);
  // Both arguments are resolved before anything is set, so one bad argument leaves the linker's
  // present pair as it was.
  if (a == nullptr || b == nullptr) return jsReportNullReference(cx);
  linker->setEntities(a, b);
  return true;
}

bool jsLinkerInit(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 0, kLinkerNoArguments);
  if (linker == nullptr) return false;
  linker->createConstraint();
  return true;
}

bool jsLinkerIsMotorEnabled(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 0, kLinkerNoArguments);
  if (linker == nullptr) return false;
  args.rval().setBoolean(linker->isMotorEnabled());
  return true;
}

bool jsLinkerEnableMotor(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 1, "expecting 1 arguments - bool");
  if (linker == nullptr) return false;
  // Any number but zero switches the motor on: 1, 2 and -1 do, 0 does not.
  linker->setMotorEnabled(jsToNumber(args[0]) != 0.0);
  return true;
}

template <float (QKEntityLinkerCc::*Get)() const>
bool jsLinkerNumber(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 0, kLinkerNoArguments);
  if (linker == nullptr) return false;
  args.rval().set(jsNumberValue((linker->*Get)()));
  return true;
}

template <void (QKEntityLinkerCc::*Set)(float), const char* Call, const char* Message>
bool jsLinkerSetNumber(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLinkerCc* linker = checkedLinker(cx, args, 1, Message);
  if (linker == nullptr) return false;
  const float value = jsToFloat(args[0]);
  // The range check comes before the setter, so a refused number leaves the linker's old value.
  if (!jsPhysicsHolds(cx, Call, QKWorldBounds::Kind::kSigned, value)) return false;
  (linker->*Set)(value);
  return true;
}

// The linkers that hold the entity, in the scene's order.
bool jsEntityLinkers(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 1) return jsReportError(cx, "expecting 1 arguments - entity");
  // Asks for the entity family and not for the class "Entity", so it is less strict about the
  // object than setEntities.
  auto* entity = jsNativeOfFamily<QKEntityCc>(args[0], kScriptFamilyEntity);
  if (entity == nullptr) return jsReportNullReference(cx);
  const std::vector<QKEntityLinkerCc*> linkers = linkersOfEntity(entity);
  // Creating the array and storing elements can run the garbage collector, so both the array and
  // the element being stored are rooted.
  JS::RootedObject array(cx, JS::NewArrayObject(cx, linkers.size()));
  if (!array) return false;
  JS::RootedValue element(cx);
  for (std::size_t i = 0; i < linkers.size(); ++i) {
    // A linker without a script object still takes its index, as null, so the array's length
    // equals the number of linkers.
    jsSetObjectOrNull(&element, linkers[i]->jsObject());
    if (!JS_SetElement(cx, array, static_cast<std::uint32_t>(i), element)) return false;
  }
  args.rval().setObject(*array);
  return true;
}

// These are named arrays because a string literal cannot be a template argument; jsLinkerSetNumber
// needs objects with static storage.
constexpr char kLinkerSetVelocity[] = "setMotorVelocity";
constexpr char kLinkerVelocityArgument[] = "expecting 1 argument - float";
constexpr char kLinkerSetImpulse[] = "setMaxMotorImpulse";
constexpr char kLinkerImpulseArgument[] = "expecting 1 arguments - float";

// The extra parentheses around some natives keep the commas of their template arguments from
// splitting the macro's arguments. JS_FS_END must stay last, as it marks where the table stops.
const JSFunctionSpec kLinkerMethods[] = {
    QK_JS_FN("remove", jsLinkerRemove, 0),
    QK_JS_FN("isRemoved", jsLinkerIsRemoved, 0),
    QK_JS_FN("type", jsLinkerType, 0),
    QK_JS_FN("setType", jsLinkerSetType, 1),
    QK_JS_FN("position", jsLinkerPosition, 0),
    QK_JS_FN("setPosition", jsLinkerSetPosition, 1),
    QK_JS_FN("hingeAxis", jsLinkerHingeAxis, 0),
    QK_JS_FN("setHingeAxis", jsLinkerSetHingeAxis, 1),
    QK_JS_FN("entityA", jsLinkerEntity<&QKEntityLinkerCc::entityA>, 0),
    QK_JS_FN("entityB", jsLinkerEntity<&QKEntityLinkerCc::entityB>, 0),
    QK_JS_FN("setEntities", jsLinkerSetEntities, 2),
    QK_JS_FN("init", jsLinkerInit, 0),
    QK_JS_FN("isMotorEnabled", jsLinkerIsMotorEnabled, 0),
    QK_JS_FN("enableMotor", jsLinkerEnableMotor, 1),
    QK_JS_FN("motorVelocity", jsLinkerNumber<&QKEntityLinkerCc::motorVelocity>, 0),
    QK_JS_FN("setMotorVelocity",
             (jsLinkerSetNumber<&QKEntityLinkerCc::setMotorVelocity, kLinkerSetVelocity, kLinkerVelocityArgument>), 1),
    QK_JS_FN("maxMotorImpulse", jsLinkerNumber<&QKEntityLinkerCc::maxMotorImpulse>, 0),
    QK_JS_FN("setMaxMotorImpulse",
             (jsLinkerSetNumber<&QKEntityLinkerCc::setMaxMotorImpulse, kLinkerSetImpulse, kLinkerImpulseArgument>), 1),
    JS_FS_END,
};

// Called on the class itself, so the native takes its entity from the argument and never looks at
// `this`.
const JSFunctionSpec kLinkerStaticMethods[] = {
    QK_JS_FN("entityLinkers", jsEntityLinkers, 1),
    JS_FS_END,
};

}  // namespace

void installLinkerClass() {
  QKScriptClassDefinition definition;
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  // Puts linker objects in the entity family, the same family that entityLinkers asks of its
  // argument.
  definition.families = kScriptFamilyEntity;
  definition.methods = kLinkerMethods;
  definition.staticMethods = kLinkerStaticMethods;
  installScriptClass(kLinkerClassId, definition);
}

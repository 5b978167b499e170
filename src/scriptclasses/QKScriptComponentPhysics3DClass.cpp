/*
 * Gives scripts control of a rigid body component: its type, velocities, factors, mass, shape and
 * current contacts. Templates turn component getters and setters into natives, so a plain property
 * needs only a table row and, for a setter, a BodySetter constant. Each native checks this and the
 * argument count first, converts the arguments next and touches the body last. Contact queries
 * build plain script objects from Bullet's manifold points.
 */
#include "scriptclasses/QKScriptComponentPhysics3DClass.h"

#include <btBulletDynamicsCommon.h>
#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <cstdint>
#include <string>

#include "components/QKComponentPhysics3D.h"
#include "scriptclasses/QKScriptComponentShapeNatives.h"
#include "scriptclasses/QKScriptPhysicsValues.h"

namespace {

// Also the id the methods are installed under below; the shape natives are instantiated for it, so
// the two uses must stay the same.
constexpr QKScriptClassId kBodyClassId = QKScriptClassId::kComponentPhysics3D;
using BodyNatives = QKComponentShapeNatives<QKComponentPhysics3D, kBodyClassId>;
using BodyVectorGetter = btVector3 (QKComponentPhysics3D::*)() const;
using BodyVectorSetter = void (QKComponentPhysics3D::*)(const btVector3&);
using BodyNumberGetter = float (QKComponentPhysics3D::*)() const;
using BodyNumberSetter = void (QKComponentPhysics3D::*)(float);
using PhysicsKind = QKWorldBounds::Kind;

// These texts are shown to scripts as error messages when the argument count is wrong, so changing
// one changes what scripts see.
constexpr char kBodyNoArguments[] = "expecting 0 arguments";
constexpr char kBodyVelocityArguments[] = "expecting 3 arguments - x,y,z velocity";
constexpr char kBodyFactorArguments[] = "expecting 3 argument - x,y,z";

// Null means the call has failed. Callers return false at once and add no report of their own.
QKComponentPhysics3D* checkedBody(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message) {
  return BodyNatives::checked(cx, args, count, message);
}

// Takes x, y and z only; the fourth component that Bullet keeps in a btVector3 is dropped.
engine::Vec3 bodyVec3(const btVector3& value) { return engine::Vec3(value.x(), value.y(), value.z()); }

template <BodyVectorGetter Get>
bool jsBodyVector(JSContext* cx, const JS::CallArgs& args) {
  // The getter is a template argument, so each property gets its own plain function, which is what
  // the method table needs.
  QKComponentPhysics3D* body = checkedBody(cx, args, 0, kBodyNoArguments);
  return body != nullptr && BodyNatives::vectorResult(cx, args, bodyVec3((body->*Get)()));
}

// A setter of the body: the call's name, its usage message and the range of its values, outside
// which the call is refused (QKScriptPhysicsValues.h).
struct BodySetter {
  // Passed to the range check, so a refused value can be tied to the script call that gave it.
  const char* call;
  const char* usage;
  PhysicsKind kind;
};
// These rows are template arguments by reference, so they must stay at namespace scope: a
// reference to a local constant would not compile. Velocities, factors and gravity take the signed
// range because each component may point either way along its axis.
constexpr BodySetter kSetLinearVelocity{"setLinearVelocity", kBodyVelocityArguments, PhysicsKind::kSigned};
constexpr BodySetter kSetAngularVelocity{"setAngularVelocity", kBodyVelocityArguments, PhysicsKind::kSigned};
constexpr BodySetter kSetLinearFactor{"setLinearFactor", kBodyFactorArguments, PhysicsKind::kSigned};
constexpr BodySetter kSetAngularFactor{"setAngularFactor", kBodyFactorArguments, PhysicsKind::kSigned};
constexpr BodySetter kSetBodyGravity{"setGravity", kBodyFactorArguments, PhysicsKind::kSigned};
// Restitution and friction are held to the non-negative range, so a value such as -0.5 is refused
// before it reaches the component.
constexpr BodySetter kSetRestitution{"setRestitution", "expecting 1 argument - restitution", PhysicsKind::kNonNegative};
constexpr BodySetter kSetFriction{"setFriction", "expecting 1 argument - friction", PhysicsKind::kNonNegative};
// Mass has a range kind of its own, separate from the non-negative one used for restitution and
// friction.
constexpr BodySetter kSetMass{"setMass", "expecting 1 arguments - mass", PhysicsKind::kMass};

template <BodyVectorSetter Set, const BodySetter& Row>
bool jsSetBodyVector(JSContext* cx, const JS::CallArgs& args) {
  // The argument count is settled here, which is why args[0] to args[2] can be read below without
  // further tests.
  QKComponentPhysics3D* body = checkedBody(cx, args, 3, Row.usage);
  if (body == nullptr) return false;
  const btVector3 value(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]));
  // The check runs on the converted floats, the same values the setter would get, and before the
  // setter runs. If it refuses the call, the body keeps its old vector; x is never applied without
  // y and z.
  if (!jsPhysicsHolds(cx, Row.call, Row.kind, value.x(), value.y(), value.z())) return false;
  (body->*Set)(value);
  return true;
}

template <BodyNumberGetter Get>
bool jsBodyNumber(JSContext* cx, const JS::CallArgs& args) {
  // The single-number counterpart of jsBodyVector, used for restitution, friction and mass.
  QKComponentPhysics3D* body = checkedBody(cx, args, 0, kBodyNoArguments);
  if (body == nullptr) return false;
  args.rval().set(jsNumberValue((body->*Get)()));
  return true;
}

template <BodyNumberSetter Set, const BodySetter& Row>
bool jsSetBodyNumber(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 1, Row.usage);
  if (body == nullptr) return false;
  const float value = jsToFloat(args[0]);
  // As with vectors, a refused number leaves the body as it was, and false carries the failure to
  // the script.
  if (!jsPhysicsHolds(cx, Row.call, Row.kind, value)) return false;
  (body->*Set)(value);
  return true;
}

bool setBodyString(JSContext* cx, const JS::CallArgs& args, const std::string& text) {
  // Making the string can fail, for example when memory runs out; the result is then left unset
  // and the call fails.
  JSString* string = jsNewString(cx, text);
  if (string == nullptr) return false;
  args.rval().setString(string);
  return true;
}

bool jsBodySetType(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 1, "expecting 1 argument - string");
  if (body == nullptr) return false;
  std::string type;
  // Conversion to a string can fail, and false then passes that failure on before the text is
  // looked at.
  if (!jsToString(cx, args[0], &type)) return false;
  // The match is exact and case-sensitive: "kStatic" is accepted, while "static" or "kstatic" is
  // an error and the body keeps its type. A new body type has to be added here before scripts can
  // select it.
  if (type != "kDynamic" && type != "kKinematic" && type != "kStatic") return jsReportError(cx, "uknown type");
  body->setType(type);
  return true;
}

bool jsBodySetCreated(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 1, "expecting 1 argument - boolean");
  if (body == nullptr) return false;
  body->setCreated(jsToFlag(args[0]));
  return true;
}

bool jsBodyType(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 0, kBodyNoArguments);
  return body != nullptr && setBodyString(cx, args, body->type());
}

bool jsBodySetPhysics(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 1, "expecting 1 argument - boolean");
  if (body == nullptr) return false;
  body->setPhysics(jsToFlag(args[0]));
  return true;
}

bool jsBodyIsPhysics(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 0, kBodyNoArguments);
  if (body == nullptr) return false;
  args.rval().setBoolean(body->physicsEnabled());
  return true;
}

bool jsBodySetCollisionGroup(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 1, "expecting 1 argument - group");
  if (body == nullptr) return false;
  std::string group;
  if (!jsToString(cx, args[0], &group)) return false;
  // Unlike setType, the name is not compared with a list here; whatever text the argument converts
  // to goes to the component.
  body->setCollisionGroup(group);
  return true;
}

bool jsBodyCollisionGroup(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 0, kBodyNoArguments);
  return body != nullptr && setBodyString(cx, args, body->collisionGroupName());
}

bool jsBodyActivate(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 0, kBodyNoArguments);
  if (body == nullptr) return false;
  body->activateBody();
  return true;
}

bool jsBodyDisableDeactivation(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 1, "expecting 1 argument - boolean");
  if (body == nullptr) return false;
  body->disableDeactivation(jsToFlag(args[0]));
  return true;
}

// Without a body: (0, 0, 0).
bool jsBodyPredictedPosition(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 1, "expecting 1 argument - time");
  return body != nullptr && BodyNatives::vectorResult(cx, args, bodyVec3(body->predictedPosition(jsToFloat(args[0]))));
}

bool jsBodyClearVelocities(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 0, kBodyNoArguments);
  if (body == nullptr) return false;
  body->clearVelocities();
  return true;
}

// The entity of an "Entity" object; null (reported) for anything without one.
QKEntityCc* bodyEntityArgument(JSContext* cx, JS::HandleValue value) {
  // Callers must return false on null, since the error is already reported. This keeps a bad
  // argument, which is an error, apart from an entity that merely does not touch the body, which
  // gets an ordinary answer.
  auto* entity = jsNativeOf<QKEntityCc>(value, QKScriptClassId::kEntity);
  if (entity == nullptr) jsReportNullReference(cx);
  return entity;
}

bool defineBodyProperty(JSContext* cx, JS::HandleObject record, const char* name, JS::HandleValue value) {
  // The flags make the property show up in enumeration and prevent its deletion. It is not
  // read-only, so a script may still assign to it; that changes the record alone, not the body.
  return JS_DefineProperty(cx, record, name, value, JSPROP_ENUMERATE | JSPROP_PERMANENT);
}

bool defineBodyVector(JSContext* cx, JS::HandleObject record, const char* name, const btVector3& value) {
  JS::RootedValue vector(cx);
  // A vector that cannot be made is stored as null, so the property exists either way.
  jsSetObjectOrNull(&vector, jsNewVec3(cx, bodyVec3(value)));
  return defineBodyProperty(cx, record, name, vector);
}

// {entity, collisionPoints: [{impulse, position, normal}...], totalImpulse} of one touching
// entity.
JSObject* contactRecord(JSContext* cx, QKEntityCc* entity, const QKComponentPhysics3D::Contact& contact) {
  // Each object built here is held in a rooted variable, because every later allocation may run
  // the garbage collector, which could free or move an object held by a bare pointer.
  JS::RootedObject record(cx, JS_NewPlainObject(cx));
  if (!record) return nullptr;
  JS::RootedValue value(cx);
  jsSetObjectOrNull(&value, jsEntityObject(entity));
  if (!defineBodyProperty(cx, record, "entity", value)) return nullptr;
  // The array gets its final length at once, and the loop then fills each index from 0 up.
  JS::RootedObject points(cx, JS::NewArrayObject(cx, contact.points.size()));
  if (!points) return nullptr;
  // Summed in double, so adding many small float impulses loses less precision. Impulses of 0.5,
  // 1.25 and 2 give a totalImpulse of 3.75; with no points the total is 0 and the array is empty.
  double total = 0.0;
  JS::RootedObject point(cx);
  for (std::size_t i = 0; i < contact.points.size(); ++i) {
    const btManifoldPoint& manifold = contact.points[i];
    // One rooted variable serves all points. Reusing it is fine because the previous point is by
    // then an element of the array, which keeps it alive.
    point = JS_NewPlainObject(cx);
    if (!point) return nullptr;
    // The impulse is what Bullet's solver applied at this point. Position and normal below are
    // both in world space and both taken from the B side of the contact pair, so they belong
    // together.
    value.set(jsNumberValue(manifold.m_appliedImpulse));
    if (!defineBodyProperty(cx, point, "impulse", value) ||
        !defineBodyVector(cx, point, "position", manifold.m_positionWorldOnB) ||
        !defineBodyVector(cx, point, "normal", manifold.m_normalWorldOnB)) {
      return nullptr;
    }
    value.setObject(*point);
    // The element is set before the sum grows, and a failure drops the whole record: a script gets
    // a complete record or none.
    if (!JS_SetElement(cx, points, static_cast<std::uint32_t>(i), value)) return nullptr;
    total += manifold.m_appliedImpulse;
  }
  value.setObject(*points);
  if (!defineBodyProperty(cx, record, "collisionPoints", value)) return nullptr;
  value.set(jsNumberValue(total));
  if (!defineBodyProperty(cx, record, "totalImpulse", value)) return nullptr;
  // The result leaves its root here, so the caller has to store it in a rooted value before it
  // allocates anything else.
  return record;
}

// With an entity: its record, or null when it does not touch the body. Without: the records of
// every touching entity.
bool jsBodyCollisionData(JSContext* cx, const JS::CallArgs& args) {
  // Takes a lowest and a highest argument count, unlike checkedBody, which wants one exact count.
  QKComponentPhysics3D* body = jsCheckedComponent<QKComponentPhysics3D, kBodyClassId>(
      cx, args, 0, 1, "expecting 0 or 1 arguments - entity[optional]");
  if (body == nullptr) return false;
  // The count decides, not the value: collisionData(undefined) has one argument, so it takes this
  // branch and is reported as a null reference instead of listing all contacts.
  if (args.length() == 1) {
    QKEntityCc* entity = bodyEntityArgument(cx, args[0]);
    if (entity == nullptr) return false;
    // Contacts are keyed by the entity pointer, so the lookup finds the very same entity and not
    // one that is merely equal to it. Comparing with end() relies on contacts() giving the same
    // container both times.
    auto found = body->contacts().find(entity);
    if (found == body->contacts().end()) {
      args.rval().setNull();
      return true;
    }
    JSObject* record = contactRecord(cx, entity, found->second);
    if (record == nullptr) return false;
    args.rval().setObject(*record);
    return true;
  }
  // A body that touches nothing gives an empty array, not null, so scripts can loop over the
  // result without a test.
  JS::RootedObject records(cx, JS::NewArrayObject(cx, body->contacts().size()));
  if (!records) return false;
  std::uint32_t index = 0;
  JS::RootedValue value(cx);
  // Records follow the container's own iteration order, so a script should find an entity through
  // the record's entity property and not by its index.
  for (const auto& [entity, contact] : body->contacts()) {
    JSObject* record = contactRecord(cx, entity, contact);
    if (record == nullptr) return false;
    // The bare pointer goes into the rooted value before JS_SetElement, which may allocate.
    value.setObject(*record);
    if (!JS_SetElement(cx, records, index++, value)) return false;
  }
  args.rval().setObject(*records);
  return true;
}

bool jsBodyHasCollision(JSContext* cx, const JS::CallArgs& args) {
  QKComponentPhysics3D* body = checkedBody(cx, args, 1, "expecting 1 arguments - entity");
  if (body == nullptr) return false;
  QKEntityCc* entity = bodyEntityArgument(cx, args[0]);
  if (entity == nullptr) return false;
  // Only asks whether an entry exists and builds no record, so it is much cheaper than
  // collisionData when a script needs just yes or no.
  args.rval().setBoolean(body->contacts().count(entity) != 0);
  return true;
}

// The table keeps the published order; "setDynamic" is "setActive" and "angularFactor" is
// "linearFactor" (it returns the linear factor: scripts rely on it).
const JSFunctionSpec kBodyMethods[] = {
    QK_JS_FN("setActive", BodyNatives::setActive, 1),
    QK_JS_FN("setDynamic", BodyNatives::setActive, 1),
    QK_JS_FN("setType", jsBodySetType, 1),
    QK_JS_FN("setCreated", jsBodySetCreated, 1),
    QK_JS_FN("type", jsBodyType, 0),
    QK_JS_FN("setPhysics", jsBodySetPhysics, 1),
    QK_JS_FN("isPhysics", jsBodyIsPhysics, 0),
    QK_JS_FN("setCollisionGroup", jsBodySetCollisionGroup, 1),
    QK_JS_FN("collisionGroup", jsBodyCollisionGroup, 0),
    QK_JS_FN("activateBody", jsBodyActivate, 0),
    QK_JS_FN("setLinearVelocity", (jsSetBodyVector<&QKComponentPhysics3D::setLinearVelocity, kSetLinearVelocity>), 3),
    QK_JS_FN("linearVelocity", jsBodyVector<&QKComponentPhysics3D::linearVelocity>, 0),
    QK_JS_FN("setAngularVelocity", (jsSetBodyVector<&QKComponentPhysics3D::setAngularVelocity, kSetAngularVelocity>),
             3),
    QK_JS_FN("angularVelocity", jsBodyVector<&QKComponentPhysics3D::angularVelocity>, 0),
    QK_JS_FN("rebuildShape", BodyNatives::rebuildShape, 0),
    QK_JS_FN("disableDeactivation", jsBodyDisableDeactivation, 1),
    QK_JS_FN("predictedPosition", jsBodyPredictedPosition, 1),
    QK_JS_FN("setLinearFactor", (jsSetBodyVector<&QKComponentPhysics3D::setLinearFactor, kSetLinearFactor>), 3),
    QK_JS_FN("linearFactor", jsBodyVector<&QKComponentPhysics3D::linearFactor>, 0),
    QK_JS_FN("setAngularFactor", (jsSetBodyVector<&QKComponentPhysics3D::setAngularFactor, kSetAngularFactor>), 3),
    QK_JS_FN("angularFactor", jsBodyVector<&QKComponentPhysics3D::linearFactor>, 0),
    QK_JS_FN("setRestitution", (jsSetBodyNumber<&QKComponentPhysics3D::setRestitution, kSetRestitution>), 1),
    QK_JS_FN("restitution", jsBodyNumber<&QKComponentPhysics3D::restitution>, 0),
    QK_JS_FN("setGravity", (jsSetBodyVector<&QKComponentPhysics3D::setBodyGravity, kSetBodyGravity>), 3),
    QK_JS_FN("setFriction", (jsSetBodyNumber<&QKComponentPhysics3D::setFriction, kSetFriction>), 1),
    QK_JS_FN("friction", jsBodyNumber<&QKComponentPhysics3D::friction>, 0),
    QK_JS_FN("gravity", jsBodyVector<&QKComponentPhysics3D::bodyGravity>, 0),
    QK_JS_FN("setShapeType", BodyNatives::setShapeType, 1),
    QK_JS_FN("shapeType", BodyNatives::shapeType, 0),
    QK_JS_FN("setMesh", BodyNatives::setMesh, 1),
    QK_JS_FN("mesh", BodyNatives::mesh, 0),
    QK_JS_FN("setMass", (jsSetBodyNumber<&QKComponentPhysics3D::setMass, kSetMass>), 1),
    QK_JS_FN("mass", jsBodyNumber<&QKComponentPhysics3D::mass>, 0),
    QK_JS_FN("parentEntity", BodyNatives::parentEntity, 0),
    QK_JS_FN("setShapePosition", BodyNatives::setShapePosition, 3),
    QK_JS_FN("shapePosition", BodyNatives::shapePosition, 0),
    QK_JS_FN("setShapeRotation", BodyNatives::setShapeRotation, 3),
    QK_JS_FN("shapeRotation", BodyNatives::shapeRotation, 0),
    QK_JS_FN("setShapeScale", BodyNatives::setShapeScale, 3),
    QK_JS_FN("shapeScale", BodyNatives::shapeScale, 0),
    QK_JS_FN("collisionData", jsBodyCollisionData, 0),
    QK_JS_FN("hasCollision", jsBodyHasCollision, 1),
    QK_JS_FN("setAffectedAsset", BodyNatives::setAffectedAsset, 1),
    QK_JS_FN("affectedAsset", BodyNatives::affectedAsset, 0),
    QK_JS_FN("clearVelocities", jsBodyClearVelocities, 0),
    JS_FS_END,
};

}  // namespace

// The class is set up like the collision component's: a wrapper private and the component family,
// which is the family the shared component operations look up. The natives in kBodyMethods are
// instantiated for kBodyClassId, so the table must be installed under that id and no other.
void installComponentPhysics3DClass() {
  QKScriptClassDefinition definition;
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  definition.families = kScriptFamilyComponent;
  definition.methods = kBodyMethods;
  installScriptClass(kBodyClassId, definition);
}

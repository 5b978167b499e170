/*
 * Gives scripts sphere and ray queries on a dynamics world, plus getters and setters for three of
 * its float factors. Each query goes through readQuery, which checks the argument count, the world
 * behind `this`, the numbers and then the filter before the world is asked anything. The list
 * queries turn their hits into script objects through setQueryResult and hitArray. The installer
 * hands the method table to the class record.
 */
#include "scriptclasses/QKScriptPhysicsWorldClass.h"

#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <cstdint>
#include <string>
#include <vector>

#include "components/QKComponentCollision.h"
#include "components/QKComponentPhysics3D.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptComponentShapeNatives.h"
#include "scriptclasses/QKScriptPhysicsValues.h"
#include "world3d/QKPhysicsWorld.h"

namespace {

constexpr QKScriptClassId kWorldClassId = QKScriptClassId::kPhysicsWorld;
constexpr char kWorldNoArguments[] = "expecting 0 arguments";

// The masks a query names; any other text takes the default mask.
struct WorldFilterName {
  const char* name;
  std::int16_t mask;
};
constexpr WorldFilterName kWorldFilterNames[] = {
    {"kSensor", 4}, {"kEnemy", 16}, {"kPlatform", 32}, {"kCoin", 64}, {"kCharacter", 128},
};

QKDiscreteDynamicsWorld* worldOf(const JS::CallArgs& args) {
  return jsThisNative<QKDiscreteDynamicsWorld>(args, kWorldClassId);
}

// Both bounds are inclusive. The count is checked before the world, so a call that has a wrong
// count and no world reports `message`, not the null reference. A nullptr result means the error
// is already reported, so callers just return false.
QKDiscreteDynamicsWorld* checkedWorld(JSContext* cx, const JS::CallArgs& args, unsigned least, unsigned most,
                                      const char* message) {
  if (args.length() < least || args.length() > most) {
    jsReportError(cx, "%s", message);
    return nullptr;
  }
  QKDiscreteDynamicsWorld* world = worldOf(args);
  if (world == nullptr) jsReportNullReference(cx);
  return world;
}

// The filter of a query's third argument; false (reported) for a value that names none.
bool queryFilter(JSContext* cx, const JS::CallArgs& args, QKCollisionFilter* filter) {
  *filter = QKCollisionFilter::unfiltered();
  // Only an absent argument means no filter here: an explicit undefined counts as the third
  // argument and goes through the tests below.
  if (args.length() < 3) return true;
  JS::HandleValue value = args[2];
  if (value.isString()) {
    std::string name;
    if (!jsToString(cx, value, &name)) return false;
    for (const WorldFilterName& row : kWorldFilterNames) {
      // The match is exact, case included: "kEnemy" gives bits(1, 16). Text that matches no row
      // leaves the unfiltered value set at the top, and the query still runs.
      if (name == row.name) *filter = QKCollisionFilter::bits(1, row.mask);
    }
    return true;
  }
  if (jsIsOfClass(value, QKScriptClassId::kAssetModel)) {
    *filter = QKCollisionFilter::asset(jsModelOf(value, QKScriptClassId::kAssetModel));
    return true;
  }
  if (jsIsOfClass(value, QKScriptClassId::kEntity)) {
    *filter = QKCollisionFilter::entity(jsNativeOf<QKEntityCc>(value, QKScriptClassId::kEntity));
    return true;
  }
  return jsReportError(cx, "invalid filter");
}

// A query's world, its point (the sphere's centre, the ray's start), its second argument (the
// sphere's radius in x, or the ray's end) and its filter. A point or radius outside what Bullet
// holds refuses the query: it finds nothing.
struct WorldQuery {
  QKDiscreteDynamicsWorld* world = nullptr;
  engine::Vec3 from{0, 0, 0};
  engine::Vec3 second{0, 0, 0};
  QKCollisionFilter filter;
};
// `call` names the query in a range error, `message` is the text for a wrong argument count. On
// false an error is reported and `query` may be partly filled, so it must not be used.
bool readQuery(JSContext* cx, const JS::CallArgs& args, const char* call, const char* message, bool ray,
               WorldQuery* query) {
  query->world = checkedWorld(cx, args, 2, 3, message);
  if (query->world == nullptr) return false;
  jsToVec3(cx, args[0], &query->from);
  if (ray) {
    jsToVec3(cx, args[1], &query->second);
  } else {
    // A radius of 2.5 becomes second = {2.5, 0, 0}. The zeros left in y and z let the one
    // six-value check below serve spheres and rays alike.
    query->second.x = jsToFloat(args[1]);
  }
  const engine::Vec3& from = query->from;
  const engine::Vec3& second = query->second;
  // The filter is read last: when a number is refused, && skips queryFilter, so one call never
  // reports both errors.
  return jsPhysicsHolds(cx, call, QKWorldBounds::Kind::kSigned, from.x, from.y, from.z, second.x, second.y, second.z) &&
         queryFilter(cx, args, &query->filter);
}

constexpr char kSphereQueryArguments[] = "expecting 2 arguments. position, radius, filter:optional";

bool jsCheckSphereCollision(JSContext* cx, const JS::CallArgs& args) {
  WorldQuery query;
  if (!readQuery(cx, args, "checkSphereCollision", kSphereQueryArguments, false, &query)) return false;
  args.rval().setBoolean(query.world->checkSphereCollision(query.from, query.second.x, query.filter));
  return true;
}

// Scripts can list the property and write to it, but cannot delete or reconfigure it.
bool defineWorldProperty(JSContext* cx, JS::HandleObject record, const char* name, JS::HandleValue value) {
  return JS_DefineProperty(cx, record, name, value, JSPROP_ENUMERATE | JSPROP_PERMANENT);
}

// The body wins when a hit carries both a body and a sensor; a hit with neither gives nullptr.
JSObject* hitComponentObject(const QKCollisionHit& hit) {
  if (hit.body != nullptr) return hit.body->jsObject();
  return hit.sensor != nullptr ? hit.sensor->jsObject() : nullptr;
}

// An array of the hits: the components' objects, or records {object, hitPoint} for rays.
JSObject* hitArray(JSContext* cx, const std::vector<QKCollisionHit>& hits, bool withPoints) {
  // Array, value and record are rooted because each pass of the loop can allocate, and a
  // collection may then move or free what is not rooted.
  JS::RootedObject array(cx, JS::NewArrayObject(cx, hits.size()));
  if (!array) return nullptr;
  JS::RootedValue value(cx);
  JS::RootedObject record(cx);
  for (std::size_t i = 0; i < hits.size(); ++i) {
    // `value` is reused within a pass. For rays it holds the component until that is defined as
    // "object", then the point, then the record itself, which is what the array stores. Without
    // points the component goes into the array directly.
    jsSetObjectOrNull(&value, hitComponentObject(hits[i]));
    if (withPoints) {
      record = JS_NewPlainObject(cx);
      if (!record || !defineWorldProperty(cx, record, "object", value)) return nullptr;
      jsSetObjectOrNull(&value, jsNewVec3(cx, hits[i].hitPoint));
      if (!defineWorldProperty(cx, record, "hitPoint", value)) return nullptr;
      value.setObject(*record);
    }
    if (!JS_SetElement(cx, array, static_cast<std::uint32_t>(i), value)) return nullptr;
  }
  return array;
}

// The result is one record with two arrays, "bodies" and "sensors", both present even when empty.
// It reaches the return value only once complete; a failure part way returns false.
bool setQueryResult(JSContext* cx, const JS::CallArgs& args, const QKCollisionQueryResult& result, bool withPoints) {
  JS::RootedObject record(cx, JS_NewPlainObject(cx));
  if (!record) return false;
  JS::RootedValue list(cx);
  JSObject* bodies = hitArray(cx, result.bodies, withPoints);
  if (bodies == nullptr) return false;
  // hitArray returns a raw pointer, so it goes into the rooted `list` before the next call that
  // can allocate. The sensors below follow the same order.
  list.setObject(*bodies);
  if (!defineWorldProperty(cx, record, "bodies", list)) return false;
  JSObject* sensors = hitArray(cx, result.sensors, withPoints);
  if (sensors == nullptr) return false;
  list.setObject(*sensors);
  if (!defineWorldProperty(cx, record, "sensors", list)) return false;
  args.rval().setObject(*record);
  return true;
}

bool jsGetSphereCollisions(JSContext* cx, const JS::CallArgs& args) {
  WorldQuery query;
  if (!readQuery(cx, args, "getSphereCollisions", kSphereQueryArguments, false, &query)) return false;
  return setQueryResult(cx, args, query.world->getSphereCollisions(query.from, query.second.x, query.filter), false);
}

bool jsWorldRayTest(JSContext* cx, const JS::CallArgs& args) {
  WorldQuery query;
  if (!readQuery(cx, args, "rayTest", "expecting 3 arguments. from, to, filter:optional", true, &query)) return false;
  // Rays ask for points, so their elements are records, while the sphere query's are bare
  // component objects.
  return setQueryResult(cx, args, query.world->rayTest(query.from, query.second, query.filter), true);
}

// The field is a template argument, so each factor gets its own native without a lookup at run
// time.
template <float QKDiscreteDynamicsWorld::*Factor>
bool jsWorldFactor(JSContext* cx, const JS::CallArgs& args) {
  QKDiscreteDynamicsWorld* world = checkedWorld(cx, args, 0, 0, kWorldNoArguments);
  if (world == nullptr) return false;
  args.rval().set(jsNumberValue(world->*Factor));
  return true;
}

template <float QKDiscreteDynamicsWorld::*Factor, const char* Message>
bool jsSetWorldFactor(JSContext* cx, const JS::CallArgs& args) {
  QKDiscreteDynamicsWorld* world = checkedWorld(cx, args, 1, 1, Message);
  if (world == nullptr) return false;
  world->*Factor = jsToFloat(args[0]);
  return true;
}

// These are named arrays because a string literal cannot be a template argument, and
// jsSetWorldFactor takes its message as one.
constexpr char kTimeWarpArgument[] = "expecting 1 argument - timeWarp";
constexpr char kSubStepsArgument[] = "expecting 1 argument - steps";
constexpr char kTimeStepArgument[] = "expecting 1 argument - timeStep";

// The setters stand in parentheses so that the comma between their template arguments does not
// split the macro's arguments. The queries' counts leave out the optional filter.
const JSFunctionSpec kWorldMethods[] = {
    QK_JS_FN("checkSphereCollision", jsCheckSphereCollision, 2),
    QK_JS_FN("getSphereCollisions", jsGetSphereCollisions, 2),
    QK_JS_FN("rayTest", jsWorldRayTest, 2),
    QK_JS_FN("timeWarp", jsWorldFactor<&QKDiscreteDynamicsWorld::timeScale>, 0),
    QK_JS_FN("setTimeWarp", (jsSetWorldFactor<&QKDiscreteDynamicsWorld::timeScale, kTimeWarpArgument>), 1),
    QK_JS_FN("subSteps", jsWorldFactor<&QKDiscreteDynamicsWorld::maxSubSteps>, 0),
    QK_JS_FN("setSubSteps", (jsSetWorldFactor<&QKDiscreteDynamicsWorld::maxSubSteps, kSubStepsArgument>), 1),
    QK_JS_FN("timeStep", jsWorldFactor<&QKDiscreteDynamicsWorld::fixedStepFactor>, 0),
    QK_JS_FN("setTimeStep", (jsSetWorldFactor<&QKDiscreteDynamicsWorld::fixedStepFactor, kTimeStepArgument>), 1),
    JS_FS_END,
};

}  // namespace

void installPhysicsWorldClass() {
  QKScriptClassDefinition definition;
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  definition.methods = kWorldMethods;
  installScriptClass(kWorldClassId, definition);
}

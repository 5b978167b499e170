/*
 * Lets scripts read and steer a scene path through weak handles made by jsNewScenePath. A native
 * first goes through checkedPath, which tests the argument count and finds the path behind `this`;
 * it then converts its arguments, calls the path and wraps the answer as a number, vector,
 * quaternion or record. No state is kept here, so an answer reflects the QKScenePath at the time
 * of the call. Anchor positions are divided by kSceneUnitsPerModelUnit on their way to the script,
 * while path distances pass through unscaled.
 */
#include "scriptclasses/QKScriptScenePathClass.h"

#include <js/PropertyAndElement.h>

#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptValues.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKScenePath.h"

namespace scenepathclass {
namespace {

// The path of `this` once the count is right; null (and the result in `result`) otherwise,
// and for a handle whose path is gone, which answers its default.
QKScenePath* checkedPath(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message, bool* proceed) {
  *proceed = false;
  // Null is returned for two different reasons, and `proceed` tells them apart: a wrong count
  // reports an error and leaves it false, a vanished path leaves it true. Callers return
  // `proceed`, so the first fails the script's call and the second succeeds.
  if (args.length() != count) {
    jsReportError(cx, "%s", message);
    return nullptr;
  }
  *proceed = true;
  return jsThisNative<QKScenePath>(args, QKScriptClassId::kScenePath);
}

// A vector or quaternion that could not be made reaches the script as null, and the calling native
// still succeeds.
void setObjectOrNull(JS::MutableHandleValue out, JSObject* object) {
  if (object != nullptr) {
    out.setObject(*object);
  } else {
    out.setNull();
  }
}

bool jsPathPosition(JSContext* cx, const JS::CallArgs& args) {
  bool proceed = false;
  QKScenePath* path = checkedPath(cx, args, 0, "expecting 0 arguments", &proceed);
  if (proceed) args.rval().set(jsNumberValue(path != nullptr ? path->pathPosition() : 0.0));
  return proceed;
}

bool jsSetPathPosition(JSContext* cx, const JS::CallArgs& args) {
  bool proceed = false;
  QKScenePath* path = checkedPath(cx, args, 1, "expecting 1 argument", &proceed);
  // A non-null path implies that the count was right, so args[0] is known to exist here.
  if (path != nullptr) path->setPathPosition(jsToFloat(args[0]));
  return proceed;
}

bool jsPathSize(JSContext* cx, const JS::CallArgs& args) {
  bool proceed = false;
  QKScenePath* path = checkedPath(cx, args, 0, "expecting 0 arguments", &proceed);
  if (proceed) setObjectOrNull(args.rval(), jsNewVec2(cx, path != nullptr ? path->pathSize() : engine::Vec2::ZERO));
  return proceed;
}

// An entity by its node (within its own section); anything else read as a point in node units.
bool jsPositionOnPath(JSContext* cx, const JS::CallArgs& args) {
  bool proceed = false;
  QKScenePath* path = checkedPath(cx, args, 1, "expecting 1 arguments - Entity or Vec3", &proceed);
  if (!proceed) return false;
  // Zero stands unless a distance replaces it: it is the answer for a vanished path and for a
  // value that jsToVec3 cannot read as a point.
  args.rval().setInt32(0);
  if (path == nullptr) return true;
  // Null and undefined fail the call, as does an entity object without a native below; other
  // values that are no point succeed with 0.
  if (args[0].isNullOrUndefined()) return false;
  if (jsIsOfClass(args[0], QKScriptClassId::kEntity)) {
    auto* entity = jsNativeOf<QKEntityCc>(args[0], QKScriptClassId::kEntity);
    if (entity == nullptr) return false;
    args.rval().set(jsNumberValue(path->pathDistanceOf(entity, false)));
    return true;
  }
  engine::Vec3 point;
  if (jsToVec3(cx, args[0], &point)) args.rval().set(jsNumberValue(path->positionOnPath(point)));
  return true;
}

bool jsAnchorPosition(JSContext* cx, const JS::CallArgs& args) {
  bool proceed = false;
  QKScenePath* path = checkedPath(cx, args, 0, "expecting 0 arguments", &proceed);
  if (!proceed) return false;
  // The zero default is not divided, as it is the same in both units.
  const engine::Vec3 anchor =
      path != nullptr ? path->anchorPosition() / QKEntityCc::kSceneUnitsPerModelUnit : engine::Vec3::ZERO;
  setObjectOrNull(args.rval(), jsNewVec3(cx, anchor));
  return true;
}

bool jsAnchorRotationQuat(JSContext* cx, const JS::CallArgs& args) {
  bool proceed = false;
  QKScenePath* path = checkedPath(cx, args, 0, "expecting 0 arguments", &proceed);
  if (!proceed) return false;
  setObjectOrNull(args.rval(),
                  jsNewQuaternion(cx, path != nullptr ? path->anchorRotationQuat() : engine::Quaternion::identity()));
  return true;
}

bool defineRecordProperty(JSContext* cx, JS::HandleObject record, const char* name, JSObject* object) {
  // The new object is rooted before JS_DefineProperty runs, since defining a property can allocate
  // and so collect garbage.
  JS::RootedValue value(cx);
  setObjectOrNull(&value, object);
  // Without JSPROP_READONLY the script may overwrite the property, but JSPROP_PERMANENT keeps it
  // from being deleted.
  return JS_DefineProperty(cx, record, name, value, JSPROP_ENUMERATE | JSPROP_PERMANENT);
}

// {position, rotation} at the distance; the origin and no turn outside every placed section.
bool jsAnchorAtPosition(JSContext* cx, const JS::CallArgs& args) {
  bool proceed = false;
  QKScenePath* path = checkedPath(cx, args, 1, "expecting 1 arguments, float position", &proceed);
  // A vanished path succeeds without setting a result, so the script gets no record, unlike a
  // distance outside the sections.
  if (path == nullptr) return proceed;
  engine::Vec3 position;
  engine::Quaternion rotation = engine::Quaternion::identity();
  path->anchorAtPosition(jsToFloat(args[0]), position, rotation, false);
  // The record must be rooted: making the vector and the quaternion allocates while it is held.
  JS::RootedObject record(cx, JS_NewPlainObject(cx));
  if (!record) return false;
  if (!defineRecordProperty(cx, record, "position", jsNewVec3(cx, position / QKEntityCc::kSceneUnitsPerModelUnit)) ||
      !defineRecordProperty(cx, record, "rotation", jsNewQuaternion(cx, rotation))) {
    return false;
  }
  args.rval().setObject(*record);
  return true;
}

bool jsSetAutoPositionUpdate(JSContext* cx, const JS::CallArgs& args) {
  bool proceed = false;
  QKScenePath* path = checkedPath(cx, args, 1, "expecting 1 arguments", &proceed);
  if (path != nullptr) path->setFollowsCharacter(jsToFlag(args[0]));
  return proceed;
}

bool jsPathTangent(JSContext* cx, const JS::CallArgs& args) {
  bool proceed = false;
  QKScenePath* path = checkedPath(cx, args, 0, "expecting 0 arguments", &proceed);
  if (proceed) setObjectOrNull(args.rval(), jsNewVec3(cx, path != nullptr ? path->pathTangent() : engine::Vec3::ZERO));
  return proceed;
}

// The number in a row does not enforce a count; the natives check that themselves. setPathPosition
// is listed with 0 and accepts exactly 1.
const JSFunctionSpec kScenePathMethods[] = {
    QK_JS_FN("pathPosition", jsPathPosition, 0),
    QK_JS_FN("setPathPosition", jsSetPathPosition, 0),
    QK_JS_FN("pathSize", jsPathSize, 0),
    QK_JS_FN("positionOnPath", jsPositionOnPath, 1),
    QK_JS_FN("anchorPosition", jsAnchorPosition, 0),
    QK_JS_FN("anchorRotationQuat", jsAnchorRotationQuat, 0),
    QK_JS_FN("anchorAtPosition", jsAnchorAtPosition, 3),
    QK_JS_FN("setAutoPositionUpdate", jsSetAutoPositionUpdate, 1),
    QK_JS_FN("pathTangent", jsPathTangent, 0),
    JS_FS_END,
};

}  // namespace
}  // namespace scenepathclass

JSObject* jsNewScenePath(JSContext* cx, QKScenePath* path) {
  if (path == nullptr) return nullptr;
  return jsNewWeakHandle(cx, QKScriptClassId::kScenePath, path);
}

void installScenePathClass() {
  QKScriptClassDefinition definition;
  // Has to agree with jsNewScenePath, which attaches the path through jsNewWeakHandle.
  definition.privateKind = QKScriptPrivateKind::kWeakHandle;
  definition.methods = scenepathclass::kScenePathMethods;
  installScriptClass(QKScriptClassId::kScenePath, definition);
}

/*
 * Gives scripts the methods of a collision component, most of them shared shape natives
 * instantiated for this component type and class id. Two natives are written here: one turns the
 * entity that entered last into a script object, the other tells whether the component is gone.
 * The method table ties names to natives, and the installer hands that table to the host under the
 * same id.
 */
#include "scriptclasses/QKScriptComponentCollisionClass.h"

#include "components/QKComponentCollision.h"
#include "scriptclasses/QKScriptComponentShapeNatives.h"
#include "world3d/QKEntityLevelPathCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

// The natives, the removal test and the installer all use this one id. If they differed, a method
// could be installed on objects that its own check of this refuses.
constexpr QKScriptClassId kCollisionClassId = QKScriptClassId::kComponentCollision;
using CollisionNatives = QKComponentShapeNatives<QKComponentCollision, kCollisionClassId>;

// The entity that entered last: a level-path section stands for the scene's path, any other
// entity for itself.
bool jsCollisionObject(JSContext* cx, const JS::CallArgs& args) {
  // A null component means the call has failed, so false goes straight back to the engine.
  QKComponentCollision* component = CollisionNatives::checked(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  QKEntityCc* entered = component->lastEntered();
  if (entered == nullptr) {
    // Nothing has entered, which is an ordinary answer and not an error: the script gets null and
    // the call succeeds.
    args.rval().setNull();
  } else if (dynamic_cast<QKEntityLevelPathCc*>(entered) != nullptr) {
    // A section without a scene gives null too, so scripts have to expect null even after
    // something has entered.
    QKScreenScene3D* scene = entered->scene();
    jsSetObjectOrNull(
        args.rval(), scene != nullptr ? jsNewWeakHandle(cx, QKScriptClassId::kScenePath, scene->scenePath()) : nullptr);
  } else {
    jsSetObjectOrNull(args.rval(), jsEntityObject(entered));
  }
  return true;
}

// Never "null reference": a wrapper whose component is gone answers true.
bool jsCollisionIsRemoved(JSContext* cx, const JS::CallArgs& args) {
  // The argument count is tested before the component, so a call with extra arguments is an error
  // even on a wrapper whose component is gone.
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  args.rval().setBoolean(jsThisNative<QKComponent>(args, kCollisionClassId) == nullptr);
  return true;
}

// SpiderMonkey reads the table up to JS_FS_END, so new rows go before it. Both collisionObject and
// collisionEntity run the same native and give the same result.
const JSFunctionSpec kCollisionMethods[] = {
    QK_JS_FN("setActive", CollisionNatives::setActive, 1),
    QK_JS_FN("collisionObject", jsCollisionObject, 0),
    QK_JS_FN("collisionEntity", jsCollisionObject, 0),
    QK_JS_FN("rebuildShape", CollisionNatives::rebuildShape, 0),
    QK_JS_FN("setShapeType", CollisionNatives::setShapeType, 1),
    QK_JS_FN("shapeType", CollisionNatives::shapeType, 0),
    QK_JS_FN("setShapePosition", CollisionNatives::setShapePosition, 3),
    QK_JS_FN("shapePosition", CollisionNatives::shapePosition, 0),
    QK_JS_FN("setShapeRotation", CollisionNatives::setShapeRotation, 3),
    QK_JS_FN("shapeRotation", CollisionNatives::shapeRotation, 0),
    QK_JS_FN("setShapeScale", CollisionNatives::setShapeScale, 3),
    QK_JS_FN("shapeScale", CollisionNatives::shapeScale, 0),
    QK_JS_FN("setMesh", CollisionNatives::setMesh, 1),
    QK_JS_FN("mesh", CollisionNatives::mesh, 0),
    QK_JS_FN("setAffectedAsset", CollisionNatives::setAffectedAsset, 1),
    QK_JS_FN("affectedAsset", CollisionNatives::affectedAsset, 0),
    QK_JS_FN("parentEntity", CollisionNatives::parentEntity, 0),
    QK_JS_FN("isRemoved", jsCollisionIsRemoved, 0),
    JS_FS_END,
};

}  // namespace

void installComponentCollisionClass() {
  QKScriptClassDefinition definition;
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  definition.families = kScriptFamilyComponent;
  definition.methods = kCollisionMethods;
  installScriptClass(kCollisionClassId, definition);
}

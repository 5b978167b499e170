/*
 * Serves the sun, spot light and point light classes from one shared set of natives. Placement,
 * visibility and removal act on the entity found from `this`, while colour, intensity, range and
 * cut-off angle go one step further, to the light node that entity carries. The method tables at
 * the end decide which class offers which natives. Only positions are converted between script and
 * scene units; rotations and light values are passed on without that scale.
 */
#include "scriptclasses/QKScriptLightClasses.h"

#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptReporter.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "world3d/QKEntityLightCc.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKEntityPointLightCc.h"

namespace {

// Scene units per script unit: setters multiply by it and getters divide. At 50, a light at scene
// x = 100 reads as 2, and setting 2 puts it back at 100.
constexpr float kLightSceneScale = QKEntityCc::kSceneUnitsPerModelUnit;

// The light entity of `this` for every light class; null for an object without a native.
QKEntityCc* lightEntityOf(const JS::CallArgs& args) {
  // This asks for the entity family, not for a light. The placement natives need no more than
  // that; for the light values, lightNodeOf settles whether a light is there.
  return jsNativeOfFamily<QKEntityCc>(args.thisv(), kScriptFamilyEntity);
}

// The light node the entity carries: the sun keeps it in its own member, the spot and point
// lights in theirs.
QKEntityLightCc* lightNodeOf(QKEntityCc* entity) {
  if (auto* sun = dynamic_cast<QKEntityLightSunCc*>(entity)) return sun->light();
  // A single entity type covers spot and point lights, so both reach their values through the same
  // node class. An entity that matches neither cast gives null.
  if (auto* lamp = dynamic_cast<QKEntityPointLightCc*>(entity)) return lamp->light();
  return nullptr;
}

// Every native's first step: the count, then the entity.
QKEntityCc* checkedLight(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message) {
  // The count comes first, so a wrong call on a dead handle is reported as a count error. Passing
  // this test is also what lets the setters read args[0]. A null result means the error is already
  // reported, and callers just return false.
  if (args.length() != count) {
    jsReportError(cx, "%s", message);
    return nullptr;
  }
  QKEntityCc* entity = lightEntityOf(args);
  if (entity == nullptr) jsReportNullReference(cx);
  return entity;
}

// As checkedLight, for the natives of the light node's values.
QKEntityLightCc* checkedLightNode(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message) {
  QKEntityCc* entity = checkedLight(cx, args, count, message);
  QKEntityLightCc* light = entity != nullptr ? lightNodeOf(entity) : nullptr;
  // A missing entity was already reported by checkedLight. Only an entity that carries no light
  // node is reported here; without the first test, one failed call would be reported twice.
  if (entity != nullptr && light == nullptr) jsReportNullReference(cx);
  return light;
}

// Answers true even for a null object, which the script then receives as null. The fixed result
// lets getters chain it after their entity test with &&.
bool setObjectResult(const JS::CallArgs& args, JSObject* object) {
  args.rval().setObjectOrNull(object);
  return true;
}

// A vector argument; anything that is not an object reads as (0, 0, 0).
engine::Vec3 vec3Argument(JSContext* cx, JS::HandleValue value) {
  engine::Vec3 vector(0.0f, 0.0f, 0.0f);
  // The reset throws away whatever a failed conversion had written, so a half-read vector cannot
  // reach the light.
  if (!jsToVec3(cx, value, &vector)) vector = engine::Vec3(0.0f, 0.0f, 0.0f);
  return vector;
}

bool jsLightPosition(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCc* entity = checkedLight(cx, args, 0, "expecting 0 arguments");
  // The && does the guarding: the entity is read and the vector built only once the entity is
  // known to exist.
  return entity != nullptr && setObjectResult(args, jsNewVec3(cx, entity->getPosition3D() * (1.0f / kLightSceneScale)));
}

bool jsLightSetPosition(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCc* entity = checkedLight(cx, args, 1, "expecting 1 arguments - position");
  if (entity == nullptr) return false;
  // An argument that is not an object moves the light to the origin instead of failing. A position
  // of (1, 2, 0) is stored as (50, 100, 0).
  entity->setPosition3D(vec3Argument(cx, args[0]) * kLightSceneScale);
  return true;
}

bool jsLightRotation(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCc* entity = checkedLight(cx, args, 0, "expecting 0 arguments");
  return entity != nullptr && setObjectResult(args, jsNewVec3(cx, entity->getRotation3D()));
}

bool jsLightRotationQuat(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCc* entity = checkedLight(cx, args, 0, "expecting 0 arguments");
  return entity != nullptr && setObjectResult(args, jsNewQuaternion(cx, entity->getRotationQuat()));
}

bool jsLightSetRotation(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCc* entity = checkedLight(cx, args, 1, "expecting 1 arguments - rotation");
  if (entity == nullptr) return false;
  const engine::Vec3 angles = vec3Argument(cx, args[0]);
  // Each axis is wrapped by itself, so the entity can receive a different number from the one the
  // script gave: 370 arrives as -350, two whole turns away and thus the same orientation.
  entity->setRotation3D(engine::Vec3(jsWrappedAngle(angles.x), jsWrappedAngle(angles.y), jsWrappedAngle(angles.z)));
  return true;
}

// An unreadable quaternion is reported by the conversion; the light then takes no rotation and
// the call goes on.
bool jsLightSetRotationQuat(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCc* entity = checkedLight(cx, args, 1, "expecting 1 arguments - rotation");
  if (entity == nullptr) return false;
  engine::Quaternion rotation;
  if (!jsToQuaternion(cx, args[0], &rotation)) {
    // The native goes on to return true, so the exception is dealt with here and not left pending
    // behind a call that succeeded.
    jsReportPendingException(cx, QKScriptErrorText::kMessage);
    // The identity replaces anything half-read. The light's earlier rotation is overwritten, not
    // kept.
    rotation = engine::Quaternion::identity();
  }
  entity->setRotationQuat(rotation);
  return true;
}

bool jsLightIsVisible(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCc* entity = checkedLight(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  args.rval().setBoolean(entity->isVisible());
  return true;
}

bool jsLightSetVisible(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCc* entity = checkedLight(cx, args, 1, "expecting 1 arguments - visibility");
  if (entity == nullptr) return false;
  entity->setVisible(jsToFlag(args[0]));
  return true;
}

bool jsLightColor(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLightCc* light = checkedLightNode(cx, args, 0, "expecting 0 arguments");
  return light != nullptr && setObjectResult(args, jsNewVec3(cx, light->lightColor()));
}

bool jsLightSetColor(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLightCc* light = checkedLightNode(cx, args, 1, "expecting 1 arguments - color");
  if (light == nullptr) return false;
  // An argument that is not an object reads as zero in all three components, so a mistaken call
  // changes the colour instead of raising an error.
  light->setLightColor(vec3Argument(cx, args[0]));
  return true;
}

bool jsLightIntensity(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLightCc* light = checkedLightNode(cx, args, 0, "expecting 0 arguments");
  if (light == nullptr) return false;
  args.rval().set(jsNumberValue(light->intensity()));
  return true;
}

bool jsLightSetIntensity(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLightCc* light = checkedLightNode(cx, args, 1, "expecting 1 arguments - intensity");
  if (light == nullptr) return false;
  // No limits are applied on this side; negative or very large numbers reach the light node as
  // given.
  light->setIntensity(jsToFloat(args[0]));
  return true;
}

bool jsLightRange(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLightCc* light = checkedLightNode(cx, args, 0, "expecting 0 arguments");
  if (light == nullptr) return false;
  args.rval().set(jsNumberValue(light->range()));
  return true;
}

bool jsLightSetRange(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLightCc* light = checkedLightNode(cx, args, 1, "expecting 1 arguments - range");
  if (light == nullptr) return false;
  // Unlike a position, the range is not multiplied by the scene scale: 10 reaches the light node
  // as 10, where a position of 10 becomes 500. The getter matches, so any change of unit has to be
  // made in both.
  light->setRange(jsToFloat(args[0]));
  return true;
}

bool jsLightCutOffAngle(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLightCc* light = checkedLightNode(cx, args, 0, "expecting 0 arguments");
  if (light == nullptr) return false;
  args.rval().set(jsNumberValue(light->cutOffAngle()));
  return true;
}

// Nothing here tests for a spot light; what limits this native and its getter to that class is
// that only the spot light's table lists them.
bool jsLightSetCutOffAngle(JSContext* cx, const JS::CallArgs& args) {
  QKEntityLightCc* light = checkedLightNode(cx, args, 1, "expecting 1 arguments - angle");
  if (light == nullptr) return false;
  light->setCutOffAngle(jsToFloat(args[0]));
  return true;
}

bool jsLightRemove(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCc* entity = checkedLight(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  // The entity is marked and nothing is deleted here. isRemoved does not read this mark: it
  // answers by whether the handle still finds its entity.
  entity->markRemoved();
  return true;
}

// Never "null reference": a handle whose light is gone answers true.
bool jsLightIsRemoved(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  // Goes to lightEntityOf directly, because checkedLight would turn the missing entity into an
  // error instead of an answer.
  args.rval().setBoolean(lightEntityOf(args) == nullptr);
  return true;
}

// The method tables, in the order scripts list them.
#define QK_LIGHT_ROTATION_METHODS                                                             \
  QK_JS_FN("rotation", jsLightRotation, 0), QK_JS_FN("rotationQuat", jsLightRotationQuat, 0), \
      QK_JS_FN("setRotation", jsLightSetRotation, 1), QK_JS_FN("setRotationQuat", jsLightSetRotationQuat, 1)
#define QK_LIGHT_VALUE_METHODS                                                  \
  QK_JS_FN("color", jsLightColor, 0), QK_JS_FN("setColor", jsLightSetColor, 1), \
      QK_JS_FN("intensity", jsLightIntensity, 0), QK_JS_FN("setIntensity", jsLightSetIntensity, 1)
// The world names share the natives of the plain ones, so position and worldPosition return the
// same value, and a change to either native shows under both names. The list has no end marker, so
// a table can add entries after it.
#define QK_LAMP_HEAD_METHODS                                                                                    \
  QK_JS_FN("position", jsLightPosition, 0), QK_JS_FN("worldPosition", jsLightPosition, 0),                      \
      QK_JS_FN("setPosition", jsLightSetPosition, 1), QK_JS_FN("setWorldPosition", jsLightSetPosition, 1),      \
      QK_LIGHT_ROTATION_METHODS, QK_JS_FN("isVisible", jsLightIsVisible, 0),                                    \
      QK_JS_FN("setVisible", jsLightSetVisible, 1), QK_LIGHT_VALUE_METHODS, QK_JS_FN("range", jsLightRange, 0), \
      QK_JS_FN("setRange", jsLightSetRange, 1)
// Carries the end marker, so it has to come last in a table; entries placed after it would not be
// seen.
#define QK_LAMP_TAIL_METHODS QK_JS_FN("remove", jsLightRemove, 0), QK_JS_FN("isRemoved", jsLightIsRemoved, 0), JS_FS_END

// The sun offers only rotation, colour and intensity: no position, visibility, range or removal.
// It does not use the tail list and so needs its own end marker.
const JSFunctionSpec kSunMethods[] = {QK_LIGHT_ROTATION_METHODS, QK_LIGHT_VALUE_METHODS, JS_FS_END};
const JSFunctionSpec kSpotLightMethods[] = {QK_LAMP_HEAD_METHODS, QK_JS_FN("cutOffAngle", jsLightCutOffAngle, 0),
                                            QK_JS_FN("setCutOffAngle", jsLightSetCutOffAngle, 1), QK_LAMP_TAIL_METHODS};
const JSFunctionSpec kPointLightMethods[] = {QK_LAMP_HEAD_METHODS, QK_LAMP_TAIL_METHODS};

#undef QK_LAMP_TAIL_METHODS
#undef QK_LAMP_HEAD_METHODS
#undef QK_LIGHT_VALUE_METHODS
#undef QK_LIGHT_ROTATION_METHODS

}  // namespace

// One record serves all three classes: private kind and family stay the same, and only the method
// table is swapped before each install. The tables are namespace constants, so they outlive this
// local record.
void installLightClasses() {
  QKScriptClassDefinition definition;
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  definition.families = kScriptFamilyEntity;
  definition.methods = kSunMethods;
  installScriptClass(QKScriptClassId::kSun, definition);
  definition.methods = kSpotLightMethods;
  installScriptClass(QKScriptClassId::kSpotLight, definition);
  definition.methods = kPointLightMethods;
  installScriptClass(QKScriptClassId::kPointLight, definition);
}

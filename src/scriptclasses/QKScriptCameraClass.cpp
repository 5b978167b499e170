/*
 * Gives scripts a camera object whose methods read and steer a camera entity, convert between
 * screen and world, and cast rays. Most natives run checkCamera first, which finds the entity
 * behind `this`, checks the argument count and applies the native's policy for a missing camera.
 * Plain float settings share two templates driven by CameraValue rows. Lengths are multiplied by
 * kCameraScale on the way in and divided by it on the way out where a native converts units.
 * Objects come from jsNewCamera as weak handles, so a script can hold one whose camera is gone.
 */
#include "scriptclasses/QKScriptCameraClass.h"

#include <string>

#include "engine/2d/Camera.h"
#include "engine/director/Director.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptReporter.h"
#include "script/host/QKScriptValues.h"
#include "world3d/QKEntityCameraCc.h"

namespace cameraclass {
namespace {

// Scene units per script unit. Script lengths are multiplied by it before they reach the node, and
// node lengths are divided by it before a script sees them; angles and directions are left alone.
constexpr float kCameraScale = QKEntityCc::kSceneUnitsPerModelUnit;

// What an operation does on an object whose camera is gone (or never was): succeed with its
// default, or report "null reference" and fail.
enum class CameraMissing { kDefault, kNullReference };

// The checks every operation starts with. True when the operation goes on; `camera` may then
// still be null for the operations that answer their default without one. False with the
// native's result in `result`.
bool checkCamera(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message, CameraMissing missing,
                 QKEntityCameraCc** camera, bool* result) {
  *camera = jsThisNative<QKEntityCameraCc>(args, QKScriptClassId::kCamera);
  *result = false;
  // This test comes before the count, so under kNullReference a missing camera is what gets
  // reported even when the count is wrong too. Under kDefault the count is still enforced without
  // a camera: position(1) fails, while position() answers its default.
  if (*camera == nullptr && missing == CameraMissing::kNullReference) {
    jsReportNullReference(cx);
    return false;
  }
  if (args.length() != count) {
    jsReportError(cx, "%s", message);
    return false;
  }
  *result = true;
  // After true, a kNullReference caller may use the camera without a test, but a kDefault caller
  // must still test it for null.
  return true;
}

// Reads three arguments in a row without a check of its own: the caller must already know that
// first + 2 is below args.length().
engine::Vec3 numbersAt(const JS::CallArgs& args, unsigned first) {
  return engine::Vec3(jsToFloat(args[first]), jsToFloat(args[first + 1]), jsToFloat(args[first + 2]));
}

bool jsSetProjectionMatrix(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 1, "expecting 1 argument - matrix", CameraMissing::kDefault, &camera, &result)) {
    return result;
  }
  // Leaves before the matrix is read, so without a camera even an unreadable argument succeeds.
  if (camera == nullptr) return true;
  engine::Mat4 matrix;
  if (!jsToMat4(cx, args[0], &matrix)) return false;
  camera->setProjectionMatrix(matrix);
  // Nudging the node makes the engine take the new projection on its next visit.
  camera->setPositionZ(camera->getPosition3D().z + 0.001f);
  return true;
}

// Three numbers move the offset in script units; two move the node itself, unscaled. Any other
// count fails without a message.
bool jsSetPosition(JSContext* cx, const JS::CallArgs& args) {
  (void)cx;
  // checkCamera takes one exact count and reports a wrong one, so this native does its own test.
  // It comes before the camera is looked up, and so a wrong count fails even without one.
  if (args.length() != 2 && args.length() != 3) return false;
  auto* camera = jsThisNative<QKEntityCameraCc>(args, QKScriptClassId::kCamera);
  if (camera == nullptr) return true;
  if (args.length() == 3) {
    camera->setPosition3D(numbersAt(args, 0) * kCameraScale);
  } else {
    camera->setPosition(jsToFloat(args[0]), jsToFloat(args[1]));
  }
  return true;
}

bool jsPosition(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 0, "expecting 0 arguments", CameraMissing::kDefault, &camera, &result)) return result;
  // Without a camera the script still gets a vector object, (0, 0, 0), rather than an undefined
  // result. The division undoes the factor that the three-number setPosition applies.
  const engine::Vec3 position = camera != nullptr ? camera->getPosition3D() / kCameraScale : engine::Vec3::ZERO;
  args.rval().setObjectOrNull(jsNewVec3(cx, position));
  return true;
}

// The engine camera's world transform (identity without a camera).
engine::Mat4 engineCameraWorld(QKEntityCameraCc* camera) {
  // Either link may be missing, the entity or its engine camera. Both cases give identity, so
  // worldPosition() answers (0, 0, 0) and worldRotation() no turn, and the callers need no test of
  // their own.
  if (camera == nullptr || camera->camera() == nullptr) return engine::Mat4::IDENTITY;
  return camera->camera()->getNodeToWorldTransform();
}

bool jsWorldRotation(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 0, "expecting 0 arguments", CameraMissing::kDefault, &camera, &result)) return result;
  engine::Quaternion rotation = engine::Quaternion::identity();
  // The null pointers leave out scale and translation, which this native doesn't need.
  engineCameraWorld(camera).decompose(nullptr, &rotation, nullptr);
  args.rval().setObjectOrNull(jsNewQuaternion(cx, rotation));
  return true;
}

bool jsWorldPosition(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 0, "expecting 0 arguments", CameraMissing::kDefault, &camera, &result)) return result;
  engine::Vec3 translation;
  engineCameraWorld(camera).decompose(nullptr, nullptr, &translation);
  // The transform is in scene units, so the translation is divided back into script units; the
  // rotation above has no length to convert.
  args.rval().setObjectOrNull(jsNewVec3(cx, translation / kCameraScale));
  return true;
}

// The point, in script units, is taken through the entity's world transform into the engine
// camera's space; the node moves there as the follow logic would move it.
bool jsSetWorldPosition(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 3, "expecting 3 arguments - x,y,z", CameraMissing::kDefault, &camera, &result)) {
    return result;
  }
  if (camera == nullptr) return true;
  // Scaling comes first because the transforms work in scene units: a scaled translation added to
  // an unscaled point would mix the two.
  engine::Vec3 point = camera->getNodeToWorldTransform().transformPoint(numbersAt(args, 0) * kCameraScale);
  // Without an engine camera this step is skipped and the entity gets the point as the first
  // transform left it.
  if (camera->camera() != nullptr) point = camera->camera()->getWorldToNodeTransform().transformPoint(point);
  camera->setWorldPosition(point);
  return true;
}

bool jsSetRotation(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 3, "expecting 3 arguments - x,y,z", CameraMissing::kDefault, &camera, &result)) {
    return result;
  }
  // Angles are handed over as given, without kCameraScale, and rotation() returns them without it
  // as well.
  if (camera != nullptr) camera->setRotation3D(numbersAt(args, 0));
  return true;
}

bool jsSetRotationQuat(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 1, "expecting 1 argument - Quaternion", CameraMissing::kDefault, &camera, &result)) {
    return result;
  }
  if (camera == nullptr) return true;
  engine::Quaternion rotation;
  // A failed conversion is reported and ends the call before the camera is touched, so its
  // rotation stays as it was.
  if (!jsToQuaternion(cx, args[0], &rotation)) return jsReportError(cx, "parsing arguments error");
  camera->setRotationQuat(rotation);
  return true;
}

bool jsRotation(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 0, "expecting 0 arguments", CameraMissing::kDefault, &camera, &result)) return result;
  args.rval().setObjectOrNull(jsNewVec3(cx, camera != nullptr ? camera->getRotation3D() : engine::Vec3::ZERO));
  return true;
}

// The stored values, read and written. Each row names its setter's message and whether its
// operations answer their default or "null reference" without a camera.
struct CameraValue {
  // Pointers to members, so one row can describe a setting for both templates below. The getter
  // must be const and the value a float.
  float (QKEntityCameraCc::*get)() const;
  void (QKEntityCameraCc::*set)(float);
  const char* setterMessage;
  CameraMissing missing;
};

// The row is a template argument rather than a parameter, so each setting gets a function of its
// own with the signature the method table needs. This works only with rows of static storage, such
// as the constants below.
template <const CameraValue& Row>
bool jsValue(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 0, "expecting 0 arguments", Row.missing, &camera, &result)) return result;
  // Without a camera the getters of the default group give no result.
  if (camera != nullptr) args.rval().set(jsNumberValue((camera->*Row.get)()));
  return true;
}

template <const CameraValue& Row>
bool jsSetValue(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 1, Row.setterMessage, Row.missing, &camera, &result)) return result;
  // Without a camera the argument isn't converted either, and the call succeeds with no effect.
  // Rows that use kNullReference never get here without one, as checkCamera has already failed.
  if (camera != nullptr) (camera->*Row.set)(jsToFloat(args[0]));
  return true;
}

// The policy in a row decides what a lost camera looks like to a script: fieldOfView() succeeds
// without a value, while orthoScale() fails with "null reference". A new setting needs a row here
// and two entries in kCameraMethods.
constexpr CameraValue kRotationFollowSmooth{&QKEntityCameraCc::rotationFollowSmooth,
                                            &QKEntityCameraCc::setRotationFollowSmooth, "expecting 1 argument - float",
                                            CameraMissing::kDefault};
constexpr CameraValue kFieldOfView{&QKEntityCameraCc::fieldOfView, &QKEntityCameraCc::setFieldOfView,
                                   "expecting 1 argument - float", CameraMissing::kDefault};
constexpr CameraValue kOrthoScale{&QKEntityCameraCc::orthoScale, &QKEntityCameraCc::setOrthoScale,
                                  "expecting 1 argument - scale", CameraMissing::kNullReference};
constexpr CameraValue kNearPlane{&QKEntityCameraCc::nearPlane, &QKEntityCameraCc::setNearPlane,
                                 "expecting 1 argument - plane", CameraMissing::kNullReference};
constexpr CameraValue kFarPlane{&QKEntityCameraCc::farPlane, &QKEntityCameraCc::setFarPlane,
                                "expecting 1 argument - plane", CameraMissing::kNullReference};

// The rotation-follow smoothing reads back as 0 without a camera.
bool jsRotationFollowSmooth(JSContext* cx, const JS::CallArgs& args) {
  if (!jsValue<kRotationFollowSmooth>(cx, args)) return false;
  // jsValue sets a number whenever there is a camera, so undefined here means there was none. The
  // test relies on the result being undefined when jsValue leaves it unset.
  if (args.rval().isUndefined()) args.rval().setInt32(0);
  return true;
}

bool jsSetPositionFollow(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 1, "expecting 1 argument - String (name of follow attribute)", CameraMissing::kDefault,
                   &camera, &result)) {
    return result;
  }
  if (camera == nullptr) return true;
  std::string name;
  // Reading the string can fail; the call then ends before the follow attribute is changed.
  if (!jsToString(cx, args[0], &name)) return false;
  camera->setPositionFollow(name);
  return true;
}

// Kept as scripts have always met it: it takes no threshold and says so.
bool jsSetFollowThreshold(JSContext* cx, const JS::CallArgs& args) {
  (void)args;
  return jsReportError(cx, "expecting 3 arguments - x, y, z or Vec3 obj");
}

bool jsSetProjection(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 1, "expecting 1 argument - projection", CameraMissing::kNullReference, &camera, &result)) {
    return result;
  }
  std::string name;
  if (!jsToString(cx, args[0], &name)) return false;
  // The name is passed on as the script gave it. No null test is needed, since checkCamera has
  // already failed for a missing camera.
  camera->setProjection(name);
  return true;
}

bool jsProjection(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 0, "expecting 0 arguments", CameraMissing::kNullReference, &camera, &result)) {
    return result;
  }
  JSString* name = jsNewString(cx, camera->projection());
  // Making the string can fail, and false passes that on to the engine. The pointer isn't rooted,
  // so nothing that could trigger a garbage collection may come between making the string and
  // storing it as the result.
  if (name == nullptr) return false;
  args.rval().setString(name);
  return true;
}

// A wrong count is reported and the call still succeeds, with no result.
bool jsScreenToWorld(JSContext* cx, const JS::CallArgs& args) {
  auto* camera = jsThisNative<QKEntityCameraCc>(args, QKScriptClassId::kCamera);
  // The camera is tested before the count, so a lost camera fails the call, while a wrong count
  // alone is reported and lets the script run on.
  if (camera == nullptr) return jsReportNullReference(cx);
  if (args.length() != 2 && args.length() != 3) {
    return jsReportAndSucceed(cx, "expecting 2 or 3 arguments - x, y, z[optional]");
  }
  // A missing third number counts as 0: screenToWorld(10, 20) converts the point (10, 20, 0).
  const engine::Vec3 point(jsToFloat(args[0]), jsToFloat(args[1]), args.length() == 3 ? jsToFloat(args[2]) : 0.0f);
  args.rval().setObjectOrNull(jsNewVec3(cx, camera->screenToWorld(point, true)));
  return true;
}

bool jsWorldToScreen(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 3, "expecting 3 arguments - x,y,z", CameraMissing::kNullReference, &camera, &result)) {
    return result;
  }
  args.rval().setObjectOrNull(jsNewVec2(cx, camera->worldToScreen(numbersAt(args, 0), true)));
  return true;
}

// The ray's origin in script units; its direction as it is.
bool setRay(JSContext* cx, const JS::CallArgs& args, QKEntityCameraCc* camera, const engine::Vec2& point) {
  // The last step of both ray natives, which differ only in where the screen point comes from. The
  // camera must not be null; both callers use kNullReference to make sure of it.
  const engine::Ray ray = camera->screenRay(point, true);
  args.rval().setObjectOrNull(jsNewRay(cx, ray._origin / kCameraScale, ray._direction));
  return true;
}

bool jsScreenRay(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 1, "expecting 1 arguments - pos", CameraMissing::kNullReference, &camera, &result)) {
    return result;
  }
  engine::Vec2 point;
  jsToVec2(cx, args[0], &point);
  return setRay(cx, args, camera, point);
}

bool jsScreenCenterRay(JSContext* cx, const JS::CallArgs& args) {
  QKEntityCameraCc* camera = nullptr;
  bool result = false;
  if (!checkCamera(cx, args, 0, "expecting 0 arguments", CameraMissing::kNullReference, &camera, &result)) {
    return result;
  }
  // Read anew at each call, so the centre follows a changed window size. A window of 960 by 640
  // gives the point (480, 320).
  const engine::Size size = engine::Director::getInstance()->getWinSize();
  return setRay(cx, args, camera, engine::Vec2(size.width * 0.5f, size.height * 0.5f));
}

// Settings built on CameraValue appear as template instances, one for reading and one for writing;
// only rotationFollowSmooth reads through a wrapper, which adds its 0. The listed numbers don't
// limit a call: screenToWorld is listed with 2 and takes a third.
const JSFunctionSpec kCameraMethods[] = {
    QK_JS_FN("setProjectionMatrix", jsSetProjectionMatrix, 1),
    QK_JS_FN("setPosition", jsSetPosition, 3),
    QK_JS_FN("position", jsPosition, 0),
    QK_JS_FN("worldRotation", jsWorldRotation, 0),
    QK_JS_FN("worldPosition", jsWorldPosition, 0),
    QK_JS_FN("setWorldPosition", jsSetWorldPosition, 3),
    QK_JS_FN("setRotation", jsSetRotation, 3),
    QK_JS_FN("setRotationQuat", jsSetRotationQuat, 1),
    QK_JS_FN("rotation", jsRotation, 0),
    QK_JS_FN("rotationFollowSmooth", jsRotationFollowSmooth, 0),
    QK_JS_FN("setRotationFollowSmooth", jsSetValue<kRotationFollowSmooth>, 1),
    QK_JS_FN("setPositionFollow", jsSetPositionFollow, 1),
    QK_JS_FN("setFollowThreshold", jsSetFollowThreshold, 3),
    QK_JS_FN("setFieldOfView", jsSetValue<kFieldOfView>, 1),
    QK_JS_FN("fieldOfView", jsValue<kFieldOfView>, 0),
    QK_JS_FN("setOrthoScale", jsSetValue<kOrthoScale>, 1),
    QK_JS_FN("orthoScale", jsValue<kOrthoScale>, 0),
    QK_JS_FN("setNearPlane", jsSetValue<kNearPlane>, 1),
    QK_JS_FN("nearPlane", jsValue<kNearPlane>, 0),
    QK_JS_FN("setFarPlane", jsSetValue<kFarPlane>, 1),
    QK_JS_FN("farPlane", jsValue<kFarPlane>, 0),
    QK_JS_FN("setProjection", jsSetProjection, 1),
    QK_JS_FN("projection", jsProjection, 0),
    QK_JS_FN("screenToWorld", jsScreenToWorld, 2),
    QK_JS_FN("worldToScreen", jsWorldToScreen, 3),
    QK_JS_FN("screenRay", jsScreenRay, 1),
    QK_JS_FN("screenCenterRay", jsScreenCenterRay, 0),
    JS_FS_END,
};

}  // namespace
}  // namespace cameraclass

JSObject* jsNewCamera(JSContext* cx, QKEntityCameraCc* camera) {
  // No camera gives nullptr and no handle, so a caller must be ready for null before using the
  // object.
  if (camera == nullptr) return nullptr;
  return jsNewWeakHandle(cx, QKScriptClassId::kCamera, camera);
}

void installCameraClass() {
  QKScriptClassDefinition definition;
  // Has to match jsNewCamera, which makes weak handles: jsThisNative looks up the camera through
  // objects of this class, and the natives count on getting null once it is gone.
  definition.privateKind = QKScriptPrivateKind::kWeakHandle;
  definition.methods = cameraclass::kCameraMethods;
  installScriptClass(QKScriptClassId::kCamera, definition);
}

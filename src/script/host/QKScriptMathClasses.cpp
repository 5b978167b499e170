/*
 * Gives scripts the engine's matrix and quaternion arithmetic as two classes.
 * installMathScriptClasses hands the function tables to installScriptClass; from then on each
 * script call lands in one native here, which checks the argument count, converts the arguments,
 * lets the engine's math do the work and sets the return value. The count check has to come first,
 * because args[i] may only be read for i below args.length(). Instance functions work on the value
 * that jsThisNative finds behind `this`, while static ones compute from their arguments alone. The
 * matrix functions log a conversion error and then raise a general one; most quaternion functions
 * leave the conversion's own error pending.
 */
#include "script/host/QKScriptMathClasses.h"

#include <js/Exception.h>

#include <memory>

#include "engine/math/Mat4.h"
#include "engine/math/MathHelpers.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vec3.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptReporter.h"
#include "script/host/QKScriptValues.h"

namespace {

using engine::Mat4;
using engine::Quaternion;
using engine::Vec3;

constexpr QKScriptClassId kMat4 = QKScriptClassId::kMat4;
constexpr QKScriptClassId kQuaternion = QKScriptClassId::kQuaternion;

bool returnMatrix(JSContext* cx, const JS::CallArgs& args, const Mat4& matrix) {
  // When jsNewMat4 gives no object, the script receives null and the call still counts as
  // successful.
  args.rval().setObjectOrNull(jsNewMat4(cx, matrix));
  return true;
}

bool returnQuaternion(JSContext* cx, const JS::CallArgs& args, const Quaternion& q) {
  args.rval().setObjectOrNull(jsNewQuaternion(cx, q));
  return true;
}

// Converts a matrix argument; a failure's report is written to the log at once, so that the
// operation's own "Error processing arguments" does not hide it.
bool readMatrixArgument(JSContext* cx, JS::HandleValue value, Mat4* out) {
  if (jsToMat4(cx, value, out)) return true;
  jsReportPendingException(cx, QKScriptErrorText::kMessage);
  return false;
}

// Mat4.

void finalizeMat4(JS::GCContext*, JSObject* object) { jsDeleteOwnedValue<Mat4>(object); }

// Called without `new`, it hands out a default Mat4 through jsNewOwned; with `new`, it builds the
// object itself and attaches the matrix by hand. Arguments are ignored either way.
bool jsMat4Construct(JSContext* cx, const JS::CallArgs& args) {
  if (!args.isConstructing()) {
    args.rval().setObjectOrNull(jsNewOwned(cx, kMat4, Mat4()));
    return true;
  }
  // The object comes before the matrix, so a failure here leaves no matrix to free.
  JS::RootedObject object(cx, JS_NewObjectForConstructor(cx, scriptJSClass(kMat4), args));
  if (!object) return false;
  jsSetNative(object, new Mat4());  // deleted by finalizeMat4
  args.rval().setObject(*object);
  return true;
}

// Changes the object's own matrix in place and sets no return value, so calls cannot be chained on
// a result. When jsThisNative finds no matrix, nothing is done and the call still succeeds.
bool jsMat4Translate(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 3) return jsReportError(cx, "expecting 3 arguments, xyz position");
  if (Mat4* matrix = jsThisNative<Mat4>(args, kMat4)) {
    matrix->translate(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]));
  }
  return true;
}

bool jsMat4Rotate(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 4) return jsReportError(cx, "expecting 4 arguments, xyz axis and angle");
  if (Mat4* matrix = jsThisNative<Mat4>(args, kMat4)) {
    // The first three arguments form the axis and the fourth is the angle, so rotate(0, 1, 0, a)
    // turns about y by a.
    matrix->rotate(Vec3(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2])), jsToFloat(args[3]));
  }
  return true;
}

bool jsMat4Scale(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 3) return jsReportError(cx, "expecting 3 arguments, xyz scale");
  if (Mat4* matrix = jsThisNative<Mat4>(args, kMat4)) {
    matrix->scale(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]));
  }
  return true;
}

bool jsMat4CreateOrthographic(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 6) return jsReportError(cx, "expecting 6 argument - left, rigth, bototm, top, near, far");
  // The six numbers keep the script's order: left and right, bottom and top, near and far.
  // Swapping a pair here would change the projection without any error.
  return returnMatrix(cx, args,
                      Mat4::createOrthographicOffCenter(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]),
                                                        jsToFloat(args[3]), jsToFloat(args[4]), jsToFloat(args[5])));
}

bool jsMat4CreateTranslation(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 3) return jsReportError(cx, "expecting 3 arguments - x,y,z for position position");
  return returnMatrix(cx, args, Mat4::createTranslation(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2])));
}

bool jsMat4CreateRotation(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 1) return jsReportError(cx, "expecting 1 argument - Quaternion");
  Quaternion rotation;
  if (!jsToQuaternion(cx, args[0], &rotation)) {
    // Reported, and the identity goes on: the report is logged instead of left pending.
    jsReportPendingException(cx, QKScriptErrorText::kMessage);
    // Starts again from the default, so nothing a failed read may have left in `rotation` reaches
    // the matrix.
    rotation = Quaternion();
  }
  return returnMatrix(cx, args, Mat4::createRotation(rotation));
}

bool jsMat4CreateIdentity(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  // The same default Mat4 that a newly constructed object starts with.
  return returnMatrix(cx, args, Mat4());
}

bool jsMat4Multiply(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 2) {
    return jsReportError(cx, "wrong number of arguments: %u, was expecting %d", args.length(), 2);
  }
  Mat4 a, b;
  // Both arguments are read before either result is tested, so when both are bad the log shows
  // both reports ahead of the general error.
  bool readA = readMatrixArgument(cx, args[0], &a);
  bool readB = readMatrixArgument(cx, args[1], &b);
  if (!readA || !readB) return jsReportError(cx, "Error processing arguments");
  // The order matters, since a matrix product is not commutative: the script's first argument is
  // the left factor.
  return returnMatrix(cx, args, a * b);
}

// transformPoint and transformVector: m applied to (v, w), the fourth component dropped.
bool jsMat4Transform(JSContext* cx, const JS::CallArgs& args, bool point) {
  if (args.length() != 2) return jsReportError(cx, "expecting 2 argument - Mat4 and Vec3");
  Mat4 matrix;
  Vec3 vector;
  bool readMatrix = readMatrixArgument(cx, args[0], &matrix);
  bool readVector = jsToVec3(cx, args[1], &vector);
  if (!readVector) jsReportPendingException(cx, QKScriptErrorText::kMessage);  // a getter that threw
  if (!readMatrix || !readVector) return jsReportError(cx, "Error processing arguments");
  // The flag makes its only difference here; argument checks and error reports are shared by both
  // script functions.
  Vec3 result = point ? matrix.transformPoint(vector) : matrix.transformVector(vector);
  args.rval().setObjectOrNull(jsNewVec3(cx, result));
  return true;
}

// The function tables take natives with just (cx, args), so this and the next wrapper fix the
// flag.
bool jsMat4TransformPoint(JSContext* cx, const JS::CallArgs& args) { return jsMat4Transform(cx, args, true); }

bool jsMat4TransformVector(JSContext* cx, const JS::CallArgs& args) { return jsMat4Transform(cx, args, false); }

// Leaves its argument alone and returns the result as a separate matrix, unlike Quaternion's
// inverse, which is called on the object's own value.
bool jsMat4Inverse(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 1) return jsReportError(cx, "expecting 1 argument - Mat4");
  Mat4 matrix;
  if (!readMatrixArgument(cx, args[0], &matrix)) return jsReportError(cx, "Error processing arguments");
  return returnMatrix(cx, args, matrix.getInversed());
}

// The number in each entry becomes the function's `length` as scripts see it. It does not limit a
// call; the count checks in the natives do that. JS_FS_END must stay last, because the engine
// walks the table until it meets it.
const JSFunctionSpec kMat4Methods[] = {
    QK_JS_FN("translate", jsMat4Translate, 3),
    QK_JS_FN("rotate", jsMat4Rotate, 3),
    QK_JS_FN("scale", jsMat4Scale, 3),
    JS_FS_END,
};

const JSFunctionSpec kMat4StaticMethods[] = {
    QK_JS_FN("createOrthographic", jsMat4CreateOrthographic, 6),
    QK_JS_FN("createTranslation", jsMat4CreateTranslation, 3),
    QK_JS_FN("createRotation", jsMat4CreateRotation, 1),
    QK_JS_FN("createIdentity", jsMat4CreateIdentity, 0),
    QK_JS_FN("multiply", jsMat4Multiply, 2),
    QK_JS_FN("transformPoint", jsMat4TransformPoint, 2),
    QK_JS_FN("transformVector", jsMat4TransformVector, 2),
    QK_JS_FN("inverse", jsMat4Inverse, 1),
    JS_FS_END,
};

// Quaternion.

void finalizeQuaternion(JS::GCContext*, JSObject* object) { jsDeleteOwnedValue<Quaternion>(object); }

// The getters of x, y, z, w: a call with arguments fails without a message; an object without
// a quaternion gives nothing.
template <float Quaternion::*Component>
bool jsQuaternionComponent(JSContext*, const JS::CallArgs& args) {
  if (args.length() != 0) return false;
  if (const Quaternion* q = jsThisNative<Quaternion>(args, kQuaternion)) {
    // Widening a float to double is exact, so a component stored as 0.1f is passed on as
    // 0.10000000149011612, not 0.1.
    args.rval().set(jsNumberValue(static_cast<double>(q->*Component)));
  }
  return true;
}

bool jsQuaternionInverse(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  // Calls inverse() on the quaternion the object owns and gives the script the boolean it returns,
  // not a new quaternion.
  if (Quaternion* q = jsThisNative<Quaternion>(args, kQuaternion)) args.rval().setBoolean(q->inverse());
  return true;
}

bool jsQuaternionToEuler(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  if (const Quaternion* q = jsThisNative<Quaternion>(args, kQuaternion)) {
    args.rval().setObjectOrNull(jsNewVec3(cx, engine::quaternionToEulerDegrees(*q)));
  }
  return true;
}

// Fewer than two arguments is no error: both points then keep their default values. Arguments past
// the second are not read, and the up direction is fixed to UNIT_Y.
bool jsQuaternionLookAt(JSContext* cx, const JS::CallArgs& args) {
  Vec3 from, to;
  if (args.length() >= 2) {
    bool readFrom = jsToVec3(cx, args[0], &from);
    // The second point is read only if the first succeeded, so no further conversion runs while an
    // error from the first may be pending.
    bool readTo = readFrom && jsToVec3(cx, args[1], &to);
    if (!readFrom || !readTo) return jsReportError(cx, "parsing arguments error");
  }
  return returnQuaternion(cx, args, engine::lookAtQuaternion(from, to, Vec3::UNIT_Y));
}

// Takes three separate numbers, so a script that passes on a toEuler result has to hand over its
// components one by one.
bool jsQuaternionFromEuler(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 3) return jsReportError(cx, "expecting 3 arguments - x,y,z for euler angles ");
  return returnQuaternion(cx, args,
                          engine::eulerToQuaternionXYZ(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2])));
}

// Reads the first two arguments as quaternions, stopping at the first that fails (its error is
// pending then).
bool readQuaternionPair(JSContext* cx, const JS::CallArgs& args, Quaternion* a, Quaternion* b) {
  return jsToQuaternion(cx, args[0], a) && jsToQuaternion(cx, args[1], b);
}

bool jsQuaternionMultiply(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 2) return jsReportError(cx, "expecting 2 arguments, two Quternions");
  Quaternion a, b;
  // Returns false without a message of its own, since the failed conversion's error is already
  // pending and reaches the script as it is.
  if (!readQuaternionPair(cx, args, &a, &b)) return false;
  return returnQuaternion(cx, args, Quaternion::multiply(a, b));
}

bool jsQuaternionSlerp(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 3) return jsReportError(cx, "expecting 3 arguments, two Quternions and alpha");
  Quaternion a, b;
  if (!readQuaternionPair(cx, args, &a, &b)) return false;
  // Alpha is passed on as given; no range is enforced here.
  return returnQuaternion(cx, args, Quaternion::slerp(a, b, jsToFloat(args[2])));
}

bool jsQuaternionLerp(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 3) return jsReportError(cx, "expecting 3 arguments, two Quternions and alpha");
  Quaternion a, b;
  if (!readQuaternionPair(cx, args, &a, &b)) return false;
  return returnQuaternion(cx, args, Quaternion::lerp(a, b, jsToFloat(args[2])));
}

bool jsQuaternionAngle(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 2) return jsReportError(cx, "expecting 2 arguments, two Quternions");
  Quaternion a, b;
  if (!readQuaternionPair(cx, args, &a, &b)) return false;
  // The one static quaternion function that returns a plain number instead of an object.
  args.rval().set(jsNumberValue(static_cast<double>(engine::quaternionAngle(a, b))));
  return true;
}

// Each getter is one instance of the template, bound to its component by a member pointer. The
// setter slot is filled on purpose to matter: assigning to an accessor that has no setter throws a
// TypeError in strict mode code.
const JSPropertySpec kQuaternionProperties[] = {
    QK_JS_PSGS("x", jsQuaternionComponent<&Quaternion::x>, jsReturnTrue),
    QK_JS_PSGS("y", jsQuaternionComponent<&Quaternion::y>, jsReturnTrue),
    QK_JS_PSGS("z", jsQuaternionComponent<&Quaternion::z>, jsReturnTrue),
    QK_JS_PSGS("w", jsQuaternionComponent<&Quaternion::w>, jsReturnTrue),
    JS_PS_END,
};

const JSFunctionSpec kQuaternionMethods[] = {
    QK_JS_FN("inverse", jsQuaternionInverse, 0),
    QK_JS_FN("toEuler", jsQuaternionToEuler, 0),
    JS_FS_END,
};

const JSFunctionSpec kQuaternionStaticMethods[] = {
    QK_JS_FN("lookAt", jsQuaternionLookAt, 3),
    QK_JS_FN("fromEuler", jsQuaternionFromEuler, 3),
    QK_JS_FN("multiply", jsQuaternionMultiply, 2),
    QK_JS_FN("slerp", jsQuaternionSlerp, 3),
    QK_JS_FN("lerp", jsQuaternionLerp, 3),
    QK_JS_FN("angle", jsQuaternionAngle, 2),
    JS_FS_END,
};

}  // namespace

// The definitions are locals, but the tables they point to have static storage and outlast this
// call.
void installMathScriptClasses() {
  QKScriptClassDefinition mat4;
  mat4.privateKind = QKScriptPrivateKind::kOwnedValue;
  mat4.constructor = jsNativeBoundary<jsMat4Construct>;
  mat4.methods = kMat4Methods;
  mat4.staticMethods = kMat4StaticMethods;
  // The finalizer must delete the same type that jsMat4Construct attaches; change the two
  // together.
  mat4.finalize = finalizeMat4;
  installScriptClass(kMat4, mat4);

  // No constructor is set here, so scripts obtain quaternions from natives such as fromEuler,
  // lookAt or multiply.
  QKScriptClassDefinition quaternion;
  quaternion.privateKind = QKScriptPrivateKind::kOwnedValue;
  quaternion.properties = kQuaternionProperties;
  quaternion.methods = kQuaternionMethods;
  quaternion.staticMethods = kQuaternionStaticMethods;
  quaternion.finalize = finalizeQuaternion;
  installScriptClass(kQuaternion, quaternion);
}

/*
 * Exposes a sprite animation component to scripts as an object with methods. A native first finds
 * the component behind `this` and checks the argument count, then converts the arguments and calls
 * the component, or wraps what the component answers in a script value. Most go through
 * checkedAnimation; the vector and scale setters use animationOfThis, because they accept several
 * counts. A native that returns false has failed, so a null component has to end it at once. The
 * method table also takes in shared component operations, and the install function puts it in the
 * class record.
 */
#include "scriptclasses/QKScriptAnimationComponentClass.h"

#include <jsapi.h>

#include "components/QKComponentAnimation.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptModelHandles.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptComponentOperations.h"

namespace animationcomponentclass {
namespace {

// Fixes the component type and class id for the natives with one exact count. Null means the check
// failed and the caller must return false; otherwise exactly `count` arguments are there, so
// args[0] may be read when `count` is 1.
QKComponentAnimation* checkedAnimation(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message) {
  return jsCheckedComponent<QKComponentAnimation>(cx, args, QKScriptClassId::kAnimationComponent, count, message);
}

// The component of `this`; "null reference" without one, nothing else checked.
QKComponentAnimation* animationOfThis(JSContext* cx, const JS::CallArgs& args) {
  auto* component = jsThisNative<QKComponentAnimation>(args, QKScriptClassId::kAnimationComponent);
  if (component == nullptr) jsReportNullReference(cx);
  return component;
}

// One object read as x, y, z ((0, 0, 0) when it is none) or three numbers, handed to `store`.
bool setAnimationVector(JSContext* cx, const JS::CallArgs& args,
                        void (QKComponentAnimation::*store)(const engine::Vec3&)) {
  QKComponentAnimation* component = animationOfThis(cx, args);
  if (component == nullptr) return false;
  // The count is tested before args is indexed, since reading past the arguments given isn't
  // allowed. Two numbers are refused here, although setScale takes them.
  if (args.length() != 1 && args.length() != 3) return jsReportError(cx, "expecting 1 or 3 arguments - Vec3 or x,y,z");
  engine::Vec3 vector = engine::Vec3::ZERO;
  if (args.length() == 3) {
    vector = engine::Vec3(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]));
  } else if (!jsToVec3(cx, args[0], &vector)) {
    // The vector is cleared again so that a read that failed halfway leaves no stray component:
    // the setter gets either a whole vector or (0, 0, 0).
    vector = engine::Vec3::ZERO;
    // Failing to read a vector isn't an error in itself, but a pending exception is: the native
    // must then return false, or the engine would see success and an exception together.
    if (JS_IsExceptionPending(cx)) return false;  // a getter of the object threw
  }
  (component->*store)(vector);
  return true;
}

bool jsSetPosition(JSContext* cx, const JS::CallArgs& args) {
  return setAnimationVector(cx, args, &QKComponentAnimation::setPosition);
}

bool jsSetRotation(JSContext* cx, const JS::CallArgs& args) {
  return setAnimationVector(cx, args, &QKComponentAnimation::setRotation);
}

// One Vec2 or Vec3 object (its z ignored), or two or three numbers (the third ignored).
bool jsSetScale(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = animationOfThis(cx, args);
  if (component == nullptr) return false;
  // The range 1 to 3 also keeps the reads below within the arguments: the branch for several
  // numbers needs only args[0] and args[1].
  if (args.length() < 1 || args.length() > 3) {
    return jsReportError(cx, "expecting 1, 2, or 3 arguments - Vec2/Vec3, x,y, or x,y,z");
  }
  engine::Vec2 scale(0.0f, 0.0f);
  if (args.length() == 1) {
    // A single argument is read as an object, never as one factor for both axes. As in
    // setAnimationVector, an unreadable one gives (0, 0) unless reading it threw.
    if (!jsToVec2(cx, args[0], &scale)) {
      scale = engine::Vec2(0.0f, 0.0f);
      if (JS_IsExceptionPending(cx)) return false;
    }
  } else {
    // setScale(2, 3, 9) stores (2, 3), the same as setScale(2, 3).
    scale = engine::Vec2(jsToFloat(args[0]), jsToFloat(args[1]));
  }
  component->setScale(scale);
  return true;
}

bool jsPosition(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = checkedAnimation(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  args.rval().setObjectOrNull(jsNewVec3(cx, component->position()));
  return true;
}

bool jsRotation(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = checkedAnimation(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  args.rval().setObjectOrNull(jsNewVec3(cx, component->rotation()));
  return true;
}

// The component keeps x and y only: z reads 1.
bool jsScale(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = checkedAnimation(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  const engine::Vec2& scale = component->scale();
  // A component scale of (2, 3) reads as (2, 3, 1). That object can be passed straight back to
  // setScale, which ignores its z.
  args.rval().setObjectOrNull(jsNewVec3(cx, engine::Vec3(scale.x, scale.y, 1.0f)));
  return true;
}

// Only an "AnimationModel" handle gives an animation; anything else: "null reference".
bool jsSetAnimation(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = checkedAnimation(cx, args, 1, "expecting 1 arguments - animmation");
  if (component == nullptr) return false;
  std::shared_ptr<QKModelAnimation> animation = jsAnimationModelOf(args[0]);
  // setAnimation on the component is reached only with a real model, so a script can't clear the
  // animation by passing null.
  if (!animation) return jsReportNullReference(cx);
  component->setAnimation(animation);
  return true;
}

bool jsAnimation(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = checkedAnimation(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  args.rval().setObjectOrNull(jsNewAnimationModel(cx, component->animationModel()));
  return true;
}

bool jsSetVisible(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = checkedAnimation(cx, args, 1, "expecting 1 arguments - bool");
  if (component == nullptr) return false;
  // Without a node the call still succeeds and the flag is dropped: nothing here keeps it for a
  // node made later.
  if (QKPAnimationObject* node = component->animationNode()) node->setVisible(jsToFlag(args[0]));
  return true;
}

bool jsIsVisible(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = checkedAnimation(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  // A component without a node reads as not visible; the null test must come first, as the second
  // half calls through the node.
  args.rval().setBoolean(component->animationNode() != nullptr && component->animationNode()->isVisible());
  return true;
}

bool jsSet3DMode(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = checkedAnimation(cx, args, 1, "expecting 1 arguments - bool");
  if (component == nullptr) return false;
  component->set3DMode(jsToFlag(args[0]));
  return true;
}

bool jsIs3DMode(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = checkedAnimation(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  args.rval().setBoolean(component->is3DMode());
  return true;
}

bool jsSetBillboardMode(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = checkedAnimation(cx, args, 1, "expecting 1 arguments - bool");
  if (component == nullptr) return false;
  // The flag is passed on whatever the display mode is. After setBillboardMode(true) with 3D mode
  // off, isBillboardMode() still answers false, because it needs both.
  component->setBillboardMode(jsToFlag(args[0]));
  return true;
}

// A billboard shows only in 3D mode.
bool jsIsBillboardMode(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation* component = checkedAnimation(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  args.rval().setBoolean(component->is3DMode() && component->isBillboardMode());
  return true;
}

// The box rows instantiate shared templates with the component type, class id and box getter. The
// parentheses around them are needed: without them the preprocessor would split the macro's
// arguments at the template's commas. A row's number doesn't bind the native: setPosition is
// listed with 1 and takes three numbers too.
const JSFunctionSpec kAnimationComponentMethods[] = {
    QK_JS_FN("setPosition", jsSetPosition, 1),
    QK_JS_FN("position", jsPosition, 0),
    QK_JS_FN("setRotation", jsSetRotation, 1),
    QK_JS_FN("rotation", jsRotation, 0),
    QK_JS_FN("setScale", jsSetScale, 1),
    QK_JS_FN("scale", jsScale, 0),
    QK_JS_FN("setAnimation", jsSetAnimation, 1),
    QK_JS_FN("animation", jsAnimation, 0),
    QK_JS_FN(
        "localAABB",
        (jsComponentAABB<QKComponentAnimation, QKScriptClassId::kAnimationComponent, &QKComponentAnimation::localAABB>),
        0),
    QK_JS_FN("transformedAABB",
             (jsComponentAABB<QKComponentAnimation, QKScriptClassId::kAnimationComponent,
                              &QKComponentAnimation::transformedAABB>),
             0),
    QK_JS_FN(
        "worldAABB",
        (jsComponentAABB<QKComponentAnimation, QKScriptClassId::kAnimationComponent, &QKComponentAnimation::worldAABB>),
        0),
    QK_JS_FN("transformedOBB",
             (jsComponentOBB<QKComponentAnimation, QKScriptClassId::kAnimationComponent,
                             &QKComponentAnimation::transformedOBB>),
             0),
    QK_JS_FN(
        "worldOBB",
        (jsComponentOBB<QKComponentAnimation, QKScriptClassId::kAnimationComponent, &QKComponentAnimation::worldOBB>),
        0),
    QK_JS_FN("setVisible", jsSetVisible, 1),
    QK_JS_FN("isVisible", jsIsVisible, 0),
    QK_JS_FN("set3DMode", jsSet3DMode, 1),
    QK_JS_FN("is3DMode", jsIs3DMode, 0),
    QK_JS_FN("setBillboardMode", jsSetBillboardMode, 1),
    QK_JS_FN("isBillboardMode", jsIsBillboardMode, 0),
    QK_JS_FN("isRemoved", jsComponentIsRemoved, 0),
    QK_JS_FN("globalDepth", jsComponentGlobalDepth, 0),
    QK_JS_FN("setGlobalDepth", jsComponentSetGlobalDepth, 1),
    JS_FS_END,
};

// The cast from void* is unchecked and adjusts nothing, so `native` must have been stored as a
// pointer that is valid as a QKComponent*. The result shares ownership of the model.
std::shared_ptr<QKModel> animationComponentNativeModel(void* native) {
  return static_cast<QKComponent*>(native)->sharedModel();
}

}  // namespace
}  // namespace animationcomponentclass

void installAnimationComponentClass() {
  QKScriptClassDefinition definition;
  // The private kind tells the host how objects of this class hold their native, so it has to
  // agree with the way the wrappers are made.
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  definition.families = kScriptFamilyComponent;
  definition.methods = animationcomponentclass::kAnimationComponentMethods;
  definition.nativeModel = &animationcomponentclass::animationComponentNativeModel;
  installScriptClass(QKScriptClassId::kAnimationComponent, definition);
}

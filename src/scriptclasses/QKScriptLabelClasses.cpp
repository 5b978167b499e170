/*
 * Lets scripts change label and trail components through their wrappers, and interface text
 * objects through weak handles. A native first resolves `this` to its object, then checks the
 * argument count, converts the arguments and calls the object's setter or getter. Component
 * positions are scaled from script units to scene units, while interface text positions pass
 * through unscaled. The installer ties each method table to the way its class finds its native.
 */
#include "scriptclasses/QKScriptLabelClasses.h"

#include <cstdint>
#include <string>

#include "components/QKPresentationComponents.h"
#include "engine/2d/LabelBMFont.h"
#include "screens/QKPObjectText.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptComponentOperations.h"
#include "world3d/QKEntityCc.h"

namespace {

constexpr float kLabelSceneScale = QKEntityCc::kSceneUnitsPerModelUnit;

// The family lookup accepts any kind of component, and the cast then narrows it to the wanted one.
// A label method called on a trail therefore gets null, just as a wrapper without a native does,
// and both end as a null reference.
template <class Component>
Component* labelComponentOf(const JS::CallArgs& args) {
  return dynamic_cast<Component*>(jsNativeOfFamily<QKComponent>(args.thisv(), kScriptFamilyComponent));
}

// The native, then the count: null after the report.
template <class Native>
Native* checkedLabelNative(JSContext* cx, Native* native, const JS::CallArgs& args, unsigned count,
                           const char* message) {
  // Testing the native first means that a dead handle called with the wrong count is reported as a
  // null reference, not as a count error. The light classes check in the opposite order.
  if (native == nullptr) {
    jsReportNullReference(cx);
    return nullptr;
  }
  // The count must match exactly, so callers can read args[0] without a test of their own.
  if (args.length() != count) {
    jsReportError(cx, "%s", message);
    return nullptr;
  }
  return native;
}

// A text argument: null and undefined give none; anything else is read as text.
bool labelTextArgument(JSContext* cx, JS::HandleValue value, std::string* text, bool* given) {
  *given = !value.isNullOrUndefined();
  // True with `given` false means there was nothing to convert; false means that the conversion
  // itself failed. Callers have to look at both.
  return !*given || jsToString(cx, value, text);
}

// --- ComponentLabel ---

bool jsComponentLabelSetText(JSContext* cx, const JS::CallArgs& args) {
  auto* component =
      checkedLabelNative(cx, labelComponentOf<QKComponentLabel>(args), args, 1, "expecting 1 argument - text");
  if (component == nullptr) return false;
  std::string text;
  bool given = false;
  if (!labelTextArgument(cx, args[0], &text, &given)) return false;
  // Null leaves the label's text as it was and the call succeeds, whereas "" counts as given and
  // is passed on.
  if (given) component->setText(text);
  return true;
}

// The number truncated to an integer, of which the low eight bits are kept: 256 is 0 again.
bool jsComponentLabelSetOpacity(JSContext* cx, const JS::CallArgs& args) {
  auto* component =
      checkedLabelNative(cx, labelComponentOf<QKComponentLabel>(args), args, 1, "expecting 1 argument - alpha");
  if (component == nullptr) return false;
  // Without a label node the call succeeds and the value is dropped; it is not kept for a label
  // made later.
  if (engine::LabelBMFont* label = component->label()) {
    // Going through unsigned before the mask gives negative numbers a defined result: -1 becomes
    // 255, 300 becomes 44, and 127.9 is first cut to 127.
    label->setOpacity(static_cast<std::uint8_t>(static_cast<unsigned>(jsToTruncatedInt(args[0])) & 0xFFu));
  }
  return true;
}

bool jsComponentLabelSetPosition(JSContext* cx, const JS::CallArgs& args) {
  auto* component = labelComponentOf<QKComponentLabel>(args);
  if (component == nullptr) return jsReportNullReference(cx);
  if (args.length() != 2 && args.length() != 3) return false;
  engine::LabelBMFont* label = component->label();
  if (label == nullptr) return true;
  // With 50 scene units to a script unit, setPosition(2, 1) places the label at (100, 50).
  const float x = jsToFloat(args[0]) * kLabelSceneScale;
  const float y = jsToFloat(args[1]) * kLabelSceneScale;
  if (args.length() == 3) {
    label->setPosition3D(engine::Vec3(x, y, jsToFloat(args[2]) * kLabelSceneScale));
  } else {
    label->setPosition(engine::Vec2(x, y));
  }
  return true;
}

// --- ComponentTrail ---

// The streak keeps no alpha of its own: a fourth value is accepted and left unused.
bool jsComponentTrailSetColor(JSContext* cx, const JS::CallArgs& args) {
  auto* component = labelComponentOf<QKComponentTrail>(args);
  if (component == nullptr) return jsReportNullReference(cx);
  // Two counts are valid here, which is why checkedLabelNative, with its single exact count, is
  // not used.
  if (args.length() != 3 && args.length() != 4) return jsReportError(cx, "expecting 3 or 4 arguments, RGB[A]");
  component->setColor(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]));
  return true;
}

// --- Label ---

QKPObjectText* textObjectOf(const JS::CallArgs& args) {
  // Gives null once the text object behind the handle is destroyed; each Label method then reports
  // a null reference.
  return jsThisNative<QKPObjectText>(args, QKScriptClassId::kLabel);
}

bool jsLabelSetText(JSContext* cx, const JS::CallArgs& args) {
  QKPObjectText* text = checkedLabelNative(cx, textObjectOf(args), args, 1, "expecting 1 argument - text");
  if (text == nullptr) return false;
  std::string value;
  bool given = false;
  if (!labelTextArgument(cx, args[0], &value, &given)) return false;
  if (given) text->setText(value);
  return true;
}

bool jsLabelSetOpacity(JSContext* cx, const JS::CallArgs& args) {
  QKPObjectText* text = checkedLabelNative(cx, textObjectOf(args), args, 1, "expecting 1 argument - alpha");
  if (text == nullptr) return false;
  // Unlike the component's opacity, the number goes on as a float, with no truncation or wrap to
  // eight bits here.
  text->setOpacityValue(jsToFloat(args[0]));
  return true;
}

bool jsLabelSetPosition(JSContext* cx, const JS::CallArgs& args) {
  QKPObjectText* text = checkedLabelNative(cx, textObjectOf(args), args, 1, "expecting 1 argument - position");
  if (text == nullptr) return false;
  engine::Vec2 position(0.0f, 0.0f);
  // A value that cannot be read as a vector puts the text at (0, 0) instead of failing the call.
  // The second assignment discards anything a failed conversion left behind.
  if (!jsToVec2(cx, args[0], &position)) position = engine::Vec2(0.0f, 0.0f);
  text->setPosition(position);
  return true;
}

bool jsLabelPosition(JSContext* cx, const JS::CallArgs& args) {
  QKPObjectText* text = checkedLabelNative(cx, textObjectOf(args), args, 0, "expecting 0 argument");
  if (text == nullptr) return false;
  args.rval().setObjectOrNull(jsNewVec2(cx, text->getPosition()));
  return true;
}

const JSFunctionSpec kComponentLabelMethods[] = {
    QK_JS_FN("setText", jsComponentLabelSetText, 1),
    QK_JS_FN("setOpacity", jsComponentLabelSetOpacity, 1),
    QK_JS_FN("setPosition", jsComponentLabelSetPosition, 1),
    QK_JS_FN("isRemoved", jsComponentIsRemoved, 0),
    QK_JS_FN("globalDepth", jsComponentGlobalDepth, 0),
    QK_JS_FN("setGlobalDepth", jsComponentSetGlobalDepth, 1),
    JS_FS_END,
};

const JSFunctionSpec kComponentTrailMethods[] = {
    QK_JS_FN("setColor", jsComponentTrailSetColor, 1),
    QK_JS_FN("isRemoved", jsComponentIsRemoved, 0),
    QK_JS_FN("globalDepth", jsComponentGlobalDepth, 0),
    QK_JS_FN("setGlobalDepth", jsComponentSetGlobalDepth, 1),
    JS_FS_END,
};

const JSFunctionSpec kLabelMethods[] = {
    QK_JS_FN("setText", jsLabelSetText, 1),
    QK_JS_FN("setOpacity", jsLabelSetOpacity, 1),
    QK_JS_FN("setPosition", jsLabelSetPosition, 1),
    QK_JS_FN("position", jsLabelPosition, 0),
    JS_FS_END,
};

}  // namespace

void installLabelClasses() {
  QKScriptClassDefinition component;
  component.privateKind = QKScriptPrivateKind::kWrapper;
  component.families = kScriptFamilyComponent;
  component.methods = kComponentLabelMethods;
  installScriptClass(QKScriptClassId::kComponentLabel, component);
  component.methods = kComponentTrailMethods;
  installScriptClass(QKScriptClassId::kComponentTrail, component);

  // A fresh record keeps the component family from carrying over: Label objects are found by class
  // id and held weakly.
  QKScriptClassDefinition label;
  label.privateKind = QKScriptPrivateKind::kWeakHandle;
  label.methods = kLabelMethods;
  installScriptClass(QKScriptClassId::kLabel, label);
}

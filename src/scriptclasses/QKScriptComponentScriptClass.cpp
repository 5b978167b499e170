/*
 * Makes script components out of script text and gives the resulting objects their methods.
 * createComponentScript fetches or compiles the wrapped text and runs it; the run enters
 * jsConstruct through `new ComponentScript()`, which creates the native component and ties it to
 * the script object. The wrapper text then hangs the script's hooks on that object and returns it,
 * and the native is taken back out of it for the caller. The methods work the other way: they
 * start from `this`, find the component through componentOf, and reach its entity, scene, model or
 * container from there.
 */
#include "scriptclasses/QKScriptComponentScriptClass.h"

#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <cmath>
#include <string>

#include "base/QKDebugLog.h"
#include "components/QKComponentAnimation.h"
#include "components/QKComponentFactory.h"
#include "components/QKComponentScript.h"
#include "components/QKCompound.h"
#include "engine/math/Color.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeReferences.h"
#include "model/QKAttributeString.h"
#include "model/QKAttributeVector3D.h"
#include "models/QKAttributeAnimation.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/components/QKModelComponentScript.h"
#include "screens/QKSceneTransitionController.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptModelHandles.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "scriptclasses/QKScriptUiClasses.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

constexpr QKScriptClassId kClass = QKScriptClassId::kComponentScript;
// The script functions the wrapper binds when the script defines them.
constexpr const char* kHooks[] = {"init", "start", "onRemove", "update", "signal", "screenResize"};

// Null when `this` carries no native or one that is not a script component, so a caller has to
// test the result before using it; the natives below answer null with a "null reference" error.
QKComponentScript* componentOf(const JS::CallArgs& args) {
  return dynamic_cast<QKComponentScript*>(jsThisNative<QKComponent>(args, kClass));
}

bool jsConstruct(JSContext* cx, const JS::CallArgs& args) {
  JS::RootedObject object(cx, JS_NewObjectForConstructor(cx, scriptJSClass(kClass), args));
  if (!object) return false;
  // Autoreleased: the maker keeps the one its run returns; any other dies with the frame.
  auto* component = new QKComponentScript(object);
  component->autorelease();
  // Stored as a QKComponent*, the type componentOf, createComponentScript and nativeModel read it
  // back as. Storing the derived pointer instead could give a wrong address if the base part does
  // not lie at its start.
  jsSetNative(object, static_cast<QKComponent*>(component));
  args.rval().setObject(*object);
  return true;
}

bool jsEmitSignal(JSContext* cx, const JS::CallArgs& args) {
  QKComponentScript* component = componentOf(args);
  if (component == nullptr) return jsReportNullReference(cx);
  if (args.length() != 2) return jsReportError(cx, "expecting 2 arguments - name, value");
  // The name has to be a real string: a number such as 5 is refused here, while jsAttribute and
  // jsAnimation convert what they are given. The value is passed on as it is, whatever its type.
  if (!args[0].isString()) return jsReportError(cx, "first argument is not a string");
  std::string name;
  if (!jsToString(cx, args[0], &name)) return false;
  component->emitSignal(name, args[1]);
  return true;
}

// The wrapper of a native, or null when it has none.
void setWrapper(const JS::CallArgs& args, const QKJsObject* native) {
  JSObject* wrapper = native != nullptr ? native->jsObject() : nullptr;
  if (wrapper != nullptr) {
    args.rval().setObject(*wrapper);
  } else {
    args.rval().setNull();
  }
}

bool jsScene(JSContext* cx, const JS::CallArgs& args) {
  QKComponentScript* component = componentOf(args);
  if (component == nullptr) return jsReportNullReference(cx);
  // A component with an entity answers with the entity's scene; its own scene is asked only when
  // it has no entity. If the one asked gives null, the 3D scene current in the transition
  // controller stands in.
  QKScreenScene3D* scene = component->entity() != nullptr ? component->entity()->scene() : component->scene();
  if (scene == nullptr) {
    scene = dynamic_cast<QKScreenScene3D*>(QKSceneTransitionController::getInstance()->currentScene3D());
  }
  setWrapper(args, scene);
  return true;
}

// The interface screen shown now.
bool jsUi(JSContext* cx, const JS::CallArgs& args) {
  if (componentOf(args) == nullptr) return jsReportNullReference(cx);
  args.rval().setObjectOrNull(jsUiObject(QKSceneTransitionController::getInstance()->currentScreen()));
  return true;
}

bool jsEntity(JSContext* cx, const JS::CallArgs& args) {
  QKComponentScript* component = componentOf(args);
  if (component == nullptr) return jsReportNullReference(cx);
  if (component->entity() == nullptr) return false;  // a component of a scene: fails without a message
  JSObject* wrapper = jsEntityObject(component->entity());
  if (wrapper != nullptr) {
    args.rval().setObject(*wrapper);
  } else {
    args.rval().setNull();
  }
  return true;
}

// The value of an attribute as a script sees it; null for the kinds scripts do not read.
bool attributeValue(JSContext* cx, QKBaseAttribute* attribute, JS::MutableHandleValue out) {
  // Null is set first, so an unknown kind, an empty number or an object that could not be made
  // leaves null and still succeeds. Only a failed string creation makes the function return false.
  out.setNull();
  if (attribute == nullptr) return true;
  const std::uint32_t kind = attribute->typeId();
  if (kind == QKAttributeFloat::staticTypeId()) {
    auto* value = static_cast<QKAttributeFloat*>(attribute);
    // Read through randomizedValue, so two reads of one attribute may differ; a script that needs
    // a steady number should read it once and keep it.
    if (!value->isEmpty()) out.set(jsNumberValue(value->randomizedValue()));
  } else if (kind == QKAttributeBool::staticTypeId()) {
    out.setBoolean(static_cast<QKAttributeBool*>(attribute)->value());
  } else if (kind == QKAttributePoint::staticTypeId()) {
    auto* value = static_cast<QKAttributePoint*>(attribute);
    JSObject* point = jsNewVec2(cx, value->randomValue(), value->canBeEmpty() && value->isAxisEmpty(0),
                                value->canBeEmpty() && value->isAxisEmpty(1));
    if (point != nullptr) out.setObject(*point);
  } else if (kind == QKAttributeVector3D::staticTypeId()) {
    auto* value = static_cast<QKAttributeVector3D*>(attribute);
    const bool emptiable = value->canBeEmpty();
    JSObject* vector = jsNewVec3(cx, value->randomValue(), emptiable && value->isAxisEmpty(0),
                                 emptiable && value->isAxisEmpty(1), emptiable && value->isAxisEmpty(2));
    if (vector != nullptr) out.setObject(*vector);
  } else if (kind == QKAttributeColor::staticTypeId()) {
    const engine::Color4F color = static_cast<QKAttributeColor*>(attribute)->value();
    JSObject* record = jsNewColor4B(
        cx, engine::Color4B(jsColorByte(color.r), jsColorByte(color.g), jsColorByte(color.b), jsColorByte(color.a)));
    // Both kinds go through one cast, which holds only while QKAttributeStringList derives from
    // QKAttributeString. A list therefore reaches the script as a single string, not as an array.
    if (record != nullptr) out.setObject(*record);
  } else if (kind == QKAttributeString::staticTypeId() || kind == QKAttributeStringList::staticTypeId()) {
    JSString* text = jsNewString(cx, static_cast<QKAttributeString*>(attribute)->value());
    if (text == nullptr) return false;
    out.setString(text);
  } else if (kind == QKAttributeAnimation::staticTypeId()) {
    if (JSObject* handle = jsNewModelHandle(cx, QKScriptClassId::kAnimationModel, attribute->linkedModel())) {
      out.setObject(*handle);
    }
  } else if (kind == QKAttributeMesh::staticTypeId()) {
    if (JSObject* handle = jsNewModelHandle(cx, QKScriptClassId::kMeshModel, attribute->linkedModel())) {
      out.setObject(*handle);
    }
  } else if (kind == QKAttributeAsset::staticTypeId()) {
    if (JSObject* handle = jsNewModelHandle(cx, QKScriptClassId::kAssetModel, attribute->linkedModel())) {
      out.setObject(*handle);
    }
  }
  return true;
}

bool jsAttribute(JSContext* cx, const JS::CallArgs& args) {
  QKComponentScript* component = componentOf(args);
  if (component == nullptr) return jsReportNullReference(cx);
  if (args.length() == 0) return true;
  std::string name;
  if (!jsToString(cx, args[0], &name)) return false;
  return attributeValue(cx, component->attributeByName(name), args.rval());
}

// The sprite animation of that name in the entity's container, as an "Animation" object on the
// animation component's node; null for any other component, and for a component of the scene.
// A sprite animation without frames has no node: its object reaches none, and its operations do
// nothing, as those of an Animation made without an entity.
bool jsAnimation(JSContext* cx, const JS::CallArgs& args) {
  QKComponentScript* component = componentOf(args);
  if (component == nullptr) return jsReportNullReference(cx);
  if (args.length() == 0) return true;
  std::string name;
  if (!jsToString(cx, args[0], &name)) return false;
  args.rval().setNull();
  QKCompound* container = component->owner();
  if (component->entity() == nullptr || container == nullptr) return true;
  QKComponent* named = container->componentByName(name);
  if (named == nullptr || !named->model() || named->model()->typeId() != QKModelComponentAnimation::staticTypeId()) {
    return true;
  }
  auto* animation = dynamic_cast<QKComponentAnimation*>(named);
  QKPAnimationObject* node = animation != nullptr ? animation->animationNode() : nullptr;
  JSObject* object = nullptr;
  if (node != nullptr) {
    object = jsNewWeakHandle(cx, QKScriptClassId::kAnimation, node);
  } else if (JSObject* prototype = jsScriptPrototype(QKScriptClassId::kAnimation)) {
    JS::RootedObject proto(cx, prototype);
    object = JS_NewObjectWithGivenProto(cx, scriptJSClass(QKScriptClassId::kAnimation), proto);
  }
  // A null object with no exception pending becomes a null result; with one pending the native
  // must fail, because SpiderMonkey expects false whenever an exception is waiting.
  if (object == nullptr && JS_IsExceptionPending(cx)) return false;  // the engine's "out of memory"
  args.rval().setObjectOrNull(object);
  return true;
}

bool jsEnableTouch(JSContext* cx, const JS::CallArgs& args) {
  QKComponentScript* component = componentOf(args);
  if (component == nullptr) return jsReportNullReference(cx);
  const bool swallow = args.length() > 0 && jsToFlag(args[0]);
  int priority = 1;
  if (args.length() == 2) {
    const double number = std::trunc(jsToNumber(args[1]));
    // The priority is read only when exactly two arguments came. It is cut towards zero, so 2.9
    // gives 2 and -0.5 gives 0; NaN, infinity and sizes from 1e9 up fall back to 1, which also
    // keeps the cast to int within its range.
    priority = std::isfinite(number) && std::fabs(number) < 1e9 ? static_cast<int>(number) : 1;
  }
  component->enableTouch(swallow, priority);
  return true;
}

// The index moves only on a match, so the names lie packed from 0: attributes of kinds input,
// output, input give two input names at 0 and 1. A component without a model gives an empty array.
bool signalNames(JSContext* cx, const JS::CallArgs& args, QKConnectionKind kind) {
  QKComponentScript* component = componentOf(args);
  if (component == nullptr) return jsReportNullReference(cx);
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  JS::RootedObject names(cx, JS::NewArrayObject(cx, 0));
  if (!names) return false;
  std::uint32_t index = 0;
  if (component->model()) {
    for (QKBaseAttribute* attribute : component->model()->attributes()) {
      if (attribute->connectionKind() != kind) continue;
      JSString* name = jsNewString(cx, attribute->name());
      if (name == nullptr) return false;
      JS::RootedValue value(cx, JS::StringValue(name));
      if (!JS_SetElement(cx, names, index++, value)) return false;
    }
  }
  args.rval().setObject(*names);
  return true;
}

bool jsInputSignals(JSContext* cx, const JS::CallArgs& args) { return signalNames(cx, args, kConnectionInput); }
bool jsOutputSignals(JSContext* cx, const JS::CallArgs& args) { return signalNames(cx, args, kConnectionOutput); }

const JSFunctionSpec kMethods[] = {
    QK_JS_FN("emitSignal", jsEmitSignal, 2),
    QK_JS_FN("scene", jsScene, 0),
    QK_JS_FN("ui", jsUi, 0),
    QK_JS_FN("entity", jsEntity, 0),
    QK_JS_FN("attribute", jsAttribute, 0),
    QK_JS_FN("animation", jsAnimation, 0),
    QK_JS_FN("enableTouch", jsEnableTouch, 2),
    QK_JS_FN("inputSignals", jsInputSignals, 0),
    QK_JS_FN("outputSignals", jsOutputSignals, 0),
    JS_FS_END,
};

std::shared_ptr<QKModel> nativeModel(void* native) { return static_cast<QKComponent*>(native)->sharedModel(); }

}  // namespace

std::string componentScriptWrapperText(const std::string& script) {
  // No line break may come before the script, or its errors would be reported on shifted lines.
  // The script becomes part of root's body, so its variables are locals of that run and it can use
  // `component` by name.
  std::string text = "function root() { var component = new ComponentScript();";
  text += script;
  // The break ends a `//` comment on the script's last line, which would otherwise swallow the
  // hook bindings and the return.
  text += "\n";
  for (const char* hook : kHooks) {
    // `typeof` can be asked of a name that was never declared without throwing. A script holding
    // just `function update() {}` gets component.update bound and the other hooks skipped.
    text += "if (typeof ";
    text += hook;
    text += " === \"function\") { component.";
    text += hook;
    text += " = ";
    text += hook;
    text += "; }";
  }
  // The closing call is the program's last expression, so its value, the component object, becomes
  // the result of the run.
  text += "return component; } root();";
  return text;
}

QKComponentScript* createComponentScript(const std::shared_ptr<QKModelComponentScript>& model) {
  if (!model) return nullptr;
  QKScriptController* host = QKScriptController::getInstance();
  JSContext* cx = host->context();
  if (cx == nullptr) return nullptr;
  // Compiling and running need the global object's realm entered first; it is left again when this
  // object goes out of scope.
  JSAutoRealm realm(cx, host->globalObject());
  JSScript* compiled = host->compiledScript(model->id());
  if (compiled == nullptr) {
    const std::string text = componentScriptWrapperText(model->script());
    compiled = host->compileScript(model->id(), text.c_str());
    if (compiled == nullptr) {
      debugLog("[JSAPI] ComponentScript compiling error");
      return nullptr;
    }
  }
  JS::RootedValue result(cx);
  if (!host->executeScript(compiled, &result)) debugLog("[JSAPI] ComponentScript execution error");
  // A failed run is only logged above; this test is what turns it, or a script that returned early
  // with something other than an object, into null.
  if (!result.isObject()) return nullptr;
  auto* component = dynamic_cast<QKComponentScript*>(jsNativeOf<QKComponent>(&result.toObject(), kClass));
  // jsConstruct left the component autoreleased, so without this reference it would die when the
  // pool is drained. The caller owns it and has to release it.
  if (component != nullptr) component->retain();
  return component;
}

void installComponentScriptClass() {
  QKScriptClassDefinition definition;
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  definition.families = kScriptFamilyComponent;
  definition.constructor = jsNativeBoundary<jsConstruct>;
  definition.methods = kMethods;
  definition.nativeModel = &nativeModel;
  installScriptClass(kClass, definition);
  installComponentScriptMaker(&createComponentScript);
}

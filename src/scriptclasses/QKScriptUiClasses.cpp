/*
 * Exposes a 2D screen and the things on it to scripts: the screen itself, its buttons and images,
 * plain nodes, and animations attached to 3D entities. Scripts start from the object jsUiObject
 * returns, use find or create to reach the contents, and get handles whose natives look up the
 * node behind `this`. Most natives pass that lookup through uiChecked, whose UiCall rules decide
 * what a wrong argument count or a missing node does. Button and animation positions are scaled
 * between script units and node units; rotations and scale factors are not. installUiClasses ties
 * the tables to their classes.
 */
#include "scriptclasses/QKScriptUiClasses.h"

#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/QKComponent.h"
#include "engine/3d/BillBoard.h"
#include "models/QKModelSpriteContainers.h"
#include "screens/QKPObjectButton.h"
#include "screens/QKPObjectImage.h"
#include "screens/QKPObjectText.h"
#include "screens/QKPScreenUi.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptReporter.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptCompletion.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "world2d/QKPAnimationObject.h"
#include "world3d/QKEntityAssetCc.h"

namespace {

// Node units per script unit for button positions: a button at (100, 50) reads as (2, 1), and
// setting (2, 1) puts it back at (100, 50).
constexpr float kUiButtonScale = 50.0f;
// Animations hang under entities, so their positions use the same factor as entity positions.
constexpr float kUiAnimationScale = QKEntityCc::kSceneUnitsPerModelUnit;
// The camera flag of the 3D scene's own drawing.
constexpr unsigned short kUiAnimationCameraMask = 2;

// What a native does before it works on its native: the counts it accepts, what a wrong count
// does, and what it does without a native.
enum class UiWrongCount : std::uint8_t { kSilent, kNothing, kMessage };
// Both bounds are inclusive: {1, 1} asks for exactly one argument, {2, 3} takes two or three.
// `message` is read only under kMessage, so the other modes may leave it null.
struct UiCall {
  unsigned minCount;
  unsigned maxCount;
  UiWrongCount wrongCount;
  const char* message;  // for kMessage
  bool nullReference;   // without a native: "null reference" (else success with nothing)
};

// The native to work on, or null with *result holding what the native then returns.
template <class T>
T* uiChecked(JSContext* cx, const JS::CallArgs& args, T* native, const UiCall& call, bool* result) {
  // The count is judged before the native, so a wrong count on a dead handle follows the
  // wrongCount rule and not the nullReference one. kSilent fails without a message, kNothing
  // succeeds without doing anything.
  if (args.length() < call.minCount || args.length() > call.maxCount) {
    if (call.wrongCount == UiWrongCount::kMessage) jsReportError(cx, "%s", call.message);
    *result = call.wrongCount == UiWrongCount::kNothing;
    return nullptr;
  }
  // `result` is not written when there is a native, so callers start it at true.
  if (native == nullptr) *result = call.nullReference ? jsReportNullReference(cx) : true;
  return native;
}

// For getters with no sensible default: a missing native is reported instead of being answered
// with a made-up value.
constexpr UiCall kUiNoArguments{0, 0, UiWrongCount::kMessage, "expecting 0 arguments", true};
// For setters: a wrong count fails without a message, and a missing native turns the call into a
// successful no-op.
constexpr UiCall kUiSilentOne{1, 1, UiWrongCount::kSilent, nullptr, false};

// A null object becomes script null. The constant true lets a native end with `return
// setUiObjectResult(...)`.
bool setUiObjectResult(const JS::CallArgs& args, JSObject* object) {
  args.rval().setObjectOrNull(object);
  return true;
}

engine::Vec2 uiVec2Argument(JSContext* cx, JS::HandleValue value) {
  engine::Vec2 vector(0.0f, 0.0f);
  // Assigning zero again discards anything a failed conversion may have written, so the caller
  // gets either the whole vector or (0, 0).
  if (!jsToVec2(cx, value, &vector)) vector = engine::Vec2(0.0f, 0.0f);
  return vector;
}

// --- Ui ---

QKPScreenUi* screenOf(const JS::CallArgs& args) { return jsThisNative<QKPScreenUi>(args, QKScriptClassId::kUi); }

// The script value of an object of the screen by its kind; null for kinds scripts do not see.
JSObject* uiObjectValue(JSContext* cx, engine::Node* node) {
  // The first matching cast decides the class of the handle. Entities take their object from
  // jsEntityObject, while the other kinds are wrapped in a weak handle here.
  if (auto* button = dynamic_cast<QKPObjectButton*>(node)) {
    return jsNewWeakHandle(cx, QKScriptClassId::kButton, button);
  }
  if (auto* image = dynamic_cast<QKPObjectImage*>(node)) return jsNewWeakHandle(cx, QKScriptClassId::kImage, image);
  if (auto* text = dynamic_cast<QKPObjectText*>(node)) return jsNewWeakHandle(cx, QKScriptClassId::kLabel, text);
  if (auto* entity = dynamic_cast<QKEntityAssetCc*>(node)) return jsEntityObject(entity);
  return nullptr;
}

// An array with one slot per object of the name; the values fill it from the front, so objects
// of other kinds leave unset slots at its end.
bool jsUiFind(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPScreenUi* screen = uiChecked(cx, args, screenOf(args), {1, 1, UiWrongCount::kNothing, nullptr, false}, &result);
  if (screen == nullptr) return result;
  std::string name;
  if (!jsToString(cx, args[0], &name)) return false;
  const std::vector<engine::Node*> nodes = screen->findObjects(name);
  // The length is fixed by the number of nodes found, before their kinds are known, so a script
  // must allow for empty slots when it loops up to `length`.
  JS::RootedObject array(cx, JS::NewArrayObject(cx, nodes.size()));
  if (!array) return false;
  JS::RootedValue element(cx);
  // Advances only for nodes that have a script value. With a button, an unsupported node and an
  // image, slots 0 and 1 are filled, slot 2 stays unset and the length is 3.
  std::uint32_t next = 0;
  for (engine::Node* node : nodes) {
    JSObject* value = uiObjectValue(cx, node);
    if (value == nullptr) continue;
    // Stored in the rooted value before JS_SetElement, which can allocate and so collect garbage.
    element.setObject(*value);
    if (!JS_SetElement(cx, array, next++, element)) return false;
  }
  args.rval().setObject(*array);
  return true;
}

// A new entity of the named asset on the screen, under the entity of the second argument (the
// screen's content when it has none); its script object, or nothing.
bool jsUiCreate(JSContext* cx, const JS::CallArgs& args) {
  // Unlike most natives here, a wrong count is reported and the call still succeeds, so the script
  // runs on without an entity.
  if (args.length() != 1 && args.length() != 2) {
    return jsReportAndSucceed(cx, "expecting 1 or 2 arguments - Name of asset that can be created and optional parent");
  }
  QKPScreenUi* screen = screenOf(args);
  // A name that is not already a string is ignored, not converted: create(5) does nothing.
  if (screen == nullptr || !args[0].isString()) return true;
  std::string name;
  if (!jsToString(cx, args[0], &name)) return false;
  // A second argument outside the entity family gives null, which means the same as leaving it
  // out.
  engine::Node* parent = args.length() == 2 ? jsNativeOfFamily<QKEntityCc>(args[1], kScriptFamilyEntity) : nullptr;
  auto* entity = dynamic_cast<QKEntityCc*>(screen->createEntity(name, parent));
  if (JSObject* object = jsEntityObject(entity)) args.rval().setObject(*object);
  return true;
}

// Extra arguments are accepted, and without a screen the call does nothing and succeeds.
bool jsUiPlayBackgroundMusic(JSContext*, const JS::CallArgs& args) {
  if (QKPScreenUi* screen = screenOf(args)) screen->playMusic();
  return true;
}

bool jsUiStopBackgroundMusic(JSContext*, const JS::CallArgs& args) {
  if (QKPScreenUi* screen = screenOf(args)) screen->stopMusic();
  return true;
}

// A handle on the screen's own camera entity.
bool jsUiCamera(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPScreenUi* screen = uiChecked(cx, args, screenOf(args), {0, 0, UiWrongCount::kNothing, nullptr, true}, &result);
  if (screen == nullptr) return result;
  // The handle is weak and does not keep the camera alive; only a call on a missing screen reports
  // a null reference.
  return setUiObjectResult(args, jsNewWeakHandle(cx, QKScriptClassId::kCamera, screen->cameraNode()));
}

// --- Button ---

QKPObjectButton* buttonOf(const JS::CallArgs& args) {
  return jsThisNative<QKPObjectButton>(args, QKScriptClassId::kButton);
}

// The button's click handler: the assigned value, called with the global object as `this`;
// an error it throws is logged as the host logs script errors.
class QKScriptButtonClick final : public QKScriptFunctionRef {
 public:
  QKScriptButtonClick(JSContext* cx, JS::HandleValue function) : completion_(cx, function) {}
  // The click passes no arguments to the script's function.
  void call() override { completion_.call(JS::HandleValueArray::empty()); }

 private:
  QKScriptCompletion completion_;
};

// Runs when a script assigns to `onClick`. The value is wrapped without a check that it is a
// function. The button takes ownership of the handler through the unique_ptr; without a button the
// assignment is ignored.
bool jsButtonSetOnClick(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 1) return false;
  if (QKPObjectButton* button = buttonOf(args)) {
    button->setScriptClickHandler(std::make_unique<QKScriptButtonClick>(cx, args[0]));
  }
  return true;
}

// One argument is tolerated but never read.
bool jsButtonActivate(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPObjectButton* button = uiChecked(cx, args, buttonOf(args),
                                      {0, 1, UiWrongCount::kMessage, "expecting zero or one argumens", false}, &result);
  if (button == nullptr) return result;
  button->activate();
  return true;
}

bool jsButtonPosition(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPObjectButton* button =
      uiChecked(cx, args, buttonOf(args), {0, 0, UiWrongCount::kMessage, "expecting 0 arguments", false}, &result);
  // Tests `result` instead of the button, because a missing button is not an error here: it
  // answers (0, 0). A null test, as in the getters below, would leave the script without a vector.
  if (!result) return false;
  const engine::Vec2 position = button != nullptr ? button->getPosition() / kUiButtonScale : engine::Vec2(0.0f, 0.0f);
  return setUiObjectResult(args, jsNewVec2(cx, position));
}

bool jsButtonSetPosition(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPObjectButton* button =
      uiChecked(cx, args, buttonOf(args), {1, 1, UiWrongCount::kMessage, "expecting 1 argument - pos", true}, &result);
  if (button == nullptr) return result;
  // An argument that is no vector counts as (0, 0), so it moves the button to the origin instead
  // of leaving it where it is.
  button->setPosition(uiVec2Argument(cx, args[0]) * kUiButtonScale);
  return true;
}

bool jsButtonRotation(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPObjectButton* button = uiChecked(cx, args, buttonOf(args), kUiNoArguments, &result);
  if (button == nullptr) return result;
  args.rval().set(jsNumberValue(button->getRotation()));
  return true;
}

// The rotation goes to the node as given, with no unit factor in either direction.
bool jsButtonSetRotation(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPObjectButton* button = uiChecked(cx, args, buttonOf(args),
                                      {1, 1, UiWrongCount::kMessage, "expecting 1 argument - rotation", true}, &result);
  if (button == nullptr) return result;
  button->setRotation(jsToFloat(args[0]));
  return true;
}

bool jsButtonScale(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPObjectButton* button = uiChecked(cx, args, buttonOf(args), kUiNoArguments, &result);
  if (button == nullptr) return result;
  return setUiObjectResult(args, jsNewVec2(cx, engine::Vec2(button->getScaleX(), button->getScaleY())));
}

// Both axes are set from one vector, the form that scale() returns, so a value read there can be
// handed back. An argument that is no vector sets both factors to zero.
bool jsButtonSetScale(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPObjectButton* button = uiChecked(cx, args, buttonOf(args),
                                      {1, 1, UiWrongCount::kMessage, "expecting 1 argument - scale", true}, &result);
  if (button == nullptr) return result;
  const engine::Vec2 scale = uiVec2Argument(cx, args[0]);
  button->setScale(scale.x, scale.y);
  return true;
}

bool jsButtonOpacity(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPObjectButton* button = uiChecked(cx, args, buttonOf(args), kUiNoArguments, &result);
  if (button == nullptr) return result;
  args.rval().setInt32(button->getOpacity());
  return true;
}

bool jsButtonSetOpacity(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPObjectButton* button = uiChecked(cx, args, buttonOf(args), kUiSilentOne, &result);
  if (button == nullptr) return result;
  // Keeps the low eight bits, so values outside 0 to 255 wrap instead of being clamped: 300
  // becomes 44 and -1 becomes 255. Going through unsigned first gives negative numbers a defined
  // bit pattern.
  button->setOpacity(static_cast<std::uint8_t>(static_cast<unsigned>(jsToTruncatedInt(args[0])) & 0xFFu));
  return true;
}

bool jsButtonIsVisible(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPObjectButton* button = uiChecked(cx, args, buttonOf(args), kUiNoArguments, &result);
  if (button == nullptr) return result;
  args.rval().setBoolean(button->isVisible());
  return true;
}

// Buttons and images alike.
bool jsUiSetVisible(JSContext* cx, const JS::CallArgs& args) {
  // Both method tables share this native, so `this` may be of either class. It relies on the
  // button lookup giving null for an image's handle; the image lookup then has its turn.
  engine::Node* node = buttonOf(args);
  if (node == nullptr) node = jsThisNative<QKPObjectImage>(args, QKScriptClassId::kImage);
  bool result = true;
  node = uiChecked(cx, args, node, kUiSilentOne, &result);
  if (node == nullptr) return result;
  node->setVisible(jsToFlag(args[0]));
  return true;
}

// --- Image ---

bool jsImageSetOpacity(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPObjectImage* image =
      uiChecked(cx, args, jsThisNative<QKPObjectImage>(args, QKScriptClassId::kImage), kUiSilentOne, &result);
  if (image == nullptr) return result;
  // Passed on as a float, not cut to a byte as for buttons; any limit is up to setOpacityValue.
  image->setOpacityValue(jsToFloat(args[0]));
  return true;
}

// --- Node: no native hands one out, so an object has a node only in principle ---

engine::Node* plainNodeOf(const JS::CallArgs& args) { return jsThisNative<engine::Node>(args, QKScriptClassId::kNode); }

bool jsNodePosition(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  engine::Node* node =
      uiChecked(cx, args, plainNodeOf(args), {0, 0, UiWrongCount::kMessage, "expecting 0 arguments", false}, &result);
  // As in jsButtonPosition, a missing node still answers the zero vector, so only a wrong count
  // ends the call here.
  if (!result) return false;
  return setUiObjectResult(args,
                           jsNewVec3(cx, node != nullptr ? node->getPosition3D() : engine::Vec3(0.0f, 0.0f, 0.0f)));
}

bool jsNodeSetPosition(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  engine::Node* node = uiChecked(cx, args, plainNodeOf(args), {2, 3, UiWrongCount::kSilent, nullptr, false}, &result);
  if (node == nullptr) return result;
  // The argument count picks the setter: three numbers set a 3D position, two go to the 2D one. No
  // unit factor is applied, unlike for buttons and animations.
  if (args.length() == 3) {
    node->setPosition3D(engine::Vec3(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2])));
  } else {
    node->setPosition(engine::Vec2(jsToFloat(args[0]), jsToFloat(args[1])));
  }
  return true;
}

bool jsNodeSetRotation(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  engine::Node* node = uiChecked(cx, args, plainNodeOf(args), kUiSilentOne, &result);
  if (node == nullptr) return result;
  node->setRotation(jsToFloat(args[0]));
  return true;
}

// Needs both factors; a single number for a uniform scale is refused by the count.
bool jsNodeSetScale(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  engine::Node* node = uiChecked(cx, args, plainNodeOf(args), {2, 2, UiWrongCount::kSilent, nullptr, false}, &result);
  if (node == nullptr) return result;
  node->setScaleX(jsToFloat(args[0]));
  node->setScaleY(jsToFloat(args[1]));
  return true;
}

// --- Animation ---

QKPAnimationObject* animationOf(const JS::CallArgs& args) {
  return jsThisNative<QKPAnimationObject>(args, QKScriptClassId::kAnimation);
}

// The animation of an AnimationModel object shown over the entity of a component's object, on
// a billboard facing the viewer. Without both the object reaches no node.
bool jsAnimationConstruct(JSContext* cx, const JS::CallArgs& args) {
  // Both stay empty unless exactly two arguments are given, which leads to the branch that makes
  // an object without an animation.
  std::shared_ptr<QKModelAnimation> model;
  QKEntityCc* entity = nullptr;
  if (args.length() == 2) {
    // An explicit null model fails the construction, whereas another value that yields no model
    // still gives an object without an animation.
    if (args[0].isNull()) return false;
    model = modelCast<QKModelAnimation>(jsModelOf(args[0], QKScriptClassId::kAnimationModel));
    auto* component = jsNativeOfFamily<QKComponent>(args[1], kScriptFamilyComponent);
    // The script passes a component, and the animation is attached to the entity that component
    // belongs to.
    entity = component != nullptr ? component->entity() : nullptr;
  }
  JSObject* object = nullptr;
  if (model && entity != nullptr) {
    auto* animation = new QKPAnimationObject(model, entity, true);
    animation->init();
    engine::BillBoard* billboard = engine::BillBoard::create(engine::BillBoard::Mode::VIEW_POINT_ORIENTED);
    billboard->addChild(animation);
    entity->addChild(billboard);
    // Set after both addChild calls, since the second argument extends the mask to the children:
    // set earlier, it would miss the billboard and the animation.
    entity->setCameraMask(kUiAnimationCameraMask, true);
    // Puts the animation in its reset state and shows it; play() is not called here, that is left
    // to the script.
    animation->reset();
    animation->setVisible(true);
    // Gives up the reference held since `new`. From then on the billboard's child link keeps the
    // animation alive, not the script's handle, which is weak.
    animation->autorelease();
    object = jsNewWeakHandle(cx, QKScriptClassId::kAnimation, animation);
  } else {
    // An object of the right class with no native attached, so its methods take their path for a
    // missing animation: most do nothing and succeed.
    object = JS_NewObjectForConstructor(cx, scriptJSClass(QKScriptClassId::kAnimation), args);
  }
  if (object == nullptr) return false;
  args.rval().setObject(*object);
  return true;
}

bool jsAnimationSetPosition(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPAnimationObject* animation =
      uiChecked(cx, args, animationOf(args), {2, 3, UiWrongCount::kSilent, nullptr, false}, &result);
  if (animation == nullptr) return result;
  // Script units are turned into node units, the reverse of the division in jsAnimationPosition.
  const float x = jsToFloat(args[0]) * kUiAnimationScale;
  const float y = jsToFloat(args[1]) * kUiAnimationScale;
  if (args.length() == 3) {
    animation->setPosition3D(engine::Vec3(x, y, jsToFloat(args[2]) * kUiAnimationScale));
  } else {
    animation->setPosition(engine::Vec2(x, y));
  }
  return true;
}

// Reads back x and y only, even after setPosition was given three numbers. Without an animation
// the call succeeds and sets no result.
bool jsAnimationPosition(JSContext* cx, const JS::CallArgs& args) {
  QKPAnimationObject* animation = animationOf(args);
  return animation == nullptr || setUiObjectResult(args, jsNewVec2(cx, animation->getPosition() / kUiAnimationScale));
}

bool jsAnimationSetRotation(JSContext*, const JS::CallArgs& args) {
  const unsigned count = args.length();
  // Checked by hand because uiChecked knows only a range: {1, 3} would let two arguments through,
  // which fit neither form of the rotation.
  if (count != 1 && count != 3) return false;
  QKPAnimationObject* animation = animationOf(args);
  if (animation == nullptr) return true;
  if (count == 3) {
    animation->setRotation3D(engine::Vec3(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2])));
  } else {
    animation->setRotation(jsToFloat(args[0]));
  }
  return true;
}

bool jsAnimationRotation(JSContext*, const JS::CallArgs& args) {
  if (QKPAnimationObject* animation = animationOf(args)) args.rval().set(jsNumberValue(animation->getRotation()));
  return true;
}

bool jsAnimationSetScale(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPAnimationObject* animation =
      uiChecked(cx, args, animationOf(args), {2, 3, UiWrongCount::kSilent, nullptr, false}, &result);
  if (animation == nullptr) return result;
  animation->setScaleX(jsToFloat(args[0]));
  animation->setScaleY(jsToFloat(args[1]));
  // With two arguments the z factor keeps its earlier value.
  if (args.length() == 3) animation->setScaleZ(jsToFloat(args[2]));
  return true;
}

bool jsAnimationScale(JSContext* cx, const JS::CallArgs& args) {
  QKPAnimationObject* animation = animationOf(args);
  return animation == nullptr ||
         setUiObjectResult(args, jsNewVec2(cx, engine::Vec2(animation->getScaleX(), animation->getScaleY())));
}

bool jsAnimationSetOpacity(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPAnimationObject* animation = uiChecked(cx, args, animationOf(args), kUiSilentOne, &result);
  if (animation == nullptr) return result;
  // A float opacity, as for images; jsToFloat does the conversion and no range is applied here.
  animation->setOpacityValue(jsToFloat(args[0]));
  return true;
}

bool jsAnimationSetVisible(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPAnimationObject* animation = uiChecked(cx, args, animationOf(args), kUiSilentOne, &result);
  if (animation == nullptr) return result;
  animation->setVisible(jsToFlag(args[0]));
  return true;
}

bool jsAnimationPlay(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPAnimationObject* animation =
      uiChecked(cx, args, animationOf(args), {0, 0, UiWrongCount::kSilent, nullptr, false}, &result);
  if (animation == nullptr) return result;
  // Reset comes before play so that a repeated play() begins from the reset state and not from
  // where the last run stood.
  animation->reset();
  animation->play();
  return true;
}

bool jsAnimationSetFrame(JSContext* cx, const JS::CallArgs& args) {
  bool result = true;
  QKPAnimationObject* animation = uiChecked(cx, args, animationOf(args), kUiSilentOne, &result);
  if (animation == nullptr) return result;
  // The number is cut towards zero, so 2.9 selects frame 2; whether such a frame exists is not
  // checked here.
  animation->setFrame(jsToTruncatedInt(args[0]));
  return true;
}

const JSFunctionSpec kUiMethods[] = {
    QK_JS_FN("find", jsUiFind, 1),
    QK_JS_FN("create", jsUiCreate, 2),
    QK_JS_FN("playBackgroundMusic", jsUiPlayBackgroundMusic, 0),
    QK_JS_FN("stopBackgroundMusic", jsUiStopBackgroundMusic, 0),
    QK_JS_FN("camera", jsUiCamera, 0),
    JS_FS_END,
};

// `setVisible` is the native shared with images, which works out the class of `this` itself.
const JSFunctionSpec kButtonMethods[] = {
    QK_JS_FN("activate", jsButtonActivate, 1),       QK_JS_FN("position", jsButtonPosition, 0),
    QK_JS_FN("setPosition", jsButtonSetPosition, 1), QK_JS_FN("rotation", jsButtonRotation, 0),
    QK_JS_FN("setRotation", jsButtonSetRotation, 1), QK_JS_FN("scale", jsButtonScale, 0),
    QK_JS_FN("setScale", jsButtonSetScale, 1),       QK_JS_FN("opacity", jsButtonOpacity, 0),
    QK_JS_FN("setOpacity", jsButtonSetOpacity, 1),   QK_JS_FN("isVisible", jsButtonIsVisible, 0),
    QK_JS_FN("setVisible", jsUiSetVisible, 1),       JS_FS_END,
};

// Reading onClick gives nothing back: the getter sets no result.
const JSPropertySpec kButtonProperties[] = {
    QK_JS_PSGS("onClick", jsReturnTrue, jsButtonSetOnClick),
    JS_PS_END,
};

const JSFunctionSpec kImageMethods[] = {
    QK_JS_FN("setOpacity", jsImageSetOpacity, 1),
    QK_JS_FN("setVisible", jsUiSetVisible, 1),
    JS_FS_END,
};

const JSFunctionSpec kNodeMethods[] = {
    QK_JS_FN("position", jsNodePosition, 0),
    QK_JS_FN("setPosition", jsNodeSetPosition, 2),
    QK_JS_FN("setRotation", jsNodeSetRotation, 1),
    QK_JS_FN("setScale", jsNodeSetScale, 2),
    JS_FS_END,
};

// The row numbers do not limit the arguments. setPosition is listed with 3 but also takes 2, and
// setRotation takes 1 or 3.
const JSFunctionSpec kAnimationMethods[] = {
    QK_JS_FN("setPosition", jsAnimationSetPosition, 3),
    QK_JS_FN("position", jsAnimationPosition, 0),
    QK_JS_FN("setRotation", jsAnimationSetRotation, 3),
    QK_JS_FN("rotation", jsAnimationRotation, 0),
    QK_JS_FN("setScale", jsAnimationSetScale, 3),
    QK_JS_FN("scale", jsAnimationScale, 0),
    QK_JS_FN("setOpacity", jsAnimationSetOpacity, 1),
    QK_JS_FN("setVisible", jsAnimationSetVisible, 1),
    QK_JS_FN("play", jsAnimationPlay, 1),
    QK_JS_FN("setFrame", jsAnimationSetFrame, 1),
    JS_FS_END,
};

}  // namespace

// Returns the object the screen itself holds instead of making a handle, in line with the kWrapper
// kind that kUi is installed with.
JSObject* jsUiObject(QKPScreenUi* screen) { return screen != nullptr ? screen->jsObject() : nullptr; }

// One definition is reused for all five classes, so a field set for one carries over to the next
// until it is changed. The order of these steps therefore matters: a new class added in between
// inherits whatever was set last.
void installUiClasses() {
  QKScriptClassDefinition definition;
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  definition.methods = kUiMethods;
  installScriptClass(QKScriptClassId::kUi, definition);

  // Stays in force for the four classes that follow, whose objects refer to nodes they do not own.
  definition.privateKind = QKScriptPrivateKind::kWeakHandle;
  definition.methods = kButtonMethods;
  definition.properties = kButtonProperties;
  installScriptClass(QKScriptClassId::kButton, definition);
  // Cleared so that images, nodes and animations do not inherit the button's `onClick`.
  definition.properties = nullptr;
  definition.methods = kImageMethods;
  installScriptClass(QKScriptClassId::kImage, definition);
  definition.methods = kNodeMethods;
  installScriptClass(QKScriptClassId::kNode, definition);
  definition.methods = kAnimationMethods;
  // Set last so that only Animation gets this constructor; placed earlier, it would also be
  // installed for the classes after it.
  definition.constructor = &jsNativeBoundary<jsAnimationConstruct>;
  installScriptClass(QKScriptClassId::kAnimation, definition);
}

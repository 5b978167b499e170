/*
 * Lets scripts read and steer an asset entity: its components, place, look, position in the tree,
 * boxes and visibility. A native unwraps the entity from `this`, checks the argument count, reads
 * the arguments and then works on the node or on the components in its compound. Scripts speak
 * model units while the nodes keep scene units, so positions are scaled on the way in and back on
 * the way out. Moving or turning the node also carries the new transform to a dynamic body. Below
 * the natives stand jsEntityObject, which makes and hands out entity wrappers, and
 * moveKeepingWorldTransform, which changes a node's parent.
 */
#include "scriptclasses/QKScriptEntityClass.h"

#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "components/QKComponent.h"
#include "components/QKComponentAnimation.h"
#include "components/QKComponentAnimation3D.h"
#include "components/QKComponentCollision.h"
#include "components/QKComponentPhysics3D.h"
#include "components/QKCompound.h"
#include "engine/math/Mat4.h"
#include "models/QKModelScene.h"
#include "models/entities/QKModelEntityAsset.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKSceneTransitionController.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptReporter.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptCameraClass.h"
#include "scriptclasses/QKScriptPhysicsValues.h"
#include "world3d/QKEntityAssetCc.h"
#include "world3d/QKEntityCameraCc.h"
#include "world3d/QKEntityLightSunCc.h"
#include "world3d/QKEntityPointLightCc.h"
#include "world3d/QKScenePath.h"
#include "world3d/QKScreenScene3D.h"

namespace entityclass {
namespace {

constexpr QKScriptClassId kEntityClass = QKScriptClassId::kEntity;
// Scene units in one model unit. Positions are multiplied by it in jsSetPosition and divided by it
// in toScript; rotations, scales and the entity's boxes pass unconverted.
constexpr float kEntityScale = QKEntityCc::kSceneUnitsPerModelUnit;

// The asset entity of `this`; null for an object without native (reported by the caller).
QKEntityAssetCc* entityOf(const JS::CallArgs& args) {
  return dynamic_cast<QKEntityAssetCc*>(jsThisNative<QKEntityCc>(args, kEntityClass));
}

// The entity's components; a container that holds none of its own (the bare seam) gives none.
QKCompound* compoundOf(QKEntityAssetCc* entity) { return dynamic_cast<QKCompound*>(&entity->components()); }

const std::vector<QKComponent*>& componentsOf(QKEntityAssetCc* entity) {
  // A shared empty list, so the function can return a reference even when the entity has no
  // compound, and callers can loop without a null test.
  static const std::vector<QKComponent*> kEntityNoComponents;
  QKCompound* compound = compoundOf(entity);
  return compound != nullptr ? compound->components() : kEntityNoComponents;
}

// The first step of every native but isRemoved: the entity, then the argument count.
QKEntityAssetCc* checkedEntity(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message) {
  QKEntityAssetCc* entity = entityOf(args);
  // The missing entity is reported before the argument count, so a call on a dead handle says
  // "null reference" even if its arguments are wrong as well.
  if (entity == nullptr) {
    jsReportNullReference(cx);
    return nullptr;
  }
  if (args.length() != count) {
    jsReportError(cx, "%s", message);
    return nullptr;
  }
  return entity;
}

void setObjectOrNull(JS::MutableHandleValue out, JSObject* object) {
  if (object != nullptr) {
    out.setObject(*object);
  } else {
    out.setNull();
  }
}

bool setVec3(JSContext* cx, const JS::CallArgs& args, const engine::Vec3& value) {
  setObjectOrNull(args.rval(), jsNewVec3(cx, value));
  return true;
}

engine::Vec3 toScript(const engine::Vec3& scene) { return scene * (1.0f / kEntityScale); }

// The wrapper of a node that is an entity, or null.
JSObject* nodeObject(engine::Node* node) {
  auto* entity = dynamic_cast<QKEntityCc*>(node);
  return entity != nullptr ? jsEntityObject(entity) : nullptr;
}

// An array of `length` whose front holds the objects given, the rest left unset.
bool setPartialArray(JSContext* cx, const JS::CallArgs& args, std::size_t length, const std::vector<JSObject*>& front) {
  // The length counts everything looked at, the front only what has a wrapper. With five children
  // of which three are asset entities, the array has length 5, objects at 0 to 2 and undefined at
  // 3 and 4, so a script looping to `length` has to expect undefined.
  JS::RootedObject array(cx, JS::NewArrayObject(cx, length));
  if (!array) return false;
  JS::RootedValue element(cx);
  for (std::size_t i = 0; i < front.size(); ++i) {
    element.setObjectOrNull(front[i]);
    if (!JS_SetElement(cx, array, static_cast<std::uint32_t>(i), element)) return false;
  }
  args.rval().setObject(*array);
  return true;
}

// A body of type "kDynamic" follows a transform that a script gave the node.
void syncDynamicBody(QKEntityAssetCc* entity) {
  for (QKComponent* component : componentsOf(entity)) {
    auto* physics = dynamic_cast<QKComponentPhysics3D*>(component);
    if (physics == nullptr) continue;
    if (physics->type() == "kDynamic") physics->syncBodyFromNode();
    // The first physics component decides, whatever its type; a later one is not looked at.
    return;
  }
}

// True when the values (a place in model units, a scale) hold, or when no body or sensor of the
// entity follows its node into Bullet; otherwise the call is refused with a script error.
template <class... Values>
bool entityHolds(JSContext* cx, const char* call, QKEntityAssetCc* entity, Values... values) {
  // Callers ask before they touch the node, so a refused call leaves the entity as it was. Values
  // inside the bounds pass at once; for values outside, a single physics or collision component is
  // enough to refuse.
  if (QKWorldBounds::holds(static_cast<float>(values)...)) return true;
  for (QKComponent* component : componentsOf(entity)) {
    if (dynamic_cast<QKComponentPhysics3D*>(component) != nullptr ||
        dynamic_cast<QKComponentCollision*>(component) != nullptr) {
      return jsRefuseOutsidePhysics(cx, call);
    }
  }
  return true;
}

// Reaches every 3D model component, not just the first as firstModel3D does. The visitor must not
// add or remove components, because the loop walks the compound's own list.
template <class Visit>
void forEachModel3D(QKEntityAssetCc* entity, Visit visit) {
  for (QKComponent* component : componentsOf(entity)) {
    if (auto* model = dynamic_cast<QKComponentAnimation3D*>(component)) visit(model);
  }
}

template <class Visit>
void forEachSpriteAnimation(QKEntityAssetCc* entity, Visit visit) {
  for (QKComponent* component : componentsOf(entity)) {
    if (auto* animation = dynamic_cast<QKComponentAnimation*>(component)) visit(animation);
  }
}

bool jsComponent(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 arguments. name of a componnet");
  if (entity == nullptr) return false;
  std::string name;
  if (!jsToString(cx, args[0], &name)) return false;
  QKCompound* compound = compoundOf(entity);
  // Null answers three cases alike: no compound, no component of that name, and a component that
  // has no script object.
  QKComponent* component = compound != nullptr ? compound->componentByName(name) : nullptr;
  setObjectOrNull(args.rval(), component != nullptr ? component->jsObject() : nullptr);
  return true;
}

bool jsComponents(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  const std::vector<QKComponent*>& components = componentsOf(entity);
  std::vector<JSObject*> wrappers;
  for (QKComponent* component : components) {
    if (JSObject* wrapper = component->jsObject()) wrappers.push_back(wrapper);
  }
  return setPartialArray(cx, args, components.size(), wrappers);
}

bool jsCreateComponent(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 2, "expecting 2 arguments - type, name");
  if (entity == nullptr) return false;
  std::string type;
  std::string name;
  if (!jsToString(cx, args[0], &type) || !jsToString(cx, args[1], &name)) return false;
  QKCompound* compound = compoundOf(entity);
  QKComponent* component = compound != nullptr ? compound->createComponentByName(type, name) : nullptr;
  setObjectOrNull(args.rval(), component != nullptr ? component->jsObject() : nullptr);
  return true;
}

bool jsRemoveComponent(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 arguments - component");
  if (entity == nullptr) return false;
  // Looked up by family and not by a single class, so a wrapper of any component class in that
  // family will do. Anything else is answered with "null reference".
  auto* component = jsNativeOfFamily<QKComponent>(args[0], kScriptFamilyComponent);
  if (component == nullptr) return jsReportNullReference(cx);
  if (QKCompound* compound = compoundOf(entity)) compound->removeComponent(component);
  return true;
}

bool jsPhysics(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments. ");
  if (entity == nullptr) return false;
  // Null stays the answer when the loop finds no physics component; only the first one found is
  // returned, the same one syncDynamicBody looks at.
  args.rval().setNull();
  for (QKComponent* component : componentsOf(entity)) {
    if (dynamic_cast<QKComponentPhysics3D*>(component) == nullptr) continue;
    setObjectOrNull(args.rval(), component->jsObject());
    break;
  }
  return true;
}

bool jsPosition(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  return entity != nullptr && setVec3(cx, args, toScript(entity->getPosition3D()));
}

bool jsWorldPosition(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  engine::Vec3 translation;
  // The matrix runs up through all parents, so this is the place in the world, while jsPosition
  // gives the place relative to the parent. Only the translation is asked for; the null pointers
  // skip scale and rotation.
  entity->getNodeToWorldTransform().decompose(nullptr, nullptr, &translation);
  return setVec3(cx, args, toScript(translation));
}

bool jsRotation(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  return entity != nullptr && setVec3(cx, args, entity->getRotation3D());
}

bool jsRotationQuat(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  setObjectOrNull(args.rval(), jsNewQuaternion(cx, entity->getRotationQuat()));
  return true;
}

// The matrix is handed over as the node keeps it, so its translation is in scene units, unlike the
// model units of position().
bool jsTransform(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  setObjectOrNull(args.rval(), jsNewMat4(cx, entity->getNodeToParentTransform()));
  return true;
}

bool jsSetAdditionalTransform(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 arguments, Transformation Matrix");
  if (entity == nullptr) return false;
  engine::Mat4 matrix;
  // A malformed matrix is reported by the conversion; the call itself still succeeds.
  if (jsToMat4(cx, args[0], &matrix)) {
    entity->setAdditionalTransform(matrix);
  } else {
    jsReportPendingException(cx, QKScriptErrorText::kMessage);
  }
  return true;
}

// isRemoved does not read this mark: it turns true once the wrapper has no native any more, so the
// two need not change together.
bool jsRemove(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  entity->markRemoved();
  return true;
}

// Registers nothing: the entity's destruction is seen through isRemoved.
bool jsAddRemoveCallback(JSContext* cx, const JS::CallArgs& args) {
  // A null argument fails the call without a message; any other value is accepted, even one that
  // is not a function.
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 arguments - callback function");
  return entity != nullptr && !args[0].isNull();
}

QKComponentAnimation3D* firstModel3D(QKEntityAssetCc* entity) {
  for (QKComponent* component : componentsOf(entity)) {
    if (auto* model = dynamic_cast<QKComponentAnimation3D*>(component)) return model;
  }
  return nullptr;
}

bool jsSetTexture(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 3 arguments - name of the texture");
  if (entity == nullptr) return false;
  QKComponentAnimation3D* model = firstModel3D(entity);
  // A value that is not a string, or an entity without a 3D model, makes the call succeed without
  // doing anything. Only the first 3D model gets the texture, while jsSetColor reaches them all.
  if (!args[0].isString() || model == nullptr) return true;
  std::string name;
  if (!jsToString(cx, args[0], &name)) return false;
  model->setTexture(name);
  return true;
}

// Colours are on the 0 to 255 scale, as the 3D models keep them.
bool jsSetColor(JSContext* cx, const JS::CallArgs& args) {
  // Does not use checkedEntity because two argument counts are valid. Without the fourth one alpha
  // becomes 255, so a call with three values also makes the entity opaque again.
  QKEntityAssetCc* entity = entityOf(args);
  if (entity == nullptr) return jsReportNullReference(cx);
  if (args.length() != 3 && args.length() != 4) {
    return jsReportError(cx, "expecting 3 (4) arguments - r,g,b (alpha optional)");
  }
  const engine::Color4F color(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]),
                              args.length() == 4 ? jsToFloat(args[3]) : 255.0f);
  forEachModel3D(entity, [&color](QKComponentAnimation3D* model) { model->setColor(color); });
  forEachSpriteAnimation(entity, [&color](QKComponentAnimation* animation) { animation->setColor(color); });
  return true;
}

// The argument is meant on a 0 to 1 scale: for the 3D models it is multiplied up to their 0 to 255
// range, so 0.5 gives an alpha of 127.5, while sprite nodes take 0.5 itself. The models' red,
// green and blue are read back first so that only alpha changes.
bool jsSetOpacity(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 arguments - alpha ");
  if (entity == nullptr) return false;
  const float opacity = jsToFloat(args[0]);
  const float alpha = opacity * 255.0f;
  forEachModel3D(entity, [alpha](QKComponentAnimation3D* model) {
    engine::Color4F color = model->color();
    color.a = alpha;
    model->setColor(color);
  });
  forEachSpriteAnimation(entity, [opacity](QKComponentAnimation* animation) {
    if (QKPAnimationObject* node = animation->animationNode()) node->setOpacityValue(opacity);
  });
  return true;
}

bool jsColor(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  // White is the answer when there is no 3D model; sprite animations are not asked. With several
  // models the first one speaks for the entity.
  engine::Color3B color(255, 255, 255);
  if (QKComponentAnimation3D* model = firstModel3D(entity)) {
    color =
        engine::Color3B(jsColorByte(model->color().r), jsColorByte(model->color().g), jsColorByte(model->color().b));
  }
  setObjectOrNull(args.rval(), jsNewColor3B(cx, color));
  return true;
}

bool jsSetPosition(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 3, "expecting 3 arguments - x,y,z position");
  if (entity == nullptr) return false;
  const double x = jsToNumber(args[0]);
  const double y = jsToNumber(args[1]);
  const double z = jsToNumber(args[2]);
  if (!entityHolds(cx, "setPosition", entity, x, y, z)) return false;
  // The product is formed in double and narrowed once, which loses less than narrowing the input
  // first. If a model unit were 10 scene units, 2.5 would reach the node as 25.
  const double scale = kEntityScale;
  entity->setPosition3D(
      engine::Vec3(static_cast<float>(x * scale), static_cast<float>(y * scale), static_cast<float>(z * scale)));
  // Has to follow setPosition3D, since the body takes over the transform the node has at that
  // moment.
  syncDynamicBody(entity);
  return true;
}

bool jsSetRotation(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 3, "expecting 3 arguments - x,y,z rotation");
  if (entity == nullptr) return false;
  // Angles are brought into -360 to 360 by jsWrappedAngle first, so 450 is passed on as -270, the
  // same turn.
  entity->setRotation3D(engine::Vec3(jsWrappedAngle(jsToNumber(args[0])), jsWrappedAngle(jsToNumber(args[1])),
                                     jsWrappedAngle(jsToNumber(args[2]))));
  syncDynamicBody(entity);
  return true;
}

bool jsSetRotationQuat(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 argument - Quaternion");
  if (entity == nullptr) return false;
  engine::Quaternion rotation;
  // Reported before the node is touched, so an unreadable quaternion leaves the rotation as it
  // was.
  if (!jsToQuaternion(cx, args[0], &rotation)) return jsReportError(cx, "parsing arguments error");
  entity->setRotationQuat(rotation);
  syncDynamicBody(entity);
  return true;
}

bool jsSetScale(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 3, "expecting 3 arguments - x,y,z scale");
  if (entity == nullptr) return false;
  const engine::Vec3 scale(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]));
  if (!entityHolds(cx, "setScale", entity, scale.x, scale.y, scale.z)) return false;
  entity->setScaleX(scale.x);
  entity->setScaleY(scale.y);
  entity->setScaleZ(scale.z);
  return true;
}

bool jsScale(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  return entity != nullptr &&
         setVec3(cx, args, engine::Vec3(entity->getScaleX(), entity->getScaleY(), entity->getScaleZ()));
}

bool jsLinkedEntities(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  const std::vector<QKEntityCc*> linked = entity->linkedEntities();
  std::vector<JSObject*> wrappers;
  for (QKEntityCc* other : linked) {
    if (dynamic_cast<QKEntityAssetCc*>(other) != nullptr) wrappers.push_back(jsEntityObject(other));
  }
  return setPartialArray(cx, args, linked.size(), wrappers);
}

bool jsChildren(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  const std::vector<engine::Node*>& children = entity->getChildren();
  std::vector<JSObject*> wrappers;
  for (engine::Node* child : children) {
    // Child nodes of other kinds, such as lights, are passed over here, although jsEntityObject
    // could wrap some of them; they still count in the length.
    if (dynamic_cast<QKEntityAssetCc*>(child) != nullptr) wrappers.push_back(nodeObject(child));
  }
  return setPartialArray(cx, args, children.size(), wrappers);
}

bool jsParent(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = entityOf(args);
  if (entity == nullptr) return jsReportNullReference(cx);
  // Null when the parent is no entity, as well as when there is no parent. Extra arguments are
  // ignored, since only the entity is checked.
  setObjectOrNull(args.rval(), nodeObject(entity->getParent()));
  return true;
}

// The levels of the tree under `root`, itself included, counted up to `limit` + 1.
std::size_t nestedLevels(engine::Node* root, std::size_t limit) {
  std::size_t deepest = 0;
  // An explicit stack instead of recursion, so a deep tree cannot use up the call stack. The root
  // enters at level 1, so a childless node counts as one level.
  std::vector<std::pair<engine::Node*, std::size_t>> open{{root, 1}};
  // Stops at the first level past the limit, as the caller only needs to know that it was passed.
  // With a limit of 3, a chain of ten nodes gives 4.
  while (!open.empty() && deepest <= limit) {
    const auto [node, level] = open.back();
    open.pop_back();
    deepest = std::max(deepest, level);
    for (engine::Node* child : node->getChildren()) {
      if (child != nullptr) open.emplace_back(child, level + 1);
    }
  }
  return deepest;
}

bool jsAddChild(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 arguments - child");
  if (entity == nullptr) return false;
  // A null child fails the call without a message, while a value that wraps no entity is reported
  // as a null reference.
  if (args[0].isNull()) return false;
  auto* child = jsNativeOfFamily<QKEntityCc>(args[0], kScriptFamilyEntity);
  if (child == nullptr) return jsReportNullReference(cx);
  // An entity under itself or under one of its descendants would close a loop in the tree:
  // refused as a null child is.
  std::size_t depth = 0;
  // Walks from the entity up to the root and does two jobs: it looks for the child among the
  // ancestors and counts the levels down to the entity, itself included. An entity directly below
  // the root node gives a depth of 2.
  for (engine::Node* node = entity; node != nullptr; node = node->getParent()) {
    if (node == child) return false;
    ++depth;
  }
  // Nor may the child's levels hang deeper than the scene graph may nest: the call does nothing.
  if (depth + nestedLevels(child, QKScreenScene3D::kMaxEntityNesting) > QKScreenScene3D::kMaxEntityNesting) {
    // The bound is announced through the scene, if there is one, and the call still succeeds, so
    // the script goes on with the tree unchanged. With a depth of 3 and a child that has one level
    // below it, the sum is 3 + 2 = 5, which is refused only if the limit is under 5.
    if (entity->scene() != nullptr) entity->scene()->sayNestingBoundReached();
    return true;
  }
  moveKeepingWorldTransform(child, entity);
  return true;
}

bool jsSetAnimate(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 arguments - on / off");
  if (entity == nullptr) return false;
  entity->setAnimate(jsToFlag(args[0]));
  return true;
}

bool jsName(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  std::shared_ptr<QKModelEntityAsset> model = entity->entityAssetModel();
  // The model or its asset may be missing; the name is then an empty string, not null.
  std::shared_ptr<QKModelAsset> asset = model ? model->asset() : nullptr;
  JSString* name = jsNewString(cx, asset ? asset->name() : std::string());
  if (name == nullptr) return false;
  args.rval().setString(name);
  return true;
}

bool jsSetVisible(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 arguments - on / off");
  if (entity == nullptr) return false;
  entity->setVisible(jsToFlag(args[0]));
  return true;
}

bool jsIsVisible(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  args.rval().setBoolean(entity->isVisible());
  return true;
}

// The name of the level section that made the entity; empty outside a scene path.
bool jsLevelName(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  QKScenePath* path = entity->scene() != nullptr ? entity->scene()->scenePath() : nullptr;
  JSString* name = jsNewString(cx, path != nullptr ? path->levelNameOf(entity->sectionKey()) : std::string());
  if (name == nullptr) return false;
  args.rval().setString(name);
  return true;
}

// The entity of an interface object is seen through the camera of the interface screen shown
// now; any other through its scene's camera. Null when there is none.
QKEntityCameraCc* cameraFor(QKEntityAssetCc* entity) {
  if (entity->shownByObject()) {
    if (QKPScreenUi* screen = QKSceneTransitionController::getInstance()->currentScreen()) {
      // A screen whose camera node is not a QKEntityCameraCc does not end the search: the scene's
      // camera is tried next.
      if (auto* camera = dynamic_cast<QKEntityCameraCc*>(screen->cameraNode())) return camera;
    }
  }
  return entity->scene() != nullptr ? entity->scene()->cameraEntity() : nullptr;
}

bool jsCamera(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  args.rval().setObjectOrNull(jsNewCamera(cx, cameraFor(entity)));
  return true;
}

// The entity's boxes are already in model units, which are the script's.
bool setAABB(JSContext* cx, const JS::CallArgs& args, const engine::AABB& box) {
  setObjectOrNull(args.rval(), jsNewAABB(cx, box._min, box._max));
  return true;
}

bool setOBB(JSContext* cx, const JS::CallArgs& args, const engine::OBB& box) {
  setObjectOrNull(args.rval(), jsNewOBB(cx, box._center, box._xAxis, box._yAxis, box._zAxis, box._extents));
  return true;
}

bool jsLocalAABB(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  return entity != nullptr && setAABB(cx, args, entity->localAABB());
}

bool jsTransformedAABB(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  return entity != nullptr && setAABB(cx, args, entity->transformedAABB());
}

bool jsWorldAABB(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  return entity != nullptr && setAABB(cx, args, entity->worldAABB());
}

bool jsTransformedOBB(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  return entity != nullptr && setOBB(cx, args, entity->transformedOBB());
}

bool jsWorldOBB(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  return entity != nullptr && setOBB(cx, args, entity->worldOBB());
}

// Never "null reference": a handle whose entity is gone answers true.
bool jsIsRemoved(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  // Asks entityOf directly, since checkedEntity would report the missing entity as an error
  // instead of letting it be the answer.
  args.rval().setBoolean(entityOf(args) == nullptr);
  return true;
}

bool jsSetReceiveShadows(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 arguments - bool");
  if (entity == nullptr) return false;
  const bool on = jsToFlag(args[0]);
  forEachModel3D(entity, [on](QKComponentAnimation3D* model) { model->setReceiveShadows(on, true); });
  return true;
}

bool jsSetCastShadows(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 arguments - bool");
  if (entity == nullptr) return false;
  const bool on = jsToFlag(args[0]);
  forEachModel3D(entity, [on](QKComponentAnimation3D* model) { model->setCastShadows(on); });
  return true;
}

// Only in a scene whose model has "Essential Mode" and "2D Mode" on; elsewhere nothing.
bool jsSetGlobalDepth(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 1, "expecting 1 arguments - z");
  if (entity == nullptr) return false;
  std::shared_ptr<QKModelScene> model = entity->scene() != nullptr ? entity->scene()->sceneModel() : nullptr;
  // The sign is turned here and turned back in jsGlobalDepth: setGlobalDepth(5) stores a z order
  // of -5, and globalDepth() reads 5 again.
  if (model && model->essentialMode() && model->twoDMode()) entity->setGlobalZOrder(-jsToFloat(args[0]));
  return true;
}

bool jsGlobalDepth(JSContext* cx, const JS::CallArgs& args) {
  QKEntityAssetCc* entity = checkedEntity(cx, args, 0, "expecting 0 arguments");
  if (entity == nullptr) return false;
  args.rval().set(jsNumberValue(-static_cast<double>(entity->getGlobalZOrder())));
  return true;
}

// The number in a row is the function's `length` as scripts see it; it does not limit calls, since
// the natives look at their arguments themselves. setColor is listed with 3 and accepts 4 as well.
// JS_FS_END closes the table and has to stay last.
const JSFunctionSpec kEntityMethods[] = {
    QK_JS_FN("component", jsComponent, 1),
    QK_JS_FN("components", jsComponents, 0),
    QK_JS_FN("createComponent", jsCreateComponent, 2),
    QK_JS_FN("removeComponent", jsRemoveComponent, 1),
    QK_JS_FN("physics", jsPhysics, 1),
    QK_JS_FN("position", jsPosition, 0),
    QK_JS_FN("worldPosition", jsWorldPosition, 0),
    QK_JS_FN("rotation", jsRotation, 0),
    QK_JS_FN("rotationQuat", jsRotationQuat, 0),
    QK_JS_FN("transform", jsTransform, 0),
    QK_JS_FN("setAdditionalTransform", jsSetAdditionalTransform, 1),
    QK_JS_FN("remove", jsRemove, 0),
    QK_JS_FN("addRemoveCallback", jsAddRemoveCallback, 1),
    QK_JS_FN("setTexture", jsSetTexture, 1),
    QK_JS_FN("setColor", jsSetColor, 3),
    QK_JS_FN("setOpacity", jsSetOpacity, 1),
    QK_JS_FN("color", jsColor, 0),
    QK_JS_FN("setPosition", jsSetPosition, 3),
    QK_JS_FN("setRotation", jsSetRotation, 3),
    QK_JS_FN("setRotationQuat", jsSetRotationQuat, 1),
    QK_JS_FN("setScale", jsSetScale, 3),
    QK_JS_FN("scale", jsScale, 0),
    QK_JS_FN("linkedEntities", jsLinkedEntities, 0),
    QK_JS_FN("children", jsChildren, 0),
    QK_JS_FN("parent", jsParent, 0),
    QK_JS_FN("addChild", jsAddChild, 1),
    QK_JS_FN("setAnimate", jsSetAnimate, 1),
    QK_JS_FN("name", jsName, 1),
    QK_JS_FN("setVisible", jsSetVisible, 1),
    QK_JS_FN("isVisible", jsIsVisible, 0),
    QK_JS_FN("levelName", jsLevelName, 0),
    QK_JS_FN("localAABB", jsLocalAABB, 0),
    QK_JS_FN("transformedAABB", jsTransformedAABB, 0),
    QK_JS_FN("worldAABB", jsWorldAABB, 0),
    QK_JS_FN("transformedOBB", jsTransformedOBB, 0),
    QK_JS_FN("worldOBB", jsWorldOBB, 0),
    QK_JS_FN("camera", jsCamera, 0),
    QK_JS_FN("isRemoved", jsIsRemoved, 0),
    QK_JS_FN("setReceiveShadows", jsSetReceiveShadows, 1),
    QK_JS_FN("setCastShadows", jsSetCastShadows, 1),
    QK_JS_FN("globalDepth", jsGlobalDepth, 0),
    QK_JS_FN("setGlobalDepth", jsSetGlobalDepth, 1),
    JS_FS_END,
};

}  // namespace
}  // namespace entityclass

namespace {

// The class of an entity's wrapper, by the entity's kind; false for kinds without one of their
// own (a spot light is a point light too, so it is asked first).
bool entityScriptClass(QKEntityCc* entity, QKScriptClassId* id) {
  if (dynamic_cast<QKEntityAssetCc*>(entity) != nullptr) {
    *id = QKScriptClassId::kEntity;
  } else if (dynamic_cast<QKEntityLightSunCc*>(entity) != nullptr) {
    *id = QKScriptClassId::kSun;
  } else if (dynamic_cast<QKEntitySpotLightCc*>(entity) != nullptr) {
    *id = QKScriptClassId::kSpotLight;
  } else if (dynamic_cast<QKEntityPointLightCc*>(entity) != nullptr) {
    *id = QKScriptClassId::kPointLight;
  } else {
    // `id` is not written on this path, so a caller may read it only after true.
    return false;
  }
  return true;
}

}  // namespace

JSObject* jsEntityObject(QKEntityCc* entity) {
  if (entity == nullptr) return nullptr;
  QKScriptClassId id;
  // The wrapper is made on first demand and kept by the entity, so later calls hand out the same
  // object and scripts can compare entities with ===. For a kind without a script class nothing is
  // made, and the result is whatever wrapper the entity already has, or null.
  if (entity->jsObject() == nullptr && entityScriptClass(entity, &id)) entity->createJsObject(id, entity);
  return entity->jsObject();
}

// Takes whole turns off angles beyond 360 either way, but lands on the far side of zero: 450
// leaves a remainder of 90 and gives -270, -450 gives 270, and 720 gives -360. The turn meant is
// the same. Values from -360 to 360, both ends included, pass unchanged.
float jsWrappedAngle(double degrees) {
  if (degrees > 360.0) return static_cast<float>(std::fmod(degrees, 360.0) - 360.0);
  if (degrees < -360.0) return static_cast<float>(std::fmod(degrees, 360.0) + 360.0);
  return static_cast<float>(degrees);
}

void moveKeepingWorldTransform(engine::Node* child, engine::Node* parent) {
  // Has to be computed before the child leaves its old parent, while its world matrix still
  // includes that parent. The inverse of the new parent's world matrix takes the child's world
  // matrix into the parent's space: with the parent at x 10 and the child at x 15, neither turned
  // nor scaled, the local x is 5.
  const engine::Mat4 local = parent->getNodeToWorldTransform().getInversed() * child->getNodeToWorldTransform();
  // Holds the child across the gap between the parents, when the old parent's reference is gone
  // and could have been the last.
  child->retain();
  child->removeFromParentAndCleanup(false);
  parent->addChild(child);
  child->release();
  engine::Vec3 scale;
  engine::Quaternion rotation;
  engine::Vec3 translation;
  // The node takes place, turn and scale separately, so the matrix is split into them; the values
  // the child had under its old parent are replaced.
  local.decompose(&scale, &rotation, &translation);
  child->setPosition3D(translation);
  child->setRotationQuat(rotation);
  child->setScaleX(scale.x);
  child->setScaleY(scale.y);
  child->setScaleZ(scale.z);
}

// No constructor is given here, as entity wrappers come from jsEntityObject. The family is what
// jsAddChild looks for in its argument, so objects of other classes sharing it can become children
// too.
void installEntityClass() {
  QKScriptClassDefinition definition;
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  definition.families = kScriptFamilyEntity;
  definition.methods = entityclass::kEntityMethods;
  installScriptClass(QKScriptClassId::kEntity, definition);
}

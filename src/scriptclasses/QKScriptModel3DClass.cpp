/*
 * Lets scripts place, texture, colour, show and shadow a 3D model component and change its mesh. A
 * call resolves `this` to the component and checks the argument count; placement and visibility
 * then go to the component's sprite node, while texture, colour, mesh and shadow settings go to
 * the component itself. Positions and scales cross between script and scene units through one
 * factor. Without a sprite node the placement getters answer zero, and the setters change nothing
 * yet succeed. Boxes, isRemoved and depth come from the operations shared by visual components,
 * joined to the rest in the method table.
 */
#include "scriptclasses/QKScriptModel3DClass.h"

#include <jsapi.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "components/QKComponentAnimation3D.h"
#include "models/QKModelSpriteContainers.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptModelHandles.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptComponentOperations.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKSprite3D.h"

namespace model3dclass {
namespace {

// Setters multiply by this and getters divide by it, so a script reads back what it wrote. With a
// factor of 50, setPosition(1, 2, 3) puts the node at (50, 100, 150) and position answers (1, 2,
// 3). A new placement method must convert the same way.
constexpr float kModel3DScale = QKEntityCc::kSceneUnitsPerModelUnit;

// Fixes the component type and the class id together, because the shared helper casts an untyped
// pointer to the type named here. Null means the error has already been reported, so callers just
// return false.
QKComponentAnimation3D* checkedModel(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message) {
  return jsCheckedComponent<QKComponentAnimation3D>(cx, args, QKScriptClassId::kModel3D, count, message);
}

// Reads three arguments without checking that they exist; callers must have had a count of 3
// accepted first.
engine::Vec3 threeNumbers(const JS::CallArgs& args) {
  return engine::Vec3(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]));
}

bool jsPosition(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  QKSprite3D* node = component->sprite();
  // A component without a sprite node answers (0, 0, 0), which a script cannot tell from a model
  // at the origin. The result is null only when the vector object could not be made.
  args.rval().setObjectOrNull(
      jsNewVec3(cx, node != nullptr ? node->getPosition3D() / kModel3DScale : engine::Vec3::ZERO));
  return true;
}

bool jsRotation(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  QKSprite3D* node = component->sprite();
  // Angles are no lengths, so they pass through without the unit factor, here and in setRotation.
  args.rval().setObjectOrNull(jsNewVec3(cx, node != nullptr ? node->getRotation3D() : engine::Vec3::ZERO));
  return true;
}

bool jsScale(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  QKSprite3D* node = component->sprite();
  // The node's scale holds the unit factor as well, so it is divided out: a node scaled by exactly
  // the factor reads as (1, 1, 1).
  const engine::Vec3 scale = node != nullptr
                                 ? engine::Vec3(node->getScaleX(), node->getScaleY(), node->getScaleZ()) / kModel3DScale
                                 : engine::Vec3::ZERO;
  args.rval().setObjectOrNull(jsNewVec3(cx, scale));
  return true;
}

bool jsSetPosition(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 3, "expecting 3 arguments - x,y,z position");
  if (component == nullptr) return false;
  // Without a node the numbers are not even read, and nothing is kept for a node that appears
  // later. The script sees success either way.
  if (QKSprite3D* node = component->sprite()) node->setPosition3D(threeNumbers(args) * kModel3DScale);
  return true;
}

bool jsSetRotation(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 3, "expecting 3 arguments - x,y,z rotation");
  if (component == nullptr) return false;
  if (QKSprite3D* node = component->sprite()) node->setRotation3D(threeNumbers(args));
  return true;
}

bool jsSetScale(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 3, "expecting 3 arguments - x,y,z scale");
  if (component == nullptr) return false;
  if (QKSprite3D* node = component->sprite()) {
    // Scale takes the same factor as position: setScale(1, 1, 1) gives the node a scale equal to
    // the factor, not 1. Writing a plain 1 to the node would shrink the model by that factor.
    const engine::Vec3 scale = threeNumbers(args) * kModel3DScale;
    node->setScaleX(scale.x);
    node->setScaleY(scale.y);
    node->setScaleZ(scale.z);
  }
  return true;
}

bool jsSetTexture(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 1, "expecting 1 arguments - name of the texture");
  if (component == nullptr) return false;
  std::string name;
  // A failed conversion ends the call before the component is touched, so the present texture
  // stays.
  if (!jsToString(cx, args[0], &name)) return false;
  component->setTexture(name);
  return true;
}

bool jsSetTextureScale(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 2, "expecting 2 arguments - x,y scale");
  if (component == nullptr) return false;
  // Goes to the component and not to the sprite node, so it needs no node check; it is a texture
  // measure and takes no unit factor. The offset below works the same way.
  component->setTextureScale(engine::Vec2(jsToFloat(args[0]), jsToFloat(args[1])));
  return true;
}

bool jsTextureScale(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  args.rval().setObjectOrNull(jsNewVec2(cx, component->textureScale()));
  return true;
}

bool jsSetTextureOffset(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 2, "expecting 2 arguments - x,y offset");
  if (component == nullptr) return false;
  component->setTextureOffset(engine::Vec2(jsToFloat(args[0]), jsToFloat(args[1])));
  return true;
}

bool jsTextureOffset(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  args.rval().setObjectOrNull(jsNewVec2(cx, component->textureOffset()));
  return true;
}

// On the 0 to 255 scale, as the component keeps it; alpha 255 when left out.
bool jsSetColor(JSContext* cx, const JS::CallArgs& args) {
  // checkedModel accepts one exact count and this call has two, so the checks are written out here
  // in the same order: the component first, then the count.
  auto* component = jsThisNative<QKComponentAnimation3D>(args, QKScriptClassId::kModel3D);
  if (component == nullptr) return jsReportNullReference(cx);
  if (args.length() != 3 && args.length() != 4) return jsReportError(cx, "expecting 3 or 4 arguments, RGB[A]");
  // Channels are passed on as floats without clamping or rounding; only color() narrows them to
  // bytes. After setColor(10, 20, 30) the alpha passed is 255.
  component->setColor(engine::Color4F(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]),
                                      args.length() == 4 ? jsToFloat(args[3]) : 255.0f));
  return true;
}

// Truncated to an integer and kept in a byte (its low eight bits); NaN as 0.
std::uint8_t model3DColorByte(float channel) {
  // NaN has to go first: clamp would let it through, and converting it to an integer is undefined.
  if (std::isnan(channel)) return 0;
  // The clamp keeps huge and infinite values inside the integer's range, so that the conversion is
  // defined. Values wrap rather than saturate: 300.7 becomes 300 and then 44, and -1 becomes 255.
  const double whole = std::trunc(std::clamp(static_cast<double>(channel), -1.0e9, 1.0e9));
  return static_cast<std::uint8_t>(static_cast<long long>(whole) & 0xff);
}

bool jsColor(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  const engine::Color4F& color = component->color();
  // The script gets a new object made of bytes, so fractions are lost: a channel kept as 127.9
  // reads as 127. Changing that object does not recolour the model; setColor does.
  args.rval().setObjectOrNull(jsNewColor4B(cx, engine::Color4B(model3DColorByte(color.r), model3DColorByte(color.g),
                                                               model3DColorByte(color.b), model3DColorByte(color.a))));
  return true;
}

// A name loads every mesh of that name; a "Mesh Model" object shares its mesh. Anything else
// (another class, a handle whose mesh is gone) has no mesh to give: "null reference".
bool jsSetMesh(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 1, "expecting 1 arguments - name or object of the mesh");
  if (component == nullptr) return false;
  // Only a string value counts as a name. A number is not converted to one, unlike in setMesh of
  // the collision and physics components, and ends as "null reference" below.
  if (args[0].isString()) {
    std::string name;
    if (!jsToString(cx, args[0], &name)) return false;
    // The call succeeds whatever loadMesh finds; a script learns nothing here about a name that
    // has no mesh.
    component->loadMesh(name);
    return true;
  }
  std::shared_ptr<QKModelMesh> mesh = jsMeshModelOf(args[0]);
  if (!mesh) return jsReportNullReference(cx);
  component->setMesh(mesh);
  return true;
}

bool jsMesh(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  args.rval().setObjectOrNull(jsNewMeshModel(cx, component->meshModel()));
  return true;
}

bool jsSetVisible(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 1, "expecting 1 arguments - bool");
  if (component == nullptr) return false;
  // Visibility lives on the sprite node alone, so without a node the request is dropped, and
  // isVisible answers false.
  if (QKSprite3D* node = component->sprite()) node->setVisible(jsToFlag(args[0]));
  return true;
}

bool jsIsVisible(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  args.rval().setBoolean(component->sprite() != nullptr && component->sprite()->isVisible());
  return true;
}

bool jsSetReceiveShadows(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 1, "expecting 1 arguments - bool");
  if (component == nullptr) return false;
  component->setReceiveShadows(jsToFlag(args[0]), true);
  return true;
}

bool jsReceivesShadows(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  // Answers with the stored flag alone; blending plays no part here, unlike in castsShadow.
  args.rval().setBoolean(component->storedReceiveShadows());
  return true;
}

// Stored only: the next shadow pass reads it.
bool jsSetCastShadow(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 1, "expecting 1 arguments - bool");
  if (component == nullptr) return false;
  component->setCastShadows(jsToFlag(args[0]));
  return true;
}

// A blended model casts no shadow whatever its flag.
bool jsCastsShadow(JSContext* cx, const JS::CallArgs& args) {
  QKComponentAnimation3D* component = checkedModel(cx, args, 0, "expecting 0 arguments");
  if (component == nullptr) return false;
  // The answer can differ from what setCastShadow stored: after setCastShadow(true) on a blended
  // model it is false. The flag itself is not changed here, so the answer turns true again once
  // blending ends.
  args.rval().setBoolean(component->castsShadows() && !component->hasBlending());
  return true;
}

// The box rows name a getter of the component as a template argument, and the shared template does
// the checks and the unit conversion; their parentheses shield the commas from the macro. The
// natives check their argument counts themselves, so the number in a row does not replace that
// check. JS_FS_END must stay last.
const JSFunctionSpec kModel3DMethods[] = {
    QK_JS_FN("position", jsPosition, 0),
    QK_JS_FN("rotation", jsRotation, 0),
    QK_JS_FN("scale", jsScale, 0),
    QK_JS_FN("setPosition", jsSetPosition, 1),
    QK_JS_FN("setRotation", jsSetRotation, 1),
    QK_JS_FN("setScale", jsSetScale, 1),
    QK_JS_FN("setTexture", jsSetTexture, 1),
    QK_JS_FN("setTextureScale", jsSetTextureScale, 2),
    QK_JS_FN("textureScale", jsTextureScale, 0),
    QK_JS_FN("setTextureOffset", jsSetTextureOffset, 2),
    QK_JS_FN("textureOffset", jsTextureOffset, 0),
    QK_JS_FN("setColor", jsSetColor, 1),
    QK_JS_FN("color", jsColor, 0),
    QK_JS_FN("setMesh", jsSetMesh, 1),
    QK_JS_FN("mesh", jsMesh, 0),
    QK_JS_FN("localAABB",
             (jsComponentAABB<QKComponentAnimation3D, QKScriptClassId::kModel3D, &QKComponentAnimation3D::localAABB>),
             0),
    QK_JS_FN(
        "transformedAABB",
        (jsComponentAABB<QKComponentAnimation3D, QKScriptClassId::kModel3D, &QKComponentAnimation3D::transformedAABB>),
        0),
    QK_JS_FN("worldAABB",
             (jsComponentAABB<QKComponentAnimation3D, QKScriptClassId::kModel3D, &QKComponentAnimation3D::worldAABB>),
             0),
    QK_JS_FN(
        "transformedOBB",
        (jsComponentOBB<QKComponentAnimation3D, QKScriptClassId::kModel3D, &QKComponentAnimation3D::transformedOBB>),
        0),
    QK_JS_FN("worldOBB",
             (jsComponentOBB<QKComponentAnimation3D, QKScriptClassId::kModel3D, &QKComponentAnimation3D::worldOBB>), 0),
    QK_JS_FN("setVisible", jsSetVisible, 1),
    QK_JS_FN("isVisible", jsIsVisible, 0),
    QK_JS_FN("isRemoved", jsComponentIsRemoved, 0),
    QK_JS_FN("setReceiveShadows", jsSetReceiveShadows, 1),
    QK_JS_FN("receivesShadows", jsReceivesShadows, 0),
    QK_JS_FN("setCastShadow", jsSetCastShadow, 1),
    QK_JS_FN("castsShadow", jsCastsShadow, 0),
    QK_JS_FN("globalDepth", jsComponentGlobalDepth, 0),
    QK_JS_FN("setGlobalDepth", jsComponentSetGlobalDepth, 1),
    JS_FS_END,
};

// Gives the host the model behind a native. The pointer comes in untyped and the cast checks
// nothing, so this may be used only for component natives, and it must not be given null.
std::shared_ptr<QKModel> model3DNativeModel(void* native) { return static_cast<QKComponent*>(native)->sharedModel(); }

}  // namespace
}  // namespace model3dclass

void installModel3DClass() {
  QKScriptClassDefinition definition;
  definition.privateKind = QKScriptPrivateKind::kWrapper;
  // isRemoved, globalDepth and setGlobalDepth take no class id and go by the component family, so
  // the class has to be in it.
  definition.families = kScriptFamilyComponent;
  definition.methods = model3dclass::kModel3DMethods;
  // The tables and this function have static lifetime, so the pointers put in the record stay
  // valid after this function returns.
  definition.nativeModel = &model3dclass::model3DNativeModel;
  installScriptClass(QKScriptClassId::kModel3D, definition);
}

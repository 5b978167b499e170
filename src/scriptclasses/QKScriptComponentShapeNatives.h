// The natives that "ComponentCollision" and "ComponentPhysics3D" share: switching the component,
// its collision shape settings (which take effect at the next rebuildShape), its mesh, its
// affected asset and its entity. Both components keep the shape settings in the same public
// members, so one template serves both classes. Shape settings are physics units: unscaled.
#pragma once

#include <jsapi.h>

#include <memory>
#include <string>

#include "components/QKComponent.h"
#include "engine/math/MathHelpers.h"
#include "models/QKModelAssets.h"
#include "models/QKModelSpriteContainers.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptModelHandles.h"
#include "script/host/QKScriptValues.h"
#include "scriptclasses/QKScriptEntityClass.h"
#include "scriptclasses/QKScriptPhysicsValues.h"

// A result object, or null when it could not be made.
inline void jsSetObjectOrNull(JS::MutableHandleValue out, JSObject* object) {
  if (object != nullptr) {
    out.setObject(*object);
  } else {
    out.setNull();
  }
}

// The component `C` of `this` (an object of class `Id`): "null reference" when the object has
// none, then the argument count, which must lie in [least, most] (else `message` is reported).
template <class C, QKScriptClassId Id>
C* jsCheckedComponent(JSContext* cx, const JS::CallArgs& args, unsigned least, unsigned most, const char* message) {
  auto* component = dynamic_cast<C*>(jsThisNative<QKComponent>(args, Id));
  if (component == nullptr) {
    jsReportNullReference(cx);
    return nullptr;
  }
  if (args.length() < least || args.length() > most) {
    jsReportError(cx, "%s", message);
    return nullptr;
  }
  return component;
}

template <class C, QKScriptClassId Id>
struct QKComponentShapeNatives {
  static C* checked(JSContext* cx, const JS::CallArgs& args, unsigned count, const char* message) {
    return jsCheckedComponent<C, Id>(cx, args, count, count, message);
  }

  // The component of a setter that takes one Vec3 object or three numbers, and the vector
  // given; (0, 0, 0) for an object that cannot be read. A shape's place, turn and size reach
  // Bullet: a vector outside what it holds is refused (null).
  static C* checkedVectorSetter(JSContext* cx, const JS::CallArgs& args, const char* call, engine::Vec3* value) {
    constexpr const char* kMessage = "expecting 1 or 3 arguments - Vec3 or x,y,z";
    C* component = jsCheckedComponent<C, Id>(cx, args, 1, 3, kMessage);
    if (component == nullptr) return nullptr;
    if (args.length() == 2) {
      jsReportError(cx, "%s", kMessage);
      return nullptr;
    }
    *value = engine::Vec3(0, 0, 0);
    if (args.length() == 1) {
      jsToVec3(cx, args[0], value);
    } else {
      *value = engine::Vec3(jsToFloat(args[0]), jsToFloat(args[1]), jsToFloat(args[2]));
    }
    if (!jsPhysicsHolds(cx, call, QKWorldBounds::Kind::kSigned, value->x, value->y, value->z)) return nullptr;
    return component;
  }
  static bool vectorResult(JSContext* cx, const JS::CallArgs& args, const engine::Vec3& value) {
    jsSetObjectOrNull(args.rval(), jsNewVec3(cx, value));
    return true;
  }

  static bool setActive(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 1, "expecting 1 argument - boolean");
    if (component == nullptr) return false;
    component->setEnabled(jsToFlag(args[0]));
    return true;
  }
  static bool rebuildShape(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 0, "expecting 0 arguments");
    if (component == nullptr) return false;
    component->rebuildShape();
    return true;
  }
  static bool setShapeType(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 1, "expecting 1 argument - type");
    if (component == nullptr) return false;
    return jsToString(cx, args[0], &component->shapeKind);
  }
  static bool shapeType(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 0, "expecting 0 arguments");
    if (component == nullptr) return false;
    JSString* text = jsNewString(cx, component->shapeKind);
    if (text == nullptr) return false;
    args.rval().setString(text);
    return true;
  }
  static bool setShapePosition(JSContext* cx, const JS::CallArgs& args) {
    engine::Vec3 value;
    C* component = checkedVectorSetter(cx, args, "setShapePosition", &value);
    if (component == nullptr) return false;
    component->shapePosition = value;
    return true;
  }
  static bool shapePosition(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 0, "expecting 0 arguments");
    return component != nullptr && vectorResult(cx, args, component->shapePosition);
  }
  static bool setShapeRotation(JSContext* cx, const JS::CallArgs& args) {
    engine::Vec3 degrees;
    C* component = checkedVectorSetter(cx, args, "setShapeRotation", &degrees);
    if (component == nullptr) return false;
    component->shapeRotation = engine::eulerToQuaternion(degrees);
    return true;
  }
  static bool shapeRotation(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 0, "expecting 0 arguments");
    return component != nullptr && vectorResult(cx, args, engine::quaternionToEulerDegrees(component->shapeRotation));
  }
  static bool setShapeScale(JSContext* cx, const JS::CallArgs& args) {
    engine::Vec3 value;
    C* component = checkedVectorSetter(cx, args, "setShapeScale", &value);
    if (component == nullptr) return false;
    component->shapeScale = value;
    return true;
  }
  static bool shapeScale(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 0, "expecting 0 arguments");
    return component != nullptr && vectorResult(cx, args, component->shapeScale);
  }
  // A "Mesh Model" object gives its model; any other value is read as a mesh name.
  static bool setMesh(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 1, "expecting 1 arguments - name or object of the mesh");
    if (component == nullptr) return false;
    if (jsIsOfClass(args[0], QKScriptClassId::kMeshModel)) {
      component->setMeshModel(jsMeshModelOf(args[0]));
      return true;
    }
    std::string name;
    if (!jsToString(cx, args[0], &name)) return false;
    component->setMesh(name);
    return true;
  }
  static bool mesh(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 0, "expecting 0 arguments");
    if (component == nullptr) return false;
    jsSetObjectOrNull(args.rval(), jsNewMeshModel(cx, component->mesh));
    return true;
  }
  // A name, or an "Asset Model" object; anything else holds no asset.
  static bool setAffectedAsset(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 1, "expecting 1 argument - group or asset");
    if (component == nullptr) return false;
    if (args[0].isString()) {
      std::string name;
      if (!jsToString(cx, args[0], &name)) return false;
      component->setAffectedAsset(name);
      return true;
    }
    std::shared_ptr<QKModel> asset = jsAssetModelOf(args[0]);
    if (!asset) return jsReportError(cx, "asset cannot be null");
    component->setAffectedAsset(asset);
    return true;
  }
  // An "Asset Model" object for an asset's code (null when the asset is gone), else the code's
  // name.
  static bool affectedAsset(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 0, "expecting 0 arguments");
    if (component == nullptr) return false;
    if (component->affectedCode() > 0) {
      jsSetObjectOrNull(args.rval(), jsNewModelHandle(cx, QKScriptClassId::kAssetModel, component->affectedAsset()));
      return true;
    }
    JSString* name = jsNewString(cx, affectedCodeName(component->affectedCode()));
    if (name == nullptr) return false;
    args.rval().setString(name);
    return true;
  }
  static bool parentEntity(JSContext* cx, const JS::CallArgs& args) {
    C* component = checked(cx, args, 0, "expecting 0 arguments");
    if (component == nullptr) return false;
    jsSetObjectOrNull(args.rval(), jsEntityObject(component->entity()));
    return true;
  }
};

// The handle classes "AnimationModel", "Mesh Model" and "Asset Model": how scripts hold, pass
// back and send along signals an animation, mesh or asset model. A handle does not keep its
// model alive: it reads as no model once the model is gone. A new handle is made each time a
// native hands a model out.
#pragma once

#include <jsapi.h>

#include <memory>

class QKModelAnimation;
class QKModelAsset;
class QKModelMesh;

// New handles; null for an empty model and while no host runs.
JSObject* jsNewAnimationModel(JSContext* cx, const std::shared_ptr<QKModelAnimation>& model);
JSObject* jsNewMeshModel(JSContext* cx, const std::shared_ptr<QKModelMesh>& model);
JSObject* jsNewAssetModel(JSContext* cx, const std::shared_ptr<QKModelAsset>& model);

// The model of a handle of that class; empty for any other value and for a model that is gone.
std::shared_ptr<QKModelAnimation> jsAnimationModelOf(JS::HandleValue value);
std::shared_ptr<QKModelMesh> jsMeshModelOf(JS::HandleValue value);
std::shared_ptr<QKModelAsset> jsAssetModelOf(JS::HandleValue value);

// Installs the three class definitions (the host does it before it registers the classes).
void installModelHandleScriptClasses();

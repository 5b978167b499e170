/*
 * Turns animation, mesh and asset models into script handles and back through one shared handle
 * mechanism, in which the function that makes a handle and the one that reads it must use the same
 * class id.
 */
#include "script/host/QKScriptModelHandles.h"

#include "models/QKModelAssets.h"
#include "models/QKModelSpriteContainers.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptValues.h"

namespace {

bool jsAssetModelName(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  // A receiver of another class and an asset already gone both come back empty, so both end in the
  // null reference error; the shared pointer keeps a found asset alive while its name is read.
  std::shared_ptr<QKModelAsset> asset = jsAssetModelOf(args.thisv());
  if (!asset) return jsReportNullReference(cx);
  JSString* name = jsNewString(cx, asset->name());
  if (!name) return false;
  args.rval().setString(name);
  return true;
}

const JSFunctionSpec kAssetModelMethods[] = {
    QK_JS_FN("name", jsAssetModelName, 0),
    JS_FS_END,
};

}  // namespace

JSObject* jsNewAnimationModel(JSContext* cx, const std::shared_ptr<QKModelAnimation>& model) {
  return jsNewModelHandle(cx, QKScriptClassId::kAnimationModel, model);
}

JSObject* jsNewMeshModel(JSContext* cx, const std::shared_ptr<QKModelMesh>& model) {
  return jsNewModelHandle(cx, QKScriptClassId::kMeshModel, model);
}

JSObject* jsNewAssetModel(JSContext* cx, const std::shared_ptr<QKModelAsset>& model) {
  return jsNewModelHandle(cx, QKScriptClassId::kAssetModel, model);
}

// A mesh handle gives an empty pointer here, since the lookup asks for the animation id.
std::shared_ptr<QKModelAnimation> jsAnimationModelOf(JS::HandleValue value) {
  return modelCast<QKModelAnimation>(jsModelOf(value, QKScriptClassId::kAnimationModel));
}

std::shared_ptr<QKModelMesh> jsMeshModelOf(JS::HandleValue value) {
  return modelCast<QKModelMesh>(jsModelOf(value, QKScriptClassId::kMeshModel));
}

std::shared_ptr<QKModelAsset> jsAssetModelOf(JS::HandleValue value) {
  return modelCast<QKModelAsset>(jsModelOf(value, QKScriptClassId::kAssetModel));
}

void installModelHandleScriptClasses() {
  QKScriptClassDefinition handle;
  handle.privateKind = QKScriptPrivateKind::kModelHandle;
  installScriptClass(QKScriptClassId::kAnimationModel, handle);
  installScriptClass(QKScriptClassId::kMeshModel, handle);
  // Set after the first two installs, which are handed a definition without methods: only asset
  // handles get name().
  handle.methods = kAssetModelMethods;
  installScriptClass(QKScriptClassId::kAssetModel, handle);
}

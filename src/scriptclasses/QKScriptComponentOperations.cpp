#include "scriptclasses/QKScriptComponentOperations.h"

#include "components/QKComponent.h"
#include "models/QKModelScene.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptValues.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

QKComponent* sharedComponentOf(const JS::CallArgs& args) {
  return jsNativeOfFamily<QKComponent>(args.thisv(), kScriptFamilyComponent);
}

// True when the component's entity plays in a scene of the essential 2D mode.
bool drawsInEssential2D(const QKComponent& component) {
  QKEntityCc* entity = component.entity();
  QKScreenScene3D* scene = entity != nullptr ? entity->scene() : nullptr;
  std::shared_ptr<QKModelScene> model = scene != nullptr ? scene->sceneModel() : nullptr;
  return model && model->essentialMode() && model->twoDMode();
}

}  // namespace

bool jsComponentIsRemoved(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  args.rval().setBoolean(sharedComponentOf(args) == nullptr);
  return true;
}

bool jsComponentGlobalDepth(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  QKComponent* component = sharedComponentOf(args);
  if (component == nullptr) return jsReportNullReference(cx);
  args.rval().set(jsNumberValue(-static_cast<double>(component->globalZOrder())));
  return true;
}

bool jsComponentSetGlobalDepth(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 1) return jsReportError(cx, "expecting 1 arguments - z");
  QKComponent* component = sharedComponentOf(args);
  if (component == nullptr) return jsReportNullReference(cx);
  if (drawsInEssential2D(*component)) component->setGlobalZOrder(-jsToFloat(args[0]));
  return true;
}

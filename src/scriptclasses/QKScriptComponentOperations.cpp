/*
 * Implements the checks and results that the script classes of components have in common. A call
 * first resolves this to a native component, then tests the argument count, and only then reads or
 * changes the component. Failures are reported on the context and returned as false or null, so
 * callers only have to pass them on.
 */
#include "scriptclasses/QKScriptComponentOperations.h"

#include "components/QKComponent.h"
#include "models/QKModelScene.h"
#include "script/host/QKScriptFrame.h"
#include "script/host/QKScriptValues.h"
#include "world3d/QKEntityCc.h"
#include "world3d/QKScreenScene3D.h"

namespace {

// Looks up by family and not by class id, which lets one native serve several component classes.
QKComponent* visualComponentOf(const JS::CallArgs& args) {
  return jsNativeOfFamily<QKComponent>(args.thisv(), kScriptFamilyComponent);
}

}  // namespace

void* jsCheckedComponentOf(JSContext* cx, const JS::CallArgs& args, QKScriptClassId id, unsigned count,
                           const char* message) {
  // The pointer is untyped and the header's template casts it straight to T, so the class id is
  // the only guard: id and T must name the same component type.
  void* component = jsThisNative<void>(args, id);
  if (component == nullptr) {
    jsReportNullReference(cx);
    return nullptr;
  }
  if (args.length() != count) {
    jsReportError(cx, "%s", message);
    return nullptr;
  }
  return component;
}

bool jsReturnAABB(JSContext* cx, const JS::CallArgs& args, const engine::AABB& box) {
  // A box object that cannot be made becomes a null result, and the call still returns true.
  args.rval().setObjectOrNull(jsNewAABB(cx, box._min, box._max));
  return true;
}

bool jsReturnOBB(JSContext* cx, const JS::CallArgs& args, const engine::OBB& box) {
  args.rval().setObjectOrNull(jsNewOBB(cx, box._center, box._xAxis, box._yAxis, box._zAxis, box._extents));
  return true;
}

bool jsComponentIsRemoved(JSContext* cx, const JS::CallArgs& args) {
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  args.rval().setBoolean(visualComponentOf(args) == nullptr);
  return true;
}

bool jsComponentGlobalDepth(JSContext* cx, const JS::CallArgs& args) {
  QKComponent* component = visualComponentOf(args);
  if (component == nullptr) return jsReportNullReference(cx);
  if (args.length() != 0) return jsReportError(cx, "expecting 0 arguments");
  // Scripts see depth with the opposite sign to the engine's order: an order of 5 reads as -5, and
  // setting z to 3 stores -3, which reads back as 3.
  args.rval().set(jsNumberValue(-static_cast<double>(component->globalZOrder())));
  return true;
}

bool jsComponentSetGlobalDepth(JSContext* cx, const JS::CallArgs& args) {
  QKComponent* component = visualComponentOf(args);
  if (component == nullptr) return jsReportNullReference(cx);
  if (args.length() != 1) return jsReportError(cx, "expecting 1 arguments - z");
  QKEntityCc* entity = component->entity();
  QKScreenScene3D* scene = entity != nullptr ? entity->scene() : nullptr;
  // A component without an entity, an entity without a scene and a scene without a model all end
  // as a null model, which the next test treats like a scene in the wrong mode.
  std::shared_ptr<QKModelScene> model = scene != nullptr ? scene->sceneModel() : nullptr;
  if (!model || !model->essentialMode() || !model->twoDMode()) return true;
  component->setGlobalZOrder(-jsToFloat(args[0]));
  return true;
}

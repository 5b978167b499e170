/*
 * Turns a component model into its runtime component by comparing the model's type id with a fixed
 * table of rows. A row carries a function that makes its runtime class; the script row carries
 * none and goes through a maker that has to be installed beforehand with
 * installComponentScriptMaker. The new component is given its model and handed to the caller;
 * nothing here attaches it. A null result covers a null model, a kind without a row and a script
 * that gave no component.
 */
#include "components/QKComponentFactory.h"

#include "components/QKComponentKinds.h"
#include "components/QKComponentScript.h"
#include "models/components/QKModelAnimationComponents.h"
#include "models/components/QKModelCharacterComponents.h"
#include "models/components/QKModelComponentEvent.h"
#include "models/components/QKModelComponentScript.h"
#include "models/components/QKModelComponentState.h"
#include "models/components/QKModelEffectComponents.h"
#include "models/components/QKModelEntityBehaviourComponents.h"
#include "models/components/QKModelFlowComponents.h"
#include "models/components/QKModelInputComponents.h"
#include "models/components/QKModelLogicComponents.h"
#include "models/components/QKModelMovementComponents.h"
#include "models/components/QKModelPhysics3DComponents.h"
#include "models/components/QKModelPointerComponents.h"

namespace {

// Main thread only.
QKComponentScriptMaker gScriptMaker = nullptr;

// The lambda captures nothing, so it converts to the plain function pointer a row holds; the
// runtime class needs a constructor without arguments.
template <class Model, class Runtime>
QKComponentKindRow row() {
  return {Model::staticTypeId(), []() -> QKComponent* { return new Runtime(); }};
}

}  // namespace

void installComponentScriptMaker(QKComponentScriptMaker maker) { gScriptMaker = maker; }

// Built at the first call and then kept, so the reference stays valid for later callers and the
// rows do not depend on the order in which other globals are initialised.
const std::vector<QKComponentKindRow>& componentKindTable() {
  static const std::vector<QKComponentKindRow> table = {
      row<QKModelComponentMotor, QKComponentMotor>(),
      row<QKModelComponentIsoJump, QKComponentIsoJump>(),
      row<QKModelComponentSlide, QKComponentSlide>(),
      row<QKModelComponentMove, QKComponentMove>(),
      row<QKModelComponentRotationMapper, QKComponentRotationMapper>(),
      row<QKModelComponentHealth, QKComponentHealth>(),
      row<QKModelComponentAnimation3D, QKComponentAnimation3D>(),
      row<QKModelComponentPhysics3D, QKComponentPhysics3D>(),
      row<QKModelComponentPhysics3DMove, QKComponentPhysics3DMove>(),
      row<QKModelComponentMove3D, QKComponentMove3D>(),
      row<QKModelComponentAnimationCurve, QKComponentAnimationCurve>(),
      row<QKModelComponentMath, QKComponentMath>(),
      row<QKModelComponentLevelPath, QKComponentLevelPath>(),
      row<QKModelComponentDistance, QKComponentDistance>(),
      row<QKModelComponentFollow, QKComponentFollow>(),
      row<QKModelComponentTrail, QKComponentTrail>(),
      row<QKModelComponentSpawner, QKComponentSpawner>(),
      row<QKModelComponentTouch, QKComponentTouch>(),
      row<QKModelComponentKeyButton, QKComponentKeyButton>(),
      row<QKModelComponentKeyMove, QKComponentKeyMove>(),
      row<QKModelComponentLabel, QKComponentLabel>(),
      row<QKModelComponentCollision, QKComponentCollision>(),
      row<QKModelComponentParticles, QKComponentParticles>(),
      {QKModelComponentScript::staticTypeId(), nullptr},
      row<QKModelComponentAnimation, QKComponentAnimation>(),
      row<QKModelComponentLinker, QKComponentLinker>(),
      row<QKModelComponentState, QKComponentState>(),
      row<QKModelComponentDelay, QKComponentDelay>(),
      row<QKModelComponentEvent, QKComponentEvent>(),
      row<QKModelComponentRemove, QKComponentRemove>(),
      row<QKModelComponentAttraction, QKComponentAttraction>(),
      row<QKModelComponentSound, QKComponentSound>(),
      row<QKModelComponentJoystick, QKComponentJoystick>(),
      row<QKModelComponentConverter, QKComponentConverter>(),
      row<QKModelComponentTimer, QKComponentTimer>(),
      row<QKModelComponentUIButton, QKComponentUIButton>(),
      row<QKModelComponentMouseButton, QKComponentMouseButton>(),
      row<QKModelComponentMouseMove, QKComponentMouseMove>(),
      row<QKModelComponentMouseScroll, QKComponentMouseScroll>(),
      row<QKModelComponentPostEffects, QKComponentPostEffects>(),
  };
  return table;
}

QKComponent* createComponent(const std::shared_ptr<QKModel>& model) {
  if (!model) return nullptr;
  const std::uint32_t typeId = model->typeId();
  for (const QKComponentKindRow& kind : componentKindTable()) {
    // Ids are compared for equality, so a model class derived from a listed one, with an id of its
    // own, does not fall back to its base's row.
    if (kind.modelTypeId != typeId) continue;
    QKComponent* component = nullptr;
    if (kind.make != nullptr) {
      component = kind.make();
    } else if (gScriptMaker != nullptr) {
      // Reached for the row with a null make; while no maker is installed, the caller gets null.
      component = gScriptMaker(modelCastExact<QKModelComponentScript>(model));
    }
    // The component's attach reads its settings from model(), so the model is set before anyone
    // else gets hold of the component.
    if (component != nullptr) component->setModel(model);
    return component;
  }
  return nullptr;
}

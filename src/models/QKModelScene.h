// The 3D scene model: the settings of one 3D world.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Vec3.h"
#include "model/QKAttribute.h"
#include "model/QKAttributeColor.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"
#include "models/QKNavigationAttributes.h"

class QKModelLevelSection;

// One 3D world: physics, scene path, fog and background; its children are entities and level
// sections. Like a screen it keeps the navigation ports of the event components that jump
// away from it ("navAttrs").
class QKBaseModelScene : public QKModelCompound {
 public:
  // "UI" a single output, "Load" an input, gravity (0, -9.8, 0), a grey background and the
  // physics, path and fog defaults within their limits.
  explicit QKBaseModelScene(const std::string& name);
  // The navigation table starts empty; the ports themselves are copied as attributes.
  QKBaseModelScene(const QKBaseModelScene& source) : QKModelCompound(source) {}

  // The attributes pass adds "navAttrs". Reading sets "Speed" back to 0 (the scene path
  // starts still whatever the pack held) and makes the navigation ports it names, each named
  // "qk-nav_" + the stored text unless the text already carries that tag.
  void registerKeys() const override;
  void packAttributes(QKPackedMap& map) const override;
  void unpackAttributes(const QKPackedMap& map) override;

  // The port through which the event component's menu jump leaves this scene; null when none.
  QKBaseAttribute* navAttributeFor(const QKModel* eventModel) const { return navAttributes_.portFor(eventModel); }
  const QKNavigationAttributes& navAttributes() const { return navAttributes_; }
  // The registered level sections that are direct children of this scene, in the
  // controller's order.
  std::vector<std::shared_ptr<QKModelLevelSection>> levelSections() const;

  bool twoDMode() const { return twoDModeAttribute->value(); }
  bool essentialMode() const { return essentialModeAttribute->value(); }
  const engine::Vec3& gravity() const { return gravityAttribute->value(); }
  float speed() const { return speedAttribute->value(); }
  float timeWarp() const { return timeWarpAttribute->value(); }
  std::int32_t subSteps() const { return subStepsAttribute->value(); }
  float timeStep() const { return timeStepAttribute->value(); }
  std::int32_t addingThreshold() const { return addingThresholdAttribute->value(); }
  std::int32_t deletionThreshold() const { return deletionThresholdAttribute->value(); }
  // On the 0 to 255 scale of the colour attribute.
  const engine::Color4F& backgroundColor() const { return backgroundColorAttribute->value(); }
  bool fog() const { return fogAttribute->value(); }
  float fogStartDistance() const { return fogStartDistanceAttribute->value(); }
  float fogEndDistance() const { return fogEndDistanceAttribute->value(); }
  bool muted() const { return mutedAttribute->value(); }
  const engine::Vec3& pathRotation() const { return pathRotationAttribute->value(); }

  // The naming rule of the scene's navigation ports.
  static std::string navigationPortName(const std::string& storedText);

 protected:
  QKAttributeSlot<QKAttribute> uiAttribute = declareAttribute<QKAttribute>("UI");
  QKAttributeSlot<QKAttribute> loadAttribute = declareAttribute<QKAttribute>("Load");
  QKAttributeSlot<QKAttributeBool> twoDModeAttribute = declareAttribute<QKAttributeBool>("2D Mode");
  QKAttributeSlot<QKAttributeBool> essentialModeAttribute = declareAttribute<QKAttributeBool>("Essential Mode");
  QKAttributeSlot<QKAttributeVector3D> gravityAttribute = declareAttribute<QKAttributeVector3D>("Gravity");
  QKAttributeSlot<QKAttributeFloat> speedAttribute = declareAttribute<QKAttributeFloat>("Speed");
  QKAttributeSlot<QKAttributeFloat> timeWarpAttribute = declareAttribute<QKAttributeFloat>("Time Warp");
  QKAttributeSlot<QKAttributeInt> subStepsAttribute = declareAttribute<QKAttributeInt>("Sub Steps");
  QKAttributeSlot<QKAttributeFloat> timeStepAttribute = declareAttribute<QKAttributeFloat>("Time Step");
  QKAttributeSlot<QKAttributeInt> addingThresholdAttribute = declareAttribute<QKAttributeInt>("Adding Threshold");
  QKAttributeSlot<QKAttributeInt> deletionThresholdAttribute = declareAttribute<QKAttributeInt>("Deletion Threshold");
  QKAttributeSlot<QKAttributeColor> backgroundColorAttribute = declareAttribute<QKAttributeColor>("Background Color");
  QKAttributeSlot<QKAttributeBool> fogAttribute = declareAttribute<QKAttributeBool>("Fog");
  QKAttributeSlot<QKAttributeFloat> fogStartDistanceAttribute =
      declareAttribute<QKAttributeFloat>("Fog Start Distance");
  QKAttributeSlot<QKAttributeFloat> fogEndDistanceAttribute = declareAttribute<QKAttributeFloat>("Fog End Distance");
  QKAttributeSlot<QKAttributeBool> mutedAttribute = declareAttribute<QKAttributeBool>("Muted");
  QKAttributeSlot<QKAttributeVector3D> pathRotationAttribute = declareAttribute<QKAttributeVector3D>("Path Rotation");

 private:
  QKNavigationAttributes navAttributes_;
};

class QKModelScene : public QKModelKind<QKModelScene, QKBaseModelScene> {
 public:
  static constexpr char kClassName[] = "QKModelScene";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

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
#include "model/QKAttributeLevel.h"
#include "model/QKAttributeVector3D.h"
#include "model/QKModelCompound.h"
#include "model/QKModelKind.h"
#include "models/QKNavigationAttributes.h"

class QKModelLevelSection;

// "UI" a single output, "Load" an input, gravity (0, -9.8, 0), a grey background and the
// physics, path and fog defaults within their limits.
inline constexpr auto kSceneAttributes = qkAttributeTable(
    qkRow<QKAttribute>("UI").output().single(), qkRow<QKAttribute>("Load").input(), qkRow<QKAttributeBool>("2D Mode"),
    qkRow<QKAttributeBool>("Essential Mode"),
    qkRow<QKAttributeVector3D>("Gravity").value(engine::Vec3(0.0f, -9.8f, 0.0f)),
    qkRow<QKAttributeFloat>("Speed").value(0.0f), qkRow<QKAttributeFloat>("Time Warp").range(0.1f, 10.0f).value(1.0f),
    qkRow<QKAttributeInt>("Sub Steps").range(0, 20).value(1),
    qkRow<QKAttributeFloat>("Time Step").range(0.1f, 10.0f).value(1.0f),
    qkRow<QKAttributeInt>("Adding Threshold").value(3000), qkRow<QKAttributeInt>("Deletion Threshold").value(1000),
    qkRow<QKAttributeColor>("Background Color").value(engine::Color4F(37.0f, 37.0f, 37.0f, 255.0f)),
    qkRow<QKAttributeBool>("Fog"), qkRow<QKAttributeFloat>("Fog Start Distance").min(0.0f).value(3500.0f),
    qkRow<QKAttributeFloat>("Fog End Distance").value(4000.0f), qkRow<QKAttributeBool>("Muted").value(false),
    qkRow<QKAttributeVector3D>("Path Rotation"));

// One 3D world: physics, scene path, fog and background; its children are entities and level
// sections. Like a screen it keeps the navigation ports of the event components that jump
// away from it ("navAttrs").
class QKBaseModelScene : public QKAttributeLevel<QKModelCompound, kSceneAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
  // The navigation table starts empty; the ports themselves are copied as attributes.
  QKBaseModelScene(const QKBaseModelScene& source) : QKAttributeLevel(source) {}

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

  bool twoDMode() const { return attr<"2D Mode">()->value(); }
  bool essentialMode() const { return attr<"Essential Mode">()->value(); }
  const engine::Vec3& gravity() const { return attr<"Gravity">()->value(); }
  float speed() const { return attr<"Speed">()->value(); }
  float timeWarp() const { return attr<"Time Warp">()->value(); }
  std::int32_t subSteps() const { return attr<"Sub Steps">()->value(); }
  float timeStep() const { return attr<"Time Step">()->value(); }
  std::int32_t addingThreshold() const { return attr<"Adding Threshold">()->value(); }
  std::int32_t deletionThreshold() const { return attr<"Deletion Threshold">()->value(); }
  // On the 0 to 255 scale of the colour attribute.
  const engine::Color4F& backgroundColor() const { return attr<"Background Color">()->value(); }
  bool fog() const { return attr<"Fog">()->value(); }
  float fogStartDistance() const { return attr<"Fog Start Distance">()->value(); }
  float fogEndDistance() const { return attr<"Fog End Distance">()->value(); }
  bool muted() const { return attr<"Muted">()->value(); }
  const engine::Vec3& pathRotation() const { return attr<"Path Rotation">()->value(); }

  // The naming rule of the scene's navigation ports.
  static std::string navigationPortName(const std::string& storedText);

 private:
  QKNavigationAttributes navAttributes_;
};

class QKModelScene : public QKModelKind<QKModelScene, QKBaseModelScene> {
 public:
  static constexpr char kClassName[] = "QKModelScene";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

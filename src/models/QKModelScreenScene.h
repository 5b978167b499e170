// The 2D world screen model: the game field of a 2D world.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/Rect.h"
#include "engine/math/Vec2.h"
#include "model/QKAttributeFrameEdgeState.h"
#include "model/QKAttributeFundamental.h"
#include "model/QKAttributeLevel.h"
#include "model/QKAttributePoint.h"
#include "model/QKAttributeRect.h"
#include "model/QKModelKind.h"
#include "models/QKChildList.h"
#include "models/QKModelScreens.h"

class QKModelComponentDeletionThreshold;
class QKModelComponentForcedMovement;
class QKModelLevelSection;
class QKModelScreenScene;

// The game field of a 2D world: a screen with physics, game speed, camera and deletion
// settings. Beside its attributes it follows three kinds of children: its level sections, and
// one forced-movement and one deletion-threshold component, whose values take the place of
// the screen's own game speeds and deletion thresholds (the effective getters).
// Gravity (0, -50), time warp, velocity drag and score multiplier 1, camera smoothing 0.2,
// deletion thresholds 300 behind and 550 beside, and the whole window as the object frame.
// The object frame states are the top, right, bottom and left edge.
inline constexpr auto kScreenSceneAttributes = qkAttributeTable(
    qkRow<QKAttributePoint>("Gravity").value(engine::Vec2(0.0f, -50.0f)),
    qkRow<QKAttributeFloat>("Time Warp").value(1.0f), qkRow<QKAttributeFloat>("Game Speed Min"),
    qkRow<QKAttributeFloat>("Game Speed Max"), qkRow<QKAttributeFloat>("Speed Increase"),
    qkRow<QKAttributeFloat>("Friction"), qkRow<QKAttributeFloat>("Velocity Drag").value(1.0f),
    qkRow<QKAttributeFloat>("Bounce"), qkRow<QKAttributeFloat>("Score Multiplier").value(1.0f),
    qkRow<QKAttributeFloat>("Game Direction"), qkRow<QKAttributeFloat>("Camera Smooth").value(0.2f),
    qkRow<QKAttributeBool>("Align Camera Borders"), qkRow<QKAttributeFloat>("Back Deletion Threshold").value(300.0f),
    qkRow<QKAttributeFloat>("Sides Deletion Threshold").value(550.0f),
    qkRow<QKAttributeRect>("Object Frame Rect").value(engine::Rect(0.0f, 0.0f, 1.0f, 1.0f)),
    qkRow<QKAttributeFrameEdgeState>("Object Frame State 1"), qkRow<QKAttributeFrameEdgeState>("Object Frame State 2"),
    qkRow<QKAttributeFrameEdgeState>("Object Frame State 3"), qkRow<QKAttributeFrameEdgeState>("Object Frame State 4"));

class QKBaseModelScreenScene : public QKAttributeLevel<QKModelScreen, kScreenSceneAttributes> {
 public:
  using QKAttributeLevel::QKAttributeLevel;
  // The level sections and components are found again as the clone gives the copy its children.
  QKBaseModelScreenScene(const QKBaseModelScreenScene& source) : QKAttributeLevel(source) {}

  // After the children of the connections pass, the first forced-movement and the first
  // deletion-threshold child (in child order) become the effective components.
  void unpackConnections(const QKPackedMap& map) override;
  void initConnectionsWithDictionary(const engine::__Dictionary* dictionary) override;
  // A deep copy then makes the object groups of the other level sections share the init
  // section's characters (matched by "Z Depth") instead of holding copies of their own.
  void copyChildrenFrom(const std::shared_ptr<QKModel>& source, bool deep, bool registerClones, bool silent) override;

  // Level sections (exactly QKModelLevelSection) join the section list; a forced-movement or
  // deletion-threshold component (exact class) becomes the effective one, replacing an earlier
  // one. Removing the effective component leaves none effective, even when another of its
  // class is still a child.
  void childAdded(const std::shared_ptr<QKModel>& child) override;
  void childRemoved(const std::shared_ptr<QKModel>& child) override;
  void childrenRemoved(const std::vector<std::shared_ptr<QKModel>>& children) override;
  void collectHeldModels(std::vector<const QKModel*>& held) const override;

  // A direct child of the screen or of one of its level sections.
  bool containsModel(const QKModel* model) const override;
  // The screen's objects, then each level section's objects, sections in their order.
  std::vector<std::shared_ptr<QKModel>> modelListCopy() const override;

  const std::vector<std::shared_ptr<QKModelLevelSection>>& levelSections() const {
    return levelSectionModels_.models();
  }
  // The first level section marked "Init Section"; empty when none is.
  std::shared_ptr<QKModelLevelSection> initSection() const;
  // The first registered 2D world screen whose "Key" is the text; when there is none, a new
  // registered one with that key.
  static std::shared_ptr<QKModelScreenScene> findOrCreateForKey(const std::string& key);
  // The state of edge 0 to 3 ("Object Frame State 1" to "4"); 0 for any other index.
  std::int32_t objectFrameState(int index) const;

  // The game speeds of the forced-movement component when there is one, else the screen's own.
  float effectiveGameSpeedMin() const;
  float effectiveGameSpeedMax() const;
  float effectiveSpeedIncrease() const;
  // The thresholds of the deletion-threshold component when there is one, else the screen's own.
  float effectiveBackDeletionThreshold() const;
  float effectiveSidesDeletionThreshold() const;

  const engine::Vec2& gravity() const { return attr<"Gravity">()->value(); }
  float timeWarp() const { return attr<"Time Warp">()->value(); }
  float friction() const { return attr<"Friction">()->value(); }
  float velocityDrag() const { return attr<"Velocity Drag">()->value(); }
  float bounce() const { return attr<"Bounce">()->value(); }
  float scoreMultiplier() const { return attr<"Score Multiplier">()->value(); }
  // Degrees.
  float gameDirection() const { return attr<"Game Direction">()->value(); }
  float cameraSmooth() const { return attr<"Camera Smooth">()->value(); }
  bool alignCameraBorders() const { return attr<"Align Camera Borders">()->value(); }
  // Fractions of the window: origin x, origin y, width, height.
  const engine::Rect& objectFrameRect() const { return attr<"Object Frame Rect">()->value(); }

 private:
  // The effective components become the first of their class among the children.
  void findEffectiveComponents();
  // Lets the groups of the sections other than the init section share its characters.
  void shareInitSectionCharacters();

  QKChildList<QKModelLevelSection, QKModelLevelSection, QKChildMatch::kExactClass> levelSectionModels_;
  std::shared_ptr<QKModelComponentForcedMovement> forcedMovementModel_;
  std::shared_ptr<QKModelComponentDeletionThreshold> deletionThresholdModel_;
};

class QKModelScreenScene : public QKModelKind<QKModelScreenScene, QKBaseModelScreenScene> {
 public:
  static constexpr char kClassName[] = "QKModelScreenScene";
  static constexpr char kDefaultName[] = "";
  using QKModelKind::QKModelKind;
};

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
class QKBaseModelScreenScene : public QKModelScreen {
 public:
  // Gravity (0, -50), time warp, velocity drag and score multiplier 1, camera smoothing 0.2,
  // deletion thresholds 300 behind and 550 beside, and the whole window as the object frame.
  explicit QKBaseModelScreenScene(const std::string& name);
  // The level sections and components are found again as the clone gives the copy its children.
  QKBaseModelScreenScene(const QKBaseModelScreenScene& source) : QKModelScreen(source) {}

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

  const engine::Vec2& gravity() const { return gravityAttribute->value(); }
  float timeWarp() const { return timeWarpAttribute->value(); }
  float friction() const { return frictionAttribute->value(); }
  float velocityDrag() const { return velocityDragAttribute->value(); }
  float bounce() const { return bounceAttribute->value(); }
  float scoreMultiplier() const { return scoreMultiplierAttribute->value(); }
  // Degrees.
  float gameDirection() const { return gameDirectionAttribute->value(); }
  float cameraSmooth() const { return cameraSmoothAttribute->value(); }
  bool alignCameraBorders() const { return alignCameraBordersAttribute->value(); }
  // Fractions of the window: origin x, origin y, width, height.
  const engine::Rect& objectFrameRect() const { return objectFrameRectAttribute->value(); }

 protected:
  QKAttributeSlot<QKAttributePoint> gravityAttribute = declareAttribute<QKAttributePoint>("Gravity");
  QKAttributeSlot<QKAttributeFloat> timeWarpAttribute = declareAttribute<QKAttributeFloat>("Time Warp");
  QKAttributeSlot<QKAttributeFloat> gameSpeedMinAttribute = declareAttribute<QKAttributeFloat>("Game Speed Min");
  QKAttributeSlot<QKAttributeFloat> gameSpeedMaxAttribute = declareAttribute<QKAttributeFloat>("Game Speed Max");
  QKAttributeSlot<QKAttributeFloat> speedIncreaseAttribute = declareAttribute<QKAttributeFloat>("Speed Increase");
  QKAttributeSlot<QKAttributeFloat> frictionAttribute = declareAttribute<QKAttributeFloat>("Friction");
  QKAttributeSlot<QKAttributeFloat> velocityDragAttribute = declareAttribute<QKAttributeFloat>("Velocity Drag");
  QKAttributeSlot<QKAttributeFloat> bounceAttribute = declareAttribute<QKAttributeFloat>("Bounce");
  QKAttributeSlot<QKAttributeFloat> scoreMultiplierAttribute = declareAttribute<QKAttributeFloat>("Score Multiplier");
  QKAttributeSlot<QKAttributeFloat> gameDirectionAttribute = declareAttribute<QKAttributeFloat>("Game Direction");
  QKAttributeSlot<QKAttributeFloat> cameraSmoothAttribute = declareAttribute<QKAttributeFloat>("Camera Smooth");
  QKAttributeSlot<QKAttributeBool> alignCameraBordersAttribute =
      declareAttribute<QKAttributeBool>("Align Camera Borders");
  QKAttributeSlot<QKAttributeFloat> backDeletionThresholdAttribute =
      declareAttribute<QKAttributeFloat>("Back Deletion Threshold");
  QKAttributeSlot<QKAttributeFloat> sidesDeletionThresholdAttribute =
      declareAttribute<QKAttributeFloat>("Sides Deletion Threshold");
  QKAttributeSlot<QKAttributeRect> objectFrameRectAttribute = declareAttribute<QKAttributeRect>("Object Frame Rect");
  // Top, right, bottom and left edge.
  QKAttributeSlot<QKAttributeFrameEdgeState> objectFrameStateAttributes[4] = {
      declareAttribute<QKAttributeFrameEdgeState>("Object Frame State 1"),
      declareAttribute<QKAttributeFrameEdgeState>("Object Frame State 2"),
      declareAttribute<QKAttributeFrameEdgeState>("Object Frame State 3"),
      declareAttribute<QKAttributeFrameEdgeState>("Object Frame State 4")};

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

// The scene path of a 3D scene: the node that plays the scene's level sections one after another
// along a continuous path. It appends a section when the path ahead grows shorter than the
// scene's adding threshold, drops the oldest once it falls behind the deletion threshold, and
// keeps an anchor (a point and a turn) that travels along the path at the scene's speed.
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/math/Mat4.h"
#include "engine/math/Plane.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vec2.h"
#include "engine/math/Vec3.h"
#include "script/host/QKScriptLiveTable.h"
#include "world3d/QKScenePathSection.h"

class QKEntityCc;
class QKModel;
class QKModelEntity;
class QKModelLevelSection;
class QKModelScene;
struct QKSceneFrame;

// What the scene path asks of its scene: the scene's model and speed, its characters, the node
// its sections go under, and its entity factory. The scene screen fills it in when it makes the
// path; a path without a scene (one that only measures) gets an empty one.
struct QKScenePathHost {
  std::shared_ptr<QKModelScene> model;
  engine::Node* node = nullptr;
  const QKSceneFrame* frame = nullptr;
  std::function<float()> speed;
  std::function<void(const std::shared_ptr<QKModel>& model, engine::Node* parent, int sectionKey)> makeChildEntities;
  std::function<QKEntityCc*(const std::shared_ptr<QKModelEntity>& model, engine::Node* parent, int sectionKey,
                            bool deferred)>
      makeEntityTree;
  std::function<void(int sectionKey)> purgeSection;
};

class QKScenePath : public engine::Node {
 public:
  // For the scene the host stands for, playing `sectionModels` in this order. Autoreleased.
  static QKScenePath* create(QKScenePathHost host, std::vector<std::shared_ptr<QKModelLevelSection>> sectionModels);

  // Places the first section when nothing is placed or queued.
  void start();
  // One frame of streaming; the scene passes its fixed step.
  void update(float dt) override;
  // Places a section now (the start section and "Init Section" ones keep the current space).
  void addSection(const std::shared_ptr<QKModelLevelSection>& model, bool isStart);
  // Places, or queues for the next frames, the first section of that name; muted ones are
  // refused, unknown names ignored.
  void addSectionByName(const std::string& name, bool queued);
  // Appends the record of the section (built in the current section space) and its node.
  float buildSectionPath(const std::shared_ptr<QKModelLevelSection>& model, engine::Node*& node);
  // Moves the section space through the section's entry (entering) or exit border.
  void advanceSectionSpace(const QKModelLevelSection& model, bool entering);

  // True while the path position follows the first character.
  bool followsCharacter() const { return followsCharacter_; }
  void setFollowsCharacter(bool follows) { followsCharacter_ = follows; }
  void setPathPosition(float distance) { travelled_ = distance; }
  float pathPosition() const { return travelled_; }

  // The point on the path at `distance` and the path's turn there: the outputs are left alone
  // for a distance outside every placed section. With `flattenHeight` the point keeps the
  // height of the point a little earlier on the segment.
  void anchorAtPosition(float distance, engine::Vec3& position, engine::Quaternion& rotation, bool flattenHeight) const;
  // The path point at `distance`, moving the anchor on by at most one section and one segment.
  engine::Vec3 advanceAnchor(float distance);
  engine::Vec3 pathTangent() const;
  // The eased border scale (width, height) at the anchor.
  engine::Vec2 pathSize() const;
  // The path distance of an entity: the nearest sampled path point of its own section, or of
  // every section when `global` (or the entity has no section).
  float pathDistanceOf(const QKEntityCc* entity, bool global) const;
  float positionOnPath(const engine::Vec3& position) const;
  std::string levelNameOf(int sectionKey) const;
  // Drops the oldest section; the scene purges its entities.
  void purgeSections();
  // The plane that screen points are picked on: through the anchor, facing up as the exit
  // border of a first "Init Section" does (straight up without one).
  engine::Plane groundPlane() const;
  // The key of the section at the anchor; 0 without sections.
  int currentSectionNumber() const;
  const QKScenePathSection* findSection(int sectionKey) const;
  void spawnFirstCharacter();
  std::vector<std::shared_ptr<QKModelLevelSection>> playableSections() const;

  // The anchor: where the path is at the path position and how it turns there, and its turn at
  // another distance. A path without sections stands at the origin, unturned.
  const engine::Vec3& anchorPosition() const { return anchorPosition_; }
  const engine::Quaternion& anchorRotationQuat() const { return anchorRotation_; }
  engine::Quaternion anchorRotationAt(float distance, bool flattenHeight) const;

  const std::vector<QKScenePathSection>& sections() const { return sections_; }
  unsigned int currentIndex() const { return currentIndex_; }
  float remainingDistance() const { return remainingDistance_; }
  const engine::Mat4& sectionSpace() const { return sectionSpace_; }

 protected:
  QKScenePath(QKScenePathHost host, std::vector<std::shared_ptr<QKModelLevelSection>> sectionModels);
  ~QKScenePath() override = default;

 private:
  // The record and segment the anchor would use at `distance`, and its parameter there.
  struct AnchorSpot {
    unsigned int index;
    std::size_t segment;
    float t;
  };
  bool anchorSpot(float distance, AnchorSpot& spot) const;
  void addNextSection();
  engine::Vec3 pathRotation() const;

  bool followsCharacter_ = true;
  std::vector<QKScenePathSection> sections_;
  unsigned int currentIndex_ = 0;
  int nextSectionKey_ = 1;
  QKScenePathHost host_;
  float remainingDistance_ = 0.0f;
  float addingThreshold_ = 0.0f;
  float travelled_ = 0.0f;
  float previousTravelled_ = 0.0f;
  engine::Vec3 anchorPosition_;
  engine::Vec3 previousAnchorPosition_;
  engine::Quaternion anchorRotation_ = engine::Quaternion::identity();
  std::vector<std::shared_ptr<QKModelLevelSection>> sectionModels_;
  std::list<std::shared_ptr<QKModelLevelSection>> pendingSections_;
  engine::Mat4 sectionSpace_ = engine::Mat4::IDENTITY;
  // Scripts hold weak handles to the path ("ScenePath").
  QKScriptLiveToken liveToken_{this};
};

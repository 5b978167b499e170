// The base of every 3D entity node: an engine node that mirrors one entity model. It takes its
// position (model units × 50), rotation, scale and visibility from the model when it is made
// and whenever those attributes change, plays the model's transform curves while it animates,
// and carries what the scene and the components need of every entity: its scene, its section
// key, its removed flag, the entities linked to it, the callbacks run when it goes, a frustum
// test and the transform the physics world uses for it.
#pragma once

#include <LinearMath/btTransform.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "engine/2d/Node.h"
#include "model/QKModelConsumer.h"
#include "model/QKModelMemory.h"
#include "script/host/QKJsObject.h"

namespace engine {
class Camera;
}  // namespace engine

class QKAttributeBool;
class QKAttributeVector3D;
class QKEntityLinkerCc;
class QKModelEntity;
class QKScreenScene3D;
struct QKSceneFrame;

// Its script wrapper (QKJsObject) starts empty; the script classes that hand entities out make it.
class QKEntityCc : public engine::Node, public QKModelConsumer, public QKJsObject {
 public:
  QK_LINE_POOLED_OBJECT
  // Node positions are the model's "Position" times this.
  static constexpr float kSceneUnitsPerModelUnit = 50.0f;
  // Physics origins are world positions times this (the physics world works in model units).
  static constexpr float kModelUnitsPerSceneUnit = 0.02f;
  // Called with the entity while it is destroyed.
  using DestructionListener = std::function<void(QKEntityCc*)>;

  const std::shared_ptr<QKModelEntity>& model() const { return model_; }
  QKScreenScene3D* scene() const { return scene_; }
  // What the entity reads of its running scene; null outside a scene.
  const QKSceneFrame* sceneFrame() const { return sceneFrame_; }
  void setSceneFrame(const QKSceneFrame* frame) { sceneFrame_ = frame; }

  // Once, after the scene attached the newly made entity; nothing here.
  virtual void onSpawn() {}
  // The level section that made the entity (0 outside sections).
  virtual void setSectionKey(int key) { sectionKey_ = key; }
  int sectionKey() const { return sectionKey_; }
  // Whether the node's world position lies in the camera's frustum; its extent plays no part.
  virtual bool isVisibleFromCamera(const engine::Camera* camera) const;

  // Plays the model's curves: the animation clock advances by dt, wraps when "Looped", and
  // the node follows the model's transform plus the curves' values.
  void update(float dt) override;
  // An entity made without a model never animates.
  void setAnimate(bool animate) { animate_ = animate && model_ != nullptr; }
  bool animates() const { return animate_; }
  float animationTime() const { return animationTime_; }

  // The scene takes the entity out at its next frame.
  void markRemoved() { removed_ = true; }
  bool isMarkedRemoved() const { return removed_; }
  // The scene's removal passes are numbered: the entity leaves in the pass whose number it
  // holds. A stale number matches no later pass, so nothing has to clear it.
  void setLeavingPass(std::uint32_t pass) { leavingPass_ = pass; }
  bool leavesInPass(std::uint32_t pass) const { return leavingPass_ == pass; }

  // Entities joined to this one by linkers; not owned. A second link to the same entity adds a
  // second entry; removing drops every entry of it.
  std::vector<QKEntityCc*> linkedEntities() const { return linkedEntities_; }
  void addLinkedEntity(QKEntityCc* entity) { linkedEntities_.push_back(entity); }
  void removeLinkedEntity(QKEntityCc* entity);
  // The linkers whose joint holds this entity, in the order they were made (for the linkers of
  // a scene, the scene's order); the linkers keep it as they join and leave. Not owned.
  const std::vector<QKEntityLinkerCc*>& joiningLinkers() const { return joiningLinkers_; }

  // Keyed by whoever registers (one entry per key); run in key order when the entity goes.
  void addDestructionListener(const void* key, DestructionListener listener);
  void removeDestructionListener(const void* key) { destructionListeners_.erase(key); }

  // The node's world transform as the physics world sees it: the rotation without the world
  // scale (or the identity when asked), the origin in model units.
  btTransform physicsWorldTransform(bool identityRotation) const;

  // Follows "Position", "Rotation", "Scale" and "Hidden" of the model.
  void attributeChanged(QKBaseAttribute* attribute, QKAttributeChange changeKind) override;

 protected:
  QKEntityCc(std::shared_ptr<QKModelEntity> model, QKScreenScene3D* scene);
  ~QKEntityCc() override;

  // Sets the node to the model's transform: its "Position" in scene units, its rotation and its
  // scale.
  static void applyModelTransform(engine::Node* node, const QKModelEntity& model);
  // Back to the origin, unrotated, at scale 1: for entities that carry the model's transform on
  // a node of their own.
  void resetTransform();
  void setAnimationTime(float time) { animationTime_ = time; }

  QKScreenScene3D* scene_;
  const QKSceneFrame* sceneFrame_ = nullptr;

 private:
  int sectionKey_ = 0;
  std::vector<QKEntityCc*> linkedEntities_;
  friend class QKEntityLinkerCc;
  std::vector<QKEntityLinkerCc*> joiningLinkers_;
  std::map<const void*, DestructionListener> destructionListeners_;

  // What a frame reads comes last, side by side, and a derived class's frame fields follow.
 protected:
  std::shared_ptr<QKModelEntity> model_;

 private:
  QKAttributeBool* looped_ = nullptr;  // the model's "Looped", found once
  // The model's transform attributes, found once (a model keeps its table's attributes for its
  // life): a frame reads them without going through the model.
  const QKAttributeVector3D* positionAttribute_ = nullptr;
  const QKAttributeVector3D* rotationAttribute_ = nullptr;
  const QKAttributeVector3D* scaleAttribute_ = nullptr;
  bool animate_ = false;

 protected:
  bool removed_ = false;           // read by the scene right after every update
  std::uint32_t leavingPass_ = 0;  // read with removed_ in the scene's walk

 private:
  float animationTime_ = 0.0f;
  // The turn of the last update, kept with the angles it was made from: most entities turn
  // seldom, and the angles' conversion is most of an update's cost.
  static constexpr float kNoTurnYet = std::numeric_limits<float>::quiet_NaN();
  engine::Vec3 turnDegrees_{kNoTurnYet, kNoTurnYet, kNoTurnYet};
  engine::Quaternion turn_;
};

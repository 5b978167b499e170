// The base of every 3D entity node: an engine node that mirrors one entity model. It takes its
// position (model units × 50), rotation, scale and visibility from the model when it is made
// and whenever those attributes change, plays the model's transform curves while it animates,
// and carries what the scene and the components need of every entity: its scene, its section
// key, its removed flag, the entities linked to it, the callbacks run when it goes, a frustum
// test and the transform the physics world uses for it.
#pragma once

#include <LinearMath/btTransform.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vec3.h"
#include "model/QKAnimationCurve.h"
#include "model/QKModelConsumer.h"
#include "model/QKModelMemory.h"
#include "script/host/QKJsObject.h"
#include "world3d/QKScriptMakes.h"

namespace engine {
class Camera;
}  // namespace engine

class QKAttributeBool;
class QKAttributeVector3D;
class QKComponentContainer;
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
  void setAnimate(bool animate) { frame_.animate = animate && model_ != nullptr; }
  bool animates() const { return frame_.animate; }
  float animationTime() const { return frame_.time; }

  // Ask for the memory an update reads ahead of it, so that the scene's walk waits for one
  // entity's memory less at a time: the object's lines that the update reads and its frame
  // record, then, once those have come, what the record points to.
  void prefetchUpdate() const {
    const char* start = reinterpret_cast<const char*>(this);
    __builtin_prefetch(start);
    __builtin_prefetch(start + 128);  // the node's turn and scale
    const char* record = reinterpret_cast<const char*>(&frame_);
    __builtin_prefetch(record);
    __builtin_prefetch(record + 64);
    __builtin_prefetch(record + 128);
  }
  void prefetchUpdateTargets() const {
    // A still entity updates its components too.
    if (frame_.components != nullptr) __builtin_prefetch(frame_.components);
    // The stretches past the first three lines.
    if (frame_.animate && __builtin_popcount(frame_.curveAxes) > static_cast<int>(FrameRecord::kNearSlots)) {
      __builtin_prefetch(&frame_.stretches[FrameRecord::kNearSlots]);
    }
  }

  // The scene takes the entity out at its next frame.
  void markRemoved() { frame_.removed = true; }
  bool isMarkedRemoved() const { return frame_.removed; }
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

  // What the entity holds of the make a script made it of (empty when no script made it); its
  // share goes back when the entity is destroyed.
  QKScriptCharge& scriptCharge() { return scriptCharge_; }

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
  void setAnimationTime(float time) { frame_.time = time; }

  QKScreenScene3D* scene_;
  const QKSceneFrame* sceneFrame_ = nullptr;

 private:
  int sectionKey_ = 0;
  std::vector<QKEntityCc*> linkedEntities_;
  friend class QKEntityLinkerCc;
  std::vector<QKEntityLinkerCc*> joiningLinkers_;
  std::map<const void*, DestructionListener> destructionListeners_;
  QKScriptCharge scriptCharge_;

 protected:
  std::shared_ptr<QKModelEntity> model_;

 private:
  // Fills the frame record from the transform attributes (and marks them copied).
  void copyTransformAttributes();
  // The curves' values at the animation time, added to the copied values: position, rotation
  // and scale. Keeps the stretches of the time.
  void transformAt(float time, engine::Vec3 (&transform)[3]);

  QKAttributeBool* looped_ = nullptr;  // the model's "Looped", found once
  // The model's transform attributes, found once (a model keeps its table's attributes for its
  // life).
  const QKAttributeVector3D* positionAttribute_ = nullptr;
  const QKAttributeVector3D* rotationAttribute_ = nullptr;
  const QKAttributeVector3D* scaleAttribute_ = nullptr;
  std::uint32_t leavingPass_ = 0;                           // read with the removed flag in the scene's walk
  static constexpr std::uint16_t kRotationAxes = 0b111000;  // the rotation's bits of curveAxes
  // The angles the record's turn was made from, while a curve turns the entity.
  static constexpr float kNoTurnYet = std::numeric_limits<float>::quiet_NaN();
  engine::Vec3 turnDegrees_{kNoTurnYet, kNoTurnYet, kNoTurnYet};

 protected:
  // An update reads the first lines of this record and the node's own: copies of the transform
  // attributes' values and of the stretches of animation 0's curves that the animation time is
  // in (each attribute and each curve is an object of its own, and a frame would wait for
  // each), refreshed whenever a store into one of them was counted (copiedAttributeStores), and
  // the flags the scene reads beside them. A curve is read again only when the time leaves its
  // stretch.
  struct alignas(64) FrameRecord {
    static constexpr std::size_t kCurveSlots = 6;
    // The stretches whose copies the first three lines hold: the update of an entity with at
    // most this many curves reads no fourth line.
    static constexpr std::size_t kNearSlots = 4;
    engine::Vec3 position;
    engine::Vec3 rotation;
    engine::Vec3 scale;
    // The turn of the copied rotation, or of the last update's angles when a curve turns.
    engine::Quaternion turn;
    float time = 0.0f;
    std::uint32_t stores = 0;     // copiedAttributeStores() when the copies were made
    std::uint16_t curveAxes = 0;  // bit i: axis i has a curve
    bool animate = false;
    bool looped = false;
    bool removed = false;  // read by the scene right after every update
    bool manyCurves = false;
    bool proxied = false;  // an asset entity that plays a 2D proxy's animation
    // The components an asset entity updates after its own update (owned by it); null for others.
    QKComponentContainer* components = nullptr;
    // Per curve in `curves`, the stretch of the last update's time (none when copied).
    std::array<QKCurveStretch, kCurveSlots> stretches{};
    // The curves of the axes in curveAxes, in axis order (position x, y, z, then rotation's,
    // then scale's); with more than kCurveSlots of them, none is here and the attributes are
    // read instead.
    std::array<const QKAnimationCurve*, kCurveSlots> curves{};
  };
  static_assert(offsetof(FrameRecord, stretches) + FrameRecord::kNearSlots * sizeof(QKCurveStretch) <= 192,
                "the stretches of an entity with a few curves are in the record's first three lines");
  FrameRecord frame_;
};

// The base of every object of a 2D world: asset objects, labels, background layers and groups.
// A node that keeps its object model, its behaviour components, its state and its kind bits.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/2d/Node.h"
#include "engine/math/Rect.h"

class QKModel;
class QKModelObject;
class QKPObjectComponent;

class QKPObject : public engine::Node {
 public:
  // Kind bits.
  static constexpr int kKindCharacter = 0x1;
  static constexpr int kKindUnit = 0x2;
  static constexpr int kKindPowerup = 0x4;
  static constexpr int kKindBackground = 0x8;
  static constexpr int kKindSpawned = 0x10;
  static constexpr int kKindDecoration = 0x20;
  static constexpr int kKindText = 0x40;
  static constexpr int kKindLogic = 0x80;
  static constexpr int kKindTeleport = 0x100;
  static constexpr int kKindOnPath = 0x200;
  static constexpr int kKindGroup = 0x400;
  static constexpr int kKindMirror = 0x800;
  // States with a meaning to every object.
  static constexpr int kStateIdle = 0;
  static constexpr int kStateActive = 1;
  static constexpr int kStateDestroyed = 4;
  static constexpr int kStateRemoved = 7;
  static constexpr int kNoPendingState = -1;
  // The side of the square the visibility test checks around an object's place.
  static constexpr float kActivationSide = 100.0f;

  explicit QKPObject(std::shared_ptr<QKModelObject> model);
  ~QKPObject() override;

  virtual void resetComponents();
  virtual void reset() {}
  // Stores the state, then tells every component.
  virtual void setState(int state);
  // 100 × 100 about the position in game-field coordinates: the own position plus the direct
  // parent's when the parent is not the game field.
  virtual engine::Rect activationRect() const;
  virtual void prepare() { prepared_ = true; }
  virtual b2Body* body() const { return body_; }
  // The box of the body's first fixture in world units; zeros without a body.
  virtual b2AABB bodyAABB() const;
  virtual void setSpawnFlag(bool flag) { spawnFlag_ = flag; }
  virtual void setGameField(engine::Node* gameField) { gameField_ = gameField; }
  // Keeps the list of character objects when the character bit comes or goes.
  virtual void setObjectKind(int kind);
  virtual void setOpacityValue(float factor) { opacityFactor_ = factor; }
  // Whether the object is within the screen widened by the deletion margins.
  virtual bool isOnScreen() const;
  virtual bool castsShadow() const { return false; }
  virtual void setActive(bool active) { active_ = active; }

  // Pending state, components, children (removing those in state 7), then visibility.
  void update(float dt) override;

  int objectKind() const { return objectKind_; }
  int state() const { return state_; }
  bool isPrepared() const { return prepared_; }
  bool isSpawnFlagSet() const { return spawnFlag_; }
  bool isActive() const { return active_; }
  float opacityValue() const { return opacityFactor_; }
  engine::Node* gameField() const { return gameField_; }
  int pendingState() const { return pendingState_; }
  // The state the next update applies (safe inside a physics callback).
  void requestState(int state) { pendingState_ = state; }
  std::vector<QKPObjectComponent*> components() const { return components_; }
  QKPObjectComponent* firstHealthComponent() const;
  // Gives this object's components the enabled flags of the source's, by position.
  void copyComponentStates(const QKPObject& source);
  // The local z of the object's top-most object ancestor under the game-field camera.
  int worldDepth() const;
  std::shared_ptr<QKModelObject> model() const { return model_; }
  // The same model, not shared: for walks over many objects that only look at it.
  const QKModelObject* modelPointer() const { return model_.get(); }

  // Takes ownership of a component (the asset object adds those of its asset).
  void addComponent(QKPObjectComponent* component);

  // The live objects built from the model, in no particular order (the groups find their
  // members by it). Valid until the next object is made or destroyed.
  static const std::vector<QKPObject*>& objectsOfModel(const QKModel* model);
  // The live objects of character kind, in no particular order; valid as the list above.
  static const std::vector<QKPObject*>& characterObjects();
  // What keeps lists of objects by their model's parents (the groups) is told of each object
  // with a model once it is listed under its model, and before it leaves that list. Set by the
  // first group; objects made before it are found through objectsOfModel.
  using MadeHook = void (*)(QKPObject* object);
  using GoneHook = void (*)(QKPObject* object) noexcept;
  static void setListHooks(MadeHook made, GoneHook gone);

  // A node that is not an object but answers the world depth of the objects under it: the
  // game-field camera (the local z of the top-most object) and the animation objects (their own).
  class DepthSource {
   public:
    virtual ~DepthSource() = default;
    virtual int worldDepthOf(const QKPObject* topObject) const = 0;
  };

 protected:
  b2Body* body_ = nullptr;

 private:
  std::shared_ptr<QKModelObject> model_;
  int state_ = kStateIdle;
  int objectKind_ = 0;
  bool spawnFlag_ = false;
  bool prepared_ = false;
  engine::Node* gameField_ = nullptr;
  float opacityFactor_ = 1.0f;
  std::vector<QKPObjectComponent*> components_;
  int pendingState_ = kNoPendingState;
  bool active_ = true;
  std::vector<QKPObject*> removed_;  // reused each update

  void leaveModelList();
  // Where the object stands in the lists above, so that it leaves them at once.
  std::uint32_t modelSlot_ = 0;
  std::uint32_t characterSlot_ = 0;
};

// The 2D object of an asset model placed in a world: characters, power-ups, units and the other
// asset kinds derive from it. It adds a Box2D body built from the asset's collision shape, the
// asset's behaviour components, motion by a velocity vector, sleeping after a travelled
// distance, state animations that also swap the body's fixture, contact and destroyed
// listeners, an idle sound that fades with distance and the damage rule between objects.
#pragma once

#include <box2d/box2d.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "app/input/QKPControlledObject.h"
#include "engine/base/RefPtr.h"
#include "engine/math/Vec2.h"
#include "world2d/QKPObject.h"

class QKModelObjectAsset;
class QKModelPolygon;
class QKPGameplaySettings;
class QKSound;

class QKPObjectAsset : public QKPObject, public QKPControlledObject {
 public:
  // Destroy modes.
  static constexpr int kDestroyNo = 0;
  static constexpr int kDestroyCollision = 1;
  static constexpr int kDestroyEnemyCollision = 2;
  static constexpr int kDestroyAllCollision = 3;
  // Listener kinds.
  static constexpr int kListenerDestroyed = 0;
  static constexpr int kListenerContact = 1;
  // State-animation keys the components use.
  static constexpr int kAnimationDamage = 0;
  static constexpr int kAnimationPowerup = 1;
  static constexpr int kAnimationIsoJump = 2;
  static constexpr int kAnimationRotationMapper = 3;
  static constexpr int kAnimationMove = 4;
  // World units per design pixel, and the body's speed unit (design pixels per 1/32 s).
  static constexpr float kWorldScale = 0.05f;
  static constexpr float kVelocityUnit = 32.0f;
  static constexpr float kDefaultActivityRange = 1000.0f;

  // A node that plays frames and starts them again when it becomes a state animation.
  class AnimatedNode {
   public:
    virtual ~AnimatedNode() = default;
    // Nothing by default.
    virtual void restartFromFirstFrame() {}
  };

  using ListenerCallback = std::function<void(QKPObjectAsset* self, QKPObject* other)>;

  explicit QKPObjectAsset(std::shared_ptr<QKModelObjectAsset> model);
  ~QKPObjectAsset() override;

  virtual void setBody(b2Body* body) { body_ = body; }
  // Builds the body from the asset's collision shape; see the cases where none is made.
  virtual void createBody(b2World* world, bool allowSkip);
  // Calls the contact listeners with the other object.
  virtual void onBeginContact(QKPObject* other, b2Contact* contact, int realContact);
  virtual void onContactHook(QKPObject* /*other*/, b2Contact* /*contact*/) {}
  virtual void onPreSolve(QKPObject* /*other*/, b2Contact* /*contact*/, const b2Manifold* /*oldManifold*/) {}
  // Keeps the speed of the move vector, takes the direction.
  void setMoveDirection(const engine::Vec2& direction) override;
  virtual void spawn() {}
  virtual float activityRange() const { return kDefaultActivityRange; }
  virtual float sleepDistance() const { return 0.0f; }
  virtual void onInstancePlaced() {}
  virtual bool isGround() const { return true; }
  // Whether the object shoots copies of itself (a unit's spawner).
  virtual bool isSpawner() const { return false; }
  // How many power-ups protect the object now (the character's); none here.
  virtual int activePowerupCount() const { return 0; }
  virtual void addStateAnimation(int key, engine::Node* node, const std::shared_ptr<QKModelPolygon>& polygon);
  virtual void removeStateAnimation(int key, engine::Node* node, const std::shared_ptr<QKModelPolygon>& polygon);
  virtual void attachAnimationNode(engine::Node* node);
  virtual void detachAnimationNode(engine::Node* node);

  void setVisible(bool visible) override;
  void update(float dt) override;
  void setState(int state) override;

  // QKPControlledObject.
  engine::Node* controlledNode() override { return this; }
  std::shared_ptr<QKModelObject> controlledModel() const override { return model(); }
  int state() const override { return QKPObject::state(); }
  void setInputActive(bool active) override;
  b2AABB bodyAABB() const override { return QKPObject::bodyAABB(); }

  void addListener(int kind, engine::Ref* target, ListenerCallback callback);
  void removeListener(engine::Ref* target);
  void setVelocity(const engine::Vec2& velocity) { moveVector_ = velocity; }
  const engine::Vec2& velocity() const { return moveVector_; }
  void setAngularSpeed(float speed) { angularSpeed_ = speed; }
  float angularSpeed() const { return angularSpeed_; }
  void setFollowsParent(bool follows) { followsParent_ = follows; }
  bool followsParentFlag() const { return followsParent_; }
  bool isVelocityDriven() const { return velocityDriven_; }
  void setVelocityDriven(bool driven) { velocityDriven_ = driven; }
  int collidesFlag() const { return collides_; }
  void setCollides(int collides) { collides_ = collides; }
  int destroyMode() const { return destroyMode_; }
  void setDestroyMode(int mode) { destroyMode_ = mode; }
  void setSleepsByDistance(bool sleeps) { sleepsByDistance_ = sleeps; }
  bool sleepsByDistance() const { return sleepsByDistance_; }
  // 0 none, 1 by time (distance), 2 by a character's touch (the unit's).
  int wakeupMode() const { return wakeupMode_; }
  void setWakeupMode(int mode) { wakeupMode_ = mode; }
  // The spawn timer: a spawner waits while it is above 0.
  float inputTimer() const { return inputTimer_; }
  void setInputTimer(float seconds) { inputTimer_ = seconds; }
  // Whether a press or release of the action restarts the spawn timer.
  void setInputHold(bool hold) { inputHold_ = hold; }
  bool isAsleep() const { return asleep_; }
  float distanceTravelled() const { return distanceTravelled_; }
  void setSection(int section) { section_ = section; }
  int sectionOf() const { return section_; }
  // The origin of the level section the game field laid it from; none for one made otherwise.
  void setSectionOrigin(const engine::Vec2& origin) { sectionOrigin_ = origin; }
  const std::optional<engine::Vec2>& sectionOrigin() const { return sectionOrigin_; }
  int objectType() const { return objectType_; }
  void setObjectType(int type) { objectType_ = type; }
  void requestDestroy() { destroyRequested_ = true; }
  bool isDestroyRequested() const { return destroyRequested_; }
  void clearDestroyRequest() { destroyRequested_ = false; }
  bool inputActive() const { return inputActive_; }
  b2World* world() const { return world_; }
  // Replaces the body's first fixture by the fixture of a polygon at the node's scale, with this
  // object as its user data and the character's filter for characters. `own`: the object's own
  // shape (density, friction, restitution and the sensor rule of the body's creation).
  void replaceFixture(const std::shared_ptr<QKModelPolygon>& polygon, bool own);
  QKSound* idleSound() const { return idleSound_.get(); }

  // The node's position in the game field's node space.
  engine::Vec2 positionInGameField() const;
  // The square of that side centred on the node's position in the game field.
  engine::Rect squareInGameField(float side) const;
  // Signed distances along the game direction: ahead is positive.
  float signedDistanceFromFocus() const;
  float signedDistanceFromScreenCentre() const;
  // The idle sound's step; the frozen world runs it alone for units and power-ups.
  void updateIdleSound(float dt);
  // The level an idle sound gets at that distance from the screen centre on a window of that
  // width: 1 at the centre, 0 from half the width plus 300 on.
  static float idleSoundFactor(float distance, float windowWidth);
  // The signed distance of p from the centre c along the unit direction.
  static float signedDistanceAlong(const engine::Vec2& direction, const engine::Vec2& centre, const engine::Vec2& p);

  // The damage rule between an attacker and a victim.
  static void applyDamage(QKPObjectAsset* attacker, QKPObjectAsset* victim);

  // The state animation shown now: its key, node and polygon; key -1 without one.
  int currentAnimationKey() const;
  engine::Node* currentAnimationNode() const;
  // The animation nodes attached with attachAnimationNode.
  const std::unordered_set<engine::Node*>& attachedAnimationNodes() const { return attachedNodes_; }
  std::shared_ptr<QKModelPolygon> currentAnimationPolygon() const;
  std::size_t stateAnimationCount() const { return stateAnimations_.size(); }

 protected:
  QKPGameplaySettings* gameplaySettings_;

 private:
  struct StateAnimation {
    engine::RefPtr<engine::Node> node;
    std::shared_ptr<QKModelPolygon> polygon;
  };
  using AnimationMap = std::multimap<int, StateAnimation>;
  struct Listener {
    int kind;
    engine::Ref* target;
    ListenerCallback callback;
  };

  void makeCurrent(AnimationMap::iterator entry);
  void fireDestroyedListeners();

  int collides_ = 0;
  int destroyMode_ = kDestroyNo;
  int wakeupMode_ = 0;
  bool sleepsByDistance_ = false;
  float angularSpeed_ = 0.0f;
  engine::Vec2 moveVector_;
  bool velocityDriven_ = false;
  bool asleep_ = false;
  float distanceTravelled_ = 0.0f;
  bool followsParent_ = false;
  bool inputActive_ = false;
  float inputTimer_ = 0.0f;
  bool inputHold_ = true;
  int section_ = 0;
  std::optional<engine::Vec2> sectionOrigin_;
  int objectType_ = 0;
  bool destroyRequested_ = false;
  AnimationMap stateAnimations_;
  AnimationMap::iterator currentAnimation_;
  std::unordered_set<engine::Node*> attachedNodes_;
  b2World* world_ = nullptr;
  std::unique_ptr<QKSound> idleSound_;
  std::vector<Listener> listeners_;
};

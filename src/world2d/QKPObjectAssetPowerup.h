// The collectable object of a 2D world: coins, magnets, strikes, shields, checkpoints, bombs,
// gameplay changes and the end of the game. A character that touches it collects it: at its
// next update the power-up shows its start animation, plays its start sound, pays its coin and
// point rewards with rising labels, flashes and shakes the camera and starts its effect; a
// timed effect ends after "Duration" seconds with the end sound. A new power-up of a type ends
// the one of that type that runs, so effects never stack.
#pragma once

#include <memory>
#include <string>

#include "engine/base/RefPtr.h"
#include "world2d/QKPObjectAsset.h"

namespace engine {
class LabelBMFont;
}  // namespace engine

class QKModelObjectAssetPowerup;
class QKPAnimationObject;
class QKPScreenScene;
class QKSound;

class QKPObjectAssetPowerup : public QKPObjectAsset {
 public:
  // The state a collected power-up runs its effect in, and the one it ends in.
  static constexpr int kStateRunning = 1;
  static constexpr int kStateEnded = 4;

  static QKPObjectAssetPowerup* create(const std::shared_ptr<QKModelObjectAssetPowerup>& model);
  ~QKPObjectAssetPowerup() override;

  void setVisible(bool visible) override;
  void update(float dt) override;
  void setState(int state) override;
  engine::Rect activationRect() const override;
  // Only with a body.
  void prepare() override;
  // True while the idle animation shows something as the power-up's child.
  bool castsShadow() const override;
  // A running effect stays active.
  void setActive(bool active) override;
  // Only with an idle animation; the fixture is a sensor.
  void createBody(b2World* world, bool allowSkip) override;
  // A character (not a spawned copy, not a unit) collects it at the next update.
  void onBeginContact(QKPObject* other, b2Contact* contact, int realContact) override;

  // Starts and ends the effect; each runs once per collection.
  void activate();
  void deactivate();
  bool isEffectActive() const { return effectActive_; }
  const std::string& powerupType() const;
  // The end of a start animation that does not loop.
  void startAnimationDidEnd();
  // The target is going: forget it and its start sound.
  void targetDestroyed();

  QKPObject* target() const { return target_; }
  QKPAnimationObject* idleAnimation() const { return idleAnimation_.get(); }
  QKPAnimationObject* startAnimation() const { return startAnimation_.get(); }
  engine::LabelBMFont* coinLabel() const { return coin_.label; }
  engine::LabelBMFont* pointsLabel() const { return points_.label; }
  float timeLeft() const { return timeLeft_; }

 protected:
  explicit QKPObjectAssetPowerup(const std::shared_ptr<QKModelObjectAssetPowerup>& model);

 private:
  // A reward label's one-second rise along its arch.
  struct RewardLabel {
    engine::LabelBMFont* label = nullptr;  // a child
    bool shown = false;
    float time = 0.0f;
  };

  // What "Powerup Type" does, read once.
  enum class Effect {
    kNone,
    kMagnet,
    kStrike,
    kInvincibility,
    kKillAllEnemies,
    kCheckpoint,
    kRestartCheckpoint,
    kNextCheckpoint,
    kGameplay,
    kEndGame
  };

  // The game field the 2D screen manager shows, or null (also while the power-up goes away).
  QKPScreenScene* shownField() const;
  void addRewardLabel(RewardLabel& reward, int amount, bool show);
  void showRewardLabel(RewardLabel& reward, int amount);
  // True when the label's rise ended in this step.
  bool advanceRewardLabel(RewardLabel& reward, float dt);
  bool isRewardLabelShowing() const;
  void startEffect(QKPScreenScene* field);
  void endEffect(QKPScreenScene* field);
  // Every controlled character gains (or loses) this power-up's protection.
  void protectCharacters(bool protect, bool strike);
  // Takes the start animation off the target's look (as a state animation or an overlay).
  void takeStartAnimationOffTarget();
  void placeOnTarget();
  void stopStartSound();

  std::shared_ptr<QKModelObjectAssetPowerup> powerupModel_;
  engine::RefPtr<QKPAnimationObject> idleAnimation_;
  engine::RefPtr<QKPAnimationObject> startAnimation_;
  RewardLabel coin_;
  RewardLabel points_;
  bool characterConstraint_ = false;
  bool screenConstraint_ = false;
  bool replaceBehaviour_ = false;
  bool overlayBehaviour_ = false;
  Effect effect_ = Effect::kNone;
  bool tearingDown_ = false;
  bool nextCheckpointPending_ = false;
  bool endGamePending_ = false;
  float timeLeft_ = 0.0f;
  bool hasEffect_ = false;
  bool effectActive_ = false;
  QKPObjectAsset* target_ = nullptr;  // not owned: its destroyed listener clears it
  QKSound* startSound_ = nullptr;     // deletes itself when done; its completion clears this
};

/*
 * Lets a character pick up an object in the field, then runs that object's reward, animation,
 * sound and effect until its time is up. A contact stores the collector in target_ and requests
 * kStateRunning; setState() turns that state into activate(), update() counts timeLeft_ down, and
 * the change to kStateEnded calls deactivate(). effectActive_ keeps those two calls paired. The
 * collector is not owned, so a destroyed listener clears target_. The last functions belong to the
 * game field: they look up running power-ups, make one without a pickup and find the next
 * checkpoint.
 */
#include "world2d/QKPObjectAssetPowerup.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/input/QKPInputController.h"
#include "app/settings/QKScoreStores.h"
#include "app/sound/QKSound.h"
#include "base/QKDebugLog.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/director/Director.h"
#include "engine/math/MathUtil.h"
#include "models/QKModelAssets.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelResources.h"
#include "models/QKModelSpriteContainers.h"
#include "package/QKModelController.h"
#include "screens/QKPScreenManager.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectAssetCharacter.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/QKPWorldChanges.h"

namespace {

constexpr int kPowerupSoundOwner = 1;
constexpr float kPowerupStrikeSpeed = 30.0f;
constexpr float kPowerupLabelRise = 60.0f;
constexpr float kPowerupLabelSink = 20.0f;

// Shared by every power-up, fixed by the first one asked.
engine::Rect& powerupActivationSize() {
  static engine::Rect size;
  return size;
}

}  // namespace

QKPObjectAssetPowerup::QKPObjectAssetPowerup(const std::shared_ptr<QKModelObjectAssetPowerup>& model)
    : QKPObjectAsset(model), powerupModel_(model) {
  setObjectKind(kKindPowerup);
  setCollides(1);
  setVelocityDriven(true);
  if (!model) return;
  const std::string& type = model->assetPowerupType();
  // Matched by exact text; a type that is not in the table leaves effect_ at kNone, so the
  // power-up still pays its rewards but starts nothing.
  static const std::pair<const char*, Effect> kEffects[] = {
      {"kPowerupMagnet", Effect::kMagnet},
      {"kPowerupStrike", Effect::kStrike},
      {"kPowerupInvincibility", Effect::kInvincibility},
      {"kPowerupKillAllEnemies", Effect::kKillAllEnemies},
      {"kPowerupCheckpoint", Effect::kCheckpoint},
      {"kPowerupRestartCheckpoint", Effect::kRestartCheckpoint},
      {"kPowerupNextCheckpoint", Effect::kNextCheckpoint},
      {"kPowerupGameplay", Effect::kGameplay},
      {"kPowerupEndGame", Effect::kEndGame},
  };
  for (const auto& [name, effect] : kEffects) {
    if (type == name) effect_ = effect;
  }
  // Tested apart from the table: with this false, setState() skips the search for a running
  // power-up of the same type, so several coins can run side by side.
  hasEffect_ = type != "kPowerupCoin" && type != "kPowerupNone";
  characterConstraint_ = model->assetAnimationPlacement() == "kPowerupCharacterConstraint";
  screenConstraint_ = model->assetAnimationPlacement() == "kPowerupScreenConstraint";
  replaceBehaviour_ = model->assetAnimationBehaviour() == "kReplaceBehaviour";
  overlayBehaviour_ = model->assetAnimationBehaviour() == "kOverlayBehaviour";
  // A duration of 0 ends the effect at the first update that finds the power-up running.
  timeLeft_ = model->assetDuration();

  if (std::shared_ptr<QKModelAnimation> idle = model->assetIdleAnimation()) {
    idleAnimation_ = QKPAnimationObject::create(idle);
    addChild(idleAnimation_.get());
    idleAnimation_->setOpacityValue(model->opacity(0.0f, 0));
  }
  if (std::shared_ptr<QKModelAnimation> start = model->assetStartAnimation()) {
    startAnimation_ = QKPAnimationObject::create(start);
    // A looping start animation has no end to report and stays until deactivate(). The callback
    // holds a raw this, which is why the destructor clears it.
    if (!start->loop()) startAnimation_->setLoopCallback([this] { startAnimationDidEnd(); });
    startAnimation_->setVisible(false);
    startAnimation_->setLocalZOrder(model->zDepth());
  }
  addRewardLabel(coin_, model->assetRewardCoins(), model->assetShowCoinReward());
  addRewardLabel(points_, model->assetRewardPoints(), model->assetShowPointsReward());
}

// The returned object is autoreleased: the caller keeps it by adding it to a parent or retaining
// it.
QKPObjectAssetPowerup* QKPObjectAssetPowerup::create(const std::shared_ptr<QKModelObjectAssetPowerup>& model) {
  auto* powerup = new QKPObjectAssetPowerup(model);
  powerup->init();
  powerup->autorelease();
  return powerup;
}

QKPObjectAssetPowerup::~QKPObjectAssetPowerup() {
  // The sound can outlive the power-up, and its completion writes to startSound_, so the link is
  // cut first.
  if (startSound_ != nullptr) startSound_->setCompletion(nullptr);
  // The game field may be going too: the steps done in it are left out from here on.
  tearingDown_ = true;
  // Runs with tearingDown_ set, so shownField() gives null and no state change follows, yet
  // protection and the settings snapshot are still given back. target_ must stay set until the
  // start animation is off it.
  if (effectActive_) deactivate();
  if (target_ != nullptr) target_->removeListener(this);
  if (startAnimation_) startAnimation_->setLoopCallback(nullptr);
  takeStartAnimationOffTarget();
  target_ = nullptr;
}

const std::string& QKPObjectAssetPowerup::powerupType() const {
  // Gives the returned reference something lasting to point at when there is no model.
  static const std::string none;
  return powerupModel_ ? powerupModel_->assetPowerupType() : none;
}

QKPScreenScene* QKPObjectAssetPowerup::shownField() const {
  if (tearingDown_) return nullptr;
  // The cast also gives null when another kind of screen is shown, so callers test the result
  // before each use.
  return dynamic_cast<QKPScreenScene*>(QKPScreenManager::getInstance()->gameFieldScreen());
}

// --- Reward labels ---

void QKPObjectAssetPowerup::addRewardLabel(RewardLabel& reward, int amount, bool show) {
  // Without a label reward.label stays null, which the other label functions take as nothing to
  // show. The payment in activate() does not depend on it.
  if (amount < 1 || !show) return;
  std::shared_ptr<QKModelFont> font = QKModelController::getInstance()->firstModel<QKModelFont>();
  engine::LabelBMFont* label = font ? font->createLabel() : nullptr;
  if (label == nullptr) return;
  label->setVisible(false);
  label->setAnchorPoint(engine::Vec2(0.5f, 0.5f));
  label->setAlignment(engine::TextHAlignment::CENTER);
  label->setPosition(engine::Vec2::ZERO);
  addChild(label);
  label->release();  // the power-up holds it as a child
  reward.label = label;
}

void QKPObjectAssetPowerup::showRewardLabel(RewardLabel& reward, int amount) {
  if (reward.label == nullptr) return;
  // Room for the longest 32-bit value: "-2147483648" takes 11 characters and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", amount);
  reward.label->setString(text);
  reward.label->setVisible(true);
  reward.shown = true;
}

// Returns true in the one step that takes the label past a second. update() uses that step to
// remove a power-up that had already ended and was waiting for its label.
bool QKPObjectAssetPowerup::advanceRewardLabel(RewardLabel& reward, float dt) {
  if (!reward.shown || reward.label == nullptr) return false;
  reward.time += dt;
  const float t = reward.time;
  // An arch: 60 pixels to the right in a second, up about 50 at the top and 20 down at the end.
  reward.label->setPosition(
      engine::Vec2(t * kPowerupLabelRise, std::sin(t * engine::kPi) * kPowerupLabelRise - t * kPowerupLabelSink));
  // At t = 0.25 this gives 0.75 * 255 = 191. In the last step t passes 1 and the value turns
  // negative: t = 1.1 gives -25, which the mask makes 231, but the label is hidden below in the
  // same step. The cast goes through int because turning a negative float straight into an
  // unsigned type is undefined.
  const auto opacity = static_cast<unsigned>(static_cast<int>((1.0f - t) * 255.0f));
  reward.label->setOpacity(static_cast<std::uint8_t>(opacity & 0xFFu));
  if (t <= 1.0f) return false;
  reward.label->setVisible(false);
  reward.shown = false;
  return true;
}

bool QKPObjectAssetPowerup::isRewardLabelShowing() const {
  return (coin_.shown && coin_.label != nullptr) || (points_.shown && points_.label != nullptr);
}

// --- Collection ---

void QKPObjectAssetPowerup::onBeginContact(QKPObject* other, b2Contact* /*contact*/, int /*realContact*/) {
  // Makes collection a single event: once the effect runs or has ended, further contacts are
  // ignored.
  if (state() == kStateRunning || state() == kStateEnded || state() == QKPObject::kStateRemoved) return;
  if (other == nullptr) return;
  const int kind = other->objectKind();
  // Only a character collects: not a spawned copy, not a unit (a vehicle part with the
  // character bit).
  if ((kind & kKindCharacter) == 0 || (kind & (kKindSpawned | kKindUnit)) != 0) return;
  if (other->state() == kStateDestroyed || other->state() == QKPObject::kStateRemoved) return;
  auto* collector = dynamic_cast<QKPObjectAsset*>(other);
  if (collector == nullptr) return;
  // A second character can touch the power-up before the requested state is applied. The later one
  // becomes the collector, and the earlier one must not keep a listener for it.
  if (target_ != nullptr) target_->removeListener(this);
  target_ = collector;
  collector->addListener(kListenerDestroyed, this, [this](QKPObjectAsset*, QKPObject*) { targetDestroyed(); });
  // Requested, not set: Box2D locks its world during contact callbacks, and activation may change
  // gravity, velocities and the node tree.
  requestState(kStateRunning);
}

// The effect itself goes on: timeLeft_ still runs down in update(), and the code that uses target_
// tests it for null.
void QKPObjectAssetPowerup::targetDestroyed() {
  target_ = nullptr;
  stopStartSound();
}

void QKPObjectAssetPowerup::stopStartSound() {
  QKSound* sound = startSound_;
  if (sound == nullptr) return;
  // The member and the completion are cleared before the delete, so a sound stopped from here
  // cannot call back into the power-up.
  startSound_ = nullptr;
  sound->setCompletion(nullptr);
  delete sound;
}

// --- States ---

void QKPObjectAssetPowerup::setState(int state) {
  // Read before the base class changes the state: the cases below need to know whether the effect
  // was running.
  const int previous = this->state();
  if (state == previous) return;
  QKPObjectAsset::setState(state);
  switch (state) {
    case kStateIdle: {
      const engine::Vec2 scale = model() ? model()->scale(0.0f, 0) : engine::Vec2(1.0f, 1.0f);
      setScaleX(scale.x);
      setScaleY(scale.y);
      break;
    }
    case kStateRunning:
      // The old effect must end before activate() starts the new one. With two magnets, the old
      // one switches the magnet off and the new one switches it on; the other way round it would
      // stay off. This power-up is passed along so that the search leaves it out.
      if (QKPScreenScene* field = shownField(); field != nullptr && hasEffect_) {
        // Effects of one type never stack: the new one ends the running one.
        if (QKPObject* running = field->findActivePowerup(powerupType(), this)) running->setState(kStateEnded);
      }
      activate();
      break;
    case kStateEnded:
      // deactivate() may call setState(kStateRemoved) from within this case. That inner call finds
      // kStateEnded as its previous state and so does not deactivate a second time.
      if (previous == kStateRunning) deactivate();
      break;
    case QKPObject::kStateRemoved:
      // Covers a power-up removed straight from its running state, without passing through
      // kStateEnded.
      if (previous != kStateEnded && effectActive_) deactivate();
      if (target_ != nullptr) {
        target_->removeListener(this);
        target_ = nullptr;
      }
      break;
    default:
      break;
  }
}

// Order matters here: animation and sound first, then labels, camera and payment, and the effect
// last.
void QKPObjectAssetPowerup::activate() {
  if (effectActive_ || !powerupModel_) return;
  effectActive_ = true;
  QKPInputController* input = QKPInputController::currentInstance();
  // With no input controller there is nobody to ask, and the start animation is allowed.
  const bool living = input == nullptr || input->hasLivingCharacter();
  if (startAnimation_ && (!characterConstraint_ || living)) {
    startAnimation_->reset();
    if (startAnimation_->getParent() != this) addChild(startAnimation_.get());
    startAnimation_->setVisible(true);
  }
  if (std::shared_ptr<QKModelSound> sound = powerupModel_->assetStartSound()) {
    stopStartSound();
    startSound_ = new QKSound(sound, kPowerupSoundOwner);
    // The sound deletes itself when it finishes, so the completion has to clear startSound_ or
    // update() would go on using a freed object.
    startSound_->setDeleteWhenDone(true);
    startSound_->setCompletion([this] { startSound_ = nullptr; });
    startSound_->play(false, false);
  }
  if ((characterConstraint_ || replaceBehaviour_) && idleAnimation_) {
    idleAnimation_->stop();
    // The RefPtr keeps the animation alive after it leaves the tree; without cleanup its actions
    // are not discarded.
    idleAnimation_->removeFromParentAndCleanup(false);
  }
  auto* character = dynamic_cast<QKPObjectAssetCharacter*>(target_);
  // The start animation began as a child of the power-up. With replace behaviour a constrained one
  // becomes a state animation of the character; with overlay behaviour it is attached on top of
  // the target's own look. In other cases it stays a child here.
  if (replaceBehaviour_) {
    if (characterConstraint_ && character != nullptr && startAnimation_) {
      character->addStateAnimation(kAnimationPowerup, startAnimation_.get(), nullptr);
    }
  } else if (characterConstraint_ && target_ != nullptr && overlayBehaviour_ && startAnimation_) {
    target_->attachAnimationNode(startAnimation_.get());
  }
  showRewardLabel(coin_, powerupModel_->assetRewardCoins());
  showRewardLabel(points_, powerupModel_->assetRewardPoints());
  QKPScreenScene* field = shownField();
  if (field != nullptr) {
    if (powerupModel_->assetCameraFlash() > 0.0f) field->flash(powerupModel_->assetCameraFlash());
    if (powerupModel_->assetCameraShake() > 0.0f) field->shake(powerupModel_->assetCameraShake());
  }
  const int coins = powerupModel_->assetRewardCoins();
  const int points = powerupModel_->assetRewardPoints();
  // Adds to the running count and the lifetime count alike, while best moves only when the running
  // count passes it: 5 coins on a current of 10 and a best of 12 make both 15.
  auto pay = [coins, points](QKScoreRecord& record) {
    record.coins.current += coins;
    record.coins.total += coins;
    record.coins.best = std::max(record.coins.best, record.coins.current);
    record.points.current += points;
    record.points.total += points;
    record.points.best = std::max(record.points.best, record.points.current);
  };
  QKScoreRecord& global = scoresForWorld("");
  pay(global);
  // A world that keeps its scores in the global record is paid once, not twice.
  if (field != nullptr && &currentWorldScores() != &global) pay(currentWorldScores());
  // Before the effect: a checkpoint keeps its own rewards with the scores it saves.
  if (field != nullptr && (coins != 0 || points != 0)) field->notePaidPowerup(*this);
  startEffect(field);
}

// The same this pointer goes to addPowerup() and removePowerup(), so the end of one power-up names
// just its own protection and leaves that of others alone.
void QKPObjectAssetPowerup::protectCharacters(bool protect, bool strike) {
  QKPInputController* input = QKPInputController::currentInstance();
  if (input == nullptr) return;
  const bool landscape =
      QKModelGeneralSettings::getInstance()->orientation() == QKModelGeneralSettings::kOrientationLandscape;
  // A strike throws along the long side of the screen: (30, 0) in landscape, (0, 30) otherwise.
  const engine::Vec2 throwVelocity =
      landscape ? engine::Vec2(kPowerupStrikeSpeed, 0.0f) : engine::Vec2(0.0f, kPowerupStrikeSpeed);
  // A copy: a character's change may reach the list.
  const std::vector<QKPInputController::Controlled> characters = input->characters();
  for (const QKPInputController::Controlled& entry : characters) {
    auto* character = dynamic_cast<QKPObjectAssetCharacter*>(entry.node.get());
    if (character == nullptr) continue;
    if (!protect) {
      character->removePowerup(this);
      continue;
    }
    character->addPowerup(this);
    if (strike) character->setBodyVelocity(throwVelocity);
  }
}

// Magnet, protection and gameplay effects have a counterpart in endEffect(); a new lasting effect
// needs one there too. Without a field, the steps that work on it are skipped.
void QKPObjectAssetPowerup::startEffect(QKPScreenScene* field) {
  switch (effect_) {
    case Effect::kMagnet:
      if (field != nullptr) field->setMagnetActive(true);
      break;
    case Effect::kStrike:
    case Effect::kInvincibility:
      protectCharacters(true, effect_ == Effect::kStrike);
      break;
    case Effect::kKillAllEnemies:
      if (field != nullptr) field->destroyVisibleEnemies();
      break;
    case Effect::kCheckpoint:
      if (field != nullptr) field->saveCheckpoint(positionInGameField(), sectionOf());
      break;
    case Effect::kRestartCheckpoint:
      if (field != nullptr) field->requestRestart(QKPScreenScene::kRestartToHud);
      break;
    case Effect::kNextCheckpoint:
      // Deferred by a flag: creating objects and asking for a restart wait until the end of
      // update(), when this state change is complete.
      if (field != nullptr) nextCheckpointPending_ = true;
      break;
    case Effect::kGameplay:
      // endEffect() calls popSnapshot() under the same test of powerupAsset(), so the two
      // conditions must stay alike.
      if (std::shared_ptr<QKModelAssetPowerup> asset = powerupModel_->powerupAsset()) asset->applyGameplaySettings();
      if (field != nullptr && field->physicsWorld() != nullptr) {
        const engine::Vec2& gravity = gameplaySettings_->gravity();
        // The physics world keeps its own copy of gravity, so changed settings have no effect on
        // bodies until they are passed on here.
        field->physicsWorld()->SetGravity(b2Vec2(gravity.x, gravity.y));
      }
      if (target_ != nullptr) {
        target_->update(0.0f);
        target_->update(0.0f);
      }
      break;
    case Effect::kEndGame:
      if (field != nullptr) endGamePending_ = true;
      break;
    case Effect::kNone:
      break;
  }
}

void QKPObjectAssetPowerup::endEffect(QKPScreenScene* field) {
  switch (effect_) {
    case Effect::kMagnet:
      if (field != nullptr) field->setMagnetActive(false);
      break;
    case Effect::kStrike:
    case Effect::kInvincibility:
      protectCharacters(false, false);
      break;
    case Effect::kGameplay:
      // The pop comes before gravity is read, so the world gets the value of the settings that are
      // back in force. During teardown field is null: the snapshot is still popped and the world
      // is left as it is.
      if (powerupModel_->powerupAsset()) gameplaySettings_->popSnapshot();
      if (field != nullptr && field->physicsWorld() != nullptr) {
        const engine::Vec2& gravity = gameplaySettings_->gravity();
        field->physicsWorld()->SetGravity(b2Vec2(gravity.x, gravity.y));
      }
      break;
    default:
      break;
  }
}

void QKPObjectAssetPowerup::deactivate() {
  if (!effectActive_ || !powerupModel_) return;
  QKSound::playOnce(powerupModel_->assetEndSound(), kPowerupSoundOwner, false, false);
  endEffect(shownField());
  if (idleAnimation_) {
    idleAnimation_->stop();
    idleAnimation_->removeFromParentAndCleanup(false);
  }
  if (startAnimation_) {
    // Has to run while target_ is set and before the animation leaves the tree, since the target
    // may hold it as a state animation or an overlay.
    takeStartAnimationOffTarget();
    startAnimation_->stop();
    startAnimation_->removeFromParentAndCleanup(false);
  }
  // A label still on its way keeps the power-up in kStateEnded until update() sees it finish. With
  // a duration of 0 that wait is about a second; with 5 seconds the labels are long gone and
  // removal follows at once. When the call comes from the kStateRemoved case, setState() returns
  // immediately because the state is unchanged.
  if (!isRewardLabelShowing() && !tearingDown_) setState(QKPObject::kStateRemoved);
  effectActive_ = false;
}

// Undoes the attaching done in activate(), choosing the branch by the same behaviour flags. A null
// target means there is nothing to take it off.
void QKPObjectAssetPowerup::takeStartAnimationOffTarget() {
  if (!startAnimation_ || target_ == nullptr) return;
  if (replaceBehaviour_ && characterConstraint_) {
    if (auto* character = dynamic_cast<QKPObjectAssetCharacter*>(target_)) {
      character->removeStateAnimation(kAnimationPowerup, startAnimation_.get(), nullptr);
      startAnimation_->setVisible(false);
    }
  } else if (overlayBehaviour_) {
    target_->detachAnimationNode(startAnimation_.get());
  }
}

// Ends the look, not the effect: the power-up stays in its state until its time runs out.
void QKPObjectAssetPowerup::startAnimationDidEnd() {
  if (startAnimation_) startAnimation_->setVisible(false);
  takeStartAnimationOffTarget();
}

// --- The frame ---

void QKPObjectAssetPowerup::update(float dt) {
  QKPObjectAsset::update(dt);
  if (startSound_ != nullptr) {
    QKPInputController* input = QKPInputController::currentInstance();
    if (input != nullptr && !input->hasLivingCharacter()) {
      // Once no controlled character lives, the start sound fades by one unit of volume per
      // second, so full volume of 1.0 is silent after about a second.
      const float volume = std::max(0.0f, startSound_->volume() - dt);
      if (volume == 0.0f) {
        stopStartSound();
      } else {
        startSound_->setVolume(volume);
      }
    }
  }
  for (RewardLabel* reward : {&coin_, &points_}) {
    // The label must be advanced first in this test: it has to move while the effect runs too, not
    // just after the end.
    if (advanceRewardLabel(*reward, dt) && state() == kStateEnded) setState(QKPObject::kStateRemoved);
  }
  if (!characterConstraint_ || state() == kStateIdle) {
    if (screenConstraint_ && state() != kStateIdle && gameField() != nullptr) {
      const engine::Size window = engine::Director::getInstance()->getWinSize();
      // Subtracting the field's position keeps the power-up at the window's centre while the field
      // scrolls. In an 800 by 600 window with the field at (-100, 0), it goes to (500, 300).
      setPosition(engine::Vec2(window.width * 0.5f, window.height * 0.5f) - gameField()->getPosition());
      if (startAnimation_) {
        const engine::Size size = startAnimation_->bounds().size;
        if (size.width > 0.0f && size.height > 0.0f) {
          // The smaller ratio makes the whole animation fit: 200 by 100 in an 800 by 600 window
          // scales by min(4, 6) = 4. The size test above keeps out a division by zero.
          setScale(std::min(window.width / size.width, window.height / size.height));
        }
      }
    }
  } else if (target_ != nullptr) {
    placeOnTarget();
  }
  if (state() == kStateRunning) {
    if (timeLeft_ > 0.0f) timeLeft_ -= dt;
    if (timeLeft_ <= 0.0f) setState(kStateEnded);
  }
  if (nextCheckpointPending_) {
    // Cleared before the work, so a step that leads back into update() cannot start it again. The
    // checkpoint is activated before the restart is requested.
    nextCheckpointPending_ = false;
    if (QKPScreenScene* field = shownField()) {
      field->activateNextCheckpoint();
      field->requestRestart(QKPScreenScene::kRestartToHud);
    }
  }
  if (endGamePending_) {
    endGamePending_ = false;
    if (QKPScreenScene* field = shownField()) field->finishLevel();
  }
}

void QKPObjectAssetPowerup::placeOnTarget() {
  engine::Node* parent = getParent();
  const bool nested = parent != nullptr && parent != gameField();
  engine::Vec2 position = target_->getPosition();
  if (nested && target_->getParent() != nullptr) {
    // The target's position is in its own parent's coordinates; going through world space turns it
    // into those of this power-up's parent.
    position = parent->convertToNodeSpace(target_->getParent()->convertToWorldSpace(position));
  }
  setPosition(position);
  if (body_ != nullptr) {
    // Moving the node does not move its body, so the body follows in physics units and keeps its
    // angle.
    QKPWorldChanges::setTransform(body_, b2Vec2(position.x * kWorldScale, position.y * kWorldScale), body_->GetAngle());
  }
  float sx = target_->getScaleX();
  float sy = target_->getScaleY();
  // Cancels the parent's scale, which would otherwise count on top: a target scale of 2 under a
  // parent scale of 4 gives 0.5, shown as 2. A parent scale of zero is skipped because it cannot
  // be divided by.
  if (nested) {
    if (parent->getScaleX() != 0.0f) sx /= parent->getScaleX();
    if (parent->getScaleY() != 0.0f) sy /= parent->getScaleY();
  }
  setScaleX(sx);
  setScaleY(sy);
  if (target_->state() == kStateDestroyed && startAnimation_) {
    // The look leaves a dead character.
    takeStartAnimationOffTarget();
    startAnimation_->stop();
    startAnimation_->removeFromParentAndCleanup(false);
  }
}

// --- Look, body and activity ---

void QKPObjectAssetPowerup::setVisible(bool visible) {
  QKPObjectAsset::setVisible(visible);
  // Hiding reaches the start animation even while it hangs on the target; showing below touches
  // just animations that are children here.
  if (!visible) {
    if (idleAnimation_ && idleAnimation_->isVisible()) idleAnimation_->setVisible(false);
    if (startAnimation_ && startAnimation_->isVisible()) startAnimation_->setVisible(false);
    return;
  }
  if (startAnimation_ && startAnimation_->getParent() == this) {
    if (!startAnimation_->isVisible()) startAnimation_->setVisible(true);
  } else if (idleAnimation_ && idleAnimation_->getParent() == this && !idleAnimation_->isVisible()) {
    idleAnimation_->setVisible(true);
  }
}

void QKPObjectAssetPowerup::setActive(bool active) {
  // The request is dropped, not remembered: a caller that wants the power-up inactive has to ask
  // again after the effect.
  if (!active && state() == kStateRunning) return;
  QKPObjectAsset::setActive(active);
}

void QKPObjectAssetPowerup::prepare() {
  if (body_ != nullptr) QKPObjectAsset::prepare();
}

void QKPObjectAssetPowerup::createBody(b2World* world, bool allowSkip) {
  if (!idleAnimation_) return;
  QKPObjectAsset::createBody(world, allowSkip);
  // Power-ups never push anything.
  if (body_ != nullptr) {
    // A Box2D sensor still reports contacts, which is what collection needs.
    if (b2Fixture* fixture = body_->GetFixtureList()) fixture->SetSensor(true);
  }
}

bool QKPObjectAssetPowerup::castsShadow() const {
  // activate() can detach the idle animation without hiding it, so visibility alone is not enough
  // and the parent is tested as well.
  return idleAnimation_ && idleAnimation_->isVisible() && idleAnimation_->itemCount() >= 1 &&
         idleAnimation_->getParent() == this;
}

engine::Rect QKPObjectAssetPowerup::activationRect() const {
  engine::Rect& shared = powerupActivationSize();
  // A zero size means not measured yet. The first power-up with a sized idle animation sets it for
  // all: bounds of 40 by 20 at scale 1.5 give (-30, -15, 60, 30), centred on the position. A
  // mirrored object has a negative scale, hence the absolute values.
  if (shared.size.width == 0.0f && shared.size.height == 0.0f) {
    const engine::Rect bounds = idleAnimation_ ? idleAnimation_->bounds() : engine::Rect();
    const float w = bounds.size.width * std::fabs(getScaleX());
    const float h = bounds.size.height * std::fabs(getScaleY());
    shared = engine::Rect(-w / 2.0f, -h / 2.0f, w, h);
  }
  engine::Rect rect = shared;
  rect.origin = rect.origin + positionInGameField();
  return rect;
}

// --- The game field's work with its power-ups ---
//
// These members of the game field live with the power-ups they find, make and walk.

QKPObject* QKPScreenScene::findActivePowerup(const std::string& type, const QKPObject* excluded) const {
  // Looks at direct children of the camera node only; a power-up nested deeper is not found.
  for (engine::Node* child : camera_->getChildren()) {
    auto* powerup = dynamic_cast<QKPObjectAssetPowerup*>(child);
    if (powerup == nullptr || powerup == excluded || powerup->state() != QKPObject::kStateActive) continue;
    if ((powerup->objectKind() & QKPObject::kKindPowerup) != 0 && powerup->powerupType() == type) return powerup;
  }
  return nullptr;
}

bool QKPScreenScene::activatePowerup(const std::shared_ptr<QKModelAssetPowerup>& asset, bool aboveCharacter) {
  if (!asset || camera_ == nullptr) return false;
  std::shared_ptr<QKModelObjectAssetPowerup> model = QKModelObjectAssetPowerup::create();
  model->setAsset(asset);
  QKPObjectAssetPowerup* powerup = QKPObjectAssetPowerup::create(model);
  powerup->setPosition(inputController_->trackedPosition());
  const int z = inputController_->firstCharacterZOrder() + (aboveCharacter ? 1 : -1);
  camera_->addChild(powerup, z);
  powerup->setGameField(camera_);
  // Feeds the first character through the normal contact path, with its checks, so that target_ is
  // set before the state changes and activation can use it. Without characters the power-up runs
  // with no target.
  if (!inputController_->characters().empty()) {
    auto* first = dynamic_cast<QKPObject*>(inputController_->characters().front().node.get());
    powerup->onBeginContact(first, nullptr, 1);
  }
  powerup->setState(QKPObject::kStateActive);
  powerup->createBody(world_.get(), true);
  powerup->update(0.0f);
  return true;
}

QKPObjectAssetPowerup* QKPScreenScene::findNearestCheckpointPowerup(engine::Node* node) const {
  engine::Node* root = node != nullptr ? node : camera_;
  if (root == nullptr) return nullptr;
  QKPObjectAssetPowerup* best = nullptr;
  float bestDistance = FLT_MAX;
  // Keeps the nearest candidate at or ahead of the focus: of -50, 120 and 300 it picks 120. Equal
  // distances keep the one found first.
  auto consider = [&best, &bestDistance](QKPObjectAssetPowerup* candidate) {
    if (candidate == nullptr) return;
    const float distance = candidate->signedDistanceFromFocus();
    if (distance >= 0.0f && distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  };
  for (engine::Node* child : root->getChildren()) {
    auto* powerup = dynamic_cast<QKPObjectAssetPowerup*>(child);
    if (powerup != nullptr && !powerup->isEffectActive() && powerup->powerupType() == "kPowerupCheckpoint") {
      consider(powerup);
    }
    // Searches the whole subtree; a null result from a branch is ignored by consider().
    consider(findNearestCheckpointPowerup(child));
  }
  return best;
}

// Prefers a checkpoint that already exists in the field. Otherwise it walks the coming sections
// from the end of the laid part and creates the first checkpoint it meets.
void QKPScreenScene::activateNextCheckpoint() {
  if (QKPObjectAssetPowerup* found = findNearestCheckpointPowerup(nullptr)) {
    found->setState(QKPObject::kStateActive);
    debugLog("Checkpoint powerup activated for object that already created with distance: %f",
             static_cast<double>(found->signedDistanceFromFocus()));
    return;
  }
  const engine::Vec2 direction = gameplaySettings_->directionVector();
  float distance = laidDistance_;
  std::map<const QKModelLevelSection*, int> repeats;
  for (;;) {
    std::shared_ptr<QKModelLevelSection> section = chooseNextSection(distance);
    if (!section || section->children().empty()) {
      // Steps over a stretch with no usable section. The upper limit ends the search when no
      // section ever turns up.
      distance += 100.0f;
      if (distance > 1000000.0f) return;
      continue;
    }
    for (const std::shared_ptr<QKModel>& child : section->children()) {
      auto powerupModel = modelCastExact<QKModelObjectAssetPowerup>(child);
      if (!powerupModel || powerupModel->assetPowerupType() != "kPowerupCheckpoint") continue;
      QKPObject* made = createSectionObject(powerupModel, static_cast<int>(section->id()), direction * distance, true);
      if (made == nullptr) continue;
      section->placedDistance = distance;
      made->setState(QKPObject::kStateActive);
      debugLog("Checkpoint powerup activated for object that was not creatied at distance %f",
               static_cast<double>(distance));
      return;
    }
    distance += section->width();
    auto [entry, added] = repeats.emplace(section.get(), 0);
    // Stops a search that keeps cycling through the same sections. The first sight stores 0 and
    // later ones count up, so the twelfth sight of one section gives up.
    if (!added && ++entry->second > 10) {
      debugLog("Warning: checkpoint powerup NOT found");
      return;
    }
  }
}

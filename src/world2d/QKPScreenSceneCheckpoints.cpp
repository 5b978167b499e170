// The game field's checkpoints and restarts: the world built on entering and rebuilt from the
// start or the checkpoint, a new game, a lost life and the game over, laying a checkpoint, and the
// power-ups paid since the last rebuild that a checkpoint keeps.
#include <algorithm>
#include <optional>

#include "app/input/QKPInputController.h"
#include "app/services/QKServices.h"
#include "app/settings/QKPSettingsController.h"
#include "app/sound/QKSound.h"
#include "app/util/QKMathHelpers.h"
#include "base/QKDebugLog.h"
#include "engine/2d/Sprite.h"
#include "models/QKModelAssets.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelScreens.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKModelController.h"
#include "screens/QKPObjectButtonPurchase.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/QKPScreenSceneInternal.h"

using QKPScreenSceneInternal::kWorldSounds;

// --- Building and rebuilding the world ---

void QKPScreenScene::onEnter() {
  QKPGameFieldScreen::onEnter();
  restartFromCheckpoint();
  // The lives are read only after the rebuild, because the rebuild removes the objects that stood
  // before and spawns the start characters.
  if (std::shared_ptr<QKModelComponentHealth> health = inputController_->firstCharacterHealth()) {
    health->setLivesLeft(health->lives());
  }
}

// Works in a fixed order: the old objects go, the start or destination section is laid, then the
// sections around the checkpoint, then zero-length updates fill the way ahead. The characters are
// placed or spawned only once the sections under them have their objects.
void QKPScreenScene::restartFromCheckpoint() {
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  // The hero built again stands until a key is pressed again: the controls held down are let go
  // (their releases reach the hero that goes), so that none is drawn pressed while the new one
  // stands.
  if (hud_ != nullptr) hud_->letGoOfHeldControls();
  inputController_->reset();
  camera_->recomputeFrame();
  camera_->setPosition(engine::Vec2::ZERO);
  camera_->setFollowFactor(1.0f);
  deathSlowdown_ = 0.0f;
  lastDistanceMark_ = -FLT_MAX;
  endCountdown_ = selectedCharacterGameOverDelay();
  flash(0.0f);
  shake(0.0f);
  flashOverlay_->setOpacity(0);
  setPosition(engine::Vec2::ZERO);

  // Collected first: removing a child changes the list being walked.
  std::vector<engine::RefPtr<engine::Node>> leaving;
  // Plain pointers are enough here: the backgrounds stay children of the camera, which keeps them
  // alive through the rebuild.
  std::vector<QKPObject*> backgrounds;
  for (engine::Node* child : camera_->getChildren()) {
    auto* object = dynamic_cast<QKPObject*>(child);
    if (object != nullptr && (object->objectKind() & QKPObject::kKindBackground) != 0) {
      backgrounds.push_back(object);
    } else {
      leaving.emplace_back(child);
    }
  }
  for (const engine::RefPtr<engine::Node>& node : leaving) {
    node->removeFromParentAndCleanup(true);
    // The node has already left its parent, so the reference in the list is what keeps it valid
    // for this call.
    if (auto* object = dynamic_cast<QKPObject*>(node.get())) object->setState(QKPObject::kStateRemoved);
  }
  leaving.clear();
  for (QKPObject* background : backgrounds) background->reset();
  inputController_->clearLinkerMotors();
  inputController_->clearActionListeners();
  decrementCooldowns();
  stopAllSounds(kWorldSounds, false);
  paused_ = false;
  pauseRequested_ = false;
  frozen_ = false;
  // Starts at the look-ahead rather than 0, so that the loop near the end lays sections up to 1400
  // ahead of the start. A checkpoint adds its camera offset: an offset of 3000 gives 4400.
  travelledDistance_ = kLookAhead;
  laidDistance_ = 0.0f;

  if (std::shared_ptr<QKModelLevelSection> destination = sectionWithId(manager->currentSection())) {
    laidDistance_ += addLevelSection(destination, laidDistance_);
    finishCreationQueue("[destinetion] updaing object creation queue");
  } else {
    startLevel();
  }

  QKCheckpointRecord* checkpoint = currentCheckpoint();
  // A position of exactly zero counts as no checkpoint, and the level then starts from the section
  // laid above.
  if (checkpoint != nullptr && checkpoint->position != engine::Vec2::ZERO) {
    const float saved = laidDistance_;
    // The section before the checkpoint's is laid so that it ends where the checkpoint's begins.
    // With a checkpoint distance of 5000, the section is chosen for 4900; if it is 800 wide it is
    // laid at 4200, and the distance is back at 5000 for the next one.
    laidDistance_ = checkpoint->distance;
    std::shared_ptr<QKModelLevelSection> previous = chooseNextSection(laidDistance_ - 100.0f);
    if (previous && !previous->initSection()) {
      laidDistance_ -= previous->width();
      laidDistance_ += addLevelSection(previous, laidDistance_);
    }
    finishCreationQueue("updaing object creation queue");
    std::shared_ptr<QKModelLevelSection> saving = modelCast<QKModelLevelSection>(
        QKModelController::getInstance()->getModel(static_cast<std::uint32_t>(checkpoint->index)));
    // An index of -1 becomes 4294967295 in the cast above, so the sign is tested here too. When
    // the checkpoint's section is not laid, the distance returns to the end of the first section.
    if (checkpoint->index >= 0 && saving && !saving->initSection()) {
      laidDistance_ += addLevelSection(saving, laidDistance_);
    } else {
      laidDistance_ = saved;
    }
    finishCreationQueue("updaing object creation queue");
    inputController_->placeCharacters(checkpoint->position);
    debugLog("Restore Camera Positon: %f %f", static_cast<double>(checkpoint->cameraPosition.x),
             static_cast<double>(checkpoint->cameraPosition.y));
    camera_->setPosition(checkpoint->cameraPosition);
    travelledDistance_ += checkpoint->cameraPosition.length();
    // The backgrounds are children of the camera, so they are moved against it: with the camera at
    // -3000, one at 0 goes to 3000 and the two offsets cancel out.
    for (QKPObject* background : backgrounds) {
      background->setPosition(background->getPosition() - checkpoint->cameraPosition);
    }
    camera_->setFollowTarget(inputController_->trackedPosition());
    camera_->setTargetBounds(inputController_->charactersBounds());
  }

  for (QKScoreRecord* record : {&currentWorldScores(), &scoresForWorld("")}) record->returnToStored();
  // What the power-ups paid since the last rebuild is taken back: they were laid again above.
  paidSinceRebuild_.clear();
  gameplaySettings_->setCurrentSpeed(gameplaySettings_->gameSpeedMin());
  magnetActive_ = false;
  refillPowerupsAtStart();

  float previousLaid = 0.0f;
  // Ends when the laid distance reaches the travelled one, or when a pass lays nothing, which
  // would otherwise loop forever. With 1400 travelled and 600, 1200 and 1800 laid after successive
  // passes, it stops at 1800.
  do {
    previousLaid = laidDistance_;
    update(0.0f);
  } while (travelledDistance_ > laidDistance_ && laidDistance_ != previousLaid);
  finishCreationQueue("updaing object creation queue");
  spawnStartCharacters(static_cast<int>(manager->currentSection()));
  // The factor of 1 set at the top holds through all the passes above; the world's own smoothing
  // applies only from here on.
  camera_->setFollowFactor(sceneModel_ ? sceneModel_->cameraSmooth() : 1.0f);
  QKPSettingsController::getInstance()->save();
}

void QKPScreenScene::refillPowerupsAtStart() {
  QKModelController* models = QKModelController::getInstance();
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  for (const std::shared_ptr<QKModelObjectButtonPowerup>& button : models->getModels<QKModelObjectButtonPowerup>()) {
    if (!button->refillAtStart() || !QKBaseModelScreen::findScreenContaining(button.get())) continue;
    std::shared_ptr<QKModel> asset = models->getModel(button->powerupSelectionId());
    if (!modelCast<QKModelAssetPowerup>(asset)) continue;
    const int most = static_cast<int>(button->maxRefill());
    // Tops up and never takes away: with a maximum of 5, a count of 3 becomes 5 and a count of 7
    // stays 7.
    if (static_cast<float>(settings->inventoryCount(asset.get())) < button->maxRefill()) {
      settings->setInventoryCount(asset.get(), most);
    }
  }
}

void QKPScreenScene::requestRestart(int request) {
  if (hud_ == nullptr) {
    pendingRequest_ = request;
    return;
  }
  // The callback may run after this call has returned, so it holds a reference that keeps the
  // screen alive until then. A later request replaces an earlier one; their bits are not combined.
  engine::RefPtr<QKPScreenScene> self(this);
  hud_->runAfterTransition([self, request]() { self->pendingRequest_ = request; });
}

void QKPScreenScene::clearCheckpoint() {
  if (QKCheckpointRecord* record = checkpointRecordOfScreen()) *record = QKCheckpointRecord{};
}

void QKPScreenScene::notePaidPowerup(const QKPObjectAsset& powerup) {
  const std::optional<engine::Vec2>& origin = powerup.sectionOrigin();
  if (!origin) return;
  if (paidSinceRebuild_.size() >= QKCheckpointRecord::kMostPaidPowerups) paidSinceRebuild_.pop_front();
  // The tag and the origin together tell one laid power-up from another, so the same section laid
  // at two places gives two different entries.
  paidSinceRebuild_.push_back(QKPaidPowerup{static_cast<std::uint32_t>(powerup.getTag()), *origin});
}

void QKPScreenScene::keepPaidPowerups(QKCheckpointRecord& checkpoint) {
  // A rebuild at the checkpoint lays the start (or destination) section at 0, then the sections
  // from one section's width before the checkpoint's on: only what they lay can come again.
  float widest = 0.0f;
  for (const auto& section : levelSections_) widest = std::max(widest, section->width());
  const engine::Vec2 direction = gameplaySettings_->directionVector();
  // With the checkpoint at 5000 and the widest section 800, the limit is 4200: an origin at 4100
  // along the direction is dropped, one at 4200 is kept. Origin zero is kept at any distance, as
  // the first section is laid there on each rebuild.
  const auto laidAgain = [direction, from = checkpoint.distance - widest](const QKPaidPowerup& paid) {
    return paid.origin == engine::Vec2::ZERO || paid.origin.dot(direction) >= from;
  };
  std::erase_if(checkpoint.paidPowerups, [&laidAgain](const QKPaidPowerup& paid) { return !laidAgain(paid); });
  for (const QKPaidPowerup& paid : paidSinceRebuild_) {
    if (laidAgain(paid)) checkpoint.keepPaid(paid);
  }
  paidSinceRebuild_.clear();
}

QKCheckpointRecord* QKPScreenScene::checkpointRecordOfScreen() const {
  if (!sceneModel_) return currentCheckpoint();
  return &checkpointRecords[sceneModel_->key()];
}

void QKPScreenScene::processRestart(int request) {
  if (request == 0) return;
  std::shared_ptr<QKModelComponentHealth> health = inputController_->firstCharacterHealth();
  if ((request & kRestartNewGame) != 0) {
    QKPObjectButtonPurchase::resetPerGamePurchases();
    clearCheckpoint();
    QKScoreRecord& global = scoresForWorld("");
    QKScoreRecord& world = scoresForWorld(sceneModel_ ? sceneModel_->key() : std::string());
    global.returnToStored();
    world.returnToStored();
    // The world's share is taken out of the overall record, with 0 as the floor: 500 overall and
    // 120 in this world leave 380. Both records went back to their stored values first, so the
    // unsaved gains of the run do not enter the difference.
    global.distance.current = std::max(global.distance.current - world.distance.current, 0.0f);
    global.points.current = std::max(global.points.current - world.points.current, 0);
    global.coins.current = std::max(global.coins.current - world.coins.current, 0);
    world.resetCurrent(false);
    // Must come before the rebuild below, which returns this record to its stored values and would
    // bring the old totals back.
    global.syncStored();
    if (health) health->setLivesLeft(health->lives());
  }
  if (health && health->livesLeft() == 0) health->setLivesLeft(health->lives());
  // When another screen is running, the world is not rebuilt here; onEnter rebuilds it when this
  // one is entered.
  if (runningScreen() == this) {
    QKPScreenManager::getInstance()->clearSwitchStates();
    frozen_ = false;
    restartFromCheckpoint();
    updateAds();
    if ((request & kRestartToHud) != 0) returnToHud();
  }
  setContentVisible(true);
  QKPSettingsController::getInstance()->save();
}

void QKPScreenScene::endGame(bool final) {
  if (frozen_ && final) return;
  if (final) {
    if (std::shared_ptr<QKModelComponentHealth> health = inputController_->firstCharacterHealth()) {
      // With 3 lives, one is taken and a restart is requested, and the screen is not frozen. With
      // 1 life the count falls to 0 and the game over below follows, as it does at once without a
      // health component.
      if (health->livesLeft() > 0) {
        health->setLivesLeft(health->livesLeft() - 1);
        if (health->livesLeft() > 0) {
          requestRestart(kRestartToHud);
          return;
        }
      }
      if (health->livesLeft() <= 0) health->setLivesLeft(0);
    }
  }
  frozen_ = final;
  if (final) {
    setAnimationsPaused(camera_, true);
    QKServices* services = QKServices::getInstance();
    if (services->statusFlag()) services->submitLeaderboardScore();
    stopPowerups(camera_);
    QKPSettingsController::getInstance()->save();
    QKPScreenManager::getInstance()->clearSwitchStates();
    if (hud_ != nullptr) hud_->setButtonsEnabled(false);
  } else {
    // An end that is not final costs no life and rebuilds at once, without going through a
    // request.
    restartFromCheckpoint();
    updateAds();
  }
}

void QKPScreenScene::onRestartButton(engine::Ref* /*sender*/) {
  QKPObjectButtonPurchase::resetPerGamePurchases();
  QKPScreenManager::getInstance()->clearSwitchStates();
  // Cleared before the rebuild, which would otherwise put the characters back at the checkpoint.
  clearCheckpoint();
  currentWorldScores().resetCurrent(false);
  scoresForWorld("").returnToStored();
  restartFromCheckpoint();
  // A new game, also after the game over: the lives are full again, and the HUD's buttons and
  // the keyboard that the hero's end turned off answer again (this HUD stays, no other is shown).
  if (std::shared_ptr<QKModelComponentHealth> health = inputController_->firstCharacterHealth()) {
    health->setLivesLeft(health->lives());
  }
  if (hud_ != nullptr) hud_->setButtonsEnabled(true);
}

void QKPScreenScene::saveCheckpoint(const engine::Vec2& position, int sectionId) {
  QKCheckpointRecord* record = currentCheckpoint();
  if (record == nullptr) return;
  if (std::shared_ptr<QKModelLevelSection> section = sectionWithId(static_cast<std::uint32_t>(sectionId))) {
    record->distance = section->placedDistance;
  }
  record->position = position;
  record->index = sectionId;
  const engine::Vec2 centre = QKPInputController::startCharactersCenter();
  const engine::Vec2 direction = gameplaySettings_->directionVector();
  // Only the part along the running direction counts, negated because the camera moves against the
  // characters. With direction (1, 0), centre (200, 300) and position (3200, 500), the difference
  // (3000, 200) gives a camera at (-3000, 0).
  record->cameraPosition = -projectPointOnLine(engine::Vec2::ZERO, direction * 100000000.0f, position - centre);
  // Storing both records now makes these the scores that a later rebuild returns to.
  currentWorldScores().syncStored();
  scoresForWorld("").syncStored();
  // Needs the checkpoint's new distance, set above, to decide which paid power-ups can be laid
  // again.
  keepPaidPowerups(*record);
  QKPSettingsController::getInstance()->save();
}

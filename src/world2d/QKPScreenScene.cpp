#include "world2d/QKPScreenScene.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "app/controls/QKPObjectAccelerometer.h"
#include "app/input/QKPInputController.h"
#include "app/services/QKServices.h"
#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "app/sound/QKSound.h"
#include "app/util/QKMathHelpers.h"
#include "app/util/QKTextureHelpers.h"
#include "base/QKDebugLog.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Random.h"
#include "engine/core/Services.h"
#include "engine/director/Director.h"
#include "engine/math/MathHelpers.h"
#include "engine/ui/Menu.h"
#include "models/QKModelAssets.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelInterfaceObjects.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelLinker.h"
#include "models/QKModelObjectAssetKinds.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelObjectStoreButtons.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelScreens.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKModelController.h"
#include "screens/QKPObjectButton.h"
#include "screens/QKPObjectButtonPurchase.h"
#include "screens/QKPObjectText.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKScreenSeams.h"
#include "world2d/GLESDebugDraw.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPAssetFactory.h"
#include "world2d/QKPContactListener.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/QKPObjectBackgroundLayer.h"
#include "world2d/QKPObjectGroup.h"
#include "world2d/QKPScreenAnimations.h"
#include "world2d/QKPWorldChanges.h"

namespace {

constexpr int kWorldSounds = 1;
constexpr float kHalfPi = 1.57079632679f;
constexpr float kAccumulatorCap = 0.071428575f;
constexpr double kAccumulatorLimit = 1.0 / 14.0;
constexpr int kVelocityIterations = 6;
constexpr int kPositionIterations = 6;
constexpr int kChooseRounds = 21;
constexpr float kMagnetRange = 400.0f;
constexpr float kDeathSlowdown = 0.1f;

// Position, rotation (degrees) and scale of an affine 2D transform.
struct Placement {
  engine::Vec2 position;
  float rotation;
  engine::Vec2 scale;
};

Placement placementOf(const engine::Mat4& t, bool signedScale) {
  const float a = t.m[0], b = t.m[1], c = t.m[4], d = t.m[5];
  Placement placement;
  placement.position = engine::Vec2(t.m[12], t.m[13]);
  const float radians = d != 0.0f ? std::atan(-b / a) : std::atan(c / d);
  placement.rotation = radians * engine::kDegreesPerRadian;
  float sx = std::sqrt(a * a + b * b);
  float sy = std::sqrt(c * c + d * d);
  if (signedScale) {
    if (a < 0.0f) sx = -sx;
    if (d < 0.0f) sy = -sy;
  }
  placement.scale = engine::Vec2(sx, sy);
  return placement;
}

void place(engine::Node* node, const Placement& placement) {
  node->setPosition(placement.position);
  node->setRotation(placement.rotation);
  node->setScaleX(placement.scale.x);
  node->setScaleY(placement.scale.y);
}

bool isPowerupRunning(const engine::Node* node) {
  auto* object = dynamic_cast<const QKPObject*>(node);
  return object != nullptr && (object->objectKind() & QKPObject::kKindPowerup) != 0 &&
         object->state() == QKPObject::kStateActive;
}

}  // namespace

void installWorld2d() {
  QKPScreenManager::GameFieldHooks hooks;
  hooks.createScene = &QKPScreenScene::scene;
  hooks.resetGameplaySnapshots = [] { QKPGameplaySettings::getInstance()->resetSnapshotDepth(); };
  QKPScreenManager::installGameField(hooks);
  installScreenAnimations();
}

QKPScreenScene* QKPScreenScene::create() {
  auto* screen = new QKPScreenScene();
  if (!screen->init()) {
    screen->release();
    return nullptr;
  }
  screen->autorelease();
  return screen;
}

engine::Scene* QKPScreenScene::scene() {
  QKPScreenScene* screen = create();
  if (screen == nullptr) return nullptr;
  engine::Scene* scene = QKScreen3DServices::current().createHostScene();
  scene->scheduleUpdate();
  scene->addChild(screen, 0, 0);
  // The HUD draws through its own camera, which must be in the scene.
  if (screen->hud_ != nullptr && screen->hud_->cameraNode() != nullptr) scene->addChild(screen->hud_->cameraNode());
  return scene;
}

QKPScreenScene::~QKPScreenScene() {
  debugLog("QKPScreenScene - deallocated");
  // The world outlives every object: the queues and the controller let go of theirs, the
  // camera drops its children, and only then does the world go.
  transferQueue_.clear();
  creationQueue_.clear();
  for (QKPObject* object : mirrors_) {
    if (auto* mirror = dynamic_cast<QKPObjectAssetMirror*>(object)) mirror->setForget(nullptr);
  }
  mirrors_.clear();
  if (inputController_ != nullptr) {
    // While it is current, the controller holds one reference as the current one (which
    // destroyInstance drops) besides the screen's own.
    if (QKPInputController::currentInstance() == inputController_) {
      inputController_->release();
      // The keyboard listener stays and reaches a fresh controller, so the screens shown after
      // the world keep their keys.
      new QKPInputController();
    }
    inputController_->release();
    inputController_ = nullptr;
  }
  if (camera_ != nullptr) camera_->removeAllChildrenWithCleanup(true);
  if (world_) {
    QKPWorldChanges::unregisterWorld(world_.get());
    world_.reset();
  }
}

bool QKPScreenScene::init() {
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  if (!createObjects(manager->sceneName(), true) || !QKPScreen::init()) return false;
  sceneModel_ = modelCastExact<QKModelScreenScene>(model());
  gameplaySettings_ = QKPGameplaySettings::getInstance();
  gameplaySettings_->applySceneSettings(sceneModel_);

  const engine::Vec2& gravity = gameplaySettings_->gravity();
  world_ = std::make_unique<b2World>(b2Vec2(gravity.x, gravity.y));
  QKPWorldChanges::registerWorld(world_.get());
  contactListener_ = std::make_unique<QKPContactListener>();
  world_->SetContactListener(contactListener_.get());
  debugDraw_ = std::make_unique<GLESDebugDraw>();
  debugDraw_->SetFlags(b2Draw::e_shapeBit | b2Draw::e_jointBit);
  world_->SetDebugDraw(debugDraw_.get());

  const engine::Size window = engine::Director::getInstance()->getWinSize();
  const engine::Vec2 halfWindow(window.width / 2.0f, window.height / 2.0f);
  // The world's own buttons, labels and images stand in the design frame centred in the window,
  // as an interface screen's camera shows its objects: the place an object kept at an edge is
  // given keeps its distance to that edge only in that frame. The level itself stays in window
  // coordinates.
  const engine::Size& design = QKModelGeneralSettings::getInstance()->designSize();
  contentNode()->setPosition((window.width - design.width) * 0.5f, (window.height - design.height) * 0.5f);
  worldRootNode_ = engine::Node::create();
  addChild(worldRootNode_);
  camera_ = QKPGameFieldCamera::create();
  camera_->setGameField(this);
  camera_->setScreenModel(sceneModel_);
  worldRootNode_->setPosition(halfWindow);
  engine::Node* offset = engine::Node::create();
  offset->setPosition(-halfWindow);
  worldRootNode_->addChild(offset);
  offset->addChild(camera_);

  flashOverlay_ =
      createColorSprite(engine::Size(window.width * 1.2f, window.height * 1.2f), engine::Color4B(255, 255, 255, 255));
  flashOverlay_->setColor(engine::Color3B(255, 255, 255));
  flashOverlay_->setPosition(halfWindow);
  flashOverlay_->setOpacity(0);
  addChild(flashOverlay_);

  // The world's own controller takes the place of the current one, which only the current
  // reference held (its keyboard listener stays and reaches the new one).
  setKeypadEnabled(true);
  if (QKPInputController* previous = QKPInputController::currentInstance()) previous->release();
  inputController_ = new QKPInputController();
  inputController_->retain();
  endCountdown_ = selectedCharacterGameOverDelay();
  scheduleUpdate();
  enableTouches(true);
  setTouchMode(engine::Layer::TouchMode::ALL_AT_ONCE);
  // The world's own buttons: pause, and a new game.
  bindButtonAction("kPauseButton", [this](engine::Ref* sender) { onPauseButton(sender); });
  bindButtonAction("kRestartButton", [this](engine::Ref* sender) { onRestartButton(sender); });
  if (sceneModel_) levelSections_ = sceneModel_->levelSections();
  createBackgroundLayers();

  if (!manager->currentScreenName().empty()) {
    showHud();
  } else {
    // Without a HUD no screen sets up the controls: the tilt steers nothing, input is on.
    QKPObjectAccelerometer::getInstance()->setModel(nullptr);
    inputController_->setInputEnabled(true);
  }
  return true;
}

void QKPScreenScene::onEnter() {
  QKPGameFieldScreen::onEnter();
  restartFromCheckpoint();
  if (std::shared_ptr<QKModelComponentHealth> health = inputController_->firstCharacterHealth()) {
    health->setLivesLeft(health->lives());
  }
}

// --- Building and rebuilding the world ---

void QKPScreenScene::finishCreationQueue(const char* message) {
  bool done = false;
  while (!done) {
    debugLog("%s", message);
    done = processCreationQueue();
  }
}

std::shared_ptr<QKModelLevelSection> QKPScreenScene::sectionWithId(std::uint32_t id) const {
  for (const std::shared_ptr<QKModelLevelSection>& section : levelSections_) {
    if (section->id() == id) return section;
  }
  return {};
}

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
  travelledDistance_ = kLookAhead;
  laidDistance_ = 0.0f;

  if (std::shared_ptr<QKModelLevelSection> destination = sectionWithId(manager->currentSection())) {
    laidDistance_ += addLevelSection(destination, laidDistance_);
    finishCreationQueue("[destinetion] updaing object creation queue");
  } else {
    startLevel();
  }

  QKCheckpointRecord* checkpoint = currentCheckpoint();
  if (checkpoint != nullptr && checkpoint->position != engine::Vec2::ZERO) {
    const float saved = laidDistance_;
    laidDistance_ = checkpoint->distance;
    std::shared_ptr<QKModelLevelSection> previous = chooseNextSection(laidDistance_ - 100.0f);
    if (previous && !previous->initSection()) {
      laidDistance_ -= previous->width();
      laidDistance_ += addLevelSection(previous, laidDistance_);
    }
    finishCreationQueue("updaing object creation queue");
    std::shared_ptr<QKModelLevelSection> saving = modelCast<QKModelLevelSection>(
        QKModelController::getInstance()->getModel(static_cast<std::uint32_t>(checkpoint->index)));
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
  do {
    previousLaid = laidDistance_;
    update(0.0f);
  } while (travelledDistance_ > laidDistance_ && laidDistance_ != previousLaid);
  finishCreationQueue("updaing object creation queue");
  spawnStartCharacters(static_cast<int>(manager->currentSection()));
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
    if (static_cast<float>(settings->inventoryCount(asset.get())) < button->maxRefill()) {
      settings->setInventoryCount(asset.get(), most);
    }
  }
}

std::shared_ptr<QKModelScreen> QKPScreenScene::screenModelForKey(const std::string& key) {
  for (const std::shared_ptr<QKModelScreenScene>& screen :
       QKModelController::getInstance()->getModels<QKModelScreenScene>()) {
    if (screen->key() == key) return screen;
  }
  return {};
}

// --- The frame ---

void QKPScreenScene::update(float dt) {
  QKPScreen::update(dt);
  if (pendingRequest_ != 0) {
    const int request = pendingRequest_;
    pendingRequest_ = 0;
    processRestart(request);
  }
  if (pauseRequested_ != paused_) setPaused(pauseRequested_);
  if (frozen_) {
    for (engine::Node* child : camera_->getChildren()) {
      auto* object = dynamic_cast<QKPObjectAsset*>(child);
      if (object != nullptr && (object->objectKind() & (QKPObject::kKindUnit | QKPObject::kKindPowerup)) != 0) {
        object->updateIdleSound(dt);
      }
    }
  }
  if (paused_ || frozen_) return;

  inputController_->updateCharacterTracking();
  camera_->setFollowTarget(inputController_->trackedPosition());
  camera_->setTargetBounds(inputController_->charactersBounds());
  camera_->update(kStep);

  // One fixed step per frame whatever the frame's length: a slow frame slows the game down.
  stepAccumulator_ = 0.95f * stepAccumulator_ + 0.05f * std::max(dt - kStep, 0.0f);
  if (static_cast<double>(stepAccumulator_) > kAccumulatorLimit) stepAccumulator_ = kAccumulatorCap;
  world_->Step(gameplaySettings_->simulationTimeScale() * kStep, kVelocityIterations, kPositionIterations);
  QKPWorldChanges::runPending(world_.get());
  stepWorld(kStep);
  QKPWorldChanges::runPending(world_.get());

  if (flashTime_ > 0.0f && flashDuration_ > 0.0f) {
    const auto level = static_cast<unsigned>(static_cast<int>(flashTime_ / flashDuration_ * 255.0f));
    flashOverlay_->setOpacity(static_cast<std::uint8_t>(level & 0xFFu));
    flashTime_ -= dt;
  } else {
    flashOverlay_->setOpacity(0);
  }
  // A transparent overlay still costs a full-window blend: it is drawn only while it shows.
  flashOverlay_->setVisible(flashOverlay_->getOpacity() != 0);
  if (shakeTime_ > 0.0f) {
    const float k = std::clamp(shakeTime_, 0.0f, 1.0f);
    setPosition(engine::Vec2(static_cast<float>(perlinNoise1((shakeTime_ + 200.0f) * 16.0f)) * 70.0f * k,
                             static_cast<float>(perlinNoise1((shakeTime_ + 150.0f) * 16.0f)) * 70.0f * k));
    shakeTime_ -= dt;
  }
  processTransfers();
  processCreationQueue();

  if (paused_ || inputController_->hasLivingCharacter()) return;
  deathSlowdown_ = kDeathSlowdown;
  if (hud_ != nullptr) {
    hud_->setButtonsEnabled(false);
    if (hud_->model() && hud_->model()->stopBgmOnDeath()) hud_->stopMusic();
  }
  endCountdown_ -= dt;
  if (endCountdown_ < 0.0f) endGame(true);
}

void QKPScreenScene::stepWorld(float step) {
  collected_.clear();
  collectedBodies_.clear();
  // By index, re-reading the count: updates may add objects.
  for (std::size_t i = 0; i < camera_->getChildren().size(); ++i) {
    engine::Node* child = camera_->getChildren()[i];
    if (child == nullptr) continue;
    child->update(step);
    auto* object = dynamic_cast<QKPObject*>(child);
    if (object == nullptr) continue;
    checkDeletion(object);
    if (object->state() == QKPObject::kStateRemoved) {
      collected_.push_back(object);
      if (object->body() != nullptr) collectedBodies_.push_back(object->body());
    }
  }
  // The motors go before the bodies they drive.
  if (!collectedBodies_.empty()) inputController_->removeLinkerMotorsOf(collectedBodies_);
  for (QKPObject* object : collected_) {
    forgetMirror(object);
    camera_->removeChild(object, true);
  }
  collected_.clear();

  addGameSpeed();
  addDistanceScore();
  const engine::Vec2 direction = gameplaySettings_->directionVector();
  travelledDistance_ += direction.dot(camera_->scrollDelta());
  if (travelledDistance_ > laidDistance_) {
    laidDistance_ += addLevelSection(chooseNextSection(laidDistance_), laidDistance_);
  }
  // The layers scroll against the camera and move with it, so they keep their place on screen.
  const engine::Vec2 scroll = camera_->scrollDelta();
  for (QKPObjectBackgroundLayer* layer : backgroundLayers_) {
    layer->scrollWithCamera(scroll.x + scroll.y, step);
    layer->setPosition(layer->getPosition() + scroll);
  }
  if (magnetActive_) pullPowerups();
}

void QKPScreenScene::createBackgroundLayers() {
  if (!sceneModel_) return;
  for (const std::shared_ptr<QKModel>& child : sceneModel_->children()) {
    std::shared_ptr<QKModelObjectBackground> model = modelCastExact<QKModelObjectBackground>(child);
    if (!model || model->hidden()) continue;
    engine::Vec2 scale = model->scale(0.0f, 0);
    if (scale.x <= 0.0f) model->setScale(engine::Vec2(0.1f, scale.y));
    scale = model->scale(0.0f, 0);
    if (scale.y <= 0.0f) model->setScale(engine::Vec2(scale.x, 0.1f));
    QKPObjectBackgroundLayer* layer = QKPObjectBackgroundLayer::create(model);
    camera_->addChild(layer, model->zDepth());
    backgroundLayers_.push_back(layer);
  }
}

void QKPScreenScene::addGameSpeed() {
  float speed = gameplaySettings_->currentSpeed();
  if (deathSlowdown_ > 0.0f) {
    speed = std::max(speed - deathSlowdown_, 0.0f);
  } else {
    speed += gameplaySettings_->gameSpeedIncrease();
    if (gameplaySettings_->gameSpeedMin() > speed) speed = gameplaySettings_->gameSpeedMin();
    if (speed > gameplaySettings_->gameSpeedMax()) speed = gameplaySettings_->gameSpeedMax();
  }
  gameplaySettings_->setCurrentSpeed(speed);
}

void QKPScreenScene::addDistanceScore() {
  if (!inputController_->hasLivingCharacter()) return;
  const float along = gameplaySettings_->directionVector().dot(inputController_->trackedPosition());
  if (lastDistanceMark_ == -FLT_MAX) {
    lastDistanceMark_ = along;
    return;
  }
  const float delta = gameplaySettings_->scoreMultiplier() * (along - lastDistanceMark_);
  if (delta < 0.0f) return;
  // In a 2D world the current world's record is the global one: it gets the delta twice.
  for (QKScoreRecord* record : {&currentWorldScores(), &scoresForWorld("")}) {
    record->distance.current += delta;
    record->distance.total += delta;
    if (record->distance.current > record->distance.best) record->distance.best = record->distance.current;
  }
  lastDistanceMark_ = along;
}

void QKPScreenScene::pullPowerups() {
  const engine::Vec2 target = inputController_->trackedPosition();
  for (engine::Node* child : camera_->getChildren()) {
    auto* object = dynamic_cast<QKPObject*>(child);
    if (object == nullptr || (object->objectKind() & QKPObject::kKindPowerup) == 0) continue;
    const engine::Vec2 position = object->getPosition();
    const float distance = position.distance(target);
    if (distance >= kMagnetRange || object->body() == nullptr) continue;
    const float t = distance / kMagnetRange;
    const float k = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
    const engine::Vec2 pulled = target + (position - target) * k;
    QKPWorldChanges::setTransform(
        object->body(), b2Vec2(pulled.x * QKPObjectAsset::kWorldScale, pulled.y * QKPObjectAsset::kWorldScale),
        object->body()->GetAngle());
  }
}

void QKPScreenScene::checkDeletion(QKPObject* object) {
  const int kind = object->objectKind();
  if ((kind & (QKPObject::kKindBackground | QKPObject::kKindText | QKPObject::kKindGroup)) != 0) return;
  if ((kind & QKPObject::kKindCharacter) != 0 && object->state() != QKPObject::kStateDestroyed) return;
  if (object->state() == QKPObject::kStateRemoved || isPowerupRunning(object)) return;
  for (engine::Node* child : object->getChildren()) {
    if (isPowerupRunning(child)) return;
  }
  const float s = -(sceneModel_ ? sceneModel_->gameDirection() : 0.0f) * engine::kRadiansPerDegree;
  const engine::Size window = engine::Director::getInstance()->getWinSize();
  const engine::Vec2 centre(window.width / 2.0f, window.height / 2.0f);
  float sides = gameplaySettings_->sidesMargin();
  float back = gameplaySettings_->backMargin();
  const bool sidesOn = sides != -1.0f;
  const bool backOn = back != -1.0f;
  if (!sidesOn) sides = 550.0f;
  if (!backOn) back = 300.0f;
  const float x = back + window.width / 2.0f;
  const float y = sides + window.height / 2.0f;
  engine::Vec2 corners[4] = {{centre.x + x, centre.y - y},
                             {centre.x - x, centre.y - y},
                             {centre.x - x, centre.y + y},
                             {centre.x + x, centre.y + y}};
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  for (engine::Vec2& corner : corners) {
    corner = corner.rotateByAngle(centre, s);
    minX = std::min(minX, corner.x);
    minY = std::min(minY, corner.y);
    maxX = std::max(maxX, corner.x);
    maxY = std::max(maxY, corner.y);
  }
  corners[0] = engine::Vec2(maxX, minY);
  corners[1] = engine::Vec2(minX, minY);
  corners[2] = engine::Vec2(minX, maxY);
  corners[3] = engine::Vec2(maxX, maxY);
  const engine::Vec2& cameraPosition = camera_->getPosition();
  for (engine::Vec2& corner : corners) corner = corner.rotateByAngle(centre, s) - cameraPosition;

  const engine::Rect box = object->activationRect();
  const engine::Vec2 middle(box.getMidX(), box.getMidY());
  for (int i = 0; i < 3; ++i) {
    if (!(i == 1 ? backOn : sidesOn)) continue;
    const float theta = s - kHalfPi - static_cast<float>(i) * kHalfPi;
    const engine::Vec2 o(std::cos(theta) * box.size.width / 2.0f, std::sin(theta) * box.size.height / 2.0f);
    const engine::Vec2 a = middle + o;
    const engine::Vec2 b = middle - o;
    float along = 0.0f;
    float across = 0.0f;
    if (engine::Vec2::isLineIntersect(a, b, corners[i], corners[i + 1], &along, &across) && along > 1.0f) {
      object->setState(QKPObject::kStateRemoved);
      return;
    }
  }
}

// --- Level sections ---

float QKPScreenScene::addLevelSection(const std::shared_ptr<QKModelLevelSection>& section, float distance) {
  if (!section) return 0.0f;
  debugLog("add level section: %u", section->id());
  section->placedDistance = distance;
  QKCreationRecord record;
  record.origin = gameplaySettings_->directionVector() * distance;
  record.section = section;
  creationQueue_.push_back(std::move(record));
  return section->width();
}

bool QKPScreenScene::startLevel() {
  if (levelSections_.empty()) return false;
  const std::shared_ptr<QKModelLevelSection>& first = levelSections_.front();
  QKPScreenManager::getInstance()->setCurrentSection(first->id());
  laidDistance_ += addLevelSection(first, laidDistance_);
  bool done = false;
  while (!done) {
    debugLog("[start] updaing object creation queue");
    done = processCreationQueue();
  }
  return true;
}

std::vector<int> QKPScreenScene::eligibleSectionIndices(float distance, bool respectCooldown) const {
  std::vector<int> indices;
  for (std::size_t i = 0; i < levelSections_.size(); ++i) {
    const QKModelLevelSection& section = *levelSections_[i];
    if (section.initSection() || section.muted()) continue;
    const bool inRange = (distance >= section.startDistance() && section.endDistance() > distance) ||
                         (distance >= section.startDistance() && section.endDistance() < 0.0f) || section.solo();
    if (!inRange) continue;
    if (respectCooldown && section.cooldownCounter > 0) continue;
    indices.push_back(static_cast<int>(i));
  }
  return indices;
}

void QKPScreenScene::decrementCooldowns() {
  for (const std::shared_ptr<QKModelLevelSection>& section : levelSections_) {
    if (section->cooldownCounter > 0) --section->cooldownCounter;
  }
}

std::shared_ptr<QKModelLevelSection> QKPScreenScene::chooseNextSection(float distance) {
  if (levelSections_.empty()) return {};
  std::vector<int> candidates = eligibleSectionIndices(distance, true);
  for (int round = 0; candidates.empty() && round < kChooseRounds; ++round) {
    decrementCooldowns();
    candidates = eligibleSectionIndices(distance, true);
  }
  if (candidates.empty()) return {};
  const int pick = candidates[static_cast<std::size_t>(std::rand()) % candidates.size()];
  const std::shared_ptr<QKModelLevelSection>& section = levelSections_[static_cast<std::size_t>(pick)];
  section->cooldownCounter = section->playCooldown();
  return section;
}

bool QKPScreenScene::processCreationQueue() {
  if (creationQueue_.empty()) return true;
  QKCreationRecord& record = creationQueue_.front();
  const std::vector<std::shared_ptr<QKModel>>& children = record.section->children();
  const int end = record.nextChild + kCreationBatch;
  bool complete = false;
  for (int i = record.nextChild; i < end; ++i) {
    if (i >= static_cast<int>(children.size())) {
      complete = true;
      break;
    }
    const std::shared_ptr<QKModel>& child = children[static_cast<std::size_t>(i)];
    auto object = modelCast<QKModelObject>(child);
    if (object && object->hidden()) continue;
    if (auto label = modelCastExact<QKModelObjectLabel>(child)) {
      QKPObjectText* text = QKPObjectText::create(label);
      if (text == nullptr) continue;
      text->setPosition(text->getPosition() + record.origin);
      text->setTag(static_cast<int>(label->id()));
      camera_->addChild(text, label->zDepth());
      text->update(0.0f);
      record.objects.emplace_back(text);
    } else if (auto buttonModel = modelCastExact<QKModelObjectButton>(child)) {
      QKPObjectButton* button = QKPObjectButton::createFromModel(buttonModel, this);
      if (button == nullptr) continue;
      engine::Menu* menu = engine::Menu::create(buttonModel->blockTouch());
      menu->setAnchorPoint(engine::Vec2::ZERO);
      menu->setPosition(engine::Vec2::ZERO);
      menu->setTag(::kButtonMenuTag);
      // Buttons keep their model position: the section origin is not added.
      button->setPosition(buttonModel->stickToEdge() ? buttonModel->positionOnVisibleScreen(0.0f, 0)
                                                     : buttonModel->position(0.0f, 0));
      button->setRotation(buttonModel->rotation(0.0f, 0));
      const engine::Vec2 scale = buttonModel->scale(0.0f, 0);
      button->setScaleX(scale.x);
      button->setScaleY(scale.y);
      button->setAutohideDelay(buttonModel->autohide());
      button->setModel(buttonModel);
      button->update(0.0f);
      menu->addChild(button, 0);
      camera_->addChild(menu, buttonModel->zDepth());
      record.objects.emplace_back(menu);
    } else if (auto groupModel = modelCastExact<QKModelObjectGroup>(child)) {
      QKPObjectGroup* group = QKPObjectGroup::create(groupModel);
      camera_->addChild(group, groupModel->zDepth());
      group->setGameField(camera_);
      record.objects.emplace_back(group);
    } else if (object) {
      QKPObject* made = createSectionObject(object, static_cast<int>(record.section->id()), record.origin, true);
      if (made == nullptr) continue;
      made->setActive(false);
      record.objects.emplace_back(made);
    }
  }
  if (!complete) {
    // Put the record at the back so that queued sections are filled in turn.
    QKCreationRecord moved = std::move(record);
    moved.nextChild = end;
    creationQueue_.erase(creationQueue_.begin());
    creationQueue_.push_back(std::move(moved));
    return false;
  }
  QKCreationRecord done = std::move(record);
  creationQueue_.erase(creationQueue_.begin());
  for (const engine::RefPtr<engine::Node>& node : done.objects) {
    // An object that a path captured while the section was built stays with the path, which
    // gives it back its own steering when it lets it go.
    auto* object = dynamic_cast<QKPObject*>(node.get());
    if (object != nullptr && (object->objectKind() & QKPObject::kKindOnPath) == 0) object->setActive(true);
  }
  for (const std::shared_ptr<QKModel>& child : done.section->children()) {
    auto linker = modelCastExact<QKModelLinker>(child);
    if (!linker || !linker->objectA() || !linker->objectB()) continue;
    auto lastWithTag = [&done](const std::shared_ptr<QKModelObject>& model) -> engine::Node* {
      const int tag = static_cast<int>(model->id());
      for (auto it = done.objects.rbegin(); it != done.objects.rend(); ++it) {
        if ((*it)->getTag() == tag) return it->get();
      }
      return nullptr;
    };
    engine::Node* a = lastWithTag(linker->objectA());
    engine::Node* b = lastWithTag(linker->objectB());
    if (a != nullptr && b != nullptr) {
      connectLinker(linker, a, b, true);
    } else if (a == nullptr && b != nullptr && modelCastExact<QKModelObjectAssetPowerup>(linker->objectA())) {
      camera_->removeChild(b, true);
    }
  }
  return true;
}

void QKPScreenScene::connectLinker(const std::shared_ptr<QKModelLinker>& linker, engine::Node* a, engine::Node* b,
                                   bool log) {
  if (a == b) {
    // A body cannot be jointed to itself, and an object cannot ride on itself.
    debugLog("Linker \"%s\": \"Object A\" and \"Object B\" are the same object; skipped", linker->name().c_str());
    return;
  }
  auto* assetB = dynamic_cast<QKPObjectAsset*>(b);
  auto* objectB = dynamic_cast<QKPObject*>(b);
  const bool textB = dynamic_cast<QKPObjectText*>(b) != nullptr;
  if (textB || (assetB != nullptr && assetB->isVelocityDriven()) || (objectB != nullptr && objectB->isSpawnFlagSet())) {
    // B rides on A and keeps its look.
    const engine::Mat4 relative = a->getWorldToNodeTransform() * b->getNodeToWorldTransform();
    engine::RefPtr<engine::Node> keep(b);
    b->removeFromParentAndCleanup(false);
    b->setPosition(engine::Vec2::ZERO);
    b->setRotation(0.0f);
    b->setScale(1.0f);
    a->addChild(b);
    b->setAdditionalTransform(relative);
    if (!textB && assetB != nullptr) assetB->setFollowsParent(true);
    return;
  }
  auto* assetA = dynamic_cast<QKPObjectAsset*>(a);
  if (assetA != nullptr && assetA->body() == nullptr) assetA->createBody(world_.get(), false);
  if (assetB != nullptr && assetB->body() == nullptr) assetB->createBody(world_.get(), false);
  if (assetA == nullptr || assetB == nullptr || assetA->body() == nullptr || assetB->body() == nullptr) return;
  b2RevoluteJointDef definition;
  const engine::Vec2& anchor = b->getPosition();
  definition.Initialize(assetA->body(), assetB->body(),
                        b2Vec2(anchor.x * QKPObjectAsset::kWorldScale, anchor.y * QKPObjectAsset::kWorldScale));
  auto* joint = static_cast<b2RevoluteJoint*>(world_->CreateJoint(&definition));
  joint->SetMaxMotorTorque(linker->torque());
  if (linker->buttonActivated()) {
    joint->EnableMotor(true);
    inputController_->addLinkerMotor(joint, linker);
  } else {
    joint->EnableMotor(linker->speed() != 0.0f);
    joint->SetMotorSpeed(-linker->speed());
  }
  if (log) debugLog("Created motor at: %f %f", static_cast<double>(anchor.x), static_cast<double>(anchor.y));
}

QKPObject* QKPScreenScene::createSectionObject(const std::shared_ptr<QKModelObject>& child, int sectionId,
                                               const engine::Vec2& offset, bool checkStartSection) {
  QKPObject* object = createObjectFromModel(child);
  if (object == nullptr) return nullptr;
  if (checkStartSection && (object->objectKind() & QKPObject::kKindCharacter) != 0 &&
      static_cast<std::uint32_t>(sectionId) != QKPScreenManager::getInstance()->currentSection()) {
    // Characters only appear in the start section.
    object->setState(QKPObject::kStateRemoved);
    if (auto* asset = dynamic_cast<QKPObjectAsset*>(object)) inputController_->removeCharacter(asset);
    return nullptr;
  }
  object->setSpawnFlag(child->hasSpawner());
  auto* asset = dynamic_cast<QKPObjectAsset*>(object);
  if (asset != nullptr) asset->setSection(sectionId);
  object->setPosition(object->getPosition() + offset);
  object->setTag(static_cast<int>(child->id()));
  if (auto powerup = modelCastExact<QKModelObjectAssetPowerup>(object->model())) {
    const QKCheckpointRecord* checkpoint = currentCheckpoint();
    if (checkpoint != nullptr && powerup->assetPowerupType() == "kPowerupCheckpoint" &&
        object->getPosition().equals(checkpoint->position)) {
      // A checkpoint that was reached is not offered again. The object is autoreleased: it is
      // dropped, not released again.
      return nullptr;
    }
    // Nor is a power-up taken before it, whose rewards its scores hold: drawn again, it would be
    // there to be taken a second time.
    if (checkpoint != nullptr && checkpoint->position != engine::Vec2::ZERO &&
        checkpoint->paidBefore(child->id(), offset)) {
      return nullptr;
    }
    if (asset != nullptr) asset->setSectionOrigin(offset);
  }
  camera_->addChild(object, child->zDepth());
  object->setGameField(camera_);
  if (asset != nullptr) asset->createBody(world_.get(), true);
  object->update(0.0f);
  if (auto* mirror = dynamic_cast<QKPObjectAssetMirror*>(object)) {
    mirrors_.push_back(object);
    mirror->setForget([this](QKPObject* gone) { forgetMirror(gone); });
  }
  return object;
}

void QKPScreenScene::spawnStartCharacters(int sectionId) {
  if (!inputController_->characters().empty()) return;
  std::shared_ptr<QKModelLevelSection> section;
  for (const auto& candidate : QKModelController::getInstance()->getModels<QKModelLevelSection>()) {
    if (static_cast<int>(candidate->id()) == sectionId) {
      section = candidate;
      break;
    }
  }
  if (!section) return;
  std::shared_ptr<QKModelScreenScene> screen = section->firstParentOfType<QKModelScreenScene>();
  if (!screen) return;
  for (const auto& initSection : QKModelController::getInstance()->getModels<QKModelLevelSection>()) {
    if (!initSection->initSection() || !screen->hasChild(initSection.get(), false)) continue;
    for (const std::shared_ptr<QKModel>& child : initSection->children()) {
      auto character = modelCastExact<QKModelObjectAssetCharacter>(child);
      if (!character || character->hidden()) continue;
      createSectionObject(character, static_cast<int>(initSection->id()), engine::Vec2::ZERO, false);
    }
  }
}

// --- Transfers ---

void QKPScreenScene::queueTransfer(QKPObject* object, engine::Node* teleport, const engine::Vec2& position,
                                   float rotation) {
  if (object == nullptr) return;
  QKTransferRecord record;
  record.object = object;
  if (b2Body* body = object->body()) {
    record.linearDamping = body->GetLinearDamping();
    const b2Vec2& velocity = body->GetLinearVelocity();
    record.linearVelocity = engine::Vec2(velocity.x, velocity.y);
  }
  record.teleport = teleport;
  record.position = position;
  record.rotation = rotation;
  transferQueue_.push_back(std::move(record));
}

void QKPScreenScene::processTransfers() {
  if (transferQueue_.empty()) return;
  std::vector<QKTransferRecord> queue;
  queue.swap(transferQueue_);
  for (QKTransferRecord& record : queue) {
    const std::shared_ptr<QKModelObject> model = record.object->model();
    QKPObject* made = createTransferredObject(model, record.teleport, record.position, record.rotation);
    if (made == nullptr) continue;
    if (b2Body* body = made->body()) {
      body->SetLinearDamping(record.linearDamping);
      QKPWorldChanges::setVelocity(body, b2Vec2(record.linearVelocity.x, record.linearVelocity.y));
    }
    made->setTag(record.object->getTag());
    made->copyComponentStates(*record.object);
    // One laid from a level section is still that section's where it is carried: paid there, a
    // checkpoint keeps it as paid, and a rebuild at the checkpoint does not lay it again.
    const auto* laid = dynamic_cast<const QKPObjectAsset*>(record.object.get());
    if (auto* carried = dynamic_cast<QKPObjectAsset*>(made); carried != nullptr && laid != nullptr) {
      if (laid->sectionOrigin()) carried->setSectionOrigin(*laid->sectionOrigin());
    }
    // The objects linked to the model come along, placed relative to the new object.
    std::map<const QKModel*, engine::Node*> objects{{model.get(), made}};
    const engine::Vec2 shift = made->getPosition() - model->position(0.0f, 0);
    for (const std::shared_ptr<QKModelLinker>& linker : linkersOfObject(model)) {
      if (!linker->objectA() || !linker->objectB()) continue;
      for (const std::shared_ptr<QKModelObject>& end : {linker->objectA(), linker->objectB()}) {
        if (objects.count(end.get()) != 0) continue;
        if (auto label = modelCastExact<QKModelObjectLabel>(end)) {
          QKPObjectText* text = QKPObjectText::create(label);
          if (text == nullptr) continue;
          text->setPosition(label->position(0.0f, 0) + shift);
          text->setTag(static_cast<int>(label->id()));
          camera_->addChild(text, label->zDepth());
          text->update(0.0f);
          objects[end.get()] = text;
        } else if (QKPObject* linked = createSectionObject(end, 0, shift, true)) {
          linked->setActive(false);
          objects[end.get()] = linked;
        }
      }
      auto a = objects.find(linker->objectA().get());
      auto b = objects.find(linker->objectB().get());
      if (a == objects.end() || b == objects.end()) continue;
      connectLinker(linker, a->second, b->second, false);
      for (engine::Node* node : {a->second, b->second}) {
        if (auto* object = dynamic_cast<QKPObject*>(node)) object->setActive(true);
      }
    }
  }
}

QKPObject* QKPScreenScene::createTransferredObject(const std::shared_ptr<QKModelObject>& model, engine::Node* teleport,
                                                   const engine::Vec2& position, float rotation) {
  QKPObject* object = createObjectFromModel(model);
  if (object == nullptr) return nullptr;
  object->setPosition(engine::Vec2::ZERO);
  camera_->addChild(object, model->zDepth());
  if (teleport != nullptr) {
    place(object, placementOf(teleport->getNodeToParentTransform() * object->getNodeToParentTransform(), false));
  } else {
    object->setPosition(position);
    object->setRotation(rotation);
  }
  object->setSpawnFlag(model->hasSpawner());
  object->setGameField(camera_);
  auto* asset = dynamic_cast<QKPObjectAsset*>(object);
  if (asset != nullptr) asset->createBody(world_.get(), true);
  if ((object->objectKind() & QKPObject::kKindCharacter) != 0 && object->body() == nullptr) {
    object->setState(QKPObject::kStateRemoved);
    if (asset != nullptr) inputController_->removeCharacter(asset);
    camera_->removeChild(object, true);
    return nullptr;
  }
  object->update(0.0f);
  return object;
}

void QKPScreenScene::teleportsWithId(float id, std::vector<QKPObjectAssetTeleport*>& portals) const {
  portals.clear();
  if (camera_ == nullptr) return;
  for (engine::Node* child : camera_->getChildren()) {
    auto* portal = dynamic_cast<QKPObjectAssetTeleport*>(child);
    if (portal != nullptr && (portal->objectKind() & QKPObject::kKindTeleport) != 0 && portal->groupId() == id) {
      portals.push_back(portal);
    }
  }
}

// --- World services ---

void QKPScreenScene::flash(float seconds) {
  debugLog("[QKPScreenScene] - flash: %f", static_cast<double>(seconds));
  flashTime_ = seconds;
  flashDuration_ = seconds;
  if (seconds == 0.0f) flashOverlay_->setOpacity(0);
}

void QKPScreenScene::shake(float seconds) {
  debugLog("[QKPScreenScene] - shake: %f", static_cast<double>(seconds));
  shakeTime_ = seconds;
  if (seconds == 0.0f) setPosition(engine::Vec2::ZERO);
}

void QKPScreenScene::destroyVisibleEnemies() {
  std::vector<engine::Node*> pending(camera_->getChildren().begin(), camera_->getChildren().end());
  while (!pending.empty()) {
    engine::Node* node = pending.back();
    pending.pop_back();
    if (auto* asset = dynamic_cast<QKPObjectAsset*>(node)) {
      if ((asset->objectKind() & QKPObject::kKindUnit) != 0 &&
          asset->destroyMode() == QKPObjectAsset::kDestroyCollision && asset->isPrepared() && asset->isVisible() &&
          asset->objectType() == 2) {
        asset->setState(QKPObject::kStateDestroyed);
      }
    }
    pending.insert(pending.end(), node->getChildren().begin(), node->getChildren().end());
  }
}

engine::Node* QKPScreenScene::worldObjectsNode() const { return camera_; }

void QKPScreenScene::adoptIntoWorld(engine::Node* node, engine::Node* owner) {
  if (node == nullptr || camera_ == nullptr) return;
  engine::RefPtr<engine::Node> keep(node);
  int z = 1000;
  if (owner != nullptr) {
    const engine::Mat4 t =
        camera_->getWorldToNodeTransform() * owner->getNodeToWorldTransform() * node->getNodeToParentTransform();
    place(node, placementOf(t, true));
    z = node->getLocalZOrder();
    if (owner->getParent() != nullptr && owner->getParent() != camera_) z += owner->getParent()->getLocalZOrder();
  }
  node->removeFromParentAndCleanup(false);
  camera_->addChild(node, z);
  if (auto* object = dynamic_cast<QKPObject*>(node)) object->setGameField(camera_);
  if (auto* asset = dynamic_cast<QKPObjectAsset*>(node)) asset->createBody(world_.get(), true);
}

void QKPScreenScene::forgetMirror(QKPObject* object) {
  if (object == nullptr || (object->objectKind() & QKPObject::kKindMirror) == 0) return;
  mirrors_.erase(std::remove(mirrors_.begin(), mirrors_.end(), object), mirrors_.end());
}

void QKPScreenScene::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, std::uint32_t parentFlags) {
  QKPGameFieldScreen::visit(renderer, parentTransform, parentFlags);
  if (mirrors_.empty() || !isVisible()) return;
  engine::MatrixStack& modelView = engine::services().matrixStack(engine::MATRIX_STACK_TYPE::MATRIX_STACK_MODELVIEW);
  // By index: a mirror's capture never changes the list, but a copy would cost every frame.
  for (std::size_t i = 0; i < mirrors_.size(); ++i) {
    auto* mirror = dynamic_cast<QKPObjectAssetMirror*>(mirrors_[i]);
    // Only in the pass of the camera that shows the mirror: another camera's pass would
    // clear the texture and draw nothing into it.
    if (mirror == nullptr || !mirror->isVisitableByVisitingCamera()) continue;
    const bool hudVisible = hud_ != nullptr && hud_->isVisible();
    if (hud_ != nullptr) hud_->setVisible(false);
    if (mirror->beginCapture()) {
      QKPGameFieldScreen::visit(renderer, modelView.top(), parentFlags);
      mirror->endCapture();
    }
    if (hud_ != nullptr) hud_->setVisible(hudVisible);
  }
}

namespace {

// The controller action of a gamepad key: up 1, down 2, right 3, left 4, and the centre key 5;
// the other action keys (A, X, Y) press it too but only the centre key's release lets it go.
// 0 for a key that plays none.
int gamepadAction(int keyCode, bool down) {
  switch (keyCode) {
    case 19:
      return 1;
    case 20:
      return 2;
    case 21:
      return 4;
    case 22:
      return 3;
    case 23:
      return 5;
    case 96:
    case 99:
    case 100:
      return down ? 5 : 0;
    default:
      return 0;
  }
}

}  // namespace

void QKPScreenScene::gamepadKeyDown(int keyCode) {
  if (const int action = gamepadAction(keyCode, true)) inputController_->pressAction(action, nullptr);
}

void QKPScreenScene::gamepadKeyUp(int keyCode) {
  if (const int action = gamepadAction(keyCode, false)) inputController_->releaseAction(action, nullptr);
}

// --- The screen around the world ---

void QKPScreenScene::goToConnection(const std::shared_ptr<QKModelObjectButton>& button) {
  if (!button) return;
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  if (manager->goTo(button->name(), false, 0)) replaceScene(manager->currentScene());
}

void QKPScreenScene::enableTouches(bool enabled) {
  setTouchEnabled(enabled);
  if (auto* layer = dynamic_cast<engine::Layer*>(getChildByTag(kTouchLayerTag))) layer->setTouchEnabled(enabled);
}

void QKPScreenScene::activateHighlightedButton() {
  if (hud_ != nullptr) hud_->activateHighlightedButton();
}

void QKPScreenScene::moveHighlight(int direction) {
  if (hud_ != nullptr) hud_->moveHighlight(direction);
}

bool QKPScreenScene::isBannerDue() { return hud_ != nullptr ? hud_->isBannerDue() : QKPScreen::isBannerDue(); }

void QKPScreenScene::setPaused(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  pauseRequested_ = paused;
  if (paused) {
    setAnimationsPaused(camera_, true);
    pauseAllSounds(kWorldSounds);
  } else {
    updateAds();
    setAnimationsPaused(camera_, false);
    resumeAllSounds(kWorldSounds);
  }
}

void QKPScreenScene::onPauseButton(engine::Ref* sender) {
  if (paused_ || frozen_) return;
  std::string name = "Pause";
  if (auto* node = dynamic_cast<engine::Node*>(sender)) {
    if (auto* button = dynamic_cast<QKPObjectButton*>(node)) {
      if (button->model() && !button->model()->name().empty()) name = button->model()->name();
    }
  }
  if (!QKPScreenManager::getInstance()->canNavigate(name, false)) return;
  setPaused(true);
  showHud();
}

void QKPScreenScene::showHud() {
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  if (hud_ != nullptr) {
    if (hud_->cameraNode() != nullptr) hud_->cameraNode()->removeFromParent();
    hud_->removeFromParent();
    hud_ = nullptr;
  }
  QKPScreenUi* hud = QKPScreenUi::create();
  if (hud == nullptr) return;
  hud->setLocalZOrder(kHudZOrder);
  showOverlay(hud);
  // The world stays visible under its HUD.
  setContentVisible(true);
  hud_ = hud;
  if (getScene() != nullptr && hud->cameraNode() != nullptr) getScene()->addChild(hud->cameraNode());
  const std::string name = manager->currentScreenName();
  if (paused_) {
    if (hudScreens_.count(name) != 0) setPaused(false);
  } else {
    hudScreens_.insert(name);
  }
  hud->update(0.0f);
}

void QKPScreenScene::popHud() {
  if (QKPScreenManager::getInstance()->popScreen()) showHud();
}

void QKPScreenScene::resumeAfterOverlay() {
  if (paused_) setPaused(false);
  setContentVisible(true);
  restartObjectAnimations();
  playMusic();
}

void QKPScreenScene::requestRestart(int request) {
  if (hud_ == nullptr) {
    pendingRequest_ = request;
    return;
  }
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
  paidSinceRebuild_.push_back(QKPaidPowerup{static_cast<std::uint32_t>(powerup.getTag()), *origin});
}

void QKPScreenScene::keepPaidPowerups(QKCheckpointRecord& checkpoint) {
  // A rebuild at the checkpoint lays the start (or destination) section at 0, then the sections
  // from one section's width before the checkpoint's on: only what they lay can come again.
  float widest = 0.0f;
  for (const auto& section : levelSections_) widest = std::max(widest, section->width());
  const engine::Vec2 direction = gameplaySettings_->directionVector();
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
    global.distance.current = std::max(global.distance.current - world.distance.current, 0.0f);
    global.points.current = std::max(global.points.current - world.points.current, 0);
    global.coins.current = std::max(global.coins.current - world.coins.current, 0);
    world.resetCurrent(false);
    global.syncStored();
    if (health) health->setLivesLeft(health->lives());
  }
  if (health && health->livesLeft() == 0) health->setLivesLeft(health->lives());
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

bool QKPScreenScene::returnToHud() {
  if (!QKPScreenManager::getInstance()->resetToUi()) return false;
  hudScreens_.clear();
  if (paused_) setPaused(false);
  showHud();
  return true;
}

void QKPScreenScene::endGame(bool final) {
  if (frozen_ && final) return;
  if (final) {
    if (std::shared_ptr<QKModelComponentHealth> health = inputController_->firstCharacterHealth()) {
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
    restartFromCheckpoint();
    updateAds();
  }
}

void QKPScreenScene::onRestartButton(engine::Ref* /*sender*/) {
  QKPObjectButtonPurchase::resetPerGamePurchases();
  QKPScreenManager::getInstance()->clearSwitchStates();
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

void QKPScreenScene::applyScoreResets() {
  if (!sceneModel_) return;
  for (const std::shared_ptr<QKModelComponent>& component : sceneModel_->componentList()) {
    if (auto score = modelCastExact<QKModelComponentScore>(component)) {
      resetScoreCounters(score->resetDistance(), score->resetPoints(), score->resetCoins(), false);
      return;
    }
  }
}

void QKPScreenScene::setAnimationsPaused(engine::Node* node, bool paused) {
  if (node == nullptr) return;
  for (engine::Node* child : node->getChildren()) {
    setAnimationsPaused(child, paused);
    if (auto* animation = dynamic_cast<QKPAnimationObject*>(child)) paused ? animation->pause() : animation->resume();
  }
}

void QKPScreenScene::stopPowerups(engine::Node* node) {
  if (node == nullptr) return;
  for (engine::Node* child : node->getChildren()) {
    auto* object = dynamic_cast<QKPObject*>(child);
    if (object != nullptr && (object->objectKind() & QKPObject::kKindPowerup) != 0) {
      object->setState(QKPObject::kStateDestroyed);
    }
    stopPowerups(child);
  }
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
  record->cameraPosition = -projectPointOnLine(engine::Vec2::ZERO, direction * 100000000.0f, position - centre);
  currentWorldScores().syncStored();
  scoresForWorld("").syncStored();
  keepPaidPowerups(*record);
  QKPSettingsController::getInstance()->save();
}

void QKPScreenScene::finishLevel() {
  QKServices* services = QKServices::getInstance();
  if (services->statusFlag()) services->submitLeaderboardScore();
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  if (manager->goTo("End", true, 0)) replaceScene(manager->currentScene());
}

void QKPScreenScene::keyBackClicked() {
  debugLog("[QKPScreenScene] - key back clicked");
  if (frozen_) {
    if (hud_ != nullptr) hud_->onRestartButton(nullptr);
    return;
  }
  if (hud_ != nullptr && hud_->findButton("kPauseButton") != nullptr && !paused_) {
    onPauseButton(nullptr);
    return;
  }
  if (QKPScreenManager::getInstance()->popScreen()) showHud();
}

void QKPScreenScene::jumpToScreen(const std::string& name, bool pause, bool restart, int mode) {
  if (hud_ != nullptr && hud_->animationPhase() == kPhaseClosing) return;
  engine::RefPtr<QKPScreenScene> self(this);
  auto jump = [self, name, pause, restart, mode]() {
    QKPScreenManager* manager = QKPScreenManager::getInstance();
    if (manager->canNavigate(name, true)) {
      self->setPaused(pause);
      self->showHud();
      return;
    }
    if (!manager->goTo(name, false, mode)) return;
    engine::Scene* scene = manager->currentScene();
    if (scene == nullptr) return;
    if (restart) {
      if (QKPGameFieldScreen* field = manager->gameFieldScreen()) field->processRestart(kRestartNewGame);
    }
    self->replaceScene(scene);
  };
  if (hud_ == nullptr) {
    jump();
  } else {
    hud_->runAfterTransition(jump);
  }
}

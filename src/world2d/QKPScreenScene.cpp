// The game field itself: its making and undoing, the frame with its one fixed physics step,
// the distance score and the game speed, the flash, the shake and the other services the world
// asks of it. Its level sections, its checkpoints and restarts, and its HUD and keys stand in
// QKPScreenSceneSections.cpp, QKPScreenSceneCheckpoints.cpp and QKPScreenSceneHud.cpp.
#include "world2d/QKPScreenScene.h"

#include <algorithm>

#include "app/controls/QKPObjectAccelerometer.h"
#include "app/input/QKPInputController.h"
#include "app/services/QKServices.h"
#include "app/util/QKMathHelpers.h"
#include "app/util/QKTextureHelpers.h"
#include "base/QKDebugLog.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/core/Services.h"
#include "engine/director/Director.h"
#include "models/QKModelAssets.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelScreenScene.h"
#include "models/QKModelScreens.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKModelController.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKScreenSeams.h"
#include "world2d/GLESDebugDraw.h"
#include "world2d/QKPContactListener.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPGameplaySettings.h"
#include "world2d/QKPObjectAsset.h"
#include "world2d/QKPObjectAssetKinds.h"
#include "world2d/QKPObjectBackgroundLayer.h"
#include "world2d/QKPScreenAnimations.h"
#include "world2d/QKPScreenSceneInternal.h"
#include "world2d/QKPWorldChanges.h"

using QKPScreenSceneInternal::place;
using QKPScreenSceneInternal::placementOf;

namespace {

constexpr float kAccumulatorCap = 0.071428575f;
constexpr double kAccumulatorLimit = 1.0 / 14.0;
constexpr int kVelocityIterations = 6;
constexpr int kPositionIterations = 6;
constexpr float kMagnetRange = 400.0f;
constexpr float kDeathSlowdown = 0.1f;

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

void QKPScreenScene::applyScoreResets() {
  if (!sceneModel_) return;
  for (const std::shared_ptr<QKModelComponent>& component : sceneModel_->componentList()) {
    if (auto score = modelCastExact<QKModelComponentScore>(component)) {
      resetScoreCounters(score->resetDistance(), score->resetPoints(), score->resetCoins(), false);
      return;
    }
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

void QKPScreenScene::finishLevel() {
  QKServices* services = QKServices::getInstance();
  if (services->statusFlag()) services->submitLeaderboardScore();
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  if (manager->goTo("End", true, 0)) replaceScene(manager->currentScene());
}

#include "world2d/QKPScreenScene.h"

#include "app/settings/QKPSettingsController.h"
#include "app/sound/QKSoundService.h"
#include "base/QKDebugLog.h"
#include "engine/2d/Scene.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelScreenScene.h"
#include "package/QKModelController.h"
#include "screens/QKPObjectButton.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKScreenSeams.h"
#include "world2d/QKPGameplaySettings.h"

namespace {

constexpr int kWorldSounds = 1;

}  // namespace

void installWorld2d() {
  QKPScreenManager::GameFieldHooks hooks;
  hooks.createScene = &QKPScreenScene::scene;
  hooks.resetGameplaySnapshots = [] { QKPGameplaySettings::getInstance()->resetSnapshotDepth(); };
  QKPScreenManager::installGameField(hooks);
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

QKPScreenScene::~QKPScreenScene() { debugLog("QKPScreenScene - deallocated"); }

bool QKPScreenScene::init() {
  if (!createObjects(QKPScreenManager::getInstance()->sceneName(), true) || !QKPScreen::init()) return false;
  scheduleUpdate();
  bindButtonAction("kPauseButton", [this](engine::Ref* sender) { onPauseButton(sender); });
  if (!QKPScreenManager::getInstance()->currentScreenName().empty()) showHud();
  return true;
}

std::shared_ptr<QKModelScreen> QKPScreenScene::screenModelForKey(const std::string& key) {
  for (const std::shared_ptr<QKModelScreenScene>& screen :
       QKModelController::getInstance()->getModels<QKModelScreenScene>()) {
    if (screen->key() == key) return screen;
  }
  return {};
}

void QKPScreenScene::update(float dt) {
  QKPScreen::update(dt);
  if (pauseRequested_ != paused_) setPaused(pauseRequested_);
}

void QKPScreenScene::goToConnection(const std::shared_ptr<QKModelObjectButton>& button) {
  if (!button) return;
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  if (manager->goTo(button->name(), false, 0)) replaceScene(manager->currentScene());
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
    pauseAllSounds(kWorldSounds);
  } else {
    updateAds();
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

void QKPScreenScene::processRestart(int request) {
  if (request == 0) return;
  frozen_ = false;
  if ((request & 4) != 0 && QKPScreenManager::getInstance()->resetToUi()) {
    hudScreens_.clear();
    if (paused_) setPaused(false);
    showHud();
  }
  setContentVisible(true);
  QKPSettingsController::getInstance()->save();
}

void QKPScreenScene::endGame(bool final) {
  if (frozen_ && final) return;
  frozen_ = final;
  if (final) {
    QKPSettingsController::getInstance()->save();
    QKPScreenManager::getInstance()->clearSwitchStates();
    if (hud_ != nullptr) hud_->setButtonsEnabled(false);
  }
}

// The screen around the game field: pausing, the HUD and the interface screens shown over the
// world, jumps to other screens, and the world's keys (back, gamepad) and touches.
#include "app/input/QKPInputController.h"
#include "app/sound/QKSound.h"
#include "base/QKDebugLog.h"
#include "engine/2d/Scene.h"
#include "models/QKModelObjectButtons.h"
#include "screens/QKPObjectButton.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "world2d/QKPAnimationObject.h"
#include "world2d/QKPGameFieldCamera.h"
#include "world2d/QKPScreenScene.h"
#include "world2d/QKPScreenSceneInternal.h"

using QKPScreenSceneInternal::kWorldSounds;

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
  // An empty button leaves the current scene as it is, and so does a refused goTo. The manager has
  // to make the switch before currentScene() is read, since that call then gives the scene to
  // change to.
  if (!button) return;
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  if (manager->goTo(button->name(), false, 0)) replaceScene(manager->currentScene());
}

void QKPScreenScene::enableTouches(bool enabled) {
  setTouchEnabled(enabled);
  // The touch layer has a touch flag of its own and is set along with the scene's. Without a child
  // under that tag the cast gives null and the scene's flag alone changes.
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
  // A repeated call stops here, so animations and sounds are not paused or resumed twice.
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
  // A frozen world cannot be paused, which is why keyBackClicked handles that state before it gets
  // here.
  if (paused_ || frozen_) return;
  std::string name = "Pause";
  // The back key passes a null sender, so the cast fails and the name stays "Pause". A button
  // whose model has a name leads to the screen of that name instead.
  if (auto* node = dynamic_cast<engine::Node*>(sender)) {
    if (auto* button = dynamic_cast<QKPObjectButton*>(node)) {
      if (button->model() && !button->model()->name().empty()) name = button->model()->name();
    }
  }
  if (!QKPScreenManager::getInstance()->canNavigate(name, false)) return;
  // The pause has to come before showHud, which reads paused_: with the world still running it
  // would record the pause screen as one to play under.
  setPaused(true);
  showHud();
}

void QKPScreenScene::showHud() {
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  if (hud_ != nullptr) {
    // The HUD's camera node was added to the scene and not to the HUD, so it has to be taken out
    // separately.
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
  // Screens shown while the world runs are remembered, and coming back to one ends the pause. If
  // "Game" was shown running, "Pause" is not in the set and keeps the world paused; popping back
  // to "Game" finds its name and resumes.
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

bool QKPScreenScene::returnToHud() {
  if (!QKPScreenManager::getInstance()->resetToUi()) return false;
  hudScreens_.clear();
  // Resuming before showHud makes it record the screen in the set just cleared; still paused, it
  // would find no name there and stay paused.
  if (paused_) setPaused(false);
  showHud();
  return true;
}

void QKPScreenScene::setAnimationsPaused(engine::Node* node, bool paused) {
  if (node == nullptr) return;
  for (engine::Node* child : node->getChildren()) {
    // Walks the whole subtree, as animations can sit at any depth. The node passed in at the top
    // is not itself paused.
    setAnimationsPaused(child, paused);
    if (auto* animation = dynamic_cast<QKPAnimationObject*>(child)) paused ? animation->pause() : animation->resume();
  }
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
  // A HUD that is already closing has its transition under way, so a further jump is dropped.
  if (hud_ != nullptr && hud_->animationPhase() == kPhaseClosing) return;
  // The jump may run after this call has returned, so the lambda holds a reference that keeps the
  // scene alive until then.
  engine::RefPtr<QKPScreenScene> self(this);
  auto jump = [self, name, pause, restart, mode]() {
    QKPScreenManager* manager = QKPScreenManager::getInstance();
    if (manager->canNavigate(name, true)) {
      // This branch shows the target over the present world, so the pause state is set first for
      // showHud to read.
      self->setPaused(pause);
      self->showHud();
      return;
    }
    if (!manager->goTo(name, false, mode)) return;
    engine::Scene* scene = manager->currentScene();
    if (scene == nullptr) return;
    if (restart) {
      // The field is restarted before it replaces this scene, so it comes up with its new game
      // already begun.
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

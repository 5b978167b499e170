/*
 * Moves the application between interface screens, 3D worlds and the 2D screen flow, and keeps the
 * history that Back walks. A target given to navigate is dispatched by its model type; showing it
 * retires what it replaces into a queue that a per-frame callback empties. A screen opened while a
 * 3D world is current is laid over that world; otherwise it gets a host scene of its own. The last
 * history entry stands for what is shown now, and a stay in the 2D flow takes one entry, whose
 * place is recorded on leaving.
 */
#include "screens/QKSceneTransitionController.h"

#include <algorithm>

#include "app/input/QKPInputController.h"
#include "app/settings/QKScoreStores.h"
#include "base/QKDebugLog.h"
#include "engine/2d/Scene.h"
#include "engine/core/Scheduler.h"
#include "engine/director/Director.h"
#include "models/QKBaseNode.h"
#include "models/QKModelNodes.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreens.h"
#include "package/QKModelController.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKScreenSeams.h"

namespace {

// Main thread only.
QKSceneTransitionController* gTransitionController = nullptr;

// The host scene of a screen, with its per-frame update scheduled.
engine::Scene* newHostScene() {
  engine::Scene* scene = QKScreen3DServices::current().createHostScene();
  scene->scheduleUpdate();
  return scene;
}

// The keyboard's highlight goes to the running screen of the 2D screen flow.
void navigateRunningScreen(int action) {
  QKPScreen* screen = runningScreen();
  if (screen == nullptr) return;
  // Action 11 activates the highlighted button, 12 to 15 go to moveHighlight unchanged, and other
  // actions are dropped.
  if (action == 11) {
    screen->activateHighlightedButton();
  } else if (action >= 12 && action <= 15) {
    screen->moveHighlight(action);
  }
}

// The world the score store counts for: the scene model of the 3D world on screen.
std::string currentWorldName() {
  // Reads the pointer directly, since getInstance would create a controller just to answer.
  // Without a 3D world the name is empty.
  if (gTransitionController == nullptr || gTransitionController->currentScene3D() == nullptr) return {};
  std::shared_ptr<QKModelScene> scene = gTransitionController->currentScene3D()->sceneModel();
  return scene ? scene->name() : std::string();
}

// The checkpoint of the 2D world that is played.
std::string currentCheckpointName() { return QKPScreenManager::getInstance()->sceneName(); }

}  // namespace

QKSceneTransitionController* QKSceneTransitionController::getInstance() {
  if (gTransitionController == nullptr) gTransitionController = new QKSceneTransitionController();
  return gTransitionController;
}

void QKSceneTransitionController::destroyInstance() {
  delete gTransitionController;
  gTransitionController = nullptr;
}

QKSceneTransitionController::QKSceneTransitionController() {
  // Both callbacks capture this, so the destructor has to take them back.
  engine::Director::getInstance()->getScheduler()->schedulePerFrame([this](float) { releaseReplaced(); }, this, 0,
                                                                    false);
  QKPScreenUi::setHistoryBack([this] { back(); });
}

QKSceneTransitionController::~QKSceneTransitionController() {
  QKPScreenUi::setHistoryBack(nullptr);
  if (engine::servicesIfAny().hasDirector) engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
  // Uninstalls the navigation host only if it is still this controller; one installed later stays.
  if (&QKNavigationHost::current() == this) QKNavigationHost::install(nullptr);
}

// The nodes lose the queue's references when the local vector goes out of scope. Screens retired
// during that land in the emptied queue and wait for the next call.
void QKSceneTransitionController::releaseReplaced() {
  // Moved out first: releasing a screen may start another navigation.
  std::vector<engine::RefPtr<engine::Node>> released;
  released.swap(releaseQueue_);
}

// The queue's reference keeps the node alive after the caller drops its own, so a screen whose
// button started the navigation can finish its handler. Its updates stop at once.
void QKSceneTransitionController::retire(engine::Node* screen) {
  if (screen == nullptr) return;
  screen->unscheduleUpdate();
  releaseQueue_.emplace_back(screen);
}

std::shared_ptr<QKModel> QKSceneTransitionController::navigate(const std::shared_ptr<QKModel>& target) {
  if (std::shared_ptr<QKModelScene> scene = modelCastExact<QKModelScene>(target)) {
    openScene(scene);
    return target;
  }
  if (std::shared_ptr<QKModelScreen> screen = modelCastExact<QKModelScreen>(target)) {
    // The entry is pushed before the screen is shown. Its last field is true when a 3D scene's
    // init opened the screen, which marks it as that scene's own interface.
    history_.push_back({screen, nullptr, {}, openingScene_});
    showScreen(screen);
    return target;
  }
  if (std::shared_ptr<QKModelNode> node = modelCast<QKModelNode>(target)) return node->navigate();
  // Nodes of the 2D screen flow: the screen manager takes over there.
  if (modelCastExact<QKNodeScene>(target) || modelCast<QKNodeUI>(target)) return enterScreenFlow(target);
  return {};
}

std::shared_ptr<QKModel> QKSceneTransitionController::enterScreenFlow(const std::shared_ptr<QKModel>& node) {
  // Both flags are read before showScreenFlow, which drops the 3D world and sets inScreenFlow_.
  const bool overScene = currentScene3D_ != nullptr;
  const bool withinFlow = inScreenFlow_;
  if (!QKPScreenManager::getInstance()->enterNode(node) || !showScreenFlow("node", node->id())) return {};
  // The interface a 3D scene laid over itself cannot come back without the scene; the screens
  // shown after it stay on the way back, and come back on their own.
  if (overScene) {
    history_.erase(std::remove_if(history_.begin(), history_.end(),
                                  [](const HistoryEntry& entry) { return entry.sceneInterface; }),
                   history_.end());
  }
  // A node reached from within the flow goes on with the same stay.
  if (withinFlow && !history_.empty() && history_.back().flowNode) history_.pop_back();
  history_.push_back({nullptr, node, {}, false});
  return node;
}

bool QKSceneTransitionController::showScreenFlow(const char* what, std::uint32_t id) {
  // The scene is fetched before anything is retired, so a failure leaves the present screen
  // standing.
  engine::Scene* scene = QKPScreenManager::getInstance()->currentScene();
  if (scene == nullptr) {
    debugLog("[QKSceneTransitionController] the flow of %s %u has no screen", what, id);
    return false;
  }
  if (currentScreen_) {
    retire(currentScreen_.get());
    currentScreen_.reset();
  }
  if (currentScene3D_) {
    retire(currentScene3D_.get());
    currentScene3D_.reset();
  }
  inScreenFlow_ = true;
  engine::Director::getInstance()->replaceScene(scene);
  return true;
}

void QKSceneTransitionController::leaveScreenFlow() {
  // Outside the flow this must do nothing, or a place saved earlier would be overwritten.
  if (!inScreenFlow_) return;
  inScreenFlow_ = false;
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  // Searches from the newest entry because navigate has already pushed the next screen on top of
  // the flow's entry. The place is read before the manager releases its scene.
  for (auto entry = history_.rbegin(); entry != history_.rend(); ++entry) {
    if (!entry->flowNode) continue;
    entry->flowPlace = manager->place();
    break;
  }
  manager->releaseScene();
}

std::uint32_t QKSceneTransitionController::currentSection() const {
  return QKPScreenManager::getInstance()->currentSection();
}

void QKSceneTransitionController::showScreen(const std::shared_ptr<QKModelScreen>& model) {
  leaveScreenFlow();
  if (currentScreen_) retire(currentScreen_.get());
  engine::RefPtr<QKPScreenUi> screen(new QKPScreenUi(model));
  // The constructor's reference is given up here, leaving the RefPtr's own. The local RefPtr also
  // keeps the screen alive to the end of the method, whatever init does to currentScreen_.
  screen->release();  // the RefPtr holds the one reference
  currentScreen_ = screen;
  screen->init();
  if (currentScene3D_) {
    currentScene3D_->showUiScreen(screen.get());
  } else {
    engine::Scene* host = newHostScene();
    if (screen->cameraNode() != nullptr) host->addChild(screen->cameraNode());
    host->addChild(screen.get());
    screen->setGlobalZOrder(1.0f);
    engine::Director::getInstance()->replaceScene(host);
  }
  // Runs one update with no time passed, once the screen hangs in its scene.
  screen->update(0.0f);
}

void QKSceneTransitionController::openScene(const std::shared_ptr<QKModelScene>& model) {
  // Created before anything is torn down: if no scene can be made, the current screen and history
  // remain.
  engine::RefPtr<QKScene3DScreen> scene(QKScreen3DServices::current().createScene3D(model));
  if (!scene) {
    debugLog("[QKSceneTransitionController] no 3D scene can be opened for %u", model ? model->id() : 0u);
    return;
  }
  leaveScreenFlow();
  if (currentScreen_) {
    retire(currentScreen_.get());
    currentScreen_.reset();
  }
  // Cleared before init, which may push the scene's interface as the first new entry; clearing
  // later would lose it. Back therefore never leads out of a world to what came before it.
  history_.clear();
  if (currentScene3D_) retire(currentScene3D_.get());
  // Set before init so that an interface opened by init is laid over this world by showScreen
  // instead of getting its own host.
  currentScene3D_ = scene;
  engine::Scene* host = newHostScene();
  host->addChild(scene.get());
  openingScene_ = true;
  scene->init();
  openingScene_ = false;
  engine::Director::getInstance()->replaceScene(host);
}

void QKSceneTransitionController::back() {
  // The last entry is the present one, so going back takes at least two.
  if (history_.size() < 2) {
    debugLog("[QKSceneTransitionController] back: nothing was shown before");
    return;
  }
  // Must precede the pop, so the flow's place goes to the entry being left. With history flow 1,
  // A, flow 2, popping first would overwrite the place saved for flow 1.
  leaveScreenFlow();
  history_.pop_back();
  // The entry stays in the history as the present one; showing it again pushes nothing.
  const HistoryEntry& entry = history_.back();
  if (entry.screen) {
    showScreen(entry.screen);
    return;
  }
  // The manager returns to the saved place first, because showScreenFlow shows whatever scene the
  // manager then has.
  QKPScreenManager::getInstance()->returnTo(entry.flowPlace);
  showScreenFlow("node", entry.flowNode->id());
}

void QKSceneTransitionController::runFirstScreen() {
  // Does nothing once a screen or world is shown. The loading screen gets no history entry, so
  // Back cannot return to it.
  if (currentScreen_ || currentScene3D_) return;
  engine::RefPtr<QKPScreenUi> screen(
      new QKPScreenUi(QKModelController::getInstance()->firstModel<QKModelScreenStart>()));
  screen->release();
  screen->setLoadingScreen(true);
  currentScreen_ = screen;
  screen->init();
  engine::Scene* host = newHostScene();
  if (screen->cameraNode() != nullptr) host->addChild(screen->cameraNode());
  host->addChild(screen.get());
  engine::Director::getInstance()->runWithScene(host);
}

void installScreens() {
  // Asking for the instance also creates the controller, which registers its frame callback and
  // Back handler.
  QKNavigationHost::install(QKSceneTransitionController::getInstance());
  QKPInputController::installNavigator(navigateRunningScreen);
  installWorldNameSources(currentWorldName, currentCheckpointName);
}

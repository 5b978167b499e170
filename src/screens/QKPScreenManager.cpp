/*
 * Holds the 2D flow as plain keys, a world key plus a list of interface keys with an index into
 * it, and turns them into an engine scene on demand. A navigation call finds the node whose screen
 * key matches the current state, follows the first connection of the named port and changes the
 * keys. Where the old scene no longer fits, it is dropped, and the next currentScene call builds
 * the new one and prepares the scores. Callers therefore navigate first and ask for the scene
 * afterwards.
 */
#include "screens/QKPScreenManager.h"

#include "app/settings/QKScoreStores.h"
#include "app/sound/QKSound.h"
#include "engine/2d/Scene.h"
#include "models/QKBaseNode.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelNodes.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreens.h"
#include "package/QKModelController.h"
#include "screens/QKPGameFieldScreen.h"
#include "screens/QKPScreen.h"
#include "screens/QKPScreenUi.h"

namespace {

// Main thread only.
QKPScreenManager* gScreenManager = nullptr;
// Both hooks are null until installGameField runs, so currentScene tests each one before calling
// it.
QKPScreenManager::GameFieldHooks gGameField;

// The owner key of the sounds of the running world.
constexpr int kWorldSounds = 1;

// The "Key" of the screen a node stands for; empty without one.
std::string keyOf(const std::shared_ptr<QKModel>& node) {
  auto base = std::dynamic_pointer_cast<QKBaseNode>(node);
  if (!base) return {};
  std::shared_ptr<QKModelScreen> screen = base->screenModel();
  return screen ? screen->key() : std::string();
}

// The model behind a port's first connection, or empty.
std::shared_ptr<QKModel> targetOf(const QKBaseAttribute* port) {
  if (port == nullptr || port->connections().empty()) return {};
  const QKBaseAttribute* first = port->connections().front();
  if (first == nullptr || first->model() == nullptr) return {};
  return first->model()->sharedFromThis();
}

}  // namespace

std::unordered_map<std::uintptr_t, bool>& switchStates() {
  static std::unordered_map<std::uintptr_t, bool> states;
  return states;
}

void invertSwitchStates() {
  for (auto& [model, on] : switchStates()) on = !on;
}

void QKPScreenManager::installGameField(const GameFieldHooks& hooks) { gGameField = hooks; }

QKPScreenManager* QKPScreenManager::getInstance() {
  if (gScreenManager == nullptr) gScreenManager = new QKPScreenManager();
  return gScreenManager;
}

void QKPScreenManager::destroyInstance() {
  delete gScreenManager;
  gScreenManager = nullptr;
}

// With no world key and the start screen as entry 0, the first currentScene call builds the start
// screen.
QKPScreenManager::QKPScreenManager() : screenStack_{kStartScreenKey} {}

// kAtEnd is the largest size_t, so it fails this bounds check like any other stale index and gives
// an empty name.
std::string QKPScreenManager::currentScreenName() const {
  return current_ < screenStack_.size() ? screenStack_[current_] : std::string();
}

QKBaseAttribute* QKPScreenManager::scenePort(const std::string& portName) const {
  if (!inGame()) return nullptr;
  for (const std::shared_ptr<QKNodeScene>& node : QKModelController::getInstance()->getModels<QKNodeScene>()) {
    if (keyOf(node) == sceneName_) return node->findAttribute(portName);
  }
  return nullptr;
}

QKBaseAttribute* QKPScreenManager::interfacePort(const std::string& portName) const {
  if (current_ >= screenStack_.size()) return nullptr;
  const std::string& entry = screenStack_[current_];
  for (const std::shared_ptr<QKNodeUI>& node : QKModelController::getInstance()->modelsOfKind<QKNodeUI>()) {
    if (keyOf(node) == entry) return node->findAttribute(portName);
  }
  return nullptr;
}

// Must run while sceneName_ still names the world being left, because kKeepScores stores that
// world's record. In the other modes the world record is left alone here.
void QKPScreenManager::storeScoresFor(int mode) {
  QKScoreRecord& global = scoresForWorld(std::string());
  if (mode == kKeepScores) {
    // The run's values become the point the next world's rebuild returns to.
    currentWorldScores().syncStored();
    global.syncStored();
  } else {
    global.returnToStored();
  }
}

// Reads the port of the world in sceneName_, so that key must be set first. Without a connected
// "UI" the history stays empty and current_ is kAtEnd, which the bounds checks elsewhere treat as
// no entry.
void QKPScreenManager::restartAtUi() {
  screenStack_.clear();
  current_ = kAtEnd;
  std::shared_ptr<QKModel> ui = targetOf(scenePort("UI"));
  if (ui) {
    screenStack_.push_back(keyOf(ui));
    current_ = 0;
  }
}

bool QKPScreenManager::goTo(const std::string& portName, bool interfaceFlag, int mode) {
  // The target is resolved before anything changes, since the lookup depends on the current keys
  // and a failed call must leave the state as it was.
  std::shared_ptr<QKNodeScene> target =
      modelCastExact<QKNodeScene>(targetOf(interfaceFlag ? interfacePort(portName) : scenePort(portName)));
  if (!target) return false;
  storeScoresFor(mode);
  sceneName_ = keyOf(target);
  restartAtUi();
  stopAllSounds(kWorldSounds, false);
  mode_ = mode;
  scene_.reset();
  return true;
}

// Despite its name this performs the navigation. Entries ahead of the current one are dropped, as
// in a browser: with [A, B, C] and current_ at 1 after a pop, opening D gives [A, B, D] with
// current_ at 2. From the start screen the history is emptied instead, so D becomes entry 0 and
// popScreen cannot lead back to the start.
bool QKPScreenManager::canNavigate(const std::string& portName, bool sceneFlag) {
  std::shared_ptr<QKNodeUI> target =
      modelCastExact<QKNodeUI>(targetOf(sceneFlag ? scenePort(portName) : interfacePort(portName)));
  if (!target) return false;
  if (current_ < screenStack_.size()) {
    if (screenStack_[current_] == kStartScreenKey) {
      screenStack_.clear();
    } else {
      screenStack_.erase(screenStack_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, screenStack_.end());
    }
  }
  screenStack_.push_back(keyOf(target));
  current_ = screenStack_.size() - 1;
  // In game the built world is kept, because the new entry is shown as an interface of the running
  // game field.
  if (!inGame()) {
    stopAllSounds(kWorldSounds, false);
    scene_.reset();
  }
  return true;
}

// Unlike restartAtUi, it keeps the history when the world has no connected "UI".
bool QKPScreenManager::resetToUi() {
  std::shared_ptr<QKModel> ui = targetOf(scenePort("UI"));
  if (!ui) return false;
  screenStack_.clear();
  screenStack_.push_back(keyOf(ui));
  current_ = 0;
  return true;
}

void QKPScreenManager::resetForScene(const std::string& sceneName) {
  sceneName_ = sceneName;
  restartAtUi();
  stopAllSounds(kWorldSounds, false);
  scene_.reset();
}

bool QKPScreenManager::popScreen() {
  // The second test also covers kAtEnd, the state of a world without a "UI".
  if (current_ == 0 || current_ >= screenStack_.size()) return false;
  // Just the index moves; the entry popped stays in the list until canNavigate cuts it off.
  --current_;
  if (!inGame()) {
    stopAllSounds(kWorldSounds, false);
    scene_.reset();
  }
  return true;
}

bool QKPScreenManager::enterNode(const std::shared_ptr<QKModel>& node) {
  if (std::shared_ptr<QKNodeScene> world = modelCastExact<QKNodeScene>(node)) {
    // Entered from outside the flow: a new game of the world, whose game field applies its
    // score resets (a score component's "Reset Distance" starts the run at 0, where the stored
    // values would carry the last run's on).
    storeScoresFor(kApplyScoreResets);
    sceneName_ = keyOf(world);
    restartAtUi();
    mode_ = kApplyScoreResets;
  } else if (std::shared_ptr<QKNodeUI> screen = modelCast<QKNodeUI>(node)) {
    sceneName_.clear();
    screenStack_.assign(1, keyOf(screen));
    current_ = 0;
  } else {
    return false;
  }
  stopAllSounds(kWorldSounds, false);
  scene_.reset();
  return true;
}

void QKPScreenManager::returnTo(const Place& place) {
  sceneName_ = place.sceneName;
  if (inGame()) {
    restartAtUi();
  } else {
    screenStack_ = place.screenStack;
    current_ = place.current;
  }
  // No score resets are asked for, so the rebuilt world starts from the stored records.
  mode_ = 0;
  stopAllSounds(kWorldSounds, false);
  scene_.reset();
}

// The keys stay, so a later currentScene builds the same place again.
void QKPScreenManager::releaseScene() { scene_.reset(); }

engine::Scene* QKPScreenManager::currentScene() {
  if (scene_) return scene_.get();
  if (inGame()) {
    if (gGameField.createScene != nullptr) scene_.reset(gGameField.createScene());
    if (scene_ && mode_ == kApplyScoreResets) {
      if (QKPGameFieldScreen* gameField = gameFieldScreen()) gameField->applyScoreResets();
    }
    // The mode serves one build: a rebuild of the same world after releaseScene does not apply the
    // score resets again.
    mode_ = 0;
    // A world's coins start at none; every other value at what the records stored.
    QKScoreRecord& world = currentWorldScores();
    world.coins.current = 0;
    // The stored value is cleared too, or returnToStored on the next line would bring the old
    // coins back.
    world.coins.store(0);
    world.returnToStored();
    scoresForWorld(std::string()).returnToStored();
  } else if (current_ < screenStack_.size()) {
    scene_.reset(QKPScreenUi::scene(screenStack_[current_] == kStartScreenKey));
  }
  if (gGameField.resetGameplaySnapshots != nullptr) gGameField.resetGameplaySnapshots();
  clearSwitchStates();
  if (scene_) {
    // One pass with no time elapsed brings the screen's state up to date before it is first drawn.
    // For the start screen this already reports loading as finished, since its loading flag was
    // set while the scene was made.
    if (QKPScreen* screen = currentScreen()) screen->update(0.0f);
  }
  return scene_.get();
}

QKPGameFieldScreen* QKPScreenManager::gameFieldScreen() const {
  if (!inGame() || !scene_) return nullptr;
  // Tag 0 is how a scene marks its main screen; a child of another type gives null.
  return dynamic_cast<QKPGameFieldScreen*>(scene_->getChildByTag(0));
}

QKPScreen* QKPScreenManager::currentScreen() const {
  if (inGame()) {
    QKPGameFieldScreen* gameField = gameFieldScreen();
    return gameField != nullptr ? gameField->hudScreen() : nullptr;
  }
  if (!scene_ || current_ >= screenStack_.size()) return nullptr;
  return dynamic_cast<QKPScreen*>(scene_->getChildByTag(0));
}

std::uint32_t QKPScreenManager::findLevelSection(std::uint32_t sectionId) const {
  return nextLevelSectionId(sectionId);
}

void QKPScreenManager::clearSwitchStates() { switchStates().clear(); }

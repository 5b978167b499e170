/*
 * Builds an interface screen with its own camera, light and objects, and connects its buttons to
 * handlers by action name. Handlers that leave the screen refuse to start while it is closing and
 * hand their work to runAfterTransition, so it happens after the close animation. They then follow
 * the button's connection, the 2D screen flow or the history callback; the flow applies just to
 * screens made without a model of their own. The per-frame update takes in entities created by
 * name and lets go of those marked removed.
 */
#include "screens/QKPScreenUi.h"

#include <algorithm>

#include "app/controls/QKPObjectAccelerometer.h"
#include "app/input/QKPInputController.h"
#include "app/services/QKAdController.h"
#include "app/services/QKServices.h"
#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKScoreStores.h"
#include "app/util/QKTextureHelpers.h"
#include "base/QKDebugLog.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Random.h"
#include "engine/director/Application.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLView.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelHostServices.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelObjectImages.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreens.h"
#include "models/QKModelUnlockerLightLabelObjects.h"
#include "models/entities/QKModelActorAssets.h"
#include "models/entities/QKModelCamera.h"
#include "models/entities/QKModelEntityAsset.h"
#include "models/entities/QKModelLights.h"
#include "package/QKModelController.h"
#include "screens/QKPGameFieldScreen.h"
#include "screens/QKPObjectButton.h"
#include "screens/QKPObjectCharacterSelector.h"
#include "screens/QKPObjectText.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPUnlockPayments.h"
#include "screens/QKScreenSeams.h"

namespace {

// The interface camera: flag 4, drawn after the world's cameras.
constexpr unsigned short kInterfaceCameraMask = 4;
constexpr signed char kInterfaceCameraDepth = 100;
// The sun of an interface screen lights the entities of light mask 2.
constexpr unsigned kInterfaceLightMask = 2;

// Gives null for a sender that is not one of the screen's button objects; goToConnection accepts
// that null and does nothing.
std::shared_ptr<QKModelObjectButton> buttonModelOf(engine::Ref* sender) {
  auto* button = dynamic_cast<QKPObjectButton*>(sender);
  return button != nullptr ? button->model() : nullptr;
}

}  // namespace

QKPScreenUi::QKPScreenUi(std::shared_ptr<QKModelScreen> model) {
  // Has to be read before the model is moved away on the next line. A screen without a model
  // belongs to the 2D screen flow, and init gives it the model of the manager's current key.
  inScreenFlow_ = !model;
  setModel(std::move(model));
  // Scripts see the screen through this one wrapper for its whole life.
  createJsObject(QKScriptClassId::kUi, this);
}

// Pairs with the scheduleUpdate in init.
QKPScreenUi::~QKPScreenUi() { unscheduleUpdate(); }

// The caller gets an autoreleased screen, so it must add it to a parent or retain it before the
// pool is drained.
QKPScreenUi* QKPScreenUi::create() {
  auto* screen = new QKPScreenUi(nullptr);
  if (!screen->init()) {
    screen->release();
    return nullptr;
  }
  screen->autorelease();
  return screen;
}

engine::Scene* QKPScreenUi::scene(bool isStartScreen) {
  QKPScreenUi* screen = create();
  if (screen == nullptr) return nullptr;
  // Comes after create, because the loading picture and label copy the camera mask that init has
  // set.
  screen->setLoadingScreen(isStartScreen);
  engine::Scene* scene = QKScreen3DServices::current().createHostScene();
  scene->scheduleUpdate();
  // The screen draws through its own camera (flag 4), which must be in the scene like the
  // scene-transition controller's screens have theirs.
  if (screen->cameraNode() != nullptr) scene->addChild(screen->cameraNode());
  // The tag 0 matters: QKPScreenManager finds the screen in its scene by it.
  scene->addChild(screen, 0, 0);
  return scene;
}

// The order counts. The camera mask comes first, the objects must exist before their buttons can
// be bound, and the highlight needs the finished buttons. A failure makes create release the
// screen.
bool QKPScreenUi::init() {
  // An accelerometer object of this screen gives the control its model again.
  QKPObjectAccelerometer::getInstance()->setModel(nullptr);
  createCamera();
  createSunLight();
  if (!createObjects(QKPScreenManager::getInstance()->currentScreenName(), true) || !QKPScreen::init()) return false;
  createBackground();
  scheduleUpdate();
  bindStandardActions();
  // The start screen and screens without a key start no music from here.
  if (model_ && !model_->key().empty() && model_->key() != kStartScreenKey) playMusic();
  if (QKServices::getInstance()->highlightsButtons()) hilightDefaultButton();
  // The input controller is shared by the screens, so an earlier screen's setButtonsEnabled(false)
  // may have left it off.
  QKPInputController::getInstance()->setInputEnabled(true);
  return true;
}

// Centres the design area in the window and keeps one unit equal to one design unit. For a 1136 x
// 640 window and a 960 x 640 design the offset is (88, 0), so the view spans x from -88 to 1048
// and y from 0 to 640, leaving 88 units free on each side of the design area.
void QKPScreenUi::createCamera() {
  const engine::Size window = engine::Director::getInstance()->getWinSize();
  const engine::Size design = QKModelGeneralSettings::getInstance()->designSize();
  const engine::Vec2 offset((window.width - design.width) * 0.5f, (window.height - design.height) * 0.5f);
  std::shared_ptr<QKModelCamera> model = QKModelCamera::create();
  model->setPosition(engine::Vec3::ZERO);
  model->setRotation(engine::Vec3::ZERO);
  const QKScreen3DServices& services = QKScreen3DServices::current();
  // Held by the screen but not added to it: scene() puts the node into the host scene.
  cameraNode_.reset(services.createCameraEntity(model));
  if (engine::Camera* camera = services.cameraOf(cameraNode_.get())) {
    camera->initOrthographic(-offset.x, window.width - offset.x, -offset.y, window.height - offset.y, -1000.0f,
                             1000.0f);
    camera->setCameraFlag(engine::CameraFlag::USER2);
    camera->setDepth(kInterfaceCameraDepth);
  }
  // Reaches just the children present now. Nodes added later, such as the background, the loading
  // picture and created entities, set the mask themselves, or this camera would not draw them.
  setCameraMask(kInterfaceCameraMask, true);
}

// The light points steeply downwards, tilted 62 degrees about the x axis. As a child of the screen
// it goes when the screen goes; when the service returns no node, the screen does without it.
void QKPScreenUi::createSunLight() {
  std::shared_ptr<QKModelLightSun> model = QKModelLightSun::create();
  model->setPosition(engine::Vec3(0.0f, 10.0f, 0.0f));
  model->setRotation(engine::Vec3(-62.0f, 0.0f, 0.0f));
  sunLightNode_ = QKScreen3DServices::current().createSunEntity(model, kInterfaceLightMask);
  if (sunLightNode_ != nullptr) addChild(sunLightNode_);
}

void QKPScreenUi::createBackground() {
  const engine::Size window = engine::Director::getInstance()->getWinSize();
  engine::Sprite* background = engine::Sprite::createWithTexture(dummyTexture());
  // Centred in the window at z -10, behind content at z 0 and well inside the camera's depth range
  // of -1000 to 1000.
  background->setPosition3D(engine::Vec3(window.width * 0.5f, window.height * 0.5f, -10.0f));
  background->setOpacity(0);
  background->setCameraMask(kInterfaceCameraMask, true);
  addChild(background);
}

// Finds the buttons that createObjects has built, so it must follow it. Several buttons are also
// kept as members, because update and the handlers change their visibility later; a member is null
// when the screen has no such button.
void QKPScreenUi::bindStandardActions() {
  bindButtonAction("kPauseButton", [this](engine::Ref* sender) { onPauseButton(sender); });
  bindButtonAction("kRestartButton", [this](engine::Ref* sender) { onRestartButton(sender); });
  bindButtonAction("kRestartCheckpointButton", [this](engine::Ref* sender) { onRestartCheckpointButton(sender); });
  bindButtonAction("kBackButton", [this](engine::Ref* sender) { onBackButton(sender); });
  bindButtonAction("kBackToButton", [](engine::Ref*) {});
  bindButtonAction("kResetButton", [this](engine::Ref* sender) { onResetButton(sender); });
  bindButtonAction("kReviewButton", [this](engine::Ref* sender) { showGameServices(sender); });
  bindButtonAction("kShareButton", [this](engine::Ref* sender) { onShareButton(sender); });
  bindButtonAction("kExitButton", [this](engine::Ref* sender) { onExitButton(sender); });
  // This button stays visible when the custom ad service accepts its name, and is hidden
  // otherwise. Without a model the name asked about is empty.
  if (QKPObjectButton* custom = findButton("kCustom")) {
    const std::string name = custom->model() ? custom->model()->name() : std::string();
    if (QKAdCustom::getInstance()->acceptsButton(name)) {
      custom->menuItemSetTarget([this](engine::Ref* sender) { onCustomButton(sender); });
    } else {
      custom->setVisible(false);
    }
  }
  // The controller is asked for when the button is pressed: the game field replaces it.
  for (QKPObjectButton* button : buttonsWithAction("kInputControllerActionButton")) {
    debugLog("---------- register button with ID: %d", button->model() ? static_cast<int>(button->model()->id()) : 0);
  }
  bindInputControllerButtons(
      "kInputControllerActionButton",
      [](QKPObjectButton* button) { QKPInputController::getInstance()->pressAction(11, button); },
      [](QKPObjectButton* button) { QKPInputController::getInstance()->releaseAction(12, button); });
  // The two window mode buttons are alternatives: the one offering the mode not in use is shown. A
  // screen may have one, both or neither, so each is tested on its own.
  const bool fullscreen = QKPSettingsController::getInstance()->isFullscreen();
  fullscreenButton_ = findButton("kFullscreen");
  if (fullscreenButton_ != nullptr) {
    fullscreenButton_->menuItemSetTarget([this](engine::Ref* sender) { onFullscreenButton(sender); });
    fullscreenButton_->setVisible(!fullscreen);
  }
  windowedButton_ = findButton("kWindowed");
  if (windowedButton_ != nullptr) {
    windowedButton_->menuItemSetTarget([this](engine::Ref* sender) { onWindowedButton(sender); });
    windowedButton_->setVisible(fullscreen);
  }
  gameServicesButton_ = findButton("kGameServices");
  unlockCharacterButton_ = findButton("kUnlockCharacter");
  if (unlockCharacterButton_ != nullptr) {
    unlockCharacterButton_->menuItemSetTarget([this](engine::Ref* sender) { onUnlockCharacter(sender); });
    updateUnlockCharacterButton();
  }
}

namespace {

// The positions, in the model controller's order, of the characters still locked whose price
// the global record's coins cover.
std::vector<int> affordableLockedCharacters() {
  std::vector<int> positions;
  const std::vector<std::shared_ptr<QKModelAssetCharacter>> characters = unlockableCharacters();
  const auto coins = static_cast<float>(scoresForWorld(std::string()).coins.total);
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  for (int i = 0; i < static_cast<int>(characters.size()); ++i) {
    // A price equal to the coins is affordable. With 500 coins and locked characters priced 300,
    // 500 and 800, the result is positions 0 and 1. The same positions serve as indices for the
    // settings and the character selector, so the order of the list must not change between these
    // calls.
    if (!settings->isCharacterUnlocked(i) && characters[static_cast<std::size_t>(i)]->price() <= coins) {
      positions.push_back(i);
    }
  }
  return positions;
}

}  // namespace

// Unlocks a random affordable character. The candidates are worked out again at the click, since
// the coins or locks may have changed since the button was last updated.
void QKPScreenUi::onUnlockCharacter(engine::Ref* /*sender*/) {
  const std::vector<int> candidates = affordableLockedCharacters();
  if (candidates.empty()) {
    QKServices::getInstance()->showMessage(QKModelGeneralSettings::getInstance()->notEnoughCurrencyText(), nullptr);
    return;
  }
  // The remainder keeps the draw inside the list: a draw of 8 with 3 candidates picks entry 2, the
  // last one. The list is not empty here, so there is no division by zero.
  const int index = candidates[static_cast<std::size_t>(engine::rand15()) % candidates.size()];
  // A selector on the screen is moved to the character and does the unlocking itself. Without one,
  // the payment, the unlock and the selection happen here.
  if (QKPObjectCharacterSelector* selector = findCharacterSelector()) {
    selector->setCurrentIndex(index);
    selector->unlockCharacter(index);
  } else if (std::shared_ptr<QKModelAssetCharacter> character = characterAt(index);
             character && payWithCoins(character->price())) {
    // Reached after the character was found and payWithCoins succeeded, in that order, so a
    // missing character costs nothing and an unpaid one stays locked.
    QKPSettingsController* settings = QKPSettingsController::getInstance();
    settings->unlockCharacter(index);
    settings->setSelectedCharacter(index);
    settings->save();
  }
  // The purchase may have used up the coins or opened the last affordable character, and then the
  // button disappears.
  updateUnlockCharacterButton();
}

void QKPScreenUi::updateUnlockCharacterButton() {
  if (unlockCharacterButton_ != nullptr) unlockCharacterButton_->setVisible(!affordableLockedCharacters().empty());
}

// Runs the base update first and then changes the object lists, so an entity created during this
// frame gets its first regular update in the next one.
void QKPScreenUi::update(float dt) {
  QKPScreen::update(dt);
  if (gameServicesButton_ != nullptr) gameServicesButton_->setVisible(QKServices::getInstance()->statusFlag());
  for (engine::RefPtr<engine::Node>& node : pendingObjects_) {
    // The plain pointer is copied before the next line moves the reference out of node. objects_
    // does not own the entity; scriptEntities_ does.
    objects_.push_back(node.get());
    scriptEntities_.push_back(std::move(node));
  }
  pendingObjects_.clear();
  // Entities that were marked removed leave; the list keeps its room between frames.
  removedEntities_.clear();
  for (const auto& [model, node] : objectMap_) {
    if (model->typeId() == QKModelObjectEntityProxy::staticTypeId() &&
        QKScreen3DServices::current().isMarkedRemoved(node)) {
      // Collected first and removed in a second loop, because removing an object from the map
      // while iterating over it would invalidate the iteration. The copies also keep the models
      // alive until the list is cleared.
      removedEntities_.push_back(model);
    }
  }
  for (const std::shared_ptr<QKModel>& model : removedEntities_) {
    // Looked up before removeObject, after which the model may no longer lead to its node.
    engine::Node* node = objectFor(model);
    removeObject(model);
    auto held = std::find_if(scriptEntities_.begin(), scriptEntities_.end(),
                             [node](const engine::RefPtr<engine::Node>& entity) { return entity.get() == node; });
    // The screen's own reference goes last, so the node outlives removeObject. Entities built from
    // the screen's model are not in this list and are skipped.
    if (held != scriptEntities_.end()) scriptEntities_.erase(held);
  }
  removedEntities_.clear();
  if (isLoadingScreen_) {
    // Repeated on each update while the loading flag is set, so finishLoading must stand being
    // called more than once. An application without this interface is passed over.
    if (auto* finisher = dynamic_cast<QKLoadingFinisher*>(engine::Application::getInstance())) {
      finisher->finishLoading();
    }
  }
}

// Turning the flag on adds the picture and the label once, since a repeated value returns early.
// Turning it off changes just what update does.
void QKPScreenUi::setLoadingScreen(bool loading) {
  if (loading == isLoadingScreen_) return;
  isLoadingScreen_ = loading;
  if (!loading) return;
  engine::Director* director = engine::Director::getInstance();
  // The loading picture is optional: a game without one shows the plain loading screen, and the
  // log says nothing of it.
  engine::Sprite* picture =
      engine::FileUtils::getInstance()->isFileExist("Default.png") ? engine::Sprite::create("Default.png") : nullptr;
  if (picture != nullptr) {
    engine::GLView* view = director->getOpenGLView();
    // Without a view the scale is taken as 1 and the frame as the window size.
    const float scaleX = view != nullptr ? view->getScaleX() : 1.0f;
    const float scaleY = view != nullptr ? view->getScaleY() : 1.0f;
    debugLog("scale X: %f Y: %f", scaleX, scaleY);
    const engine::Size window = director->getWinSize();
    const engine::Size frame = view != nullptr ? view->getFrameSize() : window;
    const engine::Size image = picture->getContentSize();
    picture->setPosition(window.width * 0.5f, window.height * 0.5f);
    // The picture covers the window.
    const float cover = frame.width / frame.height > image.width / image.height ? frame.width / image.width
                                                                                : frame.height / image.height;
    // The cover factor is in frame pixels, so the view's scale is divided out to get design units.
    // A 1920 x 1080 frame with a 1024 x 768 picture is the wider of the two, so the factor is 1920
    // / 1024 = 1.875, and the height of 1440 pixels overfills the frame. With a view scale of 1.5
    // the sprite gets 1.25.
    picture->setScale(cover / scaleX);
    picture->setCameraMask(getCameraMask(), true);
    addChild(picture);
  }
  // Added after the picture at the same depth, so the text is drawn over it.
  if (QKPObjectText* text = QKPObjectText::create(QKModelObjectLabel::create())) {
    text->setCameraMask(getCameraMask(), true);
    addChild(text);
  }
}

void QKPScreenUi::onEnter() {
  QKPScreen::onEnter();
  QKServices::getInstance()->onScreenEnter(model_ ? model_->name() : std::string());
}

void QKPScreenUi::onExit() {
  QKPScreen::onExit();
  QKServices::getInstance()->onScreenExit(model_ ? model_->name() : std::string());
}

// --- navigation ---

void QKPScreenUi::goToConnection(const std::shared_ptr<QKModelObjectButton>& button) {
  if (!button) return;
  QKAttribute* port = button->outputPort();
  // A connected port settles the matter: even when its first connection has no model, the function
  // returns without trying the screen flow.
  if (port != nullptr && !port->connections().empty()) {
    QKBaseAttribute* first = port->connections().front();
    if (first != nullptr && first->model() != nullptr) {
      QKNavigationHost::current().navigate(first->model()->sharedFromThis());
    }
    return;
  }
  // A screen of the 2D screen flow leads on through its node's port of the button's name.
  if (inScreenFlow_) followScreenFlow(button->name());
}

// Tries the port as a way to another interface first, then as a way to a world. A failed
// canNavigate changes nothing, so goTo still starts from the same place.
bool QKPScreenUi::followScreenFlow(const std::string& portName) {
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  if (manager->canNavigate(portName, false)) {
    if (manager->inGame()) {
      // In game the world's scene goes on, and the game field shows the entry the manager has just
      // made current.
      if (QKPGameFieldScreen* gameField = manager->gameFieldScreen()) gameField->showHud();
    } else {
      replaceScene(manager->currentScene());
    }
    return true;
  }
  // Mode 0 puts the global record back at its stored values and asks for no score resets.
  if (manager->goTo(portName, true, 0)) {
    replaceScene(manager->currentScene());
    return true;
  }
  return false;
}

// One callback shared by the screens. As a static inside the function it is built at first use,
// whatever the order in which other globals are initialised.
std::function<void()>& QKPScreenUi::historyBack() {
  static std::function<void()> back;
  return back;
}

void QKPScreenUi::setHistoryBack(std::function<void()> back) { historyBack() = std::move(back); }

void QKPScreenUi::runBackAction() {
  // A screen of the 2D screen flow goes back in the flow's own history first; at its first
  // entry the scene-transition controller's history leads on.
  QKPScreenManager* manager = QKPScreenManager::getInstance();
  // The flow test stands first because popScreen already changes the manager's history, which a
  // screen outside the flow must leave alone.
  if (inScreenFlow_ && manager->popScreen()) {
    if (manager->inGame()) {
      if (QKPGameFieldScreen* gameField = manager->gameFieldScreen()) gameField->showHud();
    } else {
      replaceScene(manager->currentScene());
    }
    return;
  }
  // Calling an empty std::function throws, so without a callback the back action simply does
  // nothing.
  if (historyBack()) historyBack()();
}

// Ignored while the screen is closing, so a second click cannot start another transition. The
// target is captured by value and stays alive through the close animation.
void QKPScreenUi::navigateAfterTransition(const std::shared_ptr<QKModel>& target, int pauseMode) {
  if (animationPhase_ == kPhaseClosing) return;
  runAfterTransition([this, target, pauseMode]() {
    // Held: the navigation takes this screen out of the world's host scene.
    engine::RefPtr<QKScene3DScreen> world(runningWorld());
    std::shared_ptr<QKModel> reached = QKNavigationHost::current().navigate(target);
    // The pause state changes when the navigation reached a screen model and a world was running.
    // Mode 0 pauses that world, mode 1 resumes it, and other values leave it as it is.
    if (!modelCastExact<QKModelScreen>(reached) || !world) return;
    if (pauseMode == 0) world->setPaused(true);
    if (pauseMode == 1) world->setPaused(false);
  });
}

// The back key does the same as the back button, through the same closing check.
void QKPScreenUi::keyBackClicked() {
  debugLog("[QKPScreenUi] keyBackClicked");
  if (animationPhase_ == kPhaseClosing) return;
  runAfterTransition([this]() { runBackAction(); });
}

void QKPScreenUi::resumeAfterOverlay() {
  setContentVisible(true);
  restartObjectAnimations();
  playMusic();
}

// --- standard actions ---

void QKPScreenUi::onPauseButton(engine::Ref* sender) {
  if (animationPhase_ == kPhaseClosing) return;
  // The model is taken from the sender now and captured, so the delayed action does not depend on
  // the sender still existing.
  std::shared_ptr<QKModelObjectButton> button = buttonModelOf(sender);
  runAfterTransition([this, button]() {
    QKScene3DScreen* scene = runningWorld();
    if (scene == nullptr) return;
    // Set before the navigation, which may take this screen out of the host scene where
    // runningWorld looks. Without a 3D world the connection is not followed either.
    scene->setPaused(true);
    goToConnection(button);
  });
}

void QKPScreenUi::onRestartButton(engine::Ref* /*sender*/) {
  if (animationPhase_ == kPhaseClosing) return;
  runAfterTransition([this]() {
    // The 3D world beside the screen and the 2D game field are looked up independently, and
    // whichever is found is restarted.
    if (QKScene3DScreen* scene = runningWorld()) {
      scene->requestRestart();
    }
    if (QKPGameFieldScreen* gameField = QKPScreenManager::getInstance()->gameFieldScreen()) {
      if (!gameField->isBannerDue()) hideAds();
      // Applied before the restart, so the new run begins with the score resets already done.
      gameField->applyScoreResets();
      gameField->processRestart(6);
    }
  });
}

// Works just on a 2D game field. Unlike onRestartButton it applies no score resets, and it clears
// the switch states itself because no scene is rebuilt here.
void QKPScreenUi::onRestartCheckpointButton(engine::Ref* /*sender*/) {
  if (animationPhase_ == kPhaseClosing) return;
  runAfterTransition([this]() {
    QKPScreenManager* manager = QKPScreenManager::getInstance();
    QKPGameFieldScreen* gameField = manager->gameFieldScreen();
    if (gameField == nullptr) return;
    manager->clearSwitchStates();
    if (!gameField->isBannerDue()) hideAds();
    gameField->restartObjectAnimations();
    gameField->endGame(false);
    gameField->popHud();
  });
}

void QKPScreenUi::onBackButton(engine::Ref* /*sender*/) {
  if (animationPhase_ == kPhaseClosing) return;
  runAfterTransition([this]() { runBackAction(); });
}

// Nothing is erased yet; the message box passes its answer to onResetConfirmed.
void QKPScreenUi::onResetButton(engine::Ref* /*sender*/) {
  QKServices::getInstance()->showMessage(QKModelGeneralSettings::getInstance()->resetText(),
                                         [this](int answer) { onResetConfirmed(answer); });
}

void QKPScreenUi::onResetConfirmed(int answer) {
  // An answer of 1 confirms; with any other value the records stay.
  if (answer != 1) return;
  scoreRecords.clear();
  clearCheckpointRecords();
  // Reading no lock states empties them and tells the listeners.
  lockStateStoreParse(std::string());
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  settings->reset(true);
  // Saved last, so that what is written is the settings after their reset.
  settings->save();
}

void QKPScreenUi::onShareButton(engine::Ref* /*sender*/) { debugLog("Share Button Action"); }

void QKPScreenUi::onExitButton(engine::Ref* /*sender*/) { QKServices::getInstance()->exitGame(); }

void QKPScreenUi::onCustomButton(engine::Ref* sender) {
  std::shared_ptr<QKModelObjectButton> button = buttonModelOf(sender);
  QKAdCustom::getInstance()->logActivated(button ? button->name() : std::string());
}

// Swaps the two buttons by hand, since bindStandardActions sets their visibility just once. Either
// may be missing. The choice is saved before the new window mode is requested.
void QKPScreenUi::onFullscreenButton(engine::Ref* /*sender*/) {
  if (fullscreenButton_ != nullptr) fullscreenButton_->setVisible(false);
  if (windowedButton_ != nullptr) windowedButton_->setVisible(true);
  QKPSettingsController::getInstance()->setFullscreen(true);
  QKPSettingsController::getInstance()->save();
  QKServices::getInstance()->requestWindowMode(true);
}

void QKPScreenUi::onWindowedButton(engine::Ref* /*sender*/) {
  if (windowedButton_ != nullptr) windowedButton_->setVisible(false);
  if (fullscreenButton_ != nullptr) fullscreenButton_->setVisible(true);
  QKPSettingsController::getInstance()->setFullscreen(false);
  QKPSettingsController::getInstance()->save();
  QKServices::getInstance()->requestWindowMode(false);
}

// Also switches the shared input controller, so the keyboard or a gamepad cannot act while the
// buttons are off. That setting outlasts this screen; init of the next one turns it on again.
void QKPScreenUi::setButtonsEnabled(bool enabled) {
  buttonsEnabled_ = enabled;
  QKPInputController::getInstance()->setInputEnabled(enabled);
  for (QKPObjectButton* button : allButtons()) button->setEnabled(enabled);
}

void QKPScreenUi::letGoOfHeldControls() {
  for (QKPObjectButton* button : allButtons()) button->letGoOfPress();
}

QKScene3DScreen* QKPScreenUi::runningWorld() const {
  // A screen shown over a 3D world shares the world's host scene.
  const engine::Node* host = getParent();
  // Null for a screen that has not been added to a parent or was already taken out, so callers
  // must test the result.
  if (host == nullptr) return nullptr;
  for (engine::Node* child : host->getChildren()) {
    if (auto* world = dynamic_cast<QKScene3DScreen*>(child)) return world;
  }
  return nullptr;
}

QKPObjectCharacterSelector* QKPScreenUi::findCharacterSelector() const {
  if (!contentNode_) return nullptr;
  // Looks at the direct children of the content node; a selector nested deeper is not found.
  for (engine::Node* child : contentNode_->getChildren()) {
    if (auto* selector = dynamic_cast<QKPObjectCharacterSelector*>(child)) return selector;
  }
  return nullptr;
}

// Creates an entity from the actor asset with the given name. The first match counts, and an asset
// from the first list wins over one of the same name in the second. Null when no asset matches or
// the entity cannot be built. The returned pointer is borrowed: the screen keeps the reference.
engine::Node* QKPScreenUi::createEntity(const std::string& name, engine::Node* parent) {
  QKModelController* controller = QKModelController::getInstance();
  std::shared_ptr<QKModelAsset> actor;
  for (const std::shared_ptr<QKModelAssetUnitActor>& unit : controller->getModels<QKModelAssetUnitActor>()) {
    if (!actor && unit->name() == name) actor = unit;
  }
  for (const std::shared_ptr<QKModelAssetUnitActorUi>& unit : controller->getModels<QKModelAssetUnitActorUi>()) {
    if (!actor && unit->name() == name) actor = unit;
  }
  if (!actor) return nullptr;
  // update recognises entities to clean up by this proxy type, so the map key must be the proxy
  // and not the entity model inside it.
  std::shared_ptr<QKModelObjectEntityProxy> proxy = QKModelObjectEntityProxy::create(name);
  std::shared_ptr<QKModelEntityAsset> entityModel = QKModelEntityAsset::create();
  entityModel->setAsset(actor);
  proxy->setAsset(actor);
  proxy->addChild(entityModel, true);
  const QKScreen3DServices& services = QKScreen3DServices::current();
  engine::RefPtr<engine::Node> entity(services.createAssetEntity(proxy));
  if (!entity) return nullptr;
  // The entity is made after the screen's mask was applied, so it needs the mask itself to be
  // drawn by the interface camera.
  entity->setCameraMask(getCameraMask(), true);
  services.startEntity(entity.get());
  // The key keeps the proxy alive, while the value is a plain pointer. The owning reference lies
  // in pendingObjects_ until update moves it to scriptEntities_.
  objectMap_[proxy] = entity.get();
  // It joins the objects updated every frame from the next frame on.
  pendingObjects_.push_back(entity);
  (parent != nullptr ? parent : contentNode_.get())->addChild(entity.get(), proxy->zDepth());
  return entity.get();
}

// Returns all matches, or an empty list. They come in the map's order, by model address, so
// callers must not rely on creation order. New entities are in the map at once, even before update
// has taken them in.
std::vector<engine::Node*> QKPScreenUi::findObjects(const std::string& name) const {
  std::vector<engine::Node*> found;
  for (const auto& [model, node] : objectMap_) {
    if (model->name() == name) found.push_back(node);
  }
  return found;
}

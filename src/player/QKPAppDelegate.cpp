/*
 * Takes the player from launch through loading to its first screen, and handles the moves to and
 * from the background. Launch sets up the view, shows the loading screen and starts a thread that
 * fills the model tables step by step. The thread reports through flags: loaded_ is raised last
 * among the results, and finishLoading takes it, then either ends the run loop with a reason or
 * prepares settings, fonts and atlases and navigates on. The password, the archive and the models
 * are shared with the thread, so they are touched elsewhere only before it starts or after it has
 * finished with them.
 */
#include "player/QKPAppDelegate.h"

#include <string.h>
#include <sys/time.h>

#include <ctime>
#include <exception>

#include "app/input/QKInputHandler.h"
#include "app/services/QKAdController.h"
#include "app/services/QKServices.h"
#include "app/settings/QKPSettingsController.h"
#include "base/QKDebugLog.h"
#include "engine/2d/LabelBMFont.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "engine/base/Random.h"
#include "engine/director/Director.h"
#include "engine/platform/GLView.h"
#include "models/QKModelGeneralSettings.h"
#include "models/QKModelLevelSection.h"
#include "models/QKModelObjectButtons.h"
#include "models/QKModelResources.h"
#include "models/QKModelScene.h"
#include "models/QKModelScreens.h"
#include "models/components/QKModelCharacterComponents.h"
#include "package/QKArchiveReader.h"
#include "package/QKModelController.h"
#include "screens/QKPGameFieldScreen.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKPScreenUi.h"
#include "screens/QKSceneTransitionController.h"

namespace {

// Showing the loading screen for longer than this marks the machine as slow.
constexpr double kLowPerformanceSeconds = 0.4;
// A window this much wider than high (or higher than wide) takes the fixed side automatically.
constexpr double kAutomaticRatio = 1.77;

// Only the automatic case looks at the window. A portrait window of 640 by 1136 has the ratio
// 1.775 and gets FIXED_WIDTH; one of 768 by 1024 has 1.33 and gets FIXED_HEIGHT. Landscape mirrors
// this.
engine::ResolutionPolicy policyFor(int screenAdjustment, int orientation, const engine::Size& window) {
  switch (screenAdjustment) {
    case 0:
      return engine::ResolutionPolicy::NO_BORDER;
    case 1:
      return engine::ResolutionPolicy::FIXED_HEIGHT;
    case 2:
      return engine::ResolutionPolicy::FIXED_WIDTH;
    default:
      // 3, automatic; values outside the enumeration are taken as automatic too.
      if (orientation == 0) {
        return window.height / window.width >= kAutomaticRatio ? engine::ResolutionPolicy::FIXED_WIDTH
                                                               : engine::ResolutionPolicy::FIXED_HEIGHT;
      }
      return window.width / window.height >= kAutomaticRatio ? engine::ResolutionPolicy::FIXED_HEIGHT
                                                             : engine::ResolutionPolicy::FIXED_WIDTH;
  }
}

}  // namespace

// The thread is joined first because its load steps read the password that is wiped next.
QKPAppDelegate::~QKPAppDelegate() {
  stopLoadingThread();
  wipePassword();
}

void QKPAppDelegate::wipePassword() {
  if (packagePassword_.empty()) return;
  // A plain memset could be dropped by the compiler, as the bytes are not read again;
  // explicit_bzero is kept. It must run before clear(), which sets the size to 0.
  explicit_bzero(packagePassword_.data(), packagePassword_.size());
  packagePassword_.clear();
}

// The order matters: setupScreen needs the general settings model, and startLoadingThread clears
// the models, so the screen is set up before the thread starts.
bool QKPAppDelegate::applicationDidFinishLaunching() {
  debugLog("[QKPAppDelegate] game loading: start");
  engine::seedRand15(static_cast<unsigned>(std::time(nullptr)));
  QKInputHandler::destroyInstance();
  QKInputHandler::getInstance();
  QKPSettingsController::destroyInstance();
  QKPSettingsController::getInstance()->setLanguage(QKServices::getInstance()->currentLanguage());
  setupScreen();

  timeval start{};
  gettimeofday(&start, nullptr);
  QKSceneTransitionController::getInstance()->runFirstScreen();
  startLoadingThread();
  timeval end{};
  gettimeofday(&end, nullptr);
  // The microsecond part may be negative and the seconds make up for it: from 10.9 s to 11.1 s
  // gives -0.8 + 1 = 0.2.
  const double elapsed =
      static_cast<double>(end.tv_usec - start.tv_usec) / 1000000.0 + static_cast<double>(end.tv_sec - start.tv_sec);
  debugLog("[QKPAppDelegate] loading time: %f", elapsed);
  // The time covers showing the first screen and starting the thread, not the loading itself,
  // which goes on in parallel.
  QKPSettingsController::getInstance()->setLowPerformance(elapsed > kLowPerformanceSeconds);
  return true;
}

void QKPAppDelegate::setupScreen() {
  QKModelController* controller = QKModelController::getInstance();
  // Without a settings model the view keeps the resolution it has.
  if (controller->getModels(QKModelGeneralSettings::staticTypeId()).empty()) return;
  std::shared_ptr<QKModelGeneralSettings> settings = QKModelGeneralSettings::getInstance();
  engine::Director* director = engine::Director::getInstance();
  const engine::Size window = director->getWinSize();
  debugLog("[QKPAppDelegate] device orientation: %d", settings->orientation());
  debugLog("[QKPAppDelegate] screen adjustment: %d", settings->screenAdjustment());
  debugLog("[QKPAppDelegate] screen size: %f %f", window.width, window.height);
  engine::GLView* view = director->getOpenGLView();
  if (view == nullptr) return;
  const engine::ResolutionPolicy policy = policyFor(settings->screenAdjustment(), settings->orientation(), window);
  // An orientation other than 0 or 1 leaves the design resolution unchanged.
  if (settings->orientation() == 1) {
    view->setDesignResolutionSize(1136, 640, policy);
  } else if (settings->orientation() == 0) {
    view->setDesignResolutionSize(640, 1136, policy);
  }
}

void QKPAppDelegate::startLoadingThread() {
  // An earlier thread must be gone before the models it fills are cleared and the flags it reads
  // and writes are reset.
  stopLoadingThread();
  QKModelController::getInstance()->clear();
  loaded_ = false;
  loadFailed_ = false;
  // Must be reset before the thread starts: a stop request left from the previous run would end
  // the loop before its first step.
  stopLoading_ = false;
  threadEnded_ = false;
  try {
    loadingThread_ = std::thread([this]() { loadingThreadMain(); });
  } catch (const std::exception& error) {
    // No thread: loading fails at once, and the next frame ends the run loop with the reason.
    debugLog("[QKPAppDelegate] the loading thread cannot start: %s", error.what());
    threadFailure_ = error.what();
    loadFailed_ = true;
    threadEnded_ = true;
    // Raised after the failure fields, so that finishLoading finds them set when it takes the
    // flag.
    loaded_.exchange(true);
  }
}

void QKPAppDelegate::stopLoadingThread() {
  // After a join the thread is no longer joinable, so repeated calls do nothing, and neither does
  // a call before the first start.
  if (!loadingThread_.joinable()) return;
  stopLoading_ = true;
  loadingThread_.join();
}

void QKPAppDelegate::loadingThreadMain() {
  QKModelController* controller = QKModelController::getInstance();
  // The controller gets the same flag, so a stop request is visible to it during a step as well as
  // to the loop between steps.
  controller->setStopRequest(&stopLoading_);
  bool ended = false;
  // An exception leaving a thread's function would terminate the process, so it is turned into a
  // failed load here.
  try {
    while (!ended && !stopLoading_.load()) {
      ended =
          controller->archiveMode() ? controller->loadStepArchive(packagePassword_) : controller->loadStepDirectory();
    }
    if (ended) loadFailed_ = controller->loadFailed();
    // Stopped between two packs (the player quits): no thread goes on deriving keys for a
    // walk that goes no further.
    if (!ended && controller->archiveReader() != nullptr) controller->archiveReader()->stopKeyDerivation();
  } catch (const std::exception& error) {
    // The package layer reports its own failures; anything that still escapes ends the load too.
    threadFailure_ = error.what();
    loadFailed_ = true;
    ended = true;
  }
  // The pointer leads into this object, so the controller must not keep it once the thread is
  // done.
  controller->setStopRequest(nullptr);
  // A stopped load leaves loaded_ false, so finishLoading does nothing for it. After this line the
  // thread no longer uses the password, the controller or the archive.
  if (ended) loaded_.exchange(true);
  threadEnded_ = true;
}

void QKPAppDelegate::finishLoading() {
  // Taking the flag and clearing it in one step makes the rest run once per load, however often
  // this is called.
  if (!loaded_.exchange(false)) return;
  wipePassword();
  QKModelController* controller = QKModelController::getInstance();
  controller->closeArchive();
  if (loadFailed_.load()) {
    // The package layer logged its text; the entry says what it means and ends with a failure.
    loadFailure_ = controller->failureAdvice();
    // The reason comes from the controller's advice if there is any, then from the caught
    // exception's text, then from the general sentence.
    if (loadFailure_.empty()) loadFailure_ = threadFailure_.empty() ? "the game could not be loaded" : threadFailure_;
    engine::Director::getInstance()->end();
    return;
  }
  debugLog("End loading data");
  // Reading the save data walks the model tables, so it has to wait until the thread has filled
  // them.
  QKPSettingsController::getInstance()->load();
  QKAdController::getInstance()->setup();

  debugLog("Start Atlas loading");
  for (const std::shared_ptr<QKModelAtlas>& atlas : controller->getModels<QKModelAtlas>()) {
    debugLog("loading atlas");
    char path[256];
    formatString(path, sizeof path, "%s/atlases/atlas_ID%d.plist", controller->dataFolder().c_str(),
                 static_cast<int>(atlas->id()));
    debugLog("%s", path);
    engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(path);
  }
  // Every font file is read once while the loading screen is up.
  for (const std::shared_ptr<QKModelFont>& font : controller->getModels<QKModelFont>()) {
    if (engine::LabelBMFont* label = font->createLabel()) label->release();
  }
  for (const std::shared_ptr<QKModelObjectButton>& button : controller->modelsOfKind<QKModelObjectButton>()) {
    button->resetIntervalCounter();
  }
  for (const std::shared_ptr<QKModelComponentHealth>& health : controller->getModels<QKModelComponentHealth>()) {
    health->setLivesLeft(health->lives());
  }
  // Raised only after settings, atlases, button counters and lives are in place; a failed load
  // returns earlier and does not reach it.
  dataLoadedFlag = true;

  debugLog("loading screens");
  QKSceneTransitionController* transitions = QKSceneTransitionController::getInstance();
  // Comes before openFirstScreen, so it acts on the screen that is current before the navigation.
  if (QKPScreenUi* screen = transitions->currentScreen()) screen->playMusic();
  openFirstScreen();
}

void QKPAppDelegate::openFirstScreen() {
  QKModelController* controller = QKModelController::getInstance();
  QKSceneTransitionController* transitions = QKSceneTransitionController::getInstance();
  const std::uint32_t section = QKPScreenManager::getInstance()->currentSection();
  // A nonzero section leads to the scene that holds it. If the section or its scene is missing,
  // the function still returns and does not fall back to the start screen.
  if (section != 0) {
    if (std::shared_ptr<QKModelLevelSection> model = controller->getModel<QKModelLevelSection>(section)) {
      if (std::shared_ptr<QKModelScene> scene = model->firstParentOfType<QKModelScene>()) transitions->navigate(scene);
    } else {
      debugLog("Error Loading. Could not find the destination scene");
    }
    return;
  }
  std::shared_ptr<QKModelScreenStart> start = controller->firstModel<QKModelScreenStart>();
  if (!start) {
    debugLog("Error Loading. No start screen");
    return;
  }
  const QKBaseAttribute* load = start->findAttribute("Load");
  std::shared_ptr<QKModel> target;
  // The target is the model at the far end of the first connection; further connections are
  // ignored. Each link is tested, so an unconnected "Load" leaves target null and ends in the
  // message below.
  if (load != nullptr && load->connectionKind() == kConnectionOutput && !load->connections().empty() &&
      load->connections().front() != nullptr && load->connections().front()->model() != nullptr) {
    target = transitions->navigate(load->connections().front()->model()->sharedFromThis());
  }
  if (!target) {
    debugLog(
        "Error Loading. Start screen is not connected: connect the loading screen's output \"Load\" to the first "
        "screen's input \"Load\"; the loading screen stays");
  }
}

void QKPAppDelegate::applicationDidEnterBackground() {
  if (QKPGameFieldScreen* gameField = QKPScreenManager::getInstance()->gameFieldScreen()) {
    // Asked before the pause button is pressed below, so that it tells whether the game was still
    // running when it went to the background.
    if (!gameField->isPaused()) gameField->skipNextInterstitial();
    debugLog("[QKPAppDelegate] send game to pause");
    gameField->onPauseButton(nullptr);
  }
  QKPSettingsController::getInstance()->save();
  engine::Director::getInstance()->stopAnimation();
  engine::SimpleAudioEngine::getInstance()->pauseBackgroundMusic();
  engine::AudioEngine::pauseAll();
}

void QKPAppDelegate::applicationWillEnterForeground() {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  // Reading the save data walks the model tables, which a running loading thread is filling:
  // the end of loading reads it then. The background step saved the running game's script
  // settings, so the store holds nothing newer: they stay as the game has them.
  if (!loadingThreadRuns()) settings->load(QKPSettingsController::ScriptSettingsLoad::kKeepRunning);
  engine::Director::getInstance()->startAnimation();
  // The mute settings are read after the load above, so freshly read values decide what resumes.
  // While the loading thread runs, the values already in memory decide.
  if (!settings->isEffectsMuted()) engine::AudioEngine::resumeAll();
  if (!settings->isMusicMuted()) engine::SimpleAudioEngine::getInstance()->resumeBackgroundMusic();
}

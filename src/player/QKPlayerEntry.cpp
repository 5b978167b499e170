#include "player/QKPlayerEntry.h"

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <exception>

#include "app/controls/QKPObjectAccelerometer.h"
#include "app/input/QKInputHandler.h"
#include "app/input/QKPInputController.h"
#include "app/settings/QKPSettingsController.h"
#include "app/settings/QKSaveFolder.h"
#include "base/QKDebugLog.h"
#include "components/QKCompound.h"
#include "engine/audio/ModuleCheck.h"
#include "engine/audio/SoundWork.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/director/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/GLViewImpl.h"
#include "engine/platform/QuitSignals.h"
#include "engine/platform/UserDefault.h"
#include "models/QKModelClassRegistry.h"
#include "models/QKModelGeneralSettings.h"
#include "package/QKModelController.h"
#include "package/QKProjectLoad.h"
#include "player/QKPAppDelegate.h"
#include "player/QKWindowMode.h"
#include "screens/QKPScreenManager.h"
#include "screens/QKSceneTransitionController.h"
#include "screens/QKScreenSeams.h"
#include "script/host/QKScriptController.h"
#include "script/host/QKScriptReporter.h"
#include "scriptclasses/QKScriptClasses.h"
#include "scriptclasses/QKScriptSettings.h"
#include "world2d/QKPScreenScene.h"
#include "world3d/QKScreenScene3D.h"

namespace {

// The view's name and its first size, and the design sizes of the two orientations.
constexpr char kViewName[] = "RIVevaro";
constexpr float kLandscapeWidth = 1136.0f;
constexpr float kLandscapeHeight = 640.0f;
constexpr float kFrameInterval = 1.0f / 60.0f;
constexpr char kIconFile[] = "icon.ico";
// A quit's bounds, timed from the quit (the signal, the window's close seen, the game's own exit).
// The frame in progress ends: a running script is stopped at its next check (its watchdog asks
// at every tick, 0.1 s), and the rest of the frame calls no script and draws little. A frame that
// runs long for work that ends (drawing, loading, a machine too busy to run the main thread) is
// waited for, and the removal hooks run after it; but from kHeldCallCut after the quit on, a call
// into scripts that has computed on for kHeldCallProcessor since the quit, more than the tick
// before its first check and its way to a check take, is cut at once: it is in a native call with
// no point to stop at, which no hook could follow.
constexpr std::chrono::milliseconds kHeldCallCut{800};
constexpr std::chrono::milliseconds kHeldCallProcessor{150};
// The process ends this long after the quit at the latest, whatever runs (a native call with no
// point to stop at, a frame that has not ended), the deadline's last words included: a quit ends
// within 5 s on a busy machine too, where the system took up to 0.6 s more to take a player of
// 450 MB down (at three times the cores' load; a cut at 4.5 s ended quits in 4.8 to 5.1 s).
constexpr std::chrono::milliseconds kQuitEnd{4300};
// What the deadline's last words may take: the count of the script errors repeated since their
// lines were written, once the lines' lock is had (the main thread may be writing a line).
constexpr std::chrono::milliseconds kLastWordsLockWait{50};
constexpr std::chrono::milliseconds kLastWordsTime{80};
// Once the frame loop has ended, the running scene's removal hooks run, each under the call
// budget as in the game and all of them until the quit's save (their own saves, which a busy
// machine stretches, included): a hook still running then is stopped at its next check, as is a
// later one that runs longer than a tick of the watchdog. Then the save data is written with
// what the hooks changed, until the deadline's last words: the scripts' text is made and the
// file written (a write of 30 MiB held a busy machine for a second).
constexpr std::chrono::milliseconds kQuitSaveTime{1000};
constexpr std::chrono::milliseconds kRemovalHooksTime = kQuitEnd - kLastWordsTime - kQuitSaveTime;

// True when the package exists and is not empty; the package is not read for this.
bool packageIsPresent() {
  const std::string path = engine::FileUtils::getInstance()->fullPathForFilename(kProjectPackagePath);
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

void wipe(std::string& secret) {
  if (secret.empty()) return;
  explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

// What could not be loaded, named: the package, or the data folder without one.
std::string describeLoadFailure(const std::string& reason) {
  const char* what = QKModelController::getInstance()->archiveMode() ? kProjectPackagePath : "data";
  return "cannot load the game from " + engine::FileUtils::getInstance()->fullPathForFilename(what) + ": " + reason;
}

// Scripts run from here on stop at their next check once the time point is past: a quit's own
// time, not the window's close (which a lost display cannot answer).
void stopScriptsAt(std::chrono::steady_clock::time_point end) {
  QKScriptController::setQuitProbe([end] { return std::chrono::steady_clock::now() >= end; });
}

}  // namespace

void saveAtTheEnd() {
  if (!dataLoadedFlag) return;
  QKPSettingsController::getInstance()->save();
}

namespace {

// The deadline's last steps before its cut, while the main thread may be anywhere (in a long
// call, a removal hook, the save's write): a write in progress leaves its temporary file to
// nobody, so it goes and the save stays the last whole one; a module check's program goes with
// the player; and the count of the script errors repeated since their lines were written.
void endAtTheCut() {
  engine::FileUtils::endWritesForTheExit();
  engine::killModuleChecksForTheExit();
  jsFlushRepeatedErrorsFromAnyThread(kLastWordsLockWait);
}

// Asked by the deadline's thread alone.
bool scriptsHeldAtTheQuit() {
  static QKScriptController::CallLook look;
  return look.held(kHeldCallProcessor);
}

}  // namespace

void shutDownPlayer(bool releaseModels, bool save) {
  // Scripts run while the game is taken down are quitting too.
  QKScriptController::setQuitProbe([] { return true; });
  QKSceneTransitionController::destroyInstance();
  QKPScreenManager::destroyInstance();
  QKPInputController::destroyInstance();
  QKInputHandler::destroyInstance();
  QKPObjectAccelerometer::destroyInstance();
  engine::PoolManager::getInstance()->getCurrentPool()->clear();
  engine::Director::destroyInstance();
  // The running scene has gone with its removal hooks; the models the save walks are still here.
  if (save) saveAtTheEnd();
  if (releaseModels) QKModelController::getInstance()->clear();
  releaseSaveFolder();
  QKScriptController::setQuitProbe(nullptr);
}

void installPlayerLayers() {
  installModelClasses();
  installScreens();
  installWorld2d();
  installWorld3d();
  installComponents();
  installScriptClasses();
  installScriptSettings();
}

bool preparePlayer(QKPAppDelegate& delegate, QKPlayerOptions& options, std::string& failure) {
  engine::Director* director = engine::Director::getInstance();
  if (options.createWindow && director->getOpenGLView() == nullptr) {
    engine::GLViewImpl* view = engine::GLViewImpl::createWithRect(
        kViewName, engine::Rect(0.0f, 0.0f, kLandscapeWidth, kLandscapeHeight), 1.0f, false, &failure);
    if (view == nullptr) return false;
    director->setOpenGLView(view);
  }
  director->setAnimationInterval(kFrameInterval);
  // A save's wait for the disk holds the frame: it counts to the budget of the script that saves.
  engine::UserDefault::setWriteWatcher(&QKScriptController::blockingWait);
  engine::UserDefault::setMaxFileBytes(kSaveFileMaxBytes);
  engine::UserDefault::setEntryBound(&boundSaveDataEntries);
  // A script that runs long is stopped when the player is to quit meanwhile.
  QKScriptController::setQuitProbe([] {
    engine::GLView* view = engine::Director::getInstance()->getOpenGLView();
    return view != nullptr && view->closeRequested();
  });

  QKModelController* controller = QKModelController::getInstance();
  controller->clear();
  controller->setArchiveMode(packageIsPresent());
  bool opened = false;
  try {
    opened = controller->openPackage(kProjectPackagePath, options.storedPassword);
    if (!opened) {
      failure = describeLoadFailure(controller->failureAdvice().empty() ? std::string("no game data")
                                                                        : controller->failureAdvice());
    }
  } catch (const std::exception& error) {
    // The package layer reports its own failures; anything that still escapes ends here.
    failure = describeLoadFailure(error.what());
  }
  if (!opened) {
    wipe(options.storedPassword);
    return false;
  }

  std::shared_ptr<QKModelGeneralSettings> settings = QKModelGeneralSettings::getInstance();
  useSaveFolder(settings->applicationName(), settings->userId());
  QKPSettingsController::getInstance()->load();
  engine::GLView* view = director->getOpenGLView();
  if (view != nullptr) {
    view->setViewName(settings->applicationName());
    view->setWindowTitle(settings->applicationName());
    view->setWindowModeHandler([](bool fullscreen) { setWindowMode(fullscreen); });
    setWindowMode(QKPSettingsController::getInstance()->isFullscreen());
  }
  // "%b" is part of the text, not a format.
  printStdout("%s", "Steam Started: %b0");
  if (view != nullptr) view->setWindowIcon(kIconFile);

  delegate.setPackagePassword(options.storedPassword);
  wipe(options.storedPassword);
  if (view != nullptr) {
    const bool landscape = settings->orientation() == 1;
    view->setDesignResolutionSize(landscape ? kLandscapeWidth : kLandscapeHeight,
                                  landscape ? kLandscapeHeight : kLandscapeWidth, view->getResolutionPolicy());
  }
  return true;
}

int runPlayer(QKPAppDelegate& delegate, QKPlayerOptions options) {
  std::string failure;
  int result = 1;
  if (preparePlayer(delegate, options, failure)) {
    // From here on the run loop serves SIGINT and SIGTERM, and a quit has its deadline, from the
    // moment it is seen: the window's close and the game's own exit are told as soon as they come,
    // while the main thread may still be in a long call.
    if (options.endProcess) {
      engine::setQuitLastWords(endAtTheCut);
      engine::setQuitHeldCheck(scriptsHeldAtTheQuit);
      engine::QuitDeadline deadline;
      deadline.held = kHeldCallCut;
      deadline.end = kQuitEnd;
      deadline.lastWords = kLastWordsTime;
      engine::startQuitDeadline(deadline);
      if (engine::GLView* view = engine::Director::getInstance()->getOpenGLView()) {
        view->watchForClose(engine::requestQuit);
      }
    }
    engine::setQuitAtOnce(false);
    result = delegate.run();
    if (!delegate.loadFailure().empty()) {
      failure = describeLoadFailure(delegate.loadFailure());
      result = 1;
    }
  }
  if (options.endProcess) {
    // The loop ended for a signal, the window's close, the game's own exit or the display's loss,
    // however long after the quit: what follows has the rest of the deadline, and the process ends
    // with the loop's code either way (1 once the display was lost, whenever that was).
    engine::setQuitExitCode(result);
    engine::beginLastSteps();
    engine::requestQuit();
  }
  // A loading thread still at work (the window closed during loading) stops first.
  delegate.stopLoadingThread();
  if (options.endProcess) {
    // The running scene's removal hooks run (a script saves in onRemove), then the save data is
    // written: what the player changed that the save-data controller keeps until its next save
    // (the selected character, flags a script set, refill timers, coins), the hooks' changes
    // included. A save replaces the file whole, so a cut by the deadline leaves the last one. The
    // rest of the game, taken down part by part (the entities, the script engine's objects one by
    // one, the models), took seconds for a scene full of what scripts made; the system frees it
    // all at once.
    // A script error repeated since its line was last written: the count, before the hooks (a
    // cut of theirs would lose it).
    jsFlushRepeatedErrors();
    if (dataLoadedFlag) {
      const std::chrono::steady_clock::time_point quitAt =
          std::min(engine::quitAskedAt(), std::chrono::steady_clock::now());
      if (QKScene3DScreen* world = QKSceneTransitionController::getInstance()->currentScene3D()) {
        // The hooks run under their own time, not the quit's stop: each has the call budget, and
        // all of them together until kRemovalHooksTime after the quit. No frame waits for them:
        // a save's wait for the disk, which a busy machine stretches (a write of 30 MiB held
        // for a second), counts to that time, not to a hook's budget.
        stopScriptsAt(quitAt + kRemovalHooksTime);
        QKScriptController::setBudgetCountsWaits(false);
        world->runRemoveHooks();
      }
      // The scripts' text made under the save's own time: a hook stopped at its end stops no save.
      stopScriptsAt(quitAt + kRemovalHooksTime + kQuitSaveTime);
      QKScriptController::setBudgetCountsWaits(false);
      saveAtTheEnd();
    }
    // And those the hooks repeated.
    jsFlushRepeatedErrors();
    if (!failure.empty()) printStderr("qkplayer: %s\n", failure.c_str());
    // A module check at work ends with its program, killed and reaped, not left behind.
    engine::stopAllSoundWork();
    if (engine::GLViewImpl::displayLost()) {
      printStderr(
          "qkplayer: the display %s closed while the game played (its X server ended, or the connection to it "
          "broke): the game ends, what it holds saved; start it again on a running display\n",
          engine::GLViewImpl::lostDisplayPlace());
      result = 1;
    }
    std::_Exit(result);
  }
  // The models of a load that never finished are left to the end of the process, which is at
  // hand: freeing hundreds of thousands of them one by one would keep a quit waiting for seconds.
  shutDownPlayer(dataLoadedFlag, true);
  // Last, behind the lines of taking the game down: what a person reads first.
  if (!failure.empty()) printStderr("qkplayer: %s\n", failure.c_str());
  return result;
}

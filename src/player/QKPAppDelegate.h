// The player's application object, which the engine's run loop calls: at launch it sets the
// screen up, shows the loading screen and starts the loading thread that reads every pack of
// the project; every frame of the loading screen it asks finishLoading, which completes the
// start-up on the main thread once the thread is done and opens the game's first screen. It
// also pauses and saves when the window goes to the background.
//
// Threads: the main thread and the loading thread. The loading thread alone fills the model
// controller while it runs; the main thread meanwhile only shows the loading screen and reads
// the atomic progress and the atomic loaded flag (a return to the foreground leaves the save
// data, which walks the models, to the end of loading).
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "engine/director/Application.h"
#include "screens/QKScreenSeams.h"

class QKPAppDelegate final : public engine::Application, public QKLoadingFinisher {
 public:
  QKPAppDelegate() = default;
  // Stops a loading thread that still runs and wipes the password.
  ~QKPAppDelegate() override;

  bool applicationDidFinishLaunching() override;
  void applicationDidEnterBackground() override;
  void applicationWillEnterForeground() override;
  void finishLoading() override;

  // The package password in its stored form, which every load step of the package needs; wiped
  // once loading has ended.
  void setPackagePassword(const std::string& storedPassword) { packagePassword_ = storedPassword; }
  bool holdsPackagePassword() const { return !packagePassword_.empty(); }
  // Chooses the resolution policy from the general settings and sets the design resolution.
  void setupScreen();
  // Clears the model controller and starts the loading thread.
  void startLoadingThread();
  // Asks a running loading thread to stop after its current step and waits for it (the end of
  // the program, or a test).
  void stopLoadingThread();
  // True once the loading thread has ended (with or without success).
  bool loadingThreadEnded() const { return threadEnded_.load(); }
  // True from the loading thread's start until it has ended: the model tables are its own.
  bool loadingThreadRuns() const { return loadingThread_.joinable() && !threadEnded_.load(); }
  // Why loading failed, empty while it has not; once set, finishLoading ends the run loop.
  const std::string& loadFailure() const { return loadFailure_; }

 private:
  void loadingThreadMain();
  void openFirstScreen();
  void wipePassword();

  std::string packagePassword_;
  std::atomic<bool> loaded_{false};
  std::atomic<bool> loadFailed_{false};
  std::atomic<bool> stopLoading_{false};
  std::atomic<bool> threadEnded_{false};
  std::thread loadingThread_;
  std::string loadFailure_;
  // What escaped the package layer on the loading thread (read once the thread has ended).
  std::string threadFailure_;
};

// The player's services facade: what a platform would offer beyond the engine (store,
// leaderboards, sharing, messages, haptics) as the desktop's stand-ins, which answer at once or
// do nothing, and the two real desktop duties: closing the game window and switching it between
// full screen and windowed. Main thread only.
#pragma once

#include <functional>
#include <string>

class QKServices {
 public:
  static QKServices* getInstance();
  QKServices(const QKServices&) = delete;
  QKServices& operator=(const QKServices&) = delete;

  // "EN": the language given to the save data at launch.
  std::string currentLanguage() const { return "EN"; }
  // "Windows": the platform name the scripts read.
  std::string platformName() const { return "Windows"; }
  // "default": no store, so the ad controller stays idle.
  std::string storePlatform() const { return "default"; }

  // Logs "Exit", prints "Doing exit..." and asks the window to close; the run loop then ends.
  void exitGame();
  // Asks the window to switch to full screen or windowed; the switch happens on the main
  // thread at the next event pump.
  void requestWindowMode(bool fullscreen);

  void onScreenEnter(const std::string& name);
  void onScreenExit(const std::string& name);
  // Logs "Perform haptic feedback"; the level is not used.
  void sendHapticFeedback(int level = 0);
  // Shows nothing and answers yes (1) at once when there is a callback.
  void showMessage(const std::string& text, std::function<void(int answer)> callback);
  // Never set on the desktop.
  bool statusFlag() const { return false; }
  // The score a leaderboard would get, by the general settings' "Score Type"; the desktop
  // sends nothing.
  int leaderboardScore() const;
  void submitLeaderboardScore() const;
  void shareScore(const std::string& text) const;
  // The desktop has no game-services screen.
  void showGameServices() {}
  // Interface screens highlight no default button on the desktop.
  bool highlightsButtons() const { return false; }
  // The desktop opens no pages.
  void openUrl(const std::string& /*address*/) {}
  void openSocialPage(const std::string& /*address*/, const std::string& /*pageId*/) {}
  // The desktop has no store to review the game in.
  void requestStoreReview() {}

 private:
  QKServices() = default;

  std::function<void(int)> messageCallback_;
};

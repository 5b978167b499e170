// The save-data controller: coins, scores, unlocks, inventory, checkpoints and player flags.
// For now it carries the flags that start-up, the screens and the models read (selected
// character, ads removed, full screen, low performance, the two mute flags, the language) and
// the save rule that nothing is written before loading has finished; the save-data work
// completes it with the store it loads from and saves to.
#pragma once

#include <string>

#include "models/QKModelHostServices.h"

// Set once loading has finished and every model is present (the application delegate sets it,
// nothing clears it); saving is refused before. Main thread only.
extern bool dataLoadedFlag;

class QKPSettingsController final : public QKSaveDataReader {
 public:
  // The controller, made on first use on the main thread; it is the models' save-data reader
  // while it lives.
  static QKPSettingsController* getInstance();
  // Deletes the controller; the next getInstance makes a fresh one (the application delegate
  // does so at launch).
  static void destroyInstance();
  ~QKPSettingsController() override;
  QKPSettingsController(const QKPSettingsController&) = delete;
  QKPSettingsController& operator=(const QKPSettingsController&) = delete;

  // Reads the save data (start-up, end of loading, return to the foreground).
  void load();
  // Writes the save data; refused, with a log line, until dataLoadedFlag is set.
  void save();
  // How many loads and accepted saves this controller ran.
  int loadCount() const { return loadCount_; }
  int saveCount() const { return saveCount_; }

  void setLanguage(const std::string& language) { language_ = language; }
  const std::string& language() const { return language_; }

  // Index of the selected character in the controller's list of character asset models.
  int selectedCharacter() const override { return selectedCharacter_; }
  void setSelectedCharacter(int index) { selectedCharacter_ = index; }
  // True once the player has removed the ads: no ads are shown and screens stop counting shows.
  bool isAdsRemoved() const override { return adsRemoved_; }
  void setAdsRemoved(bool removed) { adsRemoved_ = removed; }
  bool isFullscreen() const { return fullscreen_; }
  void setFullscreen(bool fullscreen) { fullscreen_ = fullscreen; }
  // Set at launch when showing the loading screen took long: costly effects are left out.
  bool isLowPerformance() const { return lowPerformance_; }
  void setLowPerformance(bool low) { lowPerformance_ = low; }
  bool isEffectsMuted() const { return effectsMuted_; }
  void setEffectsMuted(bool muted) { effectsMuted_ = muted; }
  bool isMusicMuted() const { return musicMuted_; }
  void setMusicMuted(bool muted) { musicMuted_ = muted; }

 private:
  QKPSettingsController();

  std::string language_ = "EN";
  int selectedCharacter_ = 0;
  bool adsRemoved_ = false;
  bool fullscreen_ = false;
  bool lowPerformance_ = false;
  bool effectsMuted_ = false;
  bool musicMuted_ = false;
  int loadCount_ = 0;
  int saveCount_ = 0;
};

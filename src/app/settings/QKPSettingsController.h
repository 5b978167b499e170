// The save-data controller: coins, scores, unlocks, inventory, checkpoints and player flags.
// For now it carries only the selected character, which the character models read, and the
// ads-removed flag, which the screen models read; the save-data work completes it.
#pragma once

#include "models/QKModelHostServices.h"

class QKPSettingsController final : public QKSaveDataReader {
 public:
  // The controller, made on first use on the main thread; it lives until the process ends.
  static QKPSettingsController* getInstance();

  // Index of the selected character in the controller's list of character asset models.
  int selectedCharacter() const override { return selectedCharacter_; }
  void setSelectedCharacter(int index) { selectedCharacter_ = index; }
  // True once the player has removed the ads: no ads are shown and screens stop counting shows.
  bool isAdsRemoved() const override { return adsRemoved_; }
  void setAdsRemoved(bool removed) { adsRemoved_ = removed; }

 private:
  QKPSettingsController() { QKSaveDataReader::install(this); }

  int selectedCharacter_ = 0;
  bool adsRemoved_ = false;
};

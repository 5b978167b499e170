// The save-data controller: coins, scores, unlocks, inventory, checkpoints and player flags.
// For now it carries only the selected character, which the character models read; the
// save-data work completes it.
#pragma once

class QKPSettingsController {
 public:
  // The controller, made on first use on the main thread; it lives until the process ends.
  static QKPSettingsController* getInstance();

  // Index of the selected character in the controller's list of character asset models.
  int selectedCharacter() const { return selectedCharacter_; }
  void setSelectedCharacter(int index) { selectedCharacter_ = index; }

 private:
  QKPSettingsController() = default;

  int selectedCharacter_ = 0;
};

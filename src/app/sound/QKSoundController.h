// The mute buttons of one screen: the buttons whose action is "kMuteAllSound",
// "kMuteSoundEffects" or "kMuteBackgroundMusic" switch the save data's mute flags, show
// themselves selected while their kind is muted, and bring the music back when it is unmuted.
// Each screen has its own controller; the flags apply to every screen and are saved when a
// button switches them. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QKModelSound;

// A mute button as the controller uses it.
class QKMuteButton {
 public:
  // Shows the selected or the normal image, without the sound and handlers of a press.
  virtual void showSelected(bool selected) = 0;
  // What a click on the button does.
  virtual void setClickAction(std::function<void()> action) = 0;

 protected:
  ~QKMuteButton() = default;
};

// The screen as its sound controller uses it.
struct QKSoundScreen {
  std::function<void()> stopScreenMusic;
  std::function<void()> playScreenMusic;
  // The screen's buttons with the action, in lookup order.
  std::function<std::vector<QKMuteButton*>(const std::string& action)> screenMuteButtons;
};

class QKSoundController {
 public:
  // The functions reach the screen, which owns the controller.
  explicit QKSoundController(QKSoundScreen screen) : screen_(std::move(screen)) {}
  QKSoundController(const QKSoundController&) = delete;
  QKSoundController& operator=(const QKSoundController&) = delete;

  // Takes the screen's mute buttons, gives them their clicks and shows the flags on them.
  void bindMuteButtons();

  // The clicks: both kinds unmuted when both were muted, else both muted; or one kind switched.
  void toggleAll();
  void toggleEffects();
  void toggleMusic();

  void muteMusic();
  // Starts again the track that played when the music was muted, from its beginning, else the
  // screen's music, else the first screen music of the game.
  void unmuteMusic();
  // Also stops every effect that plays.
  void muteEffects();
  void unmuteEffects();
  void refreshMuteAllButtons();

 private:
  void save();

  QKSoundScreen screen_;
  std::vector<QKMuteButton*> muteAllButtons_;
  std::vector<QKMuteButton*> effectButtons_;
  std::vector<QKMuteButton*> musicButtons_;
  std::shared_ptr<QKModelSound> rememberedMusic_;
  bool rememberedLoop_ = false;
};

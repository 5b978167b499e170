/*
 * Each mute method returns at once when its flag already has the wanted value; otherwise it sets
 * the flag, redraws the buttons and then stops or starts sound. The click toggles decide from the
 * flags and save afterwards, so a direct call to a mute method changes a flag without saving it.
 * The remembered track links muteMusic to the next unmuteMusic of the same controller.
 */
#include "app/sound/QKSoundController.h"

#include "app/settings/QKPSettingsController.h"
#include "app/sound/QKSound.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "models/QKModelScreens.h"
#include "package/QKModelController.h"

namespace {

QKPSettingsController* settings() { return QKPSettingsController::getInstance(); }

bool musicPlaying() { return engine::SimpleAudioEngine::getInstance()->isBackgroundMusicPlaying(); }

void showAll(const std::vector<QKMuteButton*>& buttons, bool selected) {
  for (QKMuteButton* button : buttons) button->showSelected(selected);
}

}  // namespace

void QKSoundController::bindMuteButtons() {
  muteAllButtons_ = screen_.screenMuteButtons("kMuteAllSound");
  effectButtons_ = screen_.screenMuteButtons("kMuteSoundEffects");
  musicButtons_ = screen_.screenMuteButtons("kMuteBackgroundMusic");
  // The click actions capture this, so none may run after the controller is gone.
  for (QKMuteButton* button : muteAllButtons_) button->setClickAction([this] { toggleAll(); });
  for (QKMuteButton* button : effectButtons_) button->setClickAction([this] { toggleEffects(); });
  for (QKMuteButton* button : musicButtons_) button->setClickAction([this] { toggleMusic(); });
  refreshMuteAllButtons();
  showAll(effectButtons_, settings()->isEffectsMuted());
  showAll(musicButtons_, settings()->isMusicMuted());
}

// With just one kind muted, a click mutes the other too, since the call for the muted kind returns
// early; the next click unmutes both.
void QKSoundController::toggleAll() {
  if (settings()->isEffectsMuted() && settings()->isMusicMuted()) {
    unmuteEffects();
    unmuteMusic();
  } else {
    muteEffects();
    muteMusic();
  }
  save();
}

void QKSoundController::toggleEffects() {
  if (settings()->isEffectsMuted()) {
    unmuteEffects();
  } else {
    muteEffects();
  }
  save();
}

void QKSoundController::toggleMusic() {
  if (settings()->isMusicMuted()) {
    unmuteMusic();
  } else {
    muteMusic();
  }
  save();
}

void QKSoundController::save() { settings()->save(); }

void QKSoundController::muteMusic() {
  if (settings()->isMusicMuted()) return;
  // Read before the music is stopped, because a delete-when-done sound frees itself then; the
  // shared model pointer outlasts it.
  if (QKSound* playing = currentMusicSound()) {
    rememberedMusic_ = playing->model();
    rememberedLoop_ = playing->isLooping();
  }
  settings()->setMusicMuted(true);
  showAll(musicButtons_, true);
  refreshMuteAllButtons();
  screen_.stopScreenMusic();
}

void QKSoundController::unmuteMusic() {
  if (!settings()->isMusicMuted()) return;
  // Must precede playOnce, as a sound does nothing while its kind is muted.
  settings()->setMusicMuted(false);
  showAll(musicButtons_, false);
  refreshMuteAllButtons();
  if (rememberedMusic_) QKSound::playOnce(rememberedMusic_, 0, rememberedLoop_, true);
  // Each fallback runs only if the one before left no music playing.
  if (!musicPlaying()) screen_.playScreenMusic();
  if (!musicPlaying()) {
    for (const std::shared_ptr<QKModelScreen>& screen : QKModelController::getInstance()->getModels<QKModelScreen>()) {
      if (!screen->music()) continue;
      QKSound::playOnce(screen->music(), 0, screen->loopMusic(), true);
      break;
    }
  }
  rememberedMusic_.reset();
  rememberedLoop_ = false;
}

void QKSoundController::muteEffects() {
  if (settings()->isEffectsMuted()) return;
  // Set before the stop, so that a sound's completion run by it cannot start a new effect.
  settings()->setEffectsMuted(true);
  showAll(effectButtons_, true);
  refreshMuteAllButtons();
  stopAllEffects();
}

void QKSoundController::unmuteEffects() {
  if (!settings()->isEffectsMuted()) return;
  settings()->setEffectsMuted(false);
  showAll(effectButtons_, false);
  refreshMuteAllButtons();
}

void QKSoundController::refreshMuteAllButtons() {
  showAll(muteAllButtons_, settings()->isEffectsMuted() && settings()->isMusicMuted());
}

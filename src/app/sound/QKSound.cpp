/*
 * Plays a sound model as an effect on AudioEngine or as background music on SimpleAudioEngine, and
 * lists the live sounds so that they can be paused, resumed or stopped together. A playing effect
 * is known by its engine id; the music has the id -1 and is the one sound gCurrentMusic points at.
 * With deleteWhenDone_ set, stop(), a failed play() and the end of an effect can delete the
 * object, so a caller must not touch it afterwards.
 */
#include "app/sound/QKSound.h"

#include <algorithm>

#include "app/settings/QKPSettingsController.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/SimpleAudioEngine.h"
#include "models/QKModelResources.h"

namespace {

// Never destroyed: sounds that still play at exit stay reachable from it.
std::vector<QKSound*>& gLiveSounds = *new std::vector<QKSound*>();
QKSound* gCurrentMusic = nullptr;

// Compares pointers without reading the object, so it can be asked about a sound that is already
// freed.
bool isLive(const QKSound* sound) {
  return std::find(gLiveSounds.begin(), gLiveSounds.end(), sound) != gLiveSounds.end();
}

engine::SimpleAudioEngine* music() { return engine::SimpleAudioEngine::getInstance(); }

}  // namespace

const std::vector<QKSound*>& liveSounds() { return gLiveSounds; }

QKSound* currentMusicSound() { return gCurrentMusic; }

QKSound::QKSound(std::shared_ptr<QKModelSound> model, int ownerKey) : model_(std::move(model)), ownerKey_(ownerKey) {
  gLiveSounds.push_back(this);
}

QKSound::~QKSound() {
  // Keeps the stop() below from deleting this object a second time.
  deleteWhenDone_ = false;
  if (completion_) {
    // Moved out first, so that the completion runs once and finds completion_ empty. The sound is
    // still listed and may still play while it runs.
    std::function<void()> completion = std::move(completion_);
    completion_ = nullptr;
    completion();
  }
  stop();
  gLiveSounds.erase(std::remove(gLiveSounds.begin(), gLiveSounds.end(), this), gLiveSounds.end());
  if (gCurrentMusic == this) gCurrentMusic = nullptr;
}

QKSound* QKSound::playOnce(const std::shared_ptr<QKModelSound>& model, int ownerKey, bool loop, bool asMusic) {
  if (!model) return nullptr;
  auto* sound = new QKSound(model, ownerKey);
  sound->play(loop, asMusic);
  // Muted, or the file could not be played: nothing would ever free it.
  if (sound->state() == kStopped) {
    delete sound;
    return nullptr;
  }
  // Set only after play() has succeeded: with the flag set earlier, a failed start would delete
  // the sound before its state is read.
  sound->setDeleteWhenDone(true);
  return sound;
}

void QKSound::play(bool loop, bool asMusic) {
  QKPSettingsController* settings = QKPSettingsController::getInstance();
  if (asMusic ? settings->isMusicMuted() : settings->isEffectsMuted()) return;
  if (!model_) return;
  // Held off while play() runs, so that stopping this sound's own music does not delete it
  // halfway.
  const bool deleteWhenDone = deleteWhenDone_;
  deleteWhenDone_ = false;

  int earlierId = -1;
  if (gCurrentMusic == this) {
    stop();
  } else {
    // An effect already playing is not stopped yet: its id is kept until the new playback has
    // started, so a failed start leaves it running.
    earlierId = effectId_;
  }

  const std::string path = model_->filePath();
  bool started = true;
  if (asMusic) {
    // This is another sound, as this one's own music was stopped above. It may delete itself here.
    if (gCurrentMusic != nullptr) gCurrentMusic->stop();
    music()->playBackgroundMusic(path.c_str(), loop);
    effectId_ = -1;
    state_ = kPlaying;
    gCurrentMusic = this;
    musicLoop_ = loop;
  } else {
    const int id = engine::AudioEngine::play2d(path, loop, 1.0f);
    if (id != engine::AudioEngine::INVALID_AUDIO_ID) {
      effectId_ = id;
      state_ = kPlaying;
      if (!loop) installFinishHandler();
    } else {
      // The engine logged the file. The earlier playback, if any, goes on as it was.
      started = false;
      earlierId = -1;
    }
  }
  if (earlierId != -1) {
    engine::AudioEngine::setFinishCallback(earlierId, nullptr);
    engine::AudioEngine::stop(earlierId);
  }
  deleteWhenDone_ = deleteWhenDone;
  // Nothing plays that would ever free it.
  if (!started && deleteWhenDone_ && state_ == kStopped) delete this;
}

void QKSound::installFinishHandler() {
  engine::AudioEngine::setFinishCallback(effectId_,
                                         [this](int audioId, const std::string&) { onEffectFinished(audioId); });
}

void QKSound::onEffectFinished(int audioId) {
  // The end of an earlier playback must not mark the present one as stopped.
  if (audioId != effectId_) return;
  effectId_ = -1;
  state_ = kStopped;
  if (deleteWhenDone_) delete this;
}

void QKSound::stop() {
  if (state_ == kStopped) return;
  const bool deleteWhenDone = deleteWhenDone_;
  deleteWhenDone_ = false;
  if (effectId_ != -1) {
    engine::AudioEngine::setFinishCallback(effectId_, nullptr);
    engine::AudioEngine::stop(effectId_);
  } else if (gCurrentMusic == this) {
    music()->stopBackgroundMusic(true);
    gCurrentMusic = nullptr;
    musicLoop_ = false;
  }
  effectId_ = -1;
  state_ = kStopped;
  // Tests the local copy, as the member was cleared above. The state is kStopped by now, so the
  // destructor's own stop() returns at once.
  if (deleteWhenDone) delete this;
}

void QKSound::pause() {
  if (state_ != kPlaying) return;
  if (effectId_ != -1) {
    engine::AudioEngine::pause(effectId_);
  } else if (gCurrentMusic == this) {
    music()->pauseBackgroundMusic();
  }
  state_ = kPaused;
}

void QKSound::resume() {
  if (state_ != kPaused) return;
  if (effectId_ != -1) {
    engine::AudioEngine::resume(effectId_);
  } else if (gCurrentMusic == this) {
    music()->resumeBackgroundMusic();
  }
  state_ = kPlaying;
}

void QKSound::setVolume(float volume) {
  if (state_ == kStopped) return;
  if (effectId_ != -1) {
    engine::AudioEngine::setVolume(effectId_, volume);
  } else if (gCurrentMusic == this) {
    music()->setBackgroundMusicVolume(volume);
  }
}

float QKSound::volume() const {
  if (state_ == kStopped) return 0.0f;
  if (effectId_ != -1) return engine::AudioEngine::getVolume(effectId_);
  if (gCurrentMusic == this) return music()->getBackgroundMusicVolume();
  return 0.0f;
}

bool QKSound::isLooping() const { return effectId_ != -1 ? engine::AudioEngine::isLoop(effectId_) : musicLoop_; }

// play() gives a looping effect no finish handler, so it is installed here, before the loop is
// turned off, and the end of the last pass is reported.
void QKSound::watchLoopEnd() {
  if (effectId_ == -1 || !engine::AudioEngine::isLoop(effectId_)) return;
  installFinishHandler();
  engine::AudioEngine::setLoop(effectId_, false);
}

void pauseAllSounds(int ownerKey) {
  for (QKSound* sound : gLiveSounds) {
    if (ownerKey == 0 || sound->ownerKey() == ownerKey) sound->pause();
  }
}

void resumeAllSounds(int ownerKey) {
  for (QKSound* sound : gLiveSounds) {
    if (ownerKey == 0 || sound->ownerKey() == ownerKey) sound->resume();
  }
}

void stopAllSounds(int ownerKey, bool deleteThem) {
  const std::vector<QKSound*> sounds = gLiveSounds;
  std::vector<QKSound*> owned;
  for (QKSound* sound : sounds) {
    // A sound's completion may have freed another one meanwhile.
    if (!isLive(sound) || (ownerKey != 0 && sound->ownerKey() != ownerKey)) continue;
    // The flag is read before stop(), after which a sound that frees itself may be gone. The
    // others are deleted in a second pass.
    if (deleteThem && !sound->deleteWhenDone()) owned.push_back(sound);
    sound->stop();
  }
  for (QKSound* sound : owned) {
    if (isLive(sound)) delete sound;
  }
}

void stopAllEffects() {
  const std::vector<QKSound*> sounds = gLiveSounds;
  for (QKSound* sound : sounds) {
    if (isLive(sound) && sound->effectId() != -1) sound->stop();
  }
  // Comes after the sounds have updated their own state; it also ends effects that no QKSound
  // stands for. Music has the id -1 and plays on.
  engine::AudioEngine::stopAll();
}

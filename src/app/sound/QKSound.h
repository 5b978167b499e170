// One playable sound of a sound model: either the one background music track or a sound
// effect among many, which can be paused, resumed, stopped, looped and given a volume. Every
// live sound is listed, so that the sounds of one owner, or all of them, are paused, resumed or
// stopped together. The save data's mute flags silence music and effects. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

class QKModelSound;

class QKSound {
 public:
  enum State : int { kStopped = 0, kPlaying = 1, kPaused = 2 };

  // Owner key 0 belongs to no group. The sound joins liveSounds.
  QKSound(std::shared_ptr<QKModelSound> model, int ownerKey);
  // Runs the completion, stops the sound and leaves liveSounds.
  ~QKSound();
  QKSound(const QKSound&) = delete;
  QKSound& operator=(const QKSound&) = delete;

  // Nothing while the kind is muted. As music it replaces the music that plays; as an effect
  // it replaces this sound's own earlier playback. A delete-when-done sound that could not
  // start as an effect frees itself.
  void play(bool loop, bool asMusic);
  // A delete-when-done sound frees itself here.
  void stop();
  void pause();
  void resume();
  void setVolume(float volume);
  // 0 while stopped.
  float volume() const;
  bool isLooping() const;
  // A looping effect ends after its current pass and then finishes as a one-shot effect.
  void watchLoopEnd();

  // The sound deletes itself once it is stopped or finished.
  void setDeleteWhenDone(bool deleteWhenDone) { deleteWhenDone_ = deleteWhenDone; }
  bool deleteWhenDone() const { return deleteWhenDone_; }
  // Run when the sound is destroyed.
  void setCompletion(std::function<void()> completion) { completion_ = std::move(completion); }

  const std::shared_ptr<QKModelSound>& model() const { return model_; }
  int ownerKey() const { return ownerKey_; }
  int effectId() const { return effectId_; }
  int state() const { return state_; }

  // A new delete-when-done sound of the model, played at once; null for a null model. The
  // pointer is only good until the sound ends.
  static QKSound* playOnce(const std::shared_ptr<QKModelSound>& model, int ownerKey, bool loop, bool asMusic);

 private:
  void installFinishHandler();
  void onEffectFinished(int audioId);

  std::shared_ptr<QKModelSound> model_;
  int ownerKey_;
  int effectId_ = -1;
  int state_ = kStopped;
  bool deleteWhenDone_ = false;
  bool musicLoop_ = false;
  std::function<void()> completion_;
};

// Every live sound, in the order they were made.
const std::vector<QKSound*>& liveSounds();
// The sound that plays as the background music, or null.
QKSound* currentMusicSound();

// Key 0 means every live sound.
void pauseAllSounds(int ownerKey);
void resumeAllSounds(int ownerKey);
// Stops the owner's sounds; with deleteThem also frees those that would not free themselves.
void stopAllSounds(int ownerKey, bool deleteThem);
// Stops every effect that plays, the sounds' own (which free themselves when they are
// delete-when-done) and any other.
void stopAllEffects();

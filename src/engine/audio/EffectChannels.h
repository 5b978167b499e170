// Which effect plays on which mixer channel, and which effects have ended.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

namespace engine {

// The meeting point of the main thread and SDL_mixer's audio thread. SDL_mixer reports
// the end of a channel, not of an effect, and does so on its audio thread (or inside the
// halt call that stopped it); this table turns that into the id of the effect that was
// bound to the channel, and queues the id for the main thread.
//
// A stop unbinds the channel before halting it, so the end that the halt reports names
// no effect: a stopped effect is never reported as finished.
//
// Never call SDL_mixer while holding this table's lock: the audio thread holds the
// mixer's lock when it calls in here, and the opposite order would deadlock.
class EffectChannels {
 public:
  static constexpr int kNoEffect = -1;

  // Main thread.
  void resize(int channelCount);
  int channelCount() const;
  bool isFree(int channel) const;
  bool isBoundTo(int channel, int effectId) const;
  void bind(int channel, int effectId);
  void unbind(int channel);
  // Moves the ids of the ended effects, in the order they ended, into `ended` (cleared
  // first; its storage is reused).
  void takeEnded(std::vector<int>& ended);
  // Drops a queued end, for an effect stopped after it ended but before it was taken.
  void forgetEnded(int effectId);
  // Unbinds every channel and drops every queued end.
  void clear();

  // Audio thread (or a halt on the main thread).
  // The channel's sound is over: queue the effect bound to it, if any, and free it.
  void channelEnded(int channel);
  // A looping effect has played its last pass: queue it, but keep the channel bound
  // until the main thread halts it.
  void lastPassEnded(int effectId);

 private:
  mutable std::mutex mutex_;
  std::vector<int> effectOnChannel_;
  std::vector<int> ended_;
  // Lets the per-frame check skip the lock when nothing ended.
  std::atomic<bool> anyEnded_{false};
};

}  // namespace engine

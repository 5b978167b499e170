// Ends a looping effect after the pass it is playing.
#pragma once

#include <atomic>

namespace engine {

class EffectChannels;

// SDL_mixer cannot change the loop count of a playing channel, so a looping effect
// carries one of these as a channel effect. It counts the bytes mixed; once the end is
// asked for, it lets the current pass play out, silences what follows and reports the
// effect as ended. The main thread then halts the channel when it takes the report.
// One watch per mixer channel, kept at a fixed address for SDL_mixer.
class LoopPassWatch {
 public:
  // Main thread, before the channel starts playing the effect: `passBytes` is the
  // length of the sound in the mixer's format.
  void start(int effectId, int passBytes, EffectChannels* channels);
  // Main thread: true asks the effect to end after its current pass, false takes the
  // request back (too late once the pass has ended).
  void setEndAfterPass(bool end) { endRequested_.store(end, std::memory_order_relaxed); }

  // The SDL_mixer effect function (Mix_EffectFunc_t): audio thread.
  static void onMix(int channel, void* stream, int length, void* watch);

 private:
  std::atomic<bool> endRequested_{false};
  // Audio thread while the channel plays; set by start before it does.
  int effectId_ = -1;
  int passBytes_ = 0;
  int position_ = 0;  // bytes of the current pass already mixed
  bool ended_ = false;
  EffectChannels* channels_ = nullptr;
};

}  // namespace engine

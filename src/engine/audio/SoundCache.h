// Sound effects decoded once per file.
#pragma once

#include <string>
#include <unordered_map>

struct Mix_Chunk;

namespace engine {

// Effects replay the same few files (a button's click, a jump) many times, so each file
// is decoded on its first play and kept until the cache is cleared. Main thread only;
// needs the audio output open.
class SoundCache {
 public:
  SoundCache() = default;
  ~SoundCache() { clear(); }
  SoundCache(const SoundCache&) = delete;
  SoundCache& operator=(const SoundCache&) = delete;

  // The decoded sound of the file at `fullPath`, owned by the cache; null when the file is
  // refused (SoundFileOpener: by its header before it is decoded, or by the decoder, or as
  // longer than an effect may last, EffectDecoder), with one log line that names it at its
  // first refusal.
  Mix_Chunk* get(const std::string& fullPath);
  // Frees every sound; a channel still playing one is halted first by SDL_mixer.
  void clear();

 private:
  std::unordered_map<std::string, Mix_Chunk*> chunks_;
};

}  // namespace engine

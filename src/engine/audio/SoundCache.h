// Sound effects decoded once per file, and kept under a bound.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>

struct Mix_Chunk;

namespace engine {

// The most bytes the decoded effects that do not play may hold together: a minute of CD sound is
// 10 MB decoded, and a game may click through dozens of such files.
inline constexpr std::uint64_t kSoundCacheBytes = std::uint64_t{256} << 20;

// The decoded sound of an effect's file, owned by the caller (for Mix_FreeChunk); null when the
// file is refused (SoundFileOpener: by its header before it is decoded, or by the decoder, or as
// longer than an effect may last, EffectDecoder), with one log line that names it at its first
// refusal; null without a line when the decode was given up as the workers stop. Needs the
// audio output open. Any thread: the effect player decodes beside the frame loop.
Mix_Chunk* decodeEffectFile(const std::string& fullPath);

// Effects replay the same few files (a button's click, a jump) many times, so each decoded file
// is kept while the sounds kept hold at most `boundBytes`. Beyond it, the sound least recently
// played that does not play is let go (and decoded again at its next play); a sound that plays
// is never let go, so the bound may be passed while they play. Main thread only.
class SoundCache {
 public:
  explicit SoundCache(std::uint64_t boundBytes = kSoundCacheBytes) : boundBytes_(boundBytes) {}
  ~SoundCache() { clear(); }
  SoundCache(const SoundCache&) = delete;
  SoundCache& operator=(const SoundCache&) = delete;

  // The sound kept for the file, now the most recently played; null when none is.
  Mix_Chunk* find(const std::string& fullPath);
  // Keeps the sound (the cache frees it) as the most recently played, in place of any kept for the
  // file, and lets go of others as the bound asks: never of this one, which is about to play.
  void add(const std::string& fullPath, Mix_Chunk* chunk);
  // A channel plays the file's sound, or no longer does; the sound is kept while any does.
  void hold(const std::string& fullPath);
  void release(const std::string& fullPath);
  // Frees every sound; a channel still playing one is halted first by SDL_mixer.
  void clear();

  // The sound kept for the file, or null; its place among the recently played stays.
  const Mix_Chunk* peek(const std::string& fullPath) const;
  std::uint64_t keptBytes() const { return keptBytes_; }
  std::size_t keptCount() const { return sounds_.size(); }

 private:
  struct Kept {
    Mix_Chunk* chunk = nullptr;
    std::uint64_t bytes = 0;
    int playing = 0;
    std::list<std::string>::iterator recent;  // its place in recent_
  };
  void trim(const Kept* spared);

  std::uint64_t boundBytes_;
  std::uint64_t keptBytes_ = 0;
  std::unordered_map<std::string, Kept> sounds_;
  std::list<std::string> recent_;  // least recently played first
};

}  // namespace engine

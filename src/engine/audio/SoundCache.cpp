#include "engine/audio/SoundCache.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "base/QKDebugLog.h"

namespace engine {

Mix_Chunk* SoundCache::get(const std::string& fullPath) {
  auto found = chunks_.find(fullPath);
  if (found != chunks_.end()) return found->second;

  // Opening the file here, not in Mix_LoadWAV, keeps SDL's reason for a missing file.
  SDL_RWops* file = SDL_RWFromFile(fullPath.c_str(), "rb");
  Mix_Chunk* chunk = file != nullptr ? Mix_LoadWAV_RW(file, 1) : nullptr;
  if (chunk == nullptr) {
    debugLog("[AudioEngine] cannot load sound %s: %s", fullPath.c_str(), Mix_GetError());
    return nullptr;  // not cached: the file may be there next time
  }
  chunks_.emplace(fullPath, chunk);
  return chunk;
}

void SoundCache::clear() {
  for (auto& [path, chunk] : chunks_) Mix_FreeChunk(chunk);
  chunks_.clear();
}

}  // namespace engine

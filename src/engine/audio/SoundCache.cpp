#include "engine/audio/SoundCache.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/audio/EffectDecoder.h"
#include "engine/audio/SoundFileOpener.h"

namespace engine {

Mix_Chunk* SoundCache::get(const std::string& fullPath) {
  auto found = chunks_.find(fullPath);
  if (found != chunks_.end()) return found->second;

  SoundKind kind = SoundKind::kNone;
  SDL_RWops* file = openSoundFile(fullPath, SoundUse::kEffect, &kind);
  if (file == nullptr) return nullptr;
  Mix_Chunk* chunk = nullptr;
  if (kind == SoundKind::kWave) {
    // Its header, checked, tells how long it is.
    chunk = Mix_LoadWAV_RW(file, 1);
    if (chunk == nullptr) {
      refuseSoundFile(fullPath, SoundUse::kEffect, Mix_GetError());
      return nullptr;
    }
  } else {
    // Whatever the others claim, they are decoded no further than an effect may last. The
    // mixer's loader of AIFF effects takes only 8- and 16-bit samples of a plain AIFF file: the
    // player converts every AIFF and AIFF-C effect itself, as the music decoder reads it.
    EffectDecode decoded = decodeEffect(file, kind, effectBoundBytes());
    if (decoded.chunk == nullptr) {
      refuseSoundFile(fullPath, SoundUse::kEffect, decoded.problem);
      return nullptr;
    }
    chunk = decoded.chunk;
  }
  if (chunk->alen == 0) {
    // SDL_mixer will not play it, and would say so at every play.
    Mix_FreeChunk(chunk);
    refuseSoundFile(fullPath, SoundUse::kEffect, "it holds no whole sample");
    return nullptr;
  }
  chunks_.emplace(fullPath, chunk);
  return chunk;
}

void SoundCache::clear() {
  for (auto& [path, chunk] : chunks_) Mix_FreeChunk(chunk);
  chunks_.clear();
}

}  // namespace engine

#include "engine/audio/SoundCache.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/audio/EffectDecoder.h"
#include "engine/audio/SoundFileOpener.h"

namespace engine {

Mix_Chunk* decodeEffectFile(const std::string& fullPath) {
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
    // The mixer converts into a buffer sized for every step of the conversion (many times the
    // sound, from a low rate): the sound keeps what it holds.
    if (chunk->allocated != 0 && chunk->alen > 0) {
      if (auto* fitted = static_cast<Uint8*>(SDL_realloc(chunk->abuf, chunk->alen))) chunk->abuf = fitted;
    }
  } else {
    // Whatever the others claim, they are decoded no further than an effect may last. The
    // mixer's loader of AIFF effects takes only 8- and 16-bit samples of a plain AIFF file: the
    // player converts every AIFF and AIFF-C effect itself, as the music decoder reads it.
    EffectDecode decoded = decodeEffect(file, kind, effectBoundBytes());
    if (decoded.chunk == nullptr) {
      if (!decoded.stopped) refuseSoundFile(fullPath, SoundUse::kEffect, decoded.problem);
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
  return chunk;
}

Mix_Chunk* SoundCache::find(const std::string& fullPath) {
  auto found = sounds_.find(fullPath);
  if (found == sounds_.end()) return nullptr;
  recent_.splice(recent_.end(), recent_, found->second.recent);
  return found->second.chunk;
}

const Mix_Chunk* SoundCache::peek(const std::string& fullPath) const {
  auto found = sounds_.find(fullPath);
  return found == sounds_.end() ? nullptr : found->second.chunk;
}

void SoundCache::add(const std::string& fullPath, Mix_Chunk* chunk) {
  auto [entry, added] = sounds_.try_emplace(fullPath);
  Kept& kept = entry->second;
  if (added) {
    kept.recent = recent_.insert(recent_.end(), fullPath);
  } else {
    recent_.splice(recent_.end(), recent_, kept.recent);
    keptBytes_ -= kept.bytes;
    if (kept.chunk != chunk) Mix_FreeChunk(kept.chunk);
  }
  kept.chunk = chunk;
  kept.bytes = chunk->alen;
  keptBytes_ += kept.bytes;
  trim(&kept);
}

void SoundCache::hold(const std::string& fullPath) {
  if (auto found = sounds_.find(fullPath); found != sounds_.end()) ++found->second.playing;
}

void SoundCache::release(const std::string& fullPath) {
  auto found = sounds_.find(fullPath);
  if (found == sounds_.end() || found->second.playing == 0) return;
  if (--found->second.playing == 0) trim(nullptr);
}

void SoundCache::trim(const Kept* spared) {
  for (auto at = recent_.begin(); keptBytes_ > boundBytes_ && at != recent_.end();) {
    auto found = sounds_.find(*at);
    if (found->second.playing > 0 || &found->second == spared) {
      ++at;
      continue;
    }
    keptBytes_ -= found->second.bytes;
    Mix_FreeChunk(found->second.chunk);
    sounds_.erase(found);
    at = recent_.erase(at);
  }
}

void SoundCache::clear() {
  for (auto& [path, kept] : sounds_) Mix_FreeChunk(kept.chunk);
  sounds_.clear();
  recent_.clear();
  keptBytes_ = 0;
}

}  // namespace engine

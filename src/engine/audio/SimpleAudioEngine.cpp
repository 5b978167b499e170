#include "engine/audio/SimpleAudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/QKDebugLog.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/SoundFileOpener.h"
#include "engine/core/Services.h"
#include "engine/platform/FileUtils.h"

namespace engine {
namespace {

std::unique_ptr<SimpleAudioEngine> gSimpleAudioEngine;

}  // namespace

SimpleAudioEngine* SimpleAudioEngine::getInstance() {
  if (!gSimpleAudioEngine) {
    // The output goes back at the program's exit.
    addShutdownHook(&SimpleAudioEngine::end);
    gSimpleAudioEngine.reset(new SimpleAudioEngine());
  }
  return gSimpleAudioEngine.get();
}

void SimpleAudioEngine::end() { gSimpleAudioEngine.reset(); }

SimpleAudioEngine::SimpleAudioEngine() : deviceOpen_(AudioDevice::acquire()) {}

SimpleAudioEngine::~SimpleAudioEngine() {
  if (deviceOpen_) freeMusic();
  AudioDevice::release();
}

void SimpleAudioEngine::freeMusic() {
  if (music_ == nullptr) return;
  Mix_FreeMusic(music_);  // halts it first when it plays
  music_ = nullptr;
  musicPath_.clear();
}

void SimpleAudioEngine::playBackgroundMusic(const char* filePath, bool loop) {
  if (!deviceOpen_) return;
  std::string fullPath = FileUtils::getInstance()->fullPathForFilename(filePath != nullptr ? filePath : "");
  if (fullPath.empty()) {
    refuseSoundFile(filePath != nullptr ? filePath : "", SoundUse::kMusic, "not a resource name");
    stopBackgroundMusic(true);
    return;
  }
  if (music_ == nullptr || fullPath != musicPath_) {
    freeMusic();
    // The same checks as an effect's file, before the music decoder reads a byte of it.
    SDL_RWops* file = openSoundFile(fullPath, SoundUse::kMusic);
    if (file == nullptr) return;
    music_ = Mix_LoadMUS_RW(file, 1);
    if (music_ == nullptr) {
      refuseSoundFile(fullPath, SoundUse::kMusic, Mix_GetError());
      return;
    }
    musicPath_ = fullPath;
  }
  Mix_VolumeMusic(static_cast<int>(std::lround(volume_ * MIX_MAX_VOLUME)));
  // For Mix_PlayMusic, 1 means one pass and -1 endless passes.
  if (Mix_PlayMusic(music_, loop ? -1 : 1) != 0) {
    debugLogWhole("[SimpleAudioEngine] cannot play music %s: %s", fullPath.c_str(), Mix_GetError());
  }
}

void SimpleAudioEngine::stopBackgroundMusic(bool releaseData) {
  if (!deviceOpen_) return;
  Mix_HaltMusic();
  if (releaseData) freeMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic() {
  if (deviceOpen_) Mix_PauseMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic() {
  if (deviceOpen_) Mix_ResumeMusic();
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() {
  return deviceOpen_ && Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

float SimpleAudioEngine::getBackgroundMusicVolume() { return volume_; }

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (deviceOpen_) Mix_VolumeMusic(static_cast<int>(std::lround(volume_ * MIX_MAX_VOLUME)));
}

}  // namespace engine

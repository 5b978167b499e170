/*
 * Plays one background track at a time, opening its file on a worker so that the frame loop does
 * not wait for it. A request for a new track frees the old one, notes the new path as wanted and
 * posts the open; the worker leaves its result in a locked list, and the per-frame pump takes it
 * from there and starts it. Apart from that list and its atomic flag, the playback state is
 * touched by the calling thread alone. A wanted path that is not empty means an open is still
 * awaited.
 */
#include "engine/audio/SimpleAudioEngine.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/QKDebugLog.h"
#include "engine/audio/AudioDevice.h"
#include "engine/audio/ModuleLibraryHold.h"
#include "engine/audio/SoundFileOpener.h"
#include "engine/audio/SoundWork.h"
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
    addFrameHook(&SimpleAudioEngine::pump);
    gSimpleAudioEngine.reset(new SimpleAudioEngine());
  }
  return gSimpleAudioEngine.get();
}

void SimpleAudioEngine::end() { gSimpleAudioEngine.reset(); }

void SimpleAudioEngine::pump() {
  // Tests the pointer rather than calling getInstance, which would create the engine and take the
  // output just to poll it.
  if (gSimpleAudioEngine) gSimpleAudioEngine->startReady();
}

SimpleAudioEngine::SimpleAudioEngine() : deviceOpen_(AudioDevice::acquire()) {
  if (deviceOpen_) workers_ = std::make_unique<SoundWorkers>(1);
}

SimpleAudioEngine::~SimpleAudioEngine() {
  // The open gives up first: it needs the output open.
  workers_.reset();
  // Tracks opened but not yet taken by startReady have no other owner.
  for (Opened& opened : opened_) {
    if (opened.music != nullptr) Mix_FreeMusic(opened.music);
  }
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
  if (music_ != nullptr && fullPath == musicPath_) {
    wantedPath_.clear();
    start(loop);
    return;
  }
  freeMusic();
  wantedPath_.clear();
  // The old track is already gone here, so a file refused before leaves silence and posts no work.
  if (soundFileRefused(fullPath, SoundUse::kMusic)) return;
  wantedPath_ = fullPath;
  wantedLoop_ = loop;
  wantedPaused_ = false;
  // If A is asked for as request 1 and B as request 2 before A is ready, A's result still carries
  // 1 and startReady frees it.
  const unsigned request = ++request_;
  workers_->post([this, request, fullPath] {
    // The same checks as an effect's file, before the music decoder reads a byte of it.
    Mix_Music* music = nullptr;
    if (SDL_RWops* file = openSoundFile(fullPath, SoundUse::kMusic)) {
      // The 1 hands the file over: SDL_mixer closes it, also when the load fails.
      music = Mix_LoadMUS_RW(file, 1);
      if (music == nullptr) refuseSoundFile(fullPath, SoundUse::kMusic, Mix_GetError());
    }
    std::lock_guard lock(openedLock_);
    opened_.push_back(Opened{request, fullPath, music});
    anyOpened_.store(true, std::memory_order_release);
  });
}

void SimpleAudioEngine::startReady() {
  if (!anyOpened_.load(std::memory_order_acquire)) return;
  std::vector<Opened> opened;
  {
    std::lock_guard lock(openedLock_);
    opened.swap(opened_);
    // Cleared under the lock the worker sets it under: cleared after unlocking, it could wipe out
    // the signal for a track added since the swap.
    anyOpened_.store(false, std::memory_order_release);
  }
  for (Opened& track : opened) {
    // A stop empties the wanted path without changing the request number, so both are tested.
    if (track.request != request_ || wantedPath_.empty()) {
      if (track.music != nullptr) Mix_FreeMusic(track.music);
      continue;
    }
    wantedPath_.clear();
    if (track.music == nullptr) continue;
    music_ = track.music;
    musicPath_ = track.fullPath;
    start(wantedLoop_);
    // A pause asked for during the open had no track to act on, so it is applied now.
    if (wantedPaused_) Mix_PauseMusic();
  }
}

void SimpleAudioEngine::start(bool loop) {
  const std::string& fullPath = musicPath_;
  // The mixer counts volume from 0 to 128: 0.5 becomes 64.
  Mix_VolumeMusic(static_cast<int>(std::lround(volume_ * MIX_MAX_VOLUME)));
  // For Mix_PlayMusic, 1 means one pass and -1 endless passes.
  if (!playMusicBesideModuleDecodes(music_, loop ? -1 : 1)) {
    debugLogWhole("[SimpleAudioEngine] cannot play music %s: %s", fullPath.c_str(), Mix_GetError());
  }
}

void SimpleAudioEngine::stopBackgroundMusic(bool releaseData) {
  if (!deviceOpen_) return;
  wantedPath_.clear();
  Mix_HaltMusic();
  if (releaseData) freeMusic();
}

void SimpleAudioEngine::pauseBackgroundMusic() {
  wantedPaused_ = true;
  if (deviceOpen_) Mix_PauseMusic();
}

void SimpleAudioEngine::resumeBackgroundMusic() {
  wantedPaused_ = false;
  if (deviceOpen_) Mix_ResumeMusic();
}

bool SimpleAudioEngine::isBackgroundMusicPlaying() {
  if (!deviceOpen_) return false;
  if (!wantedPath_.empty()) return !wantedPaused_;
  return Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0;
}

float SimpleAudioEngine::getBackgroundMusicVolume() { return volume_; }

void SimpleAudioEngine::setBackgroundMusicVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (deviceOpen_) Mix_VolumeMusic(static_cast<int>(std::lround(volume_ * MIX_MAX_VOLUME)));
}

}  // namespace engine

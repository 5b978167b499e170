#include "engine/audio/AudioDevice.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include "base/QKDebugLog.h"
#include "engine/audio/SoundFileOpener.h"

namespace engine {
namespace {

constexpr int kFrequency = 44100;
constexpr int kOutputChannels = 2;
constexpr int kChunkFrames = 1024;  // about 23 ms at 44.1 kHz: the latency of a new effect

enum class DeviceState { Closed, Open, Off };

DeviceState gState = DeviceState::Closed;
int gUsers = 0;

bool openMixer() {
  // Mix_OpenAudio would start the audio subsystem itself, but with the driver of its own
  // choice; starting it here makes the driver hint apply.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
  if (Mix_OpenAudio(kFrequency, MIX_DEFAULT_FORMAT, kOutputChannels, kChunkFrames) == 0) return true;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return false;
}

bool openWithFallback() {
  if (openMixer()) return true;
  debugLog("[Audio] no sound device (%s): falling back to SDL's silent dummy driver", SDL_GetError());
  // Code that started SDL with SDL_INIT_AUDIO as well holds the subsystem on the driver
  // that just failed; it must really stop for the new driver to be taken.
  for (int holders = 0; holders < 100 && SDL_WasInit(SDL_INIT_AUDIO) != 0; ++holders) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // Override, so that an SDL_AUDIODRIVER naming the driver that just failed does not win.
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
  if (openMixer()) return true;
  debugLog("[Audio] sound is off: %s", SDL_GetError());
  return false;
}

}  // namespace

bool AudioDevice::acquire() {
  ++gUsers;
  if (gState == DeviceState::Closed) {
    gState = openWithFallback() ? DeviceState::Open : DeviceState::Off;
    if (gState == DeviceState::Open) {
      // SDL_mixer marks a paused channel with the SDL time of the pause, and a time of 0
      // reads as "not paused": a pause in SDL's first millisecond would be lost.
      while (SDL_GetTicks() == 0) SDL_Delay(1);
      int wanted = MIX_INIT_MP3 | MIX_INIT_OGG;
      if ((Mix_Init(wanted) & wanted) != wanted) debugLog("[Audio] some sound formats are missing: %s", Mix_GetError());
      // Modules are taken when the mixer has a decoder for them (it then lists one); a mixer
      // without is no fault.
      Mix_Init(MIX_INIT_MOD);
    }
  }
  return gState == DeviceState::Open;
}

void AudioDevice::release() {
  if (gUsers == 0 || --gUsers > 0) return;
  if (gState == DeviceState::Open) {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  // A later user tries again: a device may have appeared, and so may the sound files.
  gState = DeviceState::Closed;
  forgetSoundFileRefusals();
}

}  // namespace engine

#include "engine/audio/ModuleLibraryHold.h"

#include <SDL_mixer.h>

namespace engine {
namespace {

// One module decode at a time, whichever thread decodes it.
std::mutex& moduleLibrary() {
  static std::mutex library;
  return library;
}

// Whether a decode holds the library, and the music's mixing set from it, under `lock`.
struct Held {
  std::mutex lock;
  bool byDecode = false;
};

Held& held() {
  static Held state;
  return state;
}

// Mixes nothing: the mixer cleared the buffer before it asks for the music.
void SDLCALL mixNoMusic(void*, Uint8*, int) {}

// In place of the mixer's own music mixing while the music playing is a module and a decode holds
// the library; under the held state's lock. The mixer takes its lock to change it: once it
// returns, the audio thread is not mixing the music. (The player sets no music hook of its own.)
void mixMusicUnlessHeld(const Held& state) {
  if (state.byDecode && Mix_GetMusicType(nullptr) == MUS_MOD) {
    Mix_HookMusic(&mixNoMusic, nullptr);
  } else {
    Mix_HookMusic(nullptr, nullptr);  // the mixer's own music mixing
  }
}

}  // namespace

bool playMusicBesideModuleDecodes(Mix_Music* music, int loops) {
  Held& state = held();
  const std::lock_guard guard(state.lock);
  // Neither the module playing nor one starting is mixed while a decode holds the library: the
  // audio thread may mix the music as soon as it starts.
  if (state.byDecode && Mix_GetMusicType(music) == MUS_MOD) Mix_HookMusic(&mixNoMusic, nullptr);
  const bool started = Mix_PlayMusic(music, loops) == 0;
  mixMusicUnlessHeld(state);
  return started;
}

ModuleLibraryHold::ModuleLibraryHold() : decoding_(moduleLibrary()) {
  Held& state = held();
  const std::lock_guard guard(state.lock);
  state.byDecode = true;
  mixMusicUnlessHeld(state);
}

ModuleLibraryHold::~ModuleLibraryHold() {
  Held& state = held();
  const std::lock_guard guard(state.lock);
  state.byDecode = false;
  mixMusicUnlessHeld(state);
}

}  // namespace engine
